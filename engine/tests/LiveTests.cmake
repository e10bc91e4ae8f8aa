# Tests of the clip launcher, live inputs and recording, MIDI devices and
# clock, Ableton Link, VST3 hosting and the output watchdog.
add_executable(engine_live_tests
  ${CMAKE_CURRENT_LIST_DIR}/LauncherTest.cpp)
target_link_libraries(engine_live_tests PRIVATE veskdaw_engine GTest::gtest_main)
vesk_warnings(engine_live_tests)
gtest_discover_tests(engine_live_tests DISCOVERY_TIMEOUT 60)
