# Microsoft's compiler as Debian has it, for hosts of the SDK's C interface: clang-cl and
# lld-link for 64-bit Windows. Debian has none of Microsoft's C runtime headers and
# libraries, so nothing links them by default; a program brings its own entry point
# (cmake/msvc_c_consumer shows how).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

find_program(ZTROBOT_CLANG_CL NAMES clang-cl clang-cl-14 REQUIRED)
find_program(ZTROBOT_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(ZTROBOT_LLVM_LIB NAMES llvm-lib llvm-lib-14 REQUIRED)
set(CMAKE_C_COMPILER ${ZTROBOT_CLANG_CL})
set(CMAKE_CXX_COMPILER ${ZTROBOT_CLANG_CL})
set(CMAKE_LINKER ${ZTROBOT_LLD_LINK})
set(CMAKE_AR ${ZTROBOT_LLVM_LIB})

# The compiler checks make a static library: there is no runtime to link a program with.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# No runtime library named in the objects, no stack cookies (their checks are the runtime's),
# no Windows SDK import libraries, no manifest tool.
set(CMAKE_C_FLAGS_INIT "/Zl /GS-")
set(CMAKE_CXX_FLAGS_INIT "/Zl /GS-")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS_INIT "/MANIFEST:NO")
