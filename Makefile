# The two everyday commands: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
PREFIX ?= /usr/local
# make fuzz: seconds per target (side by side) and the compiler with libFuzzer
FUZZ_SECONDS ?= 300
FUZZ_CXX ?= clang++

.PHONY: all demo test bench fuzz install clean deps-build deps-test deps-bench browser-deps
# a plain `make` builds, as the README says, rather than only checking packages
.DEFAULT_GOAL := all
# cmake's own makefiles, run from this one, would each say which directory
# they enter and leave: their progress is enough
MAKEFLAGS += --no-print-directory

# Every Debian package the project needs is listed once, in scripts/deps.
deps-build:
	@scripts/deps build
deps-test:
	@scripts/deps test
deps-bench:
	@scripts/deps bench

all: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

# only what lumora needs: the rest (drift, the web player, the talk) comes with `make`
demo: deps-build
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF --log-level=WARNING
	@cmake --build $(BUILD) -j $(JOBS) --target lumora
	$(BUILD)/lumora 'samples/*.DEB'

test: deps-test browser-deps
	cmake -S . -B $(TESTBUILD) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DWERROR=ON
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest --output-on-failure -j $(JOBS)

# The browser tests' npm modules (test-only), installed from the lock file
# when it changed; without them those tests skip, except in CI.
browser-deps:
	@if [ tests/browser/node_modules/.package-lock.json -nt tests/browser/package-lock.json ]; then :; \
	elif command -v npm >/dev/null && (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error); then :; \
	elif [ -n "$$CI" ]; then echo "make: npm ci in tests/browser failed" >&2; exit 1; \
	else echo "make: npm ci in tests/browser failed: the browser tests will skip" >&2; fi

bench: deps-bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTS=OFF -DBUILD_PLAYER=OFF
	cmake --build build-bench -j $(JOBS)
	@if [ -x bench/run ]; then bench/run build-bench; fi

fuzz:
	tests/fuzz/run build build-fuzz $(FUZZ_CXX)
	FUZZ_SEED=0 tests/fuzz/run fuzz build-fuzz $(FUZZ_SECONDS)

install: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(TESTBUILD) build-bench build-fuzz
