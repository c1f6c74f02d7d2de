# Transform kernels next to FFTW and KissFFT.  Those two libraries are used by
# this benchmark only, never by the plug-in; without them the benchmark is
# left out of the build.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(SORVEL_BENCH_FFTW3 QUIET IMPORTED_TARGET fftw3)
endif()
if(TARGET PkgConfig::SORVEL_BENCH_FFTW3)
  set(sorvel_bench_fftw PkgConfig::SORVEL_BENCH_FFTW3)
else()
  find_library(SORVEL_BENCH_FFTW3_LIBRARY fftw3)
  find_path(SORVEL_BENCH_FFTW3_INCLUDE_DIR fftw3.h)
  if(SORVEL_BENCH_FFTW3_LIBRARY AND SORVEL_BENCH_FFTW3_INCLUDE_DIR)
    add_library(sorvel_bench_fftw3 INTERFACE)
    target_link_libraries(sorvel_bench_fftw3 INTERFACE ${SORVEL_BENCH_FFTW3_LIBRARY})
    target_include_directories(sorvel_bench_fftw3 INTERFACE ${SORVEL_BENCH_FFTW3_INCLUDE_DIR})
    set(sorvel_bench_fftw sorvel_bench_fftw3)
  endif()
endif()
# Debian ships the shared build only, which the package's config file looks
# for only when asked (or when BUILD_SHARED_LIBS is on).
find_package(kissfft CONFIG QUIET COMPONENTS SHARED)
if(NOT TARGET kissfft::kissfft-float)
  find_package(kissfft CONFIG QUIET COMPONENTS STATIC)
endif()

if(sorvel_bench_fftw AND TARGET kissfft::kissfft-float)
  add_executable(bench_sorvel_kernels ${CMAKE_CURRENT_LIST_DIR}/bench_sorvel_kernels.cpp)
  target_link_libraries(bench_sorvel_kernels PRIVATE
    sorvel_kernels benchmark::benchmark ${sorvel_bench_fftw} kissfft::kissfft-float)
else()
  message(STATUS "bench_sorvel_kernels left out: it needs FFTW3 (libfftw3-dev) and KissFFT (libkissfft-dev)")
endif()
