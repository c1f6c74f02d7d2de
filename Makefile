# The two commands a new user needs: `make demo` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: all deps build demo test test-asan bench fuzz clean

all: build

deps:
	@./tools/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs the demo patches and prints their transcripts (audio files land in
# $(BUILD)/demo).
demo: build
	@mkdir -p $(BUILD)/demo
	@for patch in demo/*.qs; do \
	    echo "=== $$patch"; \
	    (cd $(BUILD)/demo && ../bin/quarn run ../../$$patch) || exit $$?; \
	done
	@echo "=== files the patches wrote, in $(BUILD)/demo:"
	@ls -l $(BUILD)/demo | tail -n +2

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON -DQUARN_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan-suppressions.txt:print_suppressions=0 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "=== $$b"; $$b || exit $$?; done

fuzz:
	@./tools/install-deps.sh clang libclang-rt-14-dev
	@./fuzz/run.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
