# Controller replies and reports of any length through the device payload decoders: preset
# sequences, finger positions, PID and motor records, limits and report slices.
zt_add_fuzzer(movement_device_replies SOURCES ${CMAKE_SOURCE_DIR}/fuzz/movement_device_replies.cpp
              LIBS ZtRobotProtocol)
