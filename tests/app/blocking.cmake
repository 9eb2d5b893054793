# Files that never open (a FIFO, a mount that went away): the window keeps drawing while the
# player and the import wait for them, and says within a bound that they could not be opened.
kelvarion_add_test(NAME app_blocking_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_blocking_files.cpp
  LIBS kelvarion_app kelvarion_app_test_support ENV QT_MEDIA_BACKEND=gstreamer)
