# Precompiled headers (VARENTA_PCH): reading Qt's and GoogleTest's headers is about half of the
# time it takes to compile one of our files, so each library reads them once. Off by default,
# because a forced include can hide a missing #include; the ordinary build still finds that.
target_precompile_headers(varenta_platform PRIVATE <QtCore> <QtGui>)
target_precompile_headers(varenta_core PRIVATE <QtCore> <QtGui>)
target_precompile_headers(varenta_gui PRIVATE <QtCore> <QtGui> <QtWidgets>)

if(TARGET varenta_testsupport)
  target_precompile_headers(varenta_testsupport PRIVATE <QtCore> <QtGui> <QtWidgets> <QtTest> <gtest/gtest.h>)
  # Every test program built on the test-support library shares its compiled headers (so it must
  # keep that library's compile definitions: one that adds its own needs headers of its own).
  get_directory_property(test_targets DIRECTORY ${PROJECT_SOURCE_DIR}/tests BUILDSYSTEM_TARGETS)
  foreach(target ${test_targets})
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT target STREQUAL "varenta_testsupport" AND "varenta_testsupport" IN_LIST libraries)
      target_precompile_headers(${target} REUSE_FROM varenta_testsupport)
    endif()
  endforeach()
endif()
