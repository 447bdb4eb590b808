# hand.move from Python against the same call from C++, printed next to the overhead limit.
# Run on demand: cmake --build <build> --target python_move_bench.
if(TARGET ztrobot_python AND TARGET ztrobot_testsim)
  # Where python/CMakeLists.txt builds the package (its variables end with its folder).
  set(ZTROBOT_PYTHON_BUILD_DIR ${CMAKE_BINARY_DIR}/python)
  add_custom_target(python_move_bench
    COMMAND ${CMAKE_COMMAND} -E env
            "PYTHONPATH=${ZTROBOT_PYTHON_BUILD_DIR}:${ZTROBOT_PYTHON_BUILD_DIR}/testsupport"
            ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/python_move_bench.py
    DEPENDS ztrobot_python ztrobot_testsim
    USES_TERMINAL VERBATIM)
endif()
