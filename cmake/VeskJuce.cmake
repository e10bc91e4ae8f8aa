# One static library holds every JUCE module the program uses, compiled once,
# so that the project's libraries can link JUCE without duplicate symbols.
# Include module headers directly, e.g. <juce_core/juce_core.h>.
add_library(veskdaw_juce STATIC)
target_link_libraries(veskdaw_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::JUCE_CODECS
    Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(veskdaw_juce PUBLIC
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
# Pass the module include paths and JUCE_MODULE_AVAILABLE_* flags on to users.
target_include_directories(veskdaw_juce INTERFACE
  $<TARGET_PROPERTY:veskdaw_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(veskdaw_juce INTERFACE
  $<TARGET_PROPERTY:veskdaw_juce,COMPILE_DEFINITIONS>)
set_target_properties(veskdaw_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
