# Kernel decoders fed with arbitrary bytes: BMP reader, JPEG loader, INI reader, hex text
# and Base64 text.
foreach(kernel_fuzzer kernel_bmp_reader kernel_jpeg_loader kernel_ini_reader kernel_string2hex kernel_base64_decode)
  zt_add_fuzzer(${kernel_fuzzer} SOURCES ${CMAKE_SOURCE_DIR}/fuzz/${kernel_fuzzer}.cpp LIBS ZtRobotKernelObjects)
endforeach()
