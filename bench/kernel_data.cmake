# Kernel data: a pooled data value against std::make_shared of a variant, and a value group
# of 1,000 entries stored to and loaded from a memory file against memcpy of its bytes.
add_executable(kernel_data_bench ${CMAKE_CURRENT_LIST_DIR}/kernel_data_bench.cpp)
target_link_libraries(kernel_data_bench PRIVATE ZtRobotKernel benchmark::benchmark Threads::Threads)
