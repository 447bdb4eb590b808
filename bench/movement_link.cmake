# The controller link against the simulator on loopback: latency, throughput, report
# handling and memory over a million requests, each printed next to its limit.
if(TARGET ZtRobotMovementObjects AND TARGET ZtRobotSimulator)
  add_executable(movement_link_bench ${CMAKE_CURRENT_SOURCE_DIR}/movement_link_bench.cpp)
  target_link_libraries(movement_link_bench PRIVATE ZtRobotMovementObjects ZtRobotSimulator Threads::Threads)
  zt_ship_loopback_profile(movement_link_bench)
endif()
