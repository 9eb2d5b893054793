# Fails when the executable names an FFmpeg library among the ones it needs at start: FFmpeg
# is loaded with the first probe or decode, through the module.
execute_process(COMMAND readelf -d "${EXECUTABLE}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${EXECUTABLE}")
endif()
string(REGEX MATCHALL "\\[lib(avformat|avcodec|avutil|swresample|swscale)[^]]*\\]" linked "${dynamic}")
if(linked)
  message(FATAL_ERROR "${EXECUTABLE} loads FFmpeg at start: ${linked}")
endif()
if(NOT dynamic MATCHES "libQt6Core")
  message(FATAL_ERROR "unexpected readelf output for ${EXECUTABLE}")
endif()
