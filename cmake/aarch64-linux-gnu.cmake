# Cross-compiling for 64-bit Arm Linux with Debian's cross toolchain and multiarch arm64
# libraries (GoogleTest from libgtest-dev:arm64). Test binaries run under qemu user-mode
# emulation, so CTest and test discovery work on an x86-64 machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
