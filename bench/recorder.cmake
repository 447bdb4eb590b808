# Recording the joint reports with the command-line program: 1 kHz for a minute against the
# simulator on loopback, every report counted against what the simulator sent, the program's
# CPU printed next to its limit (5 % of a core).
if(TARGET ZtRobotMovementCli AND NOT WIN32)
  add_executable(recorder_bench ${CMAKE_CURRENT_SOURCE_DIR}/recorder_bench.cpp)
  target_link_libraries(recorder_bench PRIVATE ZtRobotSimulator ZtRobotPlatform Threads::Threads)
  target_include_directories(recorder_bench PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/include)
  add_dependencies(recorder_bench ZtRobotMovementCli ZtRobotLog)
  target_compile_definitions(recorder_bench PRIVATE ZT_CLI_PATH="$<TARGET_FILE:ZtRobotMovementCli>")
endif()

# Replaying a recorded hand motion: how late the rows go after their planned times, quiet and
# with two busy processes beside it, next to a bare loop sleeping to the same schedule.
if(TARGET ZtRobotRecorder AND NOT WIN32)
  add_executable(replay_bench ${CMAKE_CURRENT_SOURCE_DIR}/replay_bench.cpp)
  target_link_libraries(replay_bench PRIVATE ZtRobotRecorder ZtRobotSimulator Threads::Threads)
  add_dependencies(replay_bench ZtRobotLog)
endif()
