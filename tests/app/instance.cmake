# One instance per data folder, tried with real processes: the probe claims a folder as the
# application's start does.
add_executable(app_instance_probe ${CMAKE_CURRENT_LIST_DIR}/instance_probe.cpp)
target_link_libraries(app_instance_probe PRIVATE kelvarion_app)
kelvarion_add_test(NAME app_instance_guard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_instance_guard.cpp
  LIBS kelvarion_app)
target_compile_definitions(test_app_instance_guard PRIVATE KV_INSTANCE_PROBE="$<TARGET_FILE:app_instance_probe>")
add_dependencies(test_app_instance_guard app_instance_probe)
