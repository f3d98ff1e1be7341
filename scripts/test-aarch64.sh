#!/usr/bin/env bash
# Cross-compiles the matcher and its tests for aarch64 and runs them under qemu user-mode
# emulation, so that the NEON back end of the vector layer is built and tested on x86-64.
# Installs the cross toolchain, the emulator and arm64 GoogleTest when they are missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TROVEK_AARCH64_BUILD_DIR:-$root/build-aarch64}"
jobs="$(nproc)"

need=()
for pkg in g++-aarch64-linux-gnu qemu-user-static libgtest-dev:arm64; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
fi

cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTROVEK_BUILD_ADDON=OFF -DTROVEK_BUILD_TESTS=ON
# The fallback back end is the same plain code on every target and is tested natively;
# here only the NEON build of the matcher's tests is built and run.
cmake --build "$build" -j "$jobs" --target trovek_matcher_tests
ctest --test-dir "$build" --output-on-failure -j "$jobs" --exclude-regex '^(fallback\.|trovek_matcher_fallback_tests)'
