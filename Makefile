# Entry points: `make test` (sanitizer build of the tests; runs every test,
# the include and format checks among them), `make bench` (optimised build
# and the benchmarks, which only it compiles), `make format` (formats the tree with the project's .clang-format),
# `make demo` (builds the demonstration host and starts it on a help folder
# beside it, made from the demonstration manual when there is none).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# Test programs include a precompiled header; these let ccache cache them.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: test build bench deps clean format demo

deps:
	scripts/install-deps

# Line tables are enough for the sanitizers' reports; full debug information
# cost a third of the build's time. Configure build/ with -g to debug. The
# benchmarks are not built here: they never run in this build, and compiling
# them under both sanitizers cost a tenth of CI's build; `make bench` builds
# them.
CONFIGURE_BUILD = cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHM_SANITIZE=ON \
	-DHM_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"

build: deps
	$(CONFIGURE_BUILD)
	cmake --build build -j $(JOBS)

test: build
	cd build && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_TESTS=OFF -DHM_BENCH=ON
	cmake --build build-release -j $(JOBS)
	@set -e; for b in build-release/bench/bench_*; do echo "== $$b"; "$$b"; done

# The help folder beside the host holds the user's edits: it is made from the
# demonstration manual only when there is none, never written over.
HOST_DIR := build/help/host
demo:
	scripts/install-deps --demo
	$(CONFIGURE_BUILD)
	cmake --build build --target help_host make_manual -j $(JOBS)
	@if [ -e $(HOST_DIR)/manual ]; then \
	  echo "demo: keeping the help folder $(HOST_DIR)/manual"; \
	else \
	  build/tools/make_manual help/manual.sql help/host/manual $(HOST_DIR)/manual; \
	fi
	@if [ -n "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  $(HOST_DIR)/help_host; \
	else \
	  echo "demo: no display; the host runs under xvfb-run"; \
	  xvfb-run -a $(HOST_DIR)/help_host; \
	fi

format:
	git ls-files -co --exclude-standard '*.cpp' '*.h' | grep -v '^build' | xargs clang-format -i

clean:
	rm -rf build build-release
