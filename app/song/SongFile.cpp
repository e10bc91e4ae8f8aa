#include "SongFile.h"

namespace veskdaw
{
bool parseSong (const juce::File&, Song&) { return false; }
bool parseSongText (const char*, size_t, Song&) { return false; }
bool parseSongText (const juce::String&, Song&) { return false; }
juce::var songToVar (const Song&) { return {}; }
void parseFxList (const juce::var&, std::vector<SongFx>&) {}
juce::var fxListToVar (const std::vector<SongFx>&) { return {}; }
void parseAutomation (const juce::var&, std::vector<SongAuto>&) {}
juce::var automationToVar (const std::vector<SongAuto>&) { return {}; }
ParamMap parseParams (const juce::var&) { return {}; }
} // namespace veskdaw
