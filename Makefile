BUILD ?= build
# WERROR=1 turns every compiler warning into an error (the CI build does).
WERROR ?= 0
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench install package clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DWENDLARK_WERROR=$(if $(filter 1,$(WERROR)),ON,OFF)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Starts the application on this desktop; it starts its daemon (bin/wendlarkd, next to it) itself,
# on the user's own socket: wendlark.sock in $XDG_RUNTIME_DIR, else in /tmp/wendlark-<uid>, with
# the daemon's log (wendlarkd.log, the previous launch's as wendlarkd.log.1) beside it.
run: build
	$(BUILD)/bin/wendlark

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: build
	$(BUILD)/bin/bench-daemon
	$(BUILD)/bin/bench-terminal
	$(BUILD)/bin/bench-idle
	$(BUILD)/bin/bench-panel
	$(BUILD)/bin/bench-remote
	$(BUILD)/bin/bench-remote-fanout
	$(BUILD)/bin/bench-slow-window
	$(BUILD)/bin/bench-keylat
	$(BUILD)/bin/bench-notes
	$(BUILD)/bin/bench-e2e

install: build
	cmake --install $(BUILD)

# The Debian package of what `install` installs, with /usr as its prefix: $(BUILD)/wendlark_*.deb.
package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD)
