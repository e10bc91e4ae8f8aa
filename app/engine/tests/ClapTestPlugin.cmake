# The CLAP binaries the CLAP host tests load from the build tree: a test
# plug-in built on the host's own ABI declarations, and a library without
# the entry symbol. Included by app/engine/CMakeLists.txt.
add_library(vesk_clap_test_plugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/clap/ClapTestPlugin.cpp)
target_include_directories(vesk_clap_test_plugin PRIVATE ${CMAKE_SOURCE_DIR}/app)
set_target_properties(vesk_clap_test_plugin PROPERTIES PREFIX "" SUFFIX ".clap" CXX_VISIBILITY_PRESET hidden)

add_library(vesk_clap_no_entry MODULE ${CMAKE_CURRENT_SOURCE_DIR}/tests/clap/NoEntryPlugin.cpp)
set_target_properties(vesk_clap_no_entry PROPERTIES PREFIX "" SUFFIX ".clap" CXX_VISIBILITY_PRESET hidden)

if(TARGET veskdaw_bridge_tests)
  add_dependencies(veskdaw_bridge_tests vesk_clap_test_plugin vesk_clap_no_entry)
  target_compile_definitions(veskdaw_bridge_tests PRIVATE
    VESK_CLAP_TEST_PLUGIN="$<TARGET_FILE:vesk_clap_test_plugin>"
    VESK_CLAP_NO_ENTRY="$<TARGET_FILE:vesk_clap_no_entry>")
endif()
