#pragma once
// What the jam rigs of the snapshot mode stage and read on the jam's own
// parts: the strip filled with fixed blocks, the jam's state line, a live jam
// started on a phrase player pulled by hand and a second of its audio, a
// vibe picked as a user would.

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
class AudioSource;
}

namespace veskdaw
{

class JamDock;
class JamSession;
class JamStrip;

// Three blocks (the second followed, the third a repeat), a punch at beat 4
// and the played beats through half of the second block.
void stageJamStrip (JamStrip&);
// "btn=<text> running= ending= phrases= kept=<take or -> <strip dump>".
juce::String jamStateLine (const juce::String& jamButtonText, const JamSession&, const JamStrip&);
// One second of audio at 44.1 kHz pulled in ten blocks, as the audio thread would.
void pullOneSecond (juce::AudioSource&);
// A house jam started as JAM would, on a phrase player no device pulls.
void startOfflineJam (JamDock&);
// One second of the jam's audio pulled once its first phrase is in.
void pumpOfflineJam (JamDock&);
// The box's item with this text selected, its change sent now.
void pickItem (juce::ComboBox&, const juce::String& text);

} // namespace veskdaw
