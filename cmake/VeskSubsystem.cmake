# vesk_subsystem(<name> DEPS <targets...>): one subsystem folder as a static
# library veskdaw_<name> of every .cpp in the folder, and a test program
# veskdaw_<name>_tests of every tests/*.cpp, so new files need no change in
# the folder's CMakeLists. A folder with no sources yet makes no target.
#
# MODEL <names...> splits the folder's window-free logic into a library of
# its own, veskdaw_<name>_model, of those files (a name stands for its .h and
# .cpp), linked with MODEL_DEPS; the folder's library is the view above it
# and links it. MODEL_MODULES lists the JUCE modules the model files may
# include (juce_core when not given); the configure stops on any other.
function(vesk_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;MODEL;MODEL_DEPS;MODEL_MODULES" ${ARGN})
  set(lib veskdaw_${name})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(model)
  if(ARG_MODEL)
    set(model ${lib}_model)
    set(model_sources)
    set(model_files)
    foreach(m ${ARG_MODEL})
      foreach(ext h cpp)
        if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${m}.${ext}")
          list(APPEND model_files "${CMAKE_CURRENT_SOURCE_DIR}/${m}.${ext}")
        endif()
      endforeach()
      if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${m}.cpp")
        list(APPEND model_sources "${CMAKE_CURRENT_SOURCE_DIR}/${m}.cpp")
      endif()
    endforeach()
    list(REMOVE_ITEM sources ${model_sources})
    add_library(${model} STATIC ${model_sources})
    target_link_libraries(${model} PUBLIC ${ARG_MODEL_DEPS})
    target_include_directories(${model} PUBLIC ${CMAKE_SOURCE_DIR}/app)
    vesk_warnings(${model})
    if(NOT ARG_MODEL_MODULES)
      set(ARG_MODEL_MODULES juce_core)
    endif()
    vesk_juce_modules_in_files(FILES ${model_files} ALLOWED ${ARG_MODEL_MODULES})
  endif()
  add_library(${lib} STATIC ${sources})
  target_link_libraries(${lib} PUBLIC ${model} ${ARG_DEPS})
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
