# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build run test bench install package clean

all: build

setup:
	@./scripts/setup-deps.sh

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display to open the window on; start it with: xvfb-run -a make run"; exit 1; fi
	@./$(BUILD)/tabcarousel

test: build
	@if [ -z "$${DISPLAY:-}" ]; then \
	  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'cd $(BUILD) && ctest --output-on-failure'; \
	else cd $(BUILD) && ctest --output-on-failure; fi

# Into $(PREFIX) (default /usr/local); DESTDIR is honoured for staging.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A .deb in $(BUILD)/package, installing into /usr.
package: build
	@cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

# Tab Carousel and Debian's Chromium on the same local pages; the table goes
# to bench/results.md. Takes about six minutes.
bench: build
	@./scripts/setup-deps.sh chromium libxtst6
	@if [ -z "$${DISPLAY:-}" ]; then \
	  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- /usr/bin/python3 bench/bench.py --json bench/results.json | tee bench/results.md; \
	else dbus-run-session -- /usr/bin/python3 bench/bench.py --json bench/results.json | tee bench/results.md; fi

clean:
	rm -rf $(BUILD)
