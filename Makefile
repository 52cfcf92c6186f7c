# The two commands of the README, and a few more for developers. Each installs what is missing,
# then configures and builds through the CMake presets.
.PHONY: run test test-debug bench deps format format-check stages clean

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

test-debug: deps
	@cmake --preset debug >/dev/null
	@cmake --build --preset debug -j $(JOBS)
	@ctest --preset debug -j $(JOBS)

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
