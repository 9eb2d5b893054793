# The player, the selection and the panels acting together after loads that fail.
kelvarion_add_test(NAME app_player_selection SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_player_selection.cpp
  LIBS kelvarion_app kelvarion_app_test_support kelvarion_views ENV QT_MEDIA_BACKEND=gstreamer)
# A library listed by its rows first, each video's details following on the database's thread.
kelvarion_add_test(NAME app_library_details SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_library_details.cpp
  LIBS kelvarion_app kelvarion_app_test_support kelvarion_views ENV QT_MEDIA_BACKEND=gstreamer)
