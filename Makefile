# The two commands of the README, and a few more for developers. Each installs what is missing,
# then configures and builds through the CMake presets.
.PHONY: run test test-debug test-tsan fuzz soak bench deps format format-check stages clean

JOBS ?= $(shell nproc)
RUN_ARGS ?=

deps:
	@tools/install-deps

run: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target sandpaper
	@tools/run-game $(RUN_ARGS)

test: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)
	@ctest --preset dev -j $(JOBS)

# AddressSanitizer, LeakSanitizer and UBSan over every test. The preset sets
# intercept_tls_get_addr=0: else LeakSanitizer reads a broken range for the thread-local storage of
# Mesa's driver (loaded at run time) and its tracer crashes at exit.
test-debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)

# ThreadSanitizer over the job and entity-framework tests only (see tests/tsan.supp).
test-tsan: deps
	@cmake --preset tsan >/dev/null
	@cmake --build --preset tsan -j $(JOBS)
	@ctest --preset tsan -j $(JOBS)

# libFuzzer over everything that reads outside input, FUZZ_SECONDS each (clang 14 build).
FUZZ_SECONDS ?= 600
fuzz:
	@tools/install-deps --fuzz
	@tools/run-fuzzers $(FUZZ_SECONDS)

# The long soak run of the random player, SOAK_FRAMES frames.
SOAK_FRAMES ?= 100000
soak: deps
	@tools/soak/run-soak $(SOAK_FRAMES)

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)
	@tools/run-benchmarks

stages: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target make-stage
	@build/release/tools/make-stage/make-stage assets/stages

format:
	@git ls-files '*.h' '*.cpp' | xargs clang-format -i

format-check:
	@git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror

clean:
	@rm -rf build
