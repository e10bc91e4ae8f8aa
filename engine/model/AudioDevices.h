#pragma once
// juce_audio_devices for the engine's headers. The module's header includes
// juce_graphics whenever that module is part of the build, which it is here
// (juce_audio_processors needs it), though only the iOS device code uses it.
// So that a file that includes an engine header reaches no GUI module, the
// engine includes it through here, with juce_graphics hidden from it on every
// other platform; nothing the header declares changes with that.

#include <juce_core/juce_core.h>

#if JUCE_MODULE_AVAILABLE_juce_graphics && ! JUCE_IOS
 #pragma push_macro ("JUCE_MODULE_AVAILABLE_juce_graphics")
 #undef JUCE_MODULE_AVAILABLE_juce_graphics
 #include <juce_audio_devices/juce_audio_devices.h>
 #pragma pop_macro ("JUCE_MODULE_AVAILABLE_juce_graphics")
#else
 #include <juce_audio_devices/juce_audio_devices.h>
#endif
