# Fails when the executable, or any library it loads at start, needs one of LIBRARIES (a regular
# expression of library names, such as "avformat|avcodec"): those come with a module of ours,
# loaded when first needed.
execute_process(COMMAND ldd "${EXECUTABLE}" OUTPUT_VARIABLE needed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd could not read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "lib(${LIBRARIES})[^ ]*" linked "${needed}")
if(linked)
  message(FATAL_ERROR "${EXECUTABLE} loads at start: ${linked}")
endif()
if(NOT needed MATCHES "libQt6Core")
  message(FATAL_ERROR "unexpected ldd output for ${EXECUTABLE}")
endif()
