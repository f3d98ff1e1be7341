# Cross-compiling the add-on with Zig's bundled clang and libc++, for the prebuilt binaries
# (scripts/prebuild.js). One toolchain reaches every target from one Linux machine, offline:
# glibc at an old version baseline, musl, macOS and MinGW, each with its own libc headers.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/zig.cmake -DTROVEK_ZIG_TARGET=x86_64-linux-gnu.2.17 ...
#
# ZIG in the environment names the zig binary (default: zig on PATH). The target keeps the
# generic CPU of its architecture, so the x86-64 binaries stay SSE2 at baseline and pick
# their wider kernels at run time.
if(NOT TROVEK_ZIG_TARGET)
  message(FATAL_ERROR "cmake/zig.cmake needs -DTROVEK_ZIG_TARGET=<arch>-<os>-<abi>, e.g. x86_64-linux-musl")
endif()
# try_compile projects run this file again: hand them the target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TROVEK_ZIG_TARGET TROVEK_NODE_API_DEF)
# CMake passes it to clang as --target=, which zig takes as its own -target.
set(CMAKE_C_COMPILER_TARGET "${TROVEK_ZIG_TARGET}")
set(CMAKE_CXX_COMPILER_TARGET "${TROVEK_ZIG_TARGET}")

string(REGEX MATCH "^[^-]+" _trovek_zig_arch "${TROVEK_ZIG_TARGET}")
if(TROVEK_ZIG_TARGET MATCHES "-linux-")
  set(CMAKE_SYSTEM_NAME Linux)
elseif(TROVEK_ZIG_TARGET MATCHES "-macos")
  set(CMAKE_SYSTEM_NAME Darwin)
elseif(TROVEK_ZIG_TARGET MATCHES "-windows-")
  set(CMAKE_SYSTEM_NAME Windows)
else()
  message(FATAL_ERROR "cmake/zig.cmake: no system known for target ${TROVEK_ZIG_TARGET}")
endif()
set(CMAKE_SYSTEM_PROCESSOR "${_trovek_zig_arch}")

set(CMAKE_C_COMPILER "${CMAKE_CURRENT_LIST_DIR}/zig/cc")
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/zig/c++")
set(CMAKE_AR "${CMAKE_CURRENT_LIST_DIR}/zig/ar" CACHE FILEPATH "archiver")
set(CMAKE_RANLIB "${CMAKE_CURRENT_LIST_DIR}/zig/ranlib" CACHE FILEPATH "ranlib")

# Nothing of the build machine's own libraries may be found.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The add-on exports its registration function and nothing else: the matcher and the
# statically linked libc++, libc++abi and unwinder stay private, so they neither clash with
# the host's own C++ runtime nor let it interpose on ours. Symbols are stripped.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT
      "-Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/zig/exports.map -Wl,--gc-sections -s")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Darwin")
  # Zig's Mach-O linker takes no export list: hidden visibility leaves the add-on's two
  # entry points (marked for export by node_api.h) as its only exports.
  set(CMAKE_CXX_FLAGS_INIT "-fvisibility=hidden -fvisibility-inlines-hidden")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s")
  set(CMAKE_USER_MAKE_RULES_OVERRIDE_CXX "${CMAKE_CURRENT_LIST_DIR}/zig/darwin-rules.cmake")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # Node-API's functions come from the host program: link them through an import library
  # made from node-api-headers' definition file (the program it names is node.exe).
  if(NOT TROVEK_NODE_API_DEF)
    message(FATAL_ERROR "cmake/zig.cmake needs -DTROVEK_NODE_API_DEF=<node-api-headers/def/node_api.def> for Windows")
  endif()
  set(_trovek_import_lib "${CMAKE_BINARY_DIR}/node_api.lib")
  if(NOT EXISTS "${_trovek_import_lib}")
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/zig/dlltool" -m i386:x86-64
                            -d "${TROVEK_NODE_API_DEF}" -l "${_trovek_import_lib}"
                    RESULT_VARIABLE _trovek_dlltool_result)
    if(NOT _trovek_dlltool_result EQUAL 0)
      message(FATAL_ERROR "zig dlltool could not make ${_trovek_import_lib} from ${TROVEK_NODE_API_DEF}")
    endif()
  endif()
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "\"${_trovek_import_lib}\" -s")
endif()
