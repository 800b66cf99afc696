# make test  : install the packages, configure, build, run every test
# make demo  : the same build, then the main job on the sample model
# make bench : build and run the benchmarks (release build, no sanitizers)
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build test demo bench clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN47_SANITIZE=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	bash scripts/demo $(BUILD)

bench:
	bash scripts/install-deps --bench
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN47_SANITIZE=OFF
	cmake --build build-bench -j $(JOBS)
	bash scripts/bench build-bench

clean:
	rm -rf $(BUILD) build-bench
