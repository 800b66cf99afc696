# make test  : install the packages, configure, build, run every test
# make demo  : the same build, then the main job on the sample model
# make bench : build and run the benchmarks (release build, no sanitizers)
# make fuzz  : build the fuzz targets (clang, libFuzzer) and run each for FUZZ_TIME seconds, keeping the
#              corpus in $(BUILD)/fuzz/clang/corpus; FUZZ_TARGETS picks some, FUZZ_JOBS runs that many at once
# make windows : the driver libraries as 64-bit Windows DLLs (mingw-w64) in $(WINDOWS_BUILD)/driver/, with the
#              description files; its build-time tools come from the Linux build $(BUILD)
# make windows-check : `make windows`, then the checks of those DLLs under Wine (among them the plug-ins'
#              DEVMODEs and job against the Linux build's, made by its plugin_session.exe)
BUILD ?= build
JOBS  ?= $(shell nproc)
FUZZ_TIME ?= 600
FUZZ_JOBS ?= 1
FUZZ_TARGETS ?= $(shell sed -n 's/^  \([a-z_]*\)$$/\1/p' fuzz/targets.cmake)
WINDOWS_BUILD ?= build-windows
# What the Windows build takes from the Linux build: the build-time tools and the Linux side of the plug-in
# session (which brings the Linux driver libraries with it).
WINDOWS_TOOLS = tn47rc tn47images vdfc plugin_session

.PHONY: deps configure build test demo bench fuzz windows windows-check clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN47_SANITIZE=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure --no-label-summary -j $(JOBS)

demo: build
	bash scripts/demo $(BUILD)

bench:
	bash scripts/install-deps --bench
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTN47_SANITIZE=OFF
	cmake --build build-bench -j $(JOBS)
	bash scripts/bench build-bench

fuzz:
	bash scripts/install-deps --fuzz
	cmake -S . -B $(BUILD)/fuzz/clang -G Ninja -DTN47_FUZZ=ON -DTN47_SANITIZE=OFF -DCMAKE_BUILD_TYPE= \
	  -DCMAKE_C_COMPILER=$$(command -v clang-14) -DCMAKE_CXX_COMPILER=$$(command -v clang++-14)
	cmake --build $(BUILD)/fuzz/clang --target tn47_fuzz_all -j $(JOBS)
	printf '%s\n' $(FUZZ_TARGETS) | xargs -P $(FUZZ_JOBS) -I{} \
	  bash fuzz/run-target {} $(BUILD)/fuzz/clang $(FUZZ_TIME) keep

windows:
	bash scripts/install-deps --windows
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTN47_SANITIZE=ON
	cmake --build $(BUILD) -j $(JOBS) --target $(WINDOWS_TOOLS)
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DTN47_HOST_BUILD=$(abspath $(BUILD))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-check: windows
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-bench $(WINDOWS_BUILD)
