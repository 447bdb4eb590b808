# Debian packages, made by CPack's DEB generator from the install components:
#   libztrobot1          libs    the shared libraries: kernel, movement, and the logger the kernel loads
#   libztrobot-dev       dev     headers, CMake packages, pkg-config files, the .so links
#   python3-ztrobot      python  the ztrobot module for Debian's python3
#   ztrobot-tools        tools   ZtRobotMovementCli, ZtRobotControllerSim, /etc/ztrobot/Profile.ini
#   ztrobot-handcontrol  gui     the operator's program with its menu entry and icon
# For packages, configure the build for the system's folders: -DCMAKE_INSTALL_PREFIX=/usr
# -DZTROBOT_PYTHON_INSTALL_DIR=lib/python3/dist-packages, build it and run cpack -G DEB
# (scripts/check_debian_packages.sh does, and checks what it made). The packaged files lose
# their run path (RemoveRunPath.cmake).
# Dependencies on other packages come from dpkg-shlibdeps; between these packages, from the
# components' dependencies at this exact version.

set(ZTROBOT_DEB_MAINTAINER "ZtRobot maintainers <maintainers@ztrobot.invalid>")
# The release date, or SOURCE_DATE_EPOCH when set (a reproducible build).
string(TIMESTAMP ZTROBOT_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(_zt_deb_components libs dev tools)
if(TARGET ztrobot_python)
  list(APPEND _zt_deb_components python)
endif()
if(TARGET ZtRobotHandControl)
  list(APPEND _zt_deb_components gui)
endif()

set(CPACK_DEBIAN_LIBS_PACKAGE_NAME libztrobot${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libztrobot-dev)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-ztrobot)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ztrobot-tools)
set(CPACK_DEBIAN_GUI_PACKAGE_NAME ztrobot-handcontrol)

set(CPACK_DEBIAN_LIBS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)

set(CPACK_COMPONENT_LIBS_DESCRIPTION "ZtRobot robot SDK: shared libraries
The libraries a program needs to drive the ZtRobot humanoid robot's dexterous
hands: ZtRobotMovement (the controller link, devices and firmware update),
ZtRobotKernel (objects, threads, memory pools, files, logging) and ZtRobotLog,
the logger the kernel loads.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "ZtRobot robot SDK: development files
Headers, CMake packages (find_package(ZtRobotMovement) and ZtRobotKernel)
and pkg-config files for building programs against the ZtRobot SDK, and its
C interface (ZtRobotMovementC.h, find_package(ZtRobotMovementC)) for C hosts
and languages that call C functions.")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "ZtRobot robot SDK: Python 3 module
The ztrobot module drives the robot's hands, arms, head, waist and legs from
Python: a thin layer over the ZtRobotMovement library, with type stubs.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "ZtRobot robot SDK: command-line program and controller simulator
ZtRobotMovementCli drives the robot from scripts (status, enable, pose,
presets, firmware, monitor); ZtRobotControllerSim simulates the robot's
controller on this computer (127.0.0.1 only). The system-wide profile
/etc/ztrobot/Profile.ini says where the controller is.")
set(CPACK_COMPONENT_GUI_DESCRIPTION "ZtRobot hand control: the operator's program
A Qt 5 program to pose the robot's dexterous hands, edit pose sequences and
send them to the robot.")

set(CPACK_COMPONENT_DEV_DEPENDS libs)
set(CPACK_COMPONENT_PYTHON_DEPENDS libs)
set(CPACK_COMPONENT_TOOLS_DEPENDS libs)
set(CPACK_COMPONENT_GUI_DEPENDS libs)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

# The module is built for one Python: the package says which.
if(TARGET ztrobot_python)
  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print('%d.%d' % sys.version_info[:2])"
    OUTPUT_VARIABLE _zt_python_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\2" _zt_python_minor ${_zt_python_version})
  math(EXPR _zt_python_next "${_zt_python_minor} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${_zt_python_version}), python3 (<< 3.${_zt_python_next})")
endif()

# Each package carries the copyright and the changelog Debian expects of it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog
  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
foreach(component IN LISTS _zt_deb_components)
  string(TOUPPER ${component} _zt_upper)
  set(_zt_package ${CPACK_DEBIAN_${_zt_upper}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${_zt_package} COMPONENT ${component})
endforeach()

# The libraries' package tells dpkg-shlibdeps of other packages what to depend on (shlibs),
# and has the dynamic linker's cache refreshed through dpkg's trigger rather than scripts.
set(_zt_libs_control ${CMAKE_CURRENT_BINARY_DIR}/libs-control)
file(WRITE ${_zt_libs_control}/shlibs
  "libZtRobotKernel ${PROJECT_VERSION_MAJOR} ${CPACK_DEBIAN_LIBS_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n"
  "libZtRobotMovement ${PROJECT_VERSION_MAJOR} ${CPACK_DEBIAN_LIBS_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n"
  "libZtRobotLog ${PROJECT_VERSION} ${CPACK_DEBIAN_LIBS_PACKAGE_NAME} (>= ${PROJECT_VERSION})\n")
file(WRITE ${_zt_libs_control}/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBS_PACKAGE_CONTROL_EXTRA ${_zt_libs_control}/shlibs ${_zt_libs_control}/triggers)

# The system-wide profile, for installed programs that have none beside them; only where
# the prefix is the system's (a local install keeps its profile beside the programs).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/Profile.ini DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/ztrobot
    COMPONENT tools)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/tools-control/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/ztrobot/Profile.ini\n")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/tools-control/conffiles)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${_zt_deb_components})
set(CPACK_PACKAGE_NAME ztrobot)
set(CPACK_PACKAGE_VENDOR ZtRobot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ZTROBOT_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZTROBOT_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Where dpkg-shlibdeps finds this project's own libraries (they are in no package yet; the
# packages depend on each other through their components).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${ZTROBOT_BIN_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/RemoveRunPath.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
