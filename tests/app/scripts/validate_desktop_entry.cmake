# Installs the build into a temporary prefix and checks the installed desktop entry with
# desktop-file-validate: it must pass without a single error, warning or hint.
# Arguments: -DBUILD_DIR=... -DWORK_DIR=...
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${WORK_DIR}/prefix"
  RESULT_VARIABLE installed OUTPUT_QUIET ERROR_VARIABLE install_errors)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "install failed: ${install_errors}")
endif()
set(entry "${WORK_DIR}/prefix/share/applications/kelvarion.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no desktop entry installed at ${entry}")
endif()
execute_process(COMMAND desktop-file-validate "${entry}"
  RESULT_VARIABLE valid OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT valid EQUAL 0 OR NOT report STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate:\n${report}")
endif()
file(READ "${entry}" content)
if(NOT content MATCHES "Exec=${WORK_DIR}/prefix/bin/kelvarion\n")
  message(FATAL_ERROR "the entry does not start the installed executable:\n${content}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
