# Transform kernels of the signal FFT object: a static library linked into the
# plug-in, the tests and the benchmark.
#
# sorvel_kernels.cpp holds the tables, the plain scalar path and the run-time
# choice of path.  On x86-64 sorvel_kernels_simd.cpp is compiled three times,
# once per instruction-set level, with the -m flags on that file alone; the
# rest of the build keeps the baseline so that it runs on any x86-64.  The
# rounding of every result is fixed, so nothing may be contracted into a fused
# multiply-add: -ffp-contract=off on every file here, and the FMA extension
# stays off at the AVX2 level (at the AVX-512 level clang ties it to
# AVX-512F; contraction off is what keeps it out of the code).

set(SORVEL_KERNELS_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(sorvel_kernels STATIC
  ${SORVEL_KERNELS_DIR}/sorvel_kernels.cpp
  ${SORVEL_KERNELS_DIR}/sorvel_kernels.h)
target_include_directories(sorvel_kernels PUBLIC ${SORVEL_KERNELS_DIR})
target_compile_options(sorvel_kernels PRIVATE -ffp-contract=off)
set_target_properties(sorvel_kernels PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_definitions(sorvel_kernels PRIVATE SORVEL_HAVE_X86_SIMD=1)
  foreach(level_spec "sse2:1:-msse2" "avx2:2:-mavx2,-mno-fma" "avx512:3:-mavx512f")
    string(REPLACE ":" ";" level_fields "${level_spec}")
    list(GET level_fields 0 level_name)
    list(GET level_fields 1 level_number)
    list(GET level_fields 2 level_flags)
    string(REPLACE "," ";" level_flags "${level_flags}")
    set(level_target sorvel_kernels_${level_name})
    add_library(${level_target} OBJECT ${SORVEL_KERNELS_DIR}/sorvel_kernels_simd.cpp)
    target_include_directories(${level_target} PRIVATE ${SORVEL_KERNELS_DIR})
    target_compile_definitions(${level_target} PRIVATE SORVEL_SIMD_LEVEL=${level_number})
    target_compile_options(${level_target} PRIVATE ${level_flags} -ffp-contract=off)
    set_target_properties(${level_target} PROPERTIES
      POSITION_INDEPENDENT_CODE ON
      CXX_VISIBILITY_PRESET hidden
      VISIBILITY_INLINES_HIDDEN ON)
    target_sources(sorvel_kernels PRIVATE $<TARGET_OBJECTS:${level_target}>)
  endforeach()
else()
  target_compile_definitions(sorvel_kernels PRIVATE SORVEL_HAVE_X86_SIMD=0)
endif()
