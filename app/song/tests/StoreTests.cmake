# Helper program of the store tests: a writer that saves a song over and over
# through the store, so that the crash test can kill it at random moments.
# Built beside the test program, which finds it there.
add_executable(veskdaw_song_store_writer ${CMAKE_CURRENT_LIST_DIR}/writer/StoreCrashWriter.cpp)
target_link_libraries(veskdaw_song_store_writer PRIVATE veskdaw_song)
vesk_warnings(veskdaw_song_store_writer)
if(TARGET veskdaw_song_tests)
  add_dependencies(veskdaw_song_tests veskdaw_song_store_writer)
endif()
