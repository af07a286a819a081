# A thin front over CMake. Every target installs what is missing first.
JOBS := $(shell nproc)

.PHONY: all deps build run test test-sanitize bench skin-preview clean

all: build

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja
	cmake --build build -j $(JOBS)

run: build
	./build/bin/morvane

test: build
	bash scripts/run-tests build

test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DMORVANE_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	bash scripts/run-tests build-asan

bench: build
	bash scripts/run-benchmarks build

# Mock of the main window and every skin atlas, for reviewing the art: build/skin-preview.png.
skin-preview: build
	cmake --build build --target skin-preview

clean:
	rm -rf build build-asan
