# The SDK through its public interface against the simulator program: report handling,
# a firmware update and idle CPU, each printed next to its limit measured in the same run.
if(TARGET ZtRobotControllerSim)
  add_executable(movement_sdk_bench ${CMAKE_CURRENT_SOURCE_DIR}/movement_sdk_bench.cpp)
  target_link_libraries(movement_sdk_bench PRIVATE ZtRobotMovement ZtRobotLink ZtRobotPlatform Threads::Threads)
  target_include_directories(movement_sdk_bench PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
  add_dependencies(movement_sdk_bench ZtRobotControllerSim)
  target_compile_definitions(movement_sdk_bench PRIVATE ZTROBOT_SIM_PROGRAM="$<TARGET_FILE:ZtRobotControllerSim>")
  zt_ship_loopback_profile(movement_sdk_bench)
  if(TARGET ZtRobotHandControl)
    add_dependencies(movement_sdk_bench ZtRobotHandControl)
    target_compile_definitions(movement_sdk_bench PRIVATE ZTROBOT_WINDOW_PROGRAM="$<TARGET_FILE:ZtRobotHandControl>")
  endif()
endif()
