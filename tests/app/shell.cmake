# Remote configuration check, install identifier, usage report and launch wiring.
# Both also meet a peer writing an endless body from a thread of its own, and compressed answers.
find_package(ZLIB REQUIRED)
kelvarion_add_test(NAME app_remote_config
  SOURCES tst_remote_config.cpp ../support/LoopbackHttpServer.h ../support/LogCapture.h
    ../support/FastChunkedPeer.h ../support/SocketReads.cpp ../support/Compressed.h
  LIBS kelvarion_app Qt6::Network ZLIB::ZLIB)
# The log says a network failure in Chinese, from the tables the application carries.
kelvarion_embed_translations(test_app_remote_config)
kelvarion_add_test(NAME app_usage_report
  SOURCES tst_usage_report.cpp ../support/LoopbackHttpServer.h ../support/LogCapture.h
    ../support/FastChunkedPeer.h ../support/SocketReads.cpp ../support/Compressed.h
  LIBS kelvarion_app Qt6::Network ZLIB::ZLIB)
kelvarion_add_test(NAME app_launch_actions
  SOURCES tst_launch_actions.cpp ../support/LogCapture.h
  LIBS kelvarion_app Qt6::Quick)
kelvarion_add_test(NAME app_import_flow SOURCES tst_import_flow.cpp
  LIBS kelvarion_app kelvarion_app_test_support ENV "QT_MEDIA_BACKEND=gstreamer")
kelvarion_add_test(NAME app_shell_texts SOURCES tst_shell_texts.cpp LIBS kelvarion_app kelvarion_app_test_support)
target_compile_definitions(test_app_shell_texts PRIVATE KV_MAIN_VIEWS_DIR="${PROJECT_SOURCE_DIR}/src/views/main")
