# The controller link against the simulator on loopback: latency, throughput, report
# handling and memory over a million requests, each printed next to its limit.
# Links the link library alone (with its include root), not the whole SDK; the platform seam
# gives the raw socket baseline.
add_executable(movement_link_bench ${CMAKE_CURRENT_SOURCE_DIR}/movement_link_bench.cpp)
target_link_libraries(movement_link_bench PRIVATE ZtRobotLink ZtRobotSimulator ZtRobotPlatform Threads::Threads)
zt_ship_loopback_profile(movement_link_bench)
# The burst of large frames comes from the simulator program, so the resident memory
# measured is the link's alone.
if(TARGET movement_link_bench AND TARGET ZtRobotControllerSim)
  add_dependencies(movement_link_bench ZtRobotControllerSim)
  target_include_directories(movement_link_bench PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
  target_compile_definitions(movement_link_bench PRIVATE ZTROBOT_SIM_PROGRAM="$<TARGET_FILE:ZtRobotControllerSim>")
endif()
