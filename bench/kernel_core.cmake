# Kernel core: pool GetBlock+Release against malloc/free, alarm-clock hand-off against a bare
# mutex + condition-variable ping-pong. Uses the shared kernel library as a host does.
add_executable(kernel_core_bench ${CMAKE_CURRENT_LIST_DIR}/kernel_core_bench.cpp)
target_link_libraries(kernel_core_bench PRIVATE ZtRobotKernel benchmark::benchmark Threads::Threads)
