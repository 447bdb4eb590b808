# Build-wide settings and helper functions shared by every folder.

# Everything the build makes lands in one folder, so a program finds the libraries
# (and the outside logger) beside it, as it will after installation.
set(ZTROBOT_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZTROBOT_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ZTROBOT_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN;$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

# zt_runpath(<target> [<entry>...])
# An installed program's or library's run path, the same in the build tree as installed.
# Otherwise CMake links the build tree's with empty entries behind it (room to write the
# installed one in place on install), and an empty entry is the current folder: a program
# started from another folder would look there first for every library it loads. No entry:
# no run path. A program's "$ORIGIN/../lib" is the build's folder of static archives in the
# build tree, where nothing is loaded from.
function(zt_runpath target)
  set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${ARGN}")
endfunction()

# Rebuilds of unchanged sources come from the compiler cache where there is one.
find_program(ZTROBOT_CCACHE ccache)
if(ZTROBOT_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZTROBOT_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZTROBOT_CCACHE})
endif()

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
endif()

if(ZTROBOT_BUILD_FUZZ)
  # Coverage instrumentation for everything the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ZTROBOT_SANITIZE)
  string(REPLACE ";" "," _zt_san "${ZTROBOT_SANITIZE}")
  add_compile_options(-fsanitize=${_zt_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_zt_san})
endif()

# The only controller address a build of this project may ever talk to.
set(ZTROBOT_LOOPBACK_PROFILE ${CMAKE_SOURCE_DIR}/cmake/Profile.ini)

# Puts a Profile.ini that points at 127.0.0.1 beside a program that starts the
# movement library, so it never reaches for the built-in controller address.
function(zt_ship_loopback_profile target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZTROBOT_LOOPBACK_PROFILE}
            $<TARGET_FILE_DIR:${target}>/Profile.ini
    VERBATIM)
endfunction()

# zt_windows_version(<target> <description>)
# Version information in a Windows DLL's or program's file properties; nothing elsewhere.
function(zt_windows_version target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(ZTROBOT_RC_FILETYPE VFT_DLL)
  else()
    set(ZTROBOT_RC_FILETYPE VFT_APP)
  endif()
  set(ZTROBOT_RC_NAME ${target})
  set(ZTROBOT_RC_FILENAME ${target}${CMAKE_${type}_SUFFIX})
  if(type STREQUAL "EXECUTABLE")
    set(ZTROBOT_RC_FILENAME ${target}${CMAKE_EXECUTABLE_SUFFIX})
  endif()
  set(ZTROBOT_RC_DESCRIPTION "${description}")
  # A console program also gets the project's icon (its Start-menu entry and window show it)
  # and the console programs' manifest. The operator's window has its own resources.
  set(ZTROBOT_RC_PROGRAM_RESOURCES "")
  if(type STREQUAL "EXECUTABLE")
    set(ZTROBOT_RC_PROGRAM_RESOURCES
      "IDI_ICON1 ICON \"${CMAKE_SOURCE_DIR}/gui/windows/ZtRobotHandControl.ico\"\n1 24 \"${CMAKE_SOURCE_DIR}/cmake/windows/ZtRobotConsoleProgram.manifest\"")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/ZtRobotVersion.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
endfunction()

# zt_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [OWN_DIR])
# One GoogleTest program registered with CTest. OWN_DIR puts it in a folder of its
# own (bin/tests/<name>) with a loopback Profile.ini, for programs whose tests write
# files beside the executable. Label "threaded" marks programs the TSan run takes.
function(zt_add_gtest name)
  cmake_parse_arguments(ARG "OWN_DIR" "" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ZtRobot::TestSupport ZtRobotPlatform GTest::gtest
                                        GTest::gtest_main Threads::Threads)
  if(ARG_OWN_DIR)
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${ZTROBOT_BIN_DIR}/tests/${name}
      BUILD_RPATH "${ZTROBOT_BIN_DIR}")
    zt_ship_loopback_profile(${name})
    if(WIN32)
      # Windows has no run path: the DLLs it links, and the logger, go beside it.
      set(_zt_dlls $<TARGET_RUNTIME_DLLS:${name}>)
      if(TARGET ZtRobotLog)
        list(APPEND _zt_dlls $<TARGET_FILE:ZtRobotLog>)
        add_dependencies(${name} ZtRobotLog)
      endif()
      add_custom_command(TARGET ${name} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_zt_dlls} $<TARGET_FILE_DIR:${name}>
        COMMAND_EXPAND_LISTS VERBATIM)
    endif()
  endif()
  # LAUNCHER: a command the test program is run through (a private network namespace). A
  # test named by its target keeps the cross-compiling emulator (Wine) in front of it.
  if(ARG_LAUNCHER)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${name}> --gtest_brief=1)
  else()
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# zt_add_fuzzer(<name> SOURCES ... LIBS ...)
# With clang and ZTROBOT_BUILD_FUZZ a libFuzzer program; otherwise the same entry
# point with a replay main that runs the checked-in corpus as an ordinary test.
function(zt_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZTROBOT_FUZZ_TARGETS ${name})
  if(ZTROBOT_BUILD_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  else()
    add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(ZTROBOT_BUILD_TESTS)
      add_test(NAME ${name}_replay COMMAND ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300 LABELS fuzz)
    endif()
  endif()
endfunction()

find_package(Threads REQUIRED)

# Windows libraries carry their plain names (ZtRobotKernel.dll), the names the kernel and
# the programs load.
if(WIN32)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(CMAKE_SHARED_MODULE_PREFIX "")
endif()

# The crypto library behind the MD5 digest (kernel/src/platform/ZtPlatformMd5.h).
if(WIN32)
  set(ZTROBOT_CRYPTO_LIBRARIES bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  set(ZTROBOT_CRYPTO_LIBRARIES OpenSSL::Crypto)
endif()

include(CMakePackageConfigHelpers)

# Installs a library with its public headers, a CMake package (find_package(<target>)
# gives ZtRobot::<short name>) and a pkg-config file. Components (the Debian packages): the
# library file in "libs", everything a build against it needs in "dev".
function(zt_install_library target header_dir)
  string(REGEX REPLACE "^ZtRobot" "" short_name ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${short_name})
  install(TARGETS ${target} EXPORT ${target}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libs NAMELINK_COMPONENT dev
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libs
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
  install(DIRECTORY ${header_dir} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
  install(EXPORT ${target}Targets NAMESPACE ZtRobot::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${target} COMPONENT dev)
  set(ZT_PACKAGE ${target})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
                ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${target} COMPONENT dev)
  set(ZT_PC_REQUIRES "")
  if(target STREQUAL "ZtRobotMovement")
    set(ZT_PC_REQUIRES "ZtRobotKernel")
  endif()
  # The prefix is found from the file's own place, so the file is right wherever the tree
  # is installed or unpacked.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(ZT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    file(RELATIVE_PATH _zt_pc_up /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    set(ZT_PC_PREFIX "\${pcfiledir}/${_zt_pc_up}")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/package.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
endfunction()

# Qt on Windows: the plugins a Qt program loads from its own folder, as "<folder>:<target>"
# (the native window and style, the offscreen platform the tests draw on, the image formats).
set(ZTROBOT_QT_WINDOWS_PLUGINS
  platforms:Qt5::QWindowsIntegrationPlugin platforms:Qt5::QOffscreenIntegrationPlugin
  styles:Qt5::QWindowsVistaStylePlugin
  imageformats:Qt5::QICOPlugin imageformats:Qt5::QGifPlugin imageformats:Qt5::QJpegPlugin)

# Qt's own texts in Chinese for the Windows build: the translation file is the same on every
# system, so Debian's (qttranslations5-l10n, installed by scripts/setup.sh) goes beside the
# program in translations\, where the program looks first.
if(WIN32)
  find_file(ZTROBOT_QT_CHINESE_TRANSLATION qtbase_zh_CN.qm PATHS /usr/share/qt5/translations
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()

# zt_windows_qt_runtime(<target>)
# Windows has no run path: a Qt program's folder gets the DLLs it links (Qt's and the C++
# runtime they need among them), the logger the kernel loads, and, for a program with a
# window, Qt's plugins in their folders. Nothing elsewhere.
function(zt_windows_qt_runtime target)
  if(NOT WIN32)
    return()
  endif()
  # Qt's DLLs link the compiler's C++ runtime DLLs (posedata/ records where they are).
  get_property(_zt_qt_runtime GLOBAL PROPERTY ZTROBOT_QT_WINDOWS_RUNTIME)
  set(_zt_dlls $<TARGET_RUNTIME_DLLS:${target}> ${_zt_qt_runtime})
  if(TARGET ZtRobotLog)
    list(APPEND _zt_dlls $<TARGET_FILE:ZtRobotLog>)
    add_dependencies(${target} ZtRobotLog)
  endif()
  set(_zt_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_zt_dlls} $<TARGET_FILE_DIR:${target}>)
  if(TARGET Qt5::Gui)
    foreach(_zt_plugin IN LISTS ZTROBOT_QT_WINDOWS_PLUGINS)
      # "<folder>:<target>": split at the first colon only (the target's name has "::").
      string(REGEX MATCH "^([^:]+):(.+)$" _zt_parts "${_zt_plugin}")
      set(_zt_folder "${CMAKE_MATCH_1}")
      set(_zt_plugin_target "${CMAKE_MATCH_2}")
      if(TARGET ${_zt_plugin_target})
        list(APPEND _zt_commands
          COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/${_zt_folder}
          COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${_zt_plugin_target}>
                  $<TARGET_FILE_DIR:${target}>/${_zt_folder}/)
      endif()
    endforeach()
    if(ZTROBOT_QT_CHINESE_TRANSLATION)
      list(APPEND _zt_commands
        COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/translations
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZTROBOT_QT_CHINESE_TRANSLATION}
                $<TARGET_FILE_DIR:${target}>/translations/)
    endif()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD ${_zt_commands} COMMAND_EXPAND_LISTS VERBATIM)
endfunction()
