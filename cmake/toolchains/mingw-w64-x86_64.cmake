# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, which
# has std::thread and std::mutex). The C and C++ runtimes are linked statically, so the
# DLLs and programs run from their own folder with nothing else installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZTROBOT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZTROBOT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZTROBOT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZTROBOT_MINGW_PREFIX}-windres)

# Libraries built by scripts/windows_deps.sh come in as -DCMAKE_FIND_ROOT_PATH=<prefix>.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ZTROBOT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (the test command passes a wrapper with a time limit).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
