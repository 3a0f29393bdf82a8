# Entry points: `make test` (sanitizer build of the tests, and of the
# benchmarks so that they keep compiling; runs every test, the include and
# format checks among them), `make bench` (optimised build and the
# benchmarks), `make format` (formats the tree with the project's .clang-format).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Test programs include a precompiled header; these let ccache cache them.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: test build bench deps clean format

deps:
	scripts/install-deps

# Line tables are enough for the sanitizers' reports; full debug information
# cost a third of the build's time. Configure build/ with -g to debug.
build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHM_SANITIZE=ON -DHM_BENCH=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_TESTS=OFF -DHM_BENCH=ON
	cmake --build build-release -j $(JOBS)
	@set -e; for b in build-release/bench/bench_*; do echo "== $$b"; "$$b"; done

format:
	git ls-files -co --exclude-standard '*.cpp' '*.h' | grep -v '^build' | xargs clang-format -i

clean:
	rm -rf build build-release
