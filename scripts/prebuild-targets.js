'use strict';
// The platforms that ship a prebuilt add-on: where each one lands in prebuilds/ (the layout
// lib/addon-paths.js reads) and the Zig target it is compiled for (cmake/zig.cmake).
//   glibc 2.17   the baseline of old long-lived distributions (RHEL/CentOS 7), so one binary
//                loads on every glibc Linux of the last decade
//   macOS 11     the oldest whose headers the Zig release carries (Node 22 needs 11 too)
//   windows-gnu  MinGW's C runtime (msvcrt.dll) with libc++, no Visual C++ runtime to install
module.exports = [
  { name: 'linux-x64-glibc', zig: 'x86_64-linux-gnu.2.17', dir: 'linux-x64', file: 'node.napi.glibc.node' },
  { name: 'linux-x64-musl', zig: 'x86_64-linux-musl', dir: 'linux-x64', file: 'node.napi.musl.node' },
  { name: 'linux-arm64-glibc', zig: 'aarch64-linux-gnu.2.17', dir: 'linux-arm64', file: 'node.napi.glibc.node' },
  { name: 'linux-arm64-musl', zig: 'aarch64-linux-musl', dir: 'linux-arm64', file: 'node.napi.musl.node' },
  { name: 'darwin-x64', zig: 'x86_64-macos.11.0', dir: 'darwin-x64', file: 'node.napi.node' },
  { name: 'darwin-arm64', zig: 'aarch64-macos.11.0', dir: 'darwin-arm64', file: 'node.napi.node' },
  { name: 'win32-x64', zig: 'x86_64-windows-gnu', dir: 'win32-x64', file: 'node.napi.node' },
];
