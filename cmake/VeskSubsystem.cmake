# vesk_subsystem(<name> DEPS <targets...>): one subsystem folder as a static
# library veskdaw_<name> of every .cpp in the folder, and a test program
# veskdaw_<name>_tests of every tests/*.cpp, so new files need no change in
# the folder's CMakeLists. A folder with no sources yet makes no target.
function(vesk_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  set(lib veskdaw_${name})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_library(${lib} STATIC ${sources})
  target_link_libraries(${lib} PUBLIC ${ARG_DEPS})
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/app)
  vesk_warnings(${lib})

  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(test_sources)
    add_executable(${lib}_tests ${test_sources})
    target_link_libraries(${lib}_tests PRIVATE ${lib} ${ARG_TEST_DEPS} GTest::gtest_main GTest::gmock)
    target_include_directories(${lib}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${lib}_tests PRIVATE
      VESKDAW_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VESKDAW_BINARY_DIR="${CMAKE_BINARY_DIR}")
    vesk_warnings(${lib}_tests)
    include(GoogleTest)
    gtest_discover_tests(${lib}_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
