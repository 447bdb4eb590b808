# Cross build for 64-bit Windows whose debug information Windows' debuggers read: Clang
# writes CodeView and LLVM's linker a PDB file beside each DLL and program (GCC writes only
# DWARF, which Visual Studio and WinDbg do not read). The headers, C++ library and C runtime
# are the same mingw-w64 ones as the GCC build's (the POSIX-threads flavour), linked
# statically as there, so both builds' DLLs behave alike. For debugging; the test command and
# the installer use the GCC build.
#   cmake -B build/windows-pdb -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/clang-mingw-w64-x86_64.cmake \
#     -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_FIND_ROOT_PATH=<scripts/windows_deps.sh's prefix>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZTROBOT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${ZTROBOT_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${ZTROBOT_MINGW_PREFIX})
set(CMAKE_RC_COMPILER ${ZTROBOT_MINGW_PREFIX}-windres)

# Debian keeps mingw-w64's GCC files under a versioned flavour folder Clang does not look
# for by itself: its C++ headers and libraries are named here.
file(GLOB ZTROBOT_MINGW_GCC_DIRS /usr/lib/gcc/${ZTROBOT_MINGW_PREFIX}/*-posix)
list(SORT ZTROBOT_MINGW_GCC_DIRS COMPARE NATURAL ORDER DESCENDING)
list(GET ZTROBOT_MINGW_GCC_DIRS 0 ZTROBOT_MINGW_GCC_DIR)
set(ZTROBOT_MINGW_SYSROOT /usr/${ZTROBOT_MINGW_PREFIX})
set(CMAKE_SYSROOT ${ZTROBOT_MINGW_SYSROOT})
# GCC's thread-local variables are emulated on Windows (its C++ library's std::call_once
# uses them): Clang is told to make them the same way. Clang 14 then leaves a function's
# thread-local static in an inline function undefined (spdlog's thread id), so spdlog
# asks the system for the thread id instead.
set(ZTROBOT_CLANG_MINGW_FLAGS
    "-isystem ${ZTROBOT_MINGW_GCC_DIR}/include/c++ -isystem ${ZTROBOT_MINGW_GCC_DIR}/include/c++/${ZTROBOT_MINGW_PREFIX} -isystem ${ZTROBOT_MINGW_SYSROOT}/include -gcodeview -femulated-tls -DSPDLOG_NO_TLS")
set(CMAKE_C_FLAGS_INIT "-isystem ${ZTROBOT_MINGW_SYSROOT}/include -gcodeview -femulated-tls")
set(CMAKE_CXX_FLAGS_INIT "${ZTROBOT_CLANG_MINGW_FLAGS}")
# LLVM's linker writes <output>.pdb beside each output (--pdb= with no name).
set(ZTROBOT_CLANG_MINGW_LINK
    "-fuse-ld=lld -static -L${ZTROBOT_MINGW_GCC_DIR} -L${ZTROBOT_MINGW_SYSROOT}/lib -Wl,--pdb= -Wl,-Bstatic -lpthread")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${ZTROBOT_CLANG_MINGW_LINK}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${ZTROBOT_CLANG_MINGW_LINK}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${ZTROBOT_CLANG_MINGW_LINK}")

list(APPEND CMAKE_FIND_ROOT_PATH ${ZTROBOT_MINGW_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
