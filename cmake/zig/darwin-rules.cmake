# Read after CMake's Darwin platform rules (CMAKE_USER_MAKE_RULES_OVERRIDE_CXX in
# cmake/zig.cmake): Zig's linker makes no -bundle, so the add-on is a dynamic library, which
# Node's dlopen loads the same way.
set(CMAKE_SHARED_MODULE_CREATE_CXX_FLAGS "-shared")
