# Clip launcher, live inputs and recording, MIDI devices and clock, Ableton
# Link, VST3 hosting and the output watchdog (included by CMakeLists.txt).
target_sources(veskdaw_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EditLive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Launcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrackFeed.cpp)
target_sources(veskdaw_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Vst3Hosting.cpp)
target_sources(veskdaw_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MidiDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Recording.cpp)
target_sources(veskdaw_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/OutputWatchdog.cpp)
target_sources(veskdaw_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LinkSession.cpp)
# Ableton Link is header-only (with asio); only this file includes it.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/LinkSession.cpp PROPERTIES
  COMPILE_DEFINITIONS LINK_PLATFORM_LINUX=1)
