# Entry points: `make test` (sanitizer build and all tests), `make bench`
# (optimised build and the benchmarks).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: test build bench deps clean

deps:
	scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHM_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_TESTS=OFF -DHM_BENCH=ON
	cmake --build build-release -j $(JOBS)
	@set -e; for b in build-release/bench/bench_*; do echo "== $$b"; "$$b"; done

clean:
	rm -rf build build-release
