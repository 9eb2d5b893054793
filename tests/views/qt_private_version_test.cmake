# The configure stops, with its own line, on any Qt but the one the accessibility layer's private
# classes were built for: run as `cmake -DMODULE=<QtPrivateVersion.cmake> -P` over a few versions
# given in place of the one CMake found.
include("${MODULE}")

function(configure_with version outcome)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -DMODULE=${MODULE} -DFOUND=${version} -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # CMake wraps its messages: read as one line.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(outcome STREQUAL "accepted")
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "Qt ${version} was refused: ${said}")
    endif()
  else()
    if(result EQUAL 0)
      message(FATAL_ERROR "Qt ${version} was accepted")
    endif()
    if(NOT said MATCHES "private classes of Qt ${KELVARION_QT_PRIVATE_VERSION} exactly, and this Qt is ${version}")
      message(FATAL_ERROR "Qt ${version} was refused without its line: ${said}")
    endif()
  endif()
  message(STATUS "ok   Qt ${version} ${outcome}")
endfunction()

if(DEFINED FOUND)
  # One configure's check, as src/views/CMakeLists.txt makes it.
  kelvarion_require_qt_private_version("${FOUND}")
else()
  configure_with("${KELVARION_QT_PRIVATE_VERSION}" accepted)
  # The neighbouring patch releases, later minor versions, an earlier one.
  string(REGEX MATCH "^[0-9]+\\.[0-9]+" minor "${KELVARION_QT_PRIVATE_VERSION}")
  string(REGEX MATCH "[0-9]+$" patch "${KELVARION_QT_PRIVATE_VERSION}")
  math(EXPR later "${patch} + 1")
  set(others "${minor}.${later}" 6.5.0 6.8.2 6.3.2 7.0.0)
  if(patch GREATER 0)
    math(EXPR earlier "${patch} - 1")
    list(APPEND others "${minor}.${earlier}")
  endif()
  foreach(other ${others})
    configure_with(${other} refused)
  endforeach()
endif()
