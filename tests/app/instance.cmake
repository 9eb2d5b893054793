# One instance per data folder, tried with real processes: the probe claims a folder as the
# application's start does.
add_executable(app_instance_probe ${CMAKE_CURRENT_LIST_DIR}/instance_probe.cpp)
target_link_libraries(app_instance_probe PRIVATE kelvarion_app)
# A file system without locks, for the probe: flock() fails with ENOLCK.
add_library(app_no_locks MODULE ${CMAKE_CURRENT_LIST_DIR}/no_locks.cpp)
kelvarion_add_test(NAME app_instance_guard SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_instance_guard.cpp
  LIBS kelvarion_app)
target_compile_definitions(test_app_instance_guard PRIVATE KV_INSTANCE_PROBE="$<TARGET_FILE:app_instance_probe>"
  KV_NO_LOCKS="$<TARGET_FILE:app_no_locks>")
add_dependencies(test_app_instance_guard app_instance_probe app_no_locks)
