# Front door: `make` builds both targets, `make test` runs every test,
# `make demo` exports a sample clip, `make install` installs vantrel and
# `make uninstall` removes it again, `make deb` makes a Debian package of it,
# `make dist` packs the plug-in's release archive. Each installs missing
# Debian packages first.

.PHONY: all native win32 asan scalar aarch64 test test-native test-asan test-scalar test-aarch64 test-win32 cli demo install uninstall deb dist bench fuzz tidy deps clean

PREFIX ?= /usr/local

all: native win32

deps:
	@scripts/deps.sh all

native:
	@scripts/deps.sh base cli check
	@cmake --preset native >/dev/null
	@cmake --build --preset native

win32:
	@scripts/deps.sh base cli win32
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

test: all asan scalar aarch64
	@ctest --preset native
	@ctest --preset asan
	@ctest --preset scalar
	@ctest --preset aarch64
	@ctest --preset win32

asan:
	@scripts/deps.sh base cli check
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan

test-asan: asan
	@ctest --preset asan

# The whole program on its scalar paths, which ARM builds take, against the
# whole native suite.
scalar:
	@scripts/deps.sh base cli check
	@cmake --preset scalar >/dev/null
	@cmake --build --preset scalar

test-scalar: scalar
	@ctest --preset scalar

# The export's layers and the stand-in for 64-bit ARM, where plain char is
# unsigned and the scalar paths are taken, with their unit tests (all that
# need no FFmpeg), cross-compiled and run under qemu's user-mode emulator.
aarch64:
	@scripts/deps.sh base aarch64
	@cmake --preset aarch64 >/dev/null
	@cmake --build --preset aarch64

test-aarch64: aarch64
	@ctest --preset aarch64

test-native: native
	@ctest --preset native

test-win32: win32
	@ctest --preset win32

# vantrel alone, in build/native, configured without the tests: what
# make demo and make install need, on a machine with no more than the build
# tools and FFmpeg. The next make native or make test turns the tests on
# again in the same tree.
cli:
	@scripts/deps.sh build cli
	@cmake --preset native -DVANTREL_TESTS=OFF >/dev/null
	@cmake --build --preset native --target vantrel

demo: cli
	@scripts/demo.sh build/native

# bin/vantrel (stripped), its catalogue, manual page, bash and zsh
# completion and share/doc/vantrel/ under PREFIX, staged under DESTDIR when
# it is set, with the list of them in share/vantrel/install_manifest.txt.
# make uninstall with the same PREFIX and DESTDIR removes what that list
# names, and builds nothing.
install: cli
	@DESTDIR="$(DESTDIR)" scripts/install.sh build/native "$(PREFIX)"

uninstall:
	@DESTDIR="$(DESTDIR)" scripts/install.sh --uninstall "$(PREFIX)"

# dist/vantrel_<version>_<arch>.deb: the program as a Debian package under
# /usr, made with CPack from the same install rules.
deb: cli
	@scripts/deps.sh deb
	@scripts/deb.sh build/native dist

# dist/Vantrel-<version>.zip: Vantrel.auf, readme.txt and LICENSE, the same
# bytes from every build of one commit (SOURCE_DATE_EPOCH, by default the
# commit's time, dates the entries).
dist:
	@scripts/deps.sh base win32
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 --target dist

# Google Benchmark per unit, then vantrel side by side with FFmpeg: speed,
# the reader and memory, then file sizes, then colours chosen for the clip
# against FFmpeg's best recipe (PSNR, size, time), then the plug-in under
# Wine; the speed and Wine tables then replace the README's. Refused on a
# busy machine (load average above 2) unless VANTREL_BENCH_LOADED=1, which
# marks the figures as loaded instead.
bench:
	@bench/load_check.sh
	@scripts/deps.sh base cli bench
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_BENCH=ON -DVANTREL_TESTS=OFF >/dev/null
	@cmake --build build/bench
	@build/bench/bench/units_bench
	@bench/side_by_side.sh build/bench
	@bench/sizes.sh build/bench
	@bench/palettes.sh build/bench
	@scripts/deps.sh base cli win32
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32
	@bench/wine_speed.sh build/win32
	@bench/readme_tables.sh README.md side-by-side=build/bench/side-by-side/table.md wine=build/win32/wine-speed/table.md

# Every fuzz target for about a minute in all.
fuzz:
	@scripts/deps.sh base cli fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/fuzz.sh build/fuzz 15

# clang-tidy's checks (.clang-tidy) over the program's sources and tests, as
# build/native compiles them: every finding once, then a count per check.
tidy: native
	@scripts/deps.sh tidy
	@scripts/tidy.sh build/native

clean:
	rm -rf build dist
