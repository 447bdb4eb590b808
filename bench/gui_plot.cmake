# What the operator's plot window costs per frame and in memory after an hour of sampling.
if(ZTROBOT_BUILD_GUI)
  add_executable(gui_plot_bench ${CMAKE_CURRENT_LIST_DIR}/gui_plot_bench.cpp)
  set_target_properties(gui_plot_bench PROPERTIES AUTOMOC ON
    RUNTIME_OUTPUT_DIRECTORY ${ZTROBOT_BIN_DIR}/bench/gui_plot_bench
    BUILD_RPATH "${ZTROBOT_BIN_DIR}")
  target_link_libraries(gui_plot_bench PRIVATE ZtRobotHandControlUi)
endif()
