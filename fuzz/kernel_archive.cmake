# Arbitrary bytes through the archive: value and group records, counted strings, tables and
# object records, over a read-only memory file.
zt_add_fuzzer(kernel_archive SOURCES ${CMAKE_SOURCE_DIR}/fuzz/kernel_archive.cpp LIBS ZtRobotKernelObjects)
