# Cross build for 64-bit ARM Linux with Debian's cross compiler, which finds
# the arm64 libraries multiarch installs (giflib's) by itself. Programs are
# linked statically, so qemu's user-mode emulator runs them, tests and all,
# with no ARM system folder.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER   aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(GIF_LIBRARY /usr/lib/aarch64-linux-gnu/libgif.a CACHE FILEPATH "giflib for arm64, linked statically")
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)
