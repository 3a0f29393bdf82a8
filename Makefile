# Entry points: `make test` (sanitizer build of the tests; runs every test,
# the include and format checks among them), `make bench` (optimised build
# and the benchmarks, which only it compiles), `make format` (formats the tree with the project's .clang-format),
# `make demo` (on a display: builds the demonstration host and the programs
# a user runs, optimised, into build-demo/ and starts the host on a help
# folder beside it, made from the demonstration manual when there is none).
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

# The demonstration: the host and the programs a user runs, optimised and
# without sanitizers, tests or benchmarks, in a folder of their own, so that
# a fresh machine has a responsive demonstration soonest. It is there to be
# seen and pressed, so without a display it says so and stops first. The
# help folder beside the host holds the user's edits: it is made from the
# demonstration manual only when there is none, never written over.
DEMO_DIR := build-demo
DEMO_HOST := $(DEMO_DIR)/help/host
DEMO_PROGRAMS := help_host make_manual run_sql run_server show_document convert_document \
	render_pages
demo:
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "demo: the demonstration host needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)" >&2; \
	  exit 1; \
	fi
	scripts/install-deps
	cmake -S . -B $(DEMO_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DHM_SANITIZE=OFF \
	  -DHM_TESTS=OFF -DHM_BENCH=OFF
	cmake --build $(DEMO_DIR) --target $(DEMO_PROGRAMS) -j $(JOBS)
	@if [ -e $(DEMO_HOST)/manual ]; then \
	  echo "demo: keeping the help folder $(DEMO_HOST)/manual"; \
	else \
	  $(DEMO_DIR)/tools/make_manual help/manual.sql help/host/manual $(DEMO_HOST)/manual; \
	fi
	$(DEMO_HOST)/help_host

format:
	git ls-files -co --exclude-standard '*.cpp' '*.h' | grep -v '^build' | xargs clang-format -i

clean:
	rm -rf build build-release build-demo
