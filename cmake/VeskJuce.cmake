# The JUCE modules, compiled once each, in one static library per layer, so
# that what a layer may use shows in the targets it links:
#   veskdaw_juce_core    juce_core: app/song and everything that reads songs
#   veskdaw_juce_engine  + events, data structures, audio basics, devices,
#                        formats, processors and dsp: engine/ and app/engine.
#                        juce_audio_processors declares juce_gui_extra (and so
#                        juce_graphics and juce_gui_basics) as its dependency,
#                        so those are compiled here too; the engine's own code
#                        includes none of them.
#   veskdaw_juce_gui     + juce_audio_utils: the window and its panels
# Each layer links the one below. veskdaw_juce is the GUI layer (every module).
# Include module headers directly, e.g. <juce_core/juce_core.h>.

# One layer: the listed modules' sources, definitions and system libraries
# (not their module dependencies, which come from the layer below).
function(vesk_juce_layer target)
  cmake_parse_arguments(ARG "" "BELOW" "MODULES" ${ARGN})
  add_library(${target} STATIC)
  set(all_modules juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices
      juce_audio_formats juce_audio_processors juce_audio_utils juce_dsp juce_graphics juce_gui_basics
      juce_gui_extra)
  foreach(m ${ARG_MODULES})
    get_target_property(srcs ${m} INTERFACE_SOURCES)
    foreach(s ${srcs})
      if(s MATCHES "\\.(cpp|c)$")
        target_sources(${target} PRIVATE ${s})
      endif()
    endforeach()
    get_target_property(defs ${m} INTERFACE_COMPILE_DEFINITIONS)
    target_compile_definitions(${target} PUBLIC ${defs})
    get_target_property(libs ${m} INTERFACE_LINK_LIBRARIES)
    foreach(l ${libs})
      if(NOT l IN_LIST all_modules)
        target_link_libraries(${target} PUBLIC ${l})
      endif()
    endforeach()
  endforeach()
  target_include_directories(${target} PUBLIC /usr/share/juce/modules)
  if(ARG_BELOW)
    target_link_libraries(${target} PUBLIC ${ARG_BELOW})
  else()
    target_link_libraries(${target} PUBLIC
      juce::juce_recommended_config_flags PkgConfig::JUCE_CODECS Threads::Threads ${CMAKE_DL_LIBS})
    target_compile_definitions(${target} PUBLIC
      JUCE_WEB_BROWSER=0
      JUCE_USE_CURL=0
      JUCE_USE_FLAC=1
      JUCE_USE_OGGVORBIS=1
      JUCE_PLUGINHOST_VST3=1
      JUCE_PLUGINHOST_LADSPA=0
      JUCE_STANDALONE_APPLICATION=0
      JUCE_DISPLAY_SPLASH_SCREEN=0
      JUCE_REPORT_APP_USAGE=0
      JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
      JUCE_MODAL_LOOPS_PERMITTED=1
      JUCE_INCLUDE_FLAC_CODE=0
      JUCE_INCLUDE_OGGVORBIS_CODE=0
      JUCE_INCLUDE_PNGLIB_CODE=0
      JUCE_INCLUDE_JPEGLIB_CODE=0
      JUCE_INCLUDE_ZLIB_CODE=0)
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

vesk_juce_layer(veskdaw_juce_core MODULES juce_core)
vesk_juce_layer(veskdaw_juce_engine BELOW veskdaw_juce_core MODULES
  juce_events juce_data_structures juce_audio_basics juce_audio_devices juce_audio_formats juce_dsp
  juce_graphics juce_gui_basics juce_gui_extra juce_audio_processors)
vesk_juce_layer(veskdaw_juce_gui BELOW veskdaw_juce_engine MODULES juce_audio_utils)
add_library(veskdaw_juce INTERFACE)
target_link_libraries(veskdaw_juce INTERFACE veskdaw_juce_gui)

# vesk_juce_modules_used(<folder> ALLOWED <modules...> [EXCLUDE <regex>]):
# stops the configure when a source under the folder (tests, and paths that
# match the EXCLUDE regex, excluded) includes a JUCE module outside the list,
# so a layer cannot reach past its JUCE target.
function(vesk_juce_modules_used folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "ALLOWED" ${ARGN})
  file(GLOB_RECURSE files "${folder}/*.h" "${folder}/*.cpp")
  set(checked)
  foreach(f ${files})
    if(f MATCHES "/tests/" OR (ARG_EXCLUDE AND f MATCHES "${ARG_EXCLUDE}"))
      continue()
    endif()
    list(APPEND checked "${f}")
  endforeach()
  vesk_juce_modules_in_files(FILES ${checked} ALLOWED ${ARG_ALLOWED})
endfunction()

# vesk_juce_modules_in_files(FILES <files...> ALLOWED <modules...>): the same
# check for given files (a model library inside a folder of views).
function(vesk_juce_modules_in_files)
  cmake_parse_arguments(ARG "" "" "FILES;ALLOWED" ${ARGN})
  foreach(f ${ARG_FILES})
    file(STRINGS "${f}" lines REGEX "#[ \t]*include[ \t]*<juce_[a-z_]+/")
    foreach(line ${lines})
      string(REGEX MATCH "juce_[a-z_]+" module "${line}")
      if(NOT module IN_LIST ARG_ALLOWED)
        message(FATAL_ERROR "${f} includes ${module}, which its layer does not use (cmake/VeskJuce.cmake)")
      endif()
    endforeach()
  endforeach()
endfunction()

# vesk_juce_reach_test(NAME <test> TARGET <target> FORBIDDEN <modules...>
#                      [SOURCES <files...>]): a test that preprocesses each
# source (the target's .cpp files when none are given) with the target's
# include paths and definitions and fails when one reaches a forbidden module
# through any chain of includes, naming the chain. The checks above read a
# file's own includes only; this one sees what its headers bring. Only the
# preprocessor runs: a fraction of a second a file.
function(vesk_juce_reach_test)
  cmake_parse_arguments(ARG "" "NAME;TARGET" "FORBIDDEN;SOURCES" ${ARGN})
  if(NOT TARGET ${ARG_TARGET})
    return()
  endif()
  set(sources ${ARG_SOURCES})
  if(NOT sources)
    get_target_property(all ${ARG_TARGET} SOURCES)
    foreach(s ${all})
      if(s MATCHES "\\.cpp$")
        list(APPEND sources "${s}")
      endif()
    endforeach()
  endif()
  if(DEFINED CMAKE_CXX_EXTENSIONS AND NOT CMAKE_CXX_EXTENSIONS)
    set(std "${CMAKE_CXX${CMAKE_CXX_STANDARD}_STANDARD_COMPILE_OPTION}")
  else()
    set(std "${CMAKE_CXX${CMAKE_CXX_STANDARD}_EXTENSION_COMPILE_OPTION}")
  endif()
  # The target's flags as its compile sees them (with what its links bring).
  set(flags "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_flags_$<CONFIG>.cmake")
  file(GENERATE OUTPUT "${flags}" CONTENT
    "set(defs [==[$<TARGET_PROPERTY:${ARG_TARGET},COMPILE_DEFINITIONS>]==])\nset(incs [==[$<TARGET_PROPERTY:${ARG_TARGET},INCLUDE_DIRECTORIES>]==])\n")
  # Lists go to the script with | between items (a ; would split the argument).
  string(REPLACE ";" "|" forbidden "${ARG_FORBIDDEN}")
  string(REPLACE ";" "|" sources "${sources}")
  add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_COMMAND}
    "-DCXX=${CMAKE_CXX_COMPILER}" "-DSTD=${std}" "-DFLAGS=${flags}" "-DROOT=${CMAKE_SOURCE_DIR}"
    "-DFORBIDDEN=${forbidden}" "-DSOURCES=${sources}"
    -P "${CMAKE_SOURCE_DIR}/cmake/VeskJuceReach.cmake")
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT 120)
endfunction()
