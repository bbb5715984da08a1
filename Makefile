BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench install clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@echo "The Wendlark application is not built yet; only the daemon (bin/wendlarkd) exists so far." >&2
	@exit 1

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: build
	$(BUILD)/bin/bench-daemon
	$(BUILD)/bin/bench-terminal

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD)
