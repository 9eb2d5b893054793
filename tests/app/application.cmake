# The whole application, started in a process of its own as main.cpp starts it. On a virtual
# display (xvfb-run): only a real window's video sink complains when it outlives the player.
qt_add_executable(app_application_probe ${CMAKE_CURRENT_LIST_DIR}/application_probe.cpp)
target_link_libraries(app_application_probe PRIVATE kelvarion_application kelvarion_viewsplugin)
kelvarion_embed_translations(app_application_probe)
qt_add_executable(test_app_application ${CMAKE_CURRENT_LIST_DIR}/tst_application.cpp)
target_link_libraries(test_app_application PRIVATE Qt6::Test kelvarion_app kelvarion_app_test_support
  kelvarion_database)
target_compile_definitions(test_app_application PRIVATE KV_APPLICATION_PROBE="$<TARGET_FILE:app_application_probe>")
add_dependencies(test_app_application app_application_probe)
add_test(NAME app_application
  COMMAND xvfb-run -a -s "-screen 0 1600x900x24" $<TARGET_FILE:test_app_application>)
set_tests_properties(app_application PROPERTIES TIMEOUT 300
  ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_MEDIA_BACKEND=gstreamer")
