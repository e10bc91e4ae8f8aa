# Tests of the clip launcher, live inputs and recording, MIDI devices and
# clock, Ableton Link, VST3 hosting and the output watchdog.
add_executable(engine_live_tests
  ${CMAKE_CURRENT_LIST_DIR}/LauncherTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MidiRecordingTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OutputWatchdogTest.cpp)
target_link_libraries(engine_live_tests PRIVATE veskdaw_engine GTest::gtest_main)
vesk_warnings(engine_live_tests)
gtest_discover_tests(engine_live_tests DISCOVERY_TIMEOUT 60)

# VST3 hosting against a tiny plug-in built here and loaded from the build tree.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/vst3 ${CMAKE_CURRENT_BINARY_DIR}/vst3)
add_executable(engine_vst3_tests ${CMAKE_CURRENT_LIST_DIR}/Vst3HostingTest.cpp)
add_dependencies(engine_vst3_tests vesk_test_gain_VST3)
target_compile_definitions(engine_vst3_tests PRIVATE
  VESK_TEST_VST3_BINARY_DIR="$<TARGET_FILE_DIR:vesk_test_gain_VST3>")
target_link_libraries(engine_vst3_tests PRIVATE veskdaw_engine GTest::gtest_main)
vesk_warnings(engine_vst3_tests)
gtest_discover_tests(engine_vst3_tests DISCOVERY_TIMEOUT 60)

# Ableton Link, run inside a private network namespace (see the test's main).
add_executable(engine_link_tests ${CMAKE_CURRENT_LIST_DIR}/LinkSessionTest.cpp)
target_link_libraries(engine_link_tests PRIVATE veskdaw_engine GTest::gtest)
vesk_warnings(engine_link_tests)
gtest_discover_tests(engine_link_tests DISCOVERY_TIMEOUT 60)

# The same parts on the null device's audio thread under the allocation trap.
add_executable(engine_live_realtime_tests ${CMAKE_CURRENT_LIST_DIR}/LiveRealtimeTest.cpp)
target_link_libraries(engine_live_realtime_tests PRIVATE veskdaw_engine GTest::gtest_main)
vesk_warnings(engine_live_realtime_tests)
# exported symbols name the site of a trapped allocation in the failure message
set_target_properties(engine_live_realtime_tests PROPERTIES ENABLE_EXPORTS ON)
gtest_discover_tests(engine_live_realtime_tests DISCOVERY_TIMEOUT 60)
