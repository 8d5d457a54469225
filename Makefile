# Front door: `make` builds both targets, `make test` runs every test,
# `make demo` exports a sample clip. Each installs missing Debian packages first.

.PHONY: all native win32 test test-native test-win32 demo deps clean

all: native win32

deps:
	@scripts/deps.sh all

native:
	@scripts/deps.sh base cli
	@cmake --preset native >/dev/null
	@cmake --build --preset native

win32:
	@scripts/deps.sh base cli win32
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

test: all
	@ctest --preset native
	@ctest --preset win32

test-native: native
	@ctest --preset native

test-win32: win32
	@ctest --preset win32

demo: all
	@echo "The command-line export is not built yet; both targets are built."

clean:
	rm -rf build
