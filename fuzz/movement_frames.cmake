# Byte streams of any shape through the link's frame cutter and the transfer's handling of
# responses, working frames and one-way frames. In a libFuzzer build the link library is
# instrumented like everything else (-fsanitize=fuzzer-no-link).
zt_add_fuzzer(movement_frames SOURCES ${CMAKE_SOURCE_DIR}/fuzz/movement_frames.cpp LIBS ZtRobotLink)
