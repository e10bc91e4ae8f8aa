// Reaches juce_gui_basics only through another module's header: the session's
// module reach check is tested on this file and must name the chain
// (app/session/CMakeLists.txt).
#include <juce_audio_processors/juce_audio_processors.h>
