# Byte streams of any shape through the link's frame cutter and the transfer's handling of
# responses, working frames and one-way frames.
if(TARGET ZtRobotMovementObjects)
  zt_add_fuzzer(movement_frames SOURCES ${CMAKE_SOURCE_DIR}/fuzz/movement_frames.cpp LIBS ZtRobotMovementObjects)
endif()
