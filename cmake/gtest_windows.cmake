# GoogleTest for the Windows build, compiled from the sources Debian ships
# (googletest); its CMake names the targets GTest::gtest and GTest::gtest_main, as the
# Linux package does.
set(velmora_sources_gtest /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${velmora_sources_gtest} "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
