# Runs Doxygen for the API reference in a fresh folder; on failure prints its warnings (it
# writes them to a log and fails only after all of them) and fails.
#   cmake -DDOXYGEN=<doxygen> -DDOXYFILE=<Doxyfile> -DOUTPUT=<folder> -P RunDoxygen.cmake
file(REMOVE_RECURSE ${OUTPUT})
file(MAKE_DIRECTORY ${OUTPUT})
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE result)
if(EXISTS ${OUTPUT}/warnings.txt)
  file(READ ${OUTPUT}/warnings.txt warnings)
endif()
if(NOT result EQUAL 0 OR NOT "${warnings}" STREQUAL "")
  file(REMOVE ${OUTPUT}/html/index.html)
  message(FATAL_ERROR "API reference: Doxygen found faults in the public headers' documentation:\n${warnings}")
endif()
