# Fails when PROGRAM names one of LIBRARIES (a regular expression of library names, such as
# "curl|z") among the shared libraries it needs itself: what its libraries link reaches it.
execute_process(COMMAND readelf -d "${PROGRAM}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT dynamic MATCHES "\\[libQt6Core\\.so")
  message(FATAL_ERROR "readelf could not read the libraries ${PROGRAM} needs")
endif()
string(REGEX MATCHALL "\\[lib(${LIBRARIES})\\.so[^]]*\\]" linked "${dynamic}")
if(linked)
  message(FATAL_ERROR "${PROGRAM} needs ${linked}")
endif()
