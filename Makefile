# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup build run test test-busy test-debian13 bench soak fuzz fuzz-debian13 install package clean \
	format check-format lint test-asan

all: build

setup:
	@./scripts/setup-deps.sh

# Warnings are errors here: this is the build the tests run.
build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTC_WERROR=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}" ]; then \
	  echo "No display to open the window on; start it with: xvfb-run -a make run"; exit 1; fi
	@./$(BUILD)/tabcarousel

# The form of the code first: it takes seconds, the build minutes.
test: check-format build
	@if [ -z "$${DISPLAY:-}" ]; then \
	  xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'cd $(BUILD) && ctest --output-on-failure'; \
	else cd $(BUILD) && ctest --output-on-failure; fi

# The C++ files in the form of .clang-format: `format` rewrites them,
# `check-format` lists those that differ and fails (scripts/format.sh).
format: setup
	@./scripts/format.sh write

check-format: setup
	@./scripts/format.sh check

# clang-tidy with the checks of .clang-tidy over src/, reading how each file
# is compiled from the build's compile_commands.json; any finding fails.
lint: build
	@./scripts/setup-deps.sh clang-tidy
	@run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) -extra-arg=-Wno-error -extra-arg=-Wno-unknown-warning-option -extra-arg=-fno-color-diagnostics "$$(pwd)/src/.*\.cpp$$" >$(BUILD)/lint.log 2>&1; \
	  code=$$?; grep -E "(warning|error): " $(BUILD)/lint.log | sort -u; \
	  if [ $$code -ne 0 ] || grep -qE "(warning|error): " $(BUILD)/lint.log; then \
	    echo "clang-tidy found the above (all of it in $(BUILD)/lint.log)"; exit 1; fi; echo "clang-tidy: clean"

# The unit and GUI tests once more, built with AddressSanitizer and UBSan in
# build-asan: a memory fault, a leak of the program's own or undefined
# behaviour fails the test. Leaks inside the toolkit's libraries are
# suppressed in tests/sanitizers/lsan.supp, each with its reason. The layer
# probes are left out: they compile a file and run nothing.
ASAN_BUILD ?= build-asan
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ASAN_CTEST = cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -L "unit|gui" -E "^unit_layer_"
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTC_SANITIZE=ON -DTC_WERROR=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@if [ -z "$${DISPLAY:-}" ]; then xvfb-run -a -s "-screen 0 1600x1000x24" sh -c '$(ASAN_CTEST)'; \
	else $(ASAN_CTEST); fi

# `make test` with two busy loops beside it the whole time, at a higher
# priority than the tests (nice -5, as root), as on a shared CI runner or a
# small board: a test that fails only then waits on time, not on what it needs.
test-busy: build
	@./scripts/test-busy.sh $(MAKE) test BUILD=$(BUILD)

# `make test` once more on Debian 13 (trixie), in a root made (once) with
# mmdebstrap under $(BUILD)/debian13 and entered in namespaces of its own
# (scripts/test-debian13.sh). Not part of `make test`: see HACKING.md for how long it takes.
test-debian13:
	@./scripts/setup-deps.sh mmdebstrap iproute2
	@./scripts/test-debian13.sh $(BUILD)/debian13

# The settings store's readers under libFuzzer, FUZZ_SECONDS (60) each; a
# crash leaves its input in build-fuzz/ and fails the run. libclang-rt-dev
# holds libFuzzer for the release's own clang (14 on Debian 12, 19 on 13).
FUZZ_SECONDS ?= 60
FUZZ_PACKAGES = clang libclang-rt-dev
fuzz: setup
	@./scripts/setup-deps.sh $(FUZZ_PACKAGES)
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DTC_FUZZ=ON -DTC_BUILD_GUI=OFF -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_commatext fuzz_number
	@for t in commatext number; do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  if ./build-fuzz/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	       -artifact_prefix=build-fuzz/ build-fuzz/corpus/$$t tests/fuzz/corpus/$$t >build-fuzz/$$t.log 2>&1; then \
	    grep -E "^(Done|stat::number_of_executed_units)" build-fuzz/$$t.log; \
	  else tail -30 build-fuzz/$$t.log; echo "fuzz_$$t found a fault; its input is in build-fuzz/"; exit 1; fi; \
	done

# `make fuzz` in the Debian 13 root of test-debian13, its compiler
# installed there while the root may reach the archive.
fuzz-debian13:
	@./scripts/setup-deps.sh mmdebstrap iproute2
	@./scripts/test-debian13.sh $(BUILD)/debian13 "make fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)" "$(FUZZ_PACKAGES)"

# Ten local sites, each reloaded every 10 s, the tabs stepping every 5 s, for
# HOURS (0.5); the memory of all the program's processes, its web processes and
# the sites' health sampled every minute, and the growth after the first 15
# minutes (bench/soak.md, rewritten at every sample).
HOURS ?= 0.5
SOAK_RUN = dbus-run-session -- /usr/bin/python3 bench/soak.py --binary $(BUILD)/tabcarousel --hours $(HOURS) \
	--markdown bench/soak.md
soak: build
	@if [ -z "$${DISPLAY:-}" ]; then xvfb-run -a -s "-screen 0 1600x1000x24" $(SOAK_RUN); else $(SOAK_RUN); fi

# Into $(PREFIX) (default /usr/local); DESTDIR is honoured for staging.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A .deb in $(BUILD)/package, installing into /usr.
package: build
	@cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

# Tab Carousel, Debian's Chromium as it comes and Chromium kept live (no
# background throttling) on the same local pages, N = 1, 10, 20 and 64, each
# page its own site and all on one, with and without the accessibility bus,
# three runs; the tables go to bench/results.md. Takes hours; BENCH_ARGS
# narrows it (e.g. BENCH_ARGS="--runs 1 --sizes 20").
BENCH_RUN = dbus-run-session -- /usr/bin/python3 bench/bench.py --binary $(BUILD)/tabcarousel \
	--json bench/results.json --markdown bench/results.md $(BENCH_ARGS)
# The speed figures that tests bound only generously, each from its test run alone (bench/figures.md).
FIGURES_RUN = /usr/bin/python3 bench/figures.py --build $(BUILD) --markdown bench/figures.md
bench: build
	@./scripts/setup-deps.sh chromium libxtst6
	@if [ -z "$${DISPLAY:-}" ]; then xvfb-run -a -s "-screen 0 1600x1000x24" $(BENCH_RUN); else $(BENCH_RUN); fi
	@if [ -z "$${DISPLAY:-}" ]; then xvfb-run -a -s "-screen 0 1600x1000x24" $(FIGURES_RUN); else $(FIGURES_RUN); fi

clean:
	rm -rf $(BUILD)
