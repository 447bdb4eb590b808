# Byte streams of any shape through the link's frame cutter and the transfer's handling of
# responses, working frames and one-way frames. The link's sources are compiled into the
# target itself, so a libFuzzer build instruments them too.
if(TARGET ZtRobotKernel AND TARGET ZtRobotPlatform)
  set(_zt_link_src ${CMAKE_SOURCE_DIR}/movement/src)
  file(GLOB _zt_link_sources CONFIGURE_DEPENDS
    ${_zt_link_src}/protocol/*.cpp ${_zt_link_src}/client/*.cpp ${_zt_link_src}/transfer/*.cpp
    ${_zt_link_src}/errors/*.cpp ${_zt_link_src}/profile/*.cpp)
  zt_add_fuzzer(movement_frames SOURCES ${CMAKE_SOURCE_DIR}/fuzz/movement_frames.cpp ${_zt_link_sources}
                LIBS ZtRobotKernel ZtRobotPlatform)
  target_include_directories(movement_frames PRIVATE ${_zt_link_src} ${CMAKE_SOURCE_DIR}/movement/include)
endif()
