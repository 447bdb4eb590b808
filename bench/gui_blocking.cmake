# How long the operator's window blocks its GUI thread for one hand request against the
# controller simulator on loopback, against the 5 s request time-out.
if(ZTROBOT_BUILD_GUI)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
  add_executable(gui_blocking_bench ${CMAKE_CURRENT_LIST_DIR}/gui_blocking_bench.cpp)
  set_target_properties(gui_blocking_bench PROPERTIES AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${ZTROBOT_BIN_DIR}/bench/gui_blocking_bench
    BUILD_RPATH "${ZTROBOT_BIN_DIR}")
  target_link_libraries(gui_blocking_bench PRIVATE ZtRobotHandControlUi ZtRobotSimulator)
  add_dependencies(gui_blocking_bench ZtRobotLog)
  zt_ship_loopback_profile(gui_blocking_bench)
endif()
