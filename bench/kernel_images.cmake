# Kernel image benchmarks: JPEG coding through the kernel against libjpeg-turbo called
# directly, ClipImage and PieceImage against memcpy of the same bytes.
add_executable(kernel_images_bench ${CMAKE_SOURCE_DIR}/bench/kernel_images_bench.cpp)
target_link_libraries(kernel_images_bench PRIVATE ZtRobotKernelObjects benchmark::benchmark)
