# The libraries' include roots keep the layers: each probe is one source that includes one
# header through one library's include set, built on demand by the test app_layers. A header
# the library may use must compile (and so must not reach a forbidden one in turn); a header
# it may not use must be missing from its include set.
set(KV_LAYER_PROBES
  # library           header                           allowed
  "kelvarion_views|database/AppDatabase.h|no"
  "kelvarion_views|database/RepositoryError.h|no"
  "kelvarion_views|app/AppState.h|yes"
  "kelvarion_views|app/PlayerViewModel.h|yes"
  "kelvarion_views|media_vm/TranscriptViewModel.h|yes"
  "kelvarion_views|assistant_vm/SummaryViewModel.h|yes"
  "kelvarion_media_vm|database/TranscriptRepository.h|yes"
  "kelvarion_media_vm|assistant/SettingsService.h|no"
  "kelvarion_assistant_vm|media_vm/TranscriptViewModel.h|no"
  "kelvarion_app|database/AppDatabase.h|yes"
  "kelvarion_app|assistant/SettingsService.h|no"
  "kelvarion_app|media_vm/TranscriptViewModel.h|no"
  "kelvarion_media|app/AppState.h|no"
  "kelvarion_media|database/AppDatabase.h|no"
  "kelvarion_assistant|app/AppState.h|no"
  "kelvarion_database|app/AppState.h|no"
  "kelvarion_model|database/AppDatabase.h|no")

set(probe_list "")
set(index 0)
foreach(probe ${KV_LAYER_PROBES})
  string(REPLACE "|" ";" fields "${probe}")
  list(GET fields 0 library)
  list(GET fields 1 header)
  list(GET fields 2 allowed)
  set(target kelvarion_layer_probe_${index})
  set(source "${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${target}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL "${source}")
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_link_libraries(${target} PRIVATE ${library})
  list(APPEND probe_list "${target}|${library}|${header}|${allowed}")
  math(EXPR index "${index} + 1")
endforeach()

string(JOIN "," probe_list ${probe_list})
add_test(NAME app_layers
  COMMAND ${CMAKE_COMMAND} "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DPROBES=${probe_list}"
    -P "${CMAKE_CURRENT_SOURCE_DIR}/check_layers.cmake")
set_tests_properties(app_layers PROPERTIES TIMEOUT 900)
