# The one Qt version whose private Qt Quick classes the views' accessibility layer
# (main/ControlAccessibility.cpp) is built on. Private classes keep no layout from one version to
# the next, patch releases included, so a build against any other Qt stops here, and a run on
# another Qt Quick library keeps the layer off (the layer checks that itself).
set(KELVARION_QT_PRIVATE_VERSION "6.4.2")

# Stops the configure when `found` (the Qt Quick version CMake found) is not that version.
function(kelvarion_require_qt_private_version found)
  if(NOT found VERSION_EQUAL KELVARION_QT_PRIVATE_VERSION)
    message(FATAL_ERROR
      "Kelvarion's accessibility layer is built on Qt Quick's private classes of Qt "
      "${KELVARION_QT_PRIVATE_VERSION} exactly, and this Qt is ${found}. Build with Qt "
      "${KELVARION_QT_PRIVATE_VERSION} (Debian 12's packages), or port "
      "src/views/main/ControlAccessibility.cpp to Qt ${found} and set KELVARION_QT_PRIVATE_VERSION "
      "in src/views/QtPrivateVersion.cmake.")
  endif()
endfunction()
