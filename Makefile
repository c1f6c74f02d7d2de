# The two commands a new user needs: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

# Progress lines only: no "Entering directory" lines from the nested makes.
MAKEFLAGS += --no-print-directory

.PHONY: all demo test test-asan bench fuzz clean

all: demo

# $(call configure,FOLDER,OPTIONS): configures FOLDER quietly; when CMake
# fails, its output is shown (and kept in FOLDER/configure.log).
define configure
	@mkdir -p $(1)
	@cmake -S . -B $(1) $(2) > $(1)/configure.log 2>&1 || \
	    { cat $(1)/configure.log; echo "configuring $(1) failed: CMake's output is above"; exit 1; }
endef

# Installs what building and running the plug-ins needs, builds the
# plug-ins and quarn, runs the demo patches and prints their transcripts
# (audio files land in $(BUILD)/demo).
demo:
	@./tools/install-deps.sh build
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo)
	@cmake --build $(BUILD) -j $(JOBS) --target quarn quarn_plugins
	@mkdir -p $(BUILD)/demo
	@for patch in demo/*.qs; do \
	    echo "=== $$patch"; \
	    (cd $(BUILD)/demo && ../bin/quarn run ../../$$patch) || exit $$?; \
	done
	@echo "=== files the patches wrote, in $(BUILD)/demo:"
	@ls -l $(BUILD)/demo | tail -n +2

# Adds the test packages and runs the whole test suite.
test:
	@./tools/install-deps.sh build test
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_TESTS=ON)
	@cmake --build $(BUILD) -j $(JOBS)
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (make test builds with g++: every run of both
# builds the project with both compilers).
test-asan:
	@./tools/install-deps.sh build test clang
	$(call configure,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON -DQUARN_TESTS=ON -DQUARN_BENCH=OFF \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt:print_suppressions=0 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Adds the benchmark packages, builds and runs every benchmark.
bench:
	@./tools/install-deps.sh build bench
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_BENCH=ON)
	@cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "=== $$b"; $$b || exit $$?; done

# Adds clang and runs the fuzz targets for a bounded time.
fuzz:
	@./tools/install-deps.sh build clang
	@./fuzz/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
