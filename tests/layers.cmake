# The libraries' include roots keep the layers. Each probe is one source that includes one
# header with the include set one library's own sources get, built by the test app_layers.
# Every library is probed against every other folder: a folder the library may use must
# compile, any other must be missing from its include set. The views are also probed with the
# other libraries' public headers, which must not reach the database in turn.
set(KV_LAYER_HEADER_model model/VideoItem.h)
set(KV_LAYER_HEADER_database database/AppDatabase.h)
set(KV_LAYER_HEADER_media media/AudioExtractionService.h)
set(KV_LAYER_HEADER_assistant assistant/SettingsService.h)
set(KV_LAYER_HEADER_app app/AppState.h)
set(KV_LAYER_HEADER_media_vm media_vm/TranscriptViewModel.h)
set(KV_LAYER_HEADER_assistant_vm assistant_vm/SummaryViewModel.h)
set(KV_LAYER_HEADER_views views/main/WindowRules.h)
set(KV_LAYER_HEADER_ffmpeg ffmpeg/MediaInput.h)
set(KV_LAYER_HEADER_net net/HttpTransfer.h)
set(KV_LAYER_HEADER_transport transport/BodyDecoder.h)
set(KV_LAYER_HEADER_keyring keyring/KeychainSecretStore.h)
set(KV_LAYER_HEADER_application application/Application.h)
set(KV_LAYER_AREAS model net transport database media ffmpeg assistant keyring app media_vm assistant_vm views application)

# What each library may use (the README's table); every library may use the model.
set(KV_LAYER_USES_model "")
set(KV_LAYER_USES_net model)
set(KV_LAYER_USES_transport model net)
set(KV_LAYER_USES_database model)
set(KV_LAYER_USES_media model)
set(KV_LAYER_USES_ffmpeg model media)
set(KV_LAYER_USES_assistant model net)
set(KV_LAYER_USES_keyring model assistant)
set(KV_LAYER_USES_app model database media net)
set(KV_LAYER_USES_media_vm model media app database)
set(KV_LAYER_USES_assistant_vm model assistant app database net)
set(KV_LAYER_USES_views model app media_vm assistant_vm)
set(KV_LAYER_USES_application model net database media assistant app media_vm assistant_vm)
# The view models' public headers name the services' types (and the assistant's name the
# network's failures), so the views see those headers through them; they are not probed either way.
set(KV_LAYER_EXPOSED_views media assistant net)
# The keyring module implements the assistant's contract, whose headers name the network's failures.
set(KV_LAYER_EXPOSED_keyring net)
# More headers the views may include: the state's, player's and view models' headers must
# compile without the database.
set(KV_LAYER_EXTRA_views app/PlayerViewModel.h app/LibraryRows.h database/RepositoryError.h|no)

set(probe_list "")
function(kelvarion_layer_probe library header allowed)
  string(MAKE_C_IDENTIFIER "${library}_${header}" name)
  set(target kelvarion_layer_probe_${name})
  set(source "${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${header}\"\n")
  add_library(${target} OBJECT EXCLUDE_FROM_ALL "${source}")
  # Only what the library's own sources are compiled with, including its private links.
  set_target_properties(${target} PROPERTIES AUTOMOC OFF INCLUDE_DIRECTORIES "")
  target_include_directories(${target} PRIVATE "$<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>")
  target_compile_definitions(${target} PRIVATE "$<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>")
  add_dependencies(${target} ${library})
  set(probe_list ${probe_list} "${target}|${library}|${header}|${allowed}" PARENT_SCOPE)
endfunction()

foreach(area ${KV_LAYER_AREAS})
  foreach(other ${KV_LAYER_AREAS})
    if(other STREQUAL area OR other IN_LIST KV_LAYER_EXPOSED_${area})
      continue()
    endif()
    set(allowed no)
    if(other IN_LIST KV_LAYER_USES_${area})
      set(allowed yes)
    endif()
    kelvarion_layer_probe(kelvarion_${area} ${KV_LAYER_HEADER_${other}} ${allowed})
  endforeach()
  foreach(extra ${KV_LAYER_EXTRA_${area}})
    string(REPLACE "|" ";" fields "${extra}")
    list(GET fields 0 header)
    list(LENGTH fields count)
    set(allowed yes)
    if(count GREATER 1)
      list(GET fields 1 allowed)
    endif()
    kelvarion_layer_probe(kelvarion_${area} ${header} ${allowed})
  endforeach()
endforeach()

string(JOIN "," probe_list ${probe_list})
add_test(NAME app_layers
  COMMAND ${CMAKE_COMMAND} "-DBUILD_DIR=${CMAKE_BINARY_DIR}" "-DPROBES=${probe_list}"
    -P "${CMAKE_CURRENT_SOURCE_DIR}/check_layers.cmake")
set_tests_properties(app_layers PROPERTIES TIMEOUT 900)

# The model is the ground floor: it links neither libcurl nor zlib nor Qt Network, directly or
# through anything it links, so that a program built on it alone needs none of them.
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/layer_probes/model_links.cpp"
  CONTENT "#include \"model/Text.h\"\nint main() { return int(kv::characterCount(QStringLiteral(\"kv\"))) - 2; }\n")
add_executable(kelvarion_model_link_probe "${CMAKE_CURRENT_BINARY_DIR}/layer_probes/model_links.cpp")
target_link_libraries(kelvarion_model_link_probe PRIVATE kelvarion_model)
# Every library on its link line is then named in the program, used or not.
target_link_options(kelvarion_model_link_probe PRIVATE "LINKER:--no-as-needed")
add_test(NAME app_model_links
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:kelvarion_model_link_probe> "-DLIBRARIES=curl|z|Qt6Network"
    -P "${CMAKE_CURRENT_SOURCE_DIR}/check_links.cmake")
