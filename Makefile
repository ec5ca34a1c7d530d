# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build run test clean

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

clean:
	rm -rf $(BUILD)
