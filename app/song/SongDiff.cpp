#include "SongDiff.h"

SongDiff diffSongs (const veskdaw::Song&, const veskdaw::Song&) { return {}; }
int diffIndexForTrackName (const SongDiff&, const veskdaw::Song&, const veskdaw::Song&, const juce::String&) { return -1; }
juce::String fxSig (const std::vector<veskdaw::SongFx>&) { return {}; }
juce::String busSig (const std::vector<veskdaw::SongBus>&) { return {}; }
juce::String autoSig (const std::vector<veskdaw::SongAuto>&) { return {}; }
juce::String clipSig (const std::vector<veskdaw::SongAudioClip>&) { return {}; }
juce::String srcSig (const veskdaw::SongSource&) { return {}; }
juce::String fxDesc (const std::vector<veskdaw::SongFx>&) { return {}; }
juce::String sendDesc (const std::vector<veskdaw::SongSend>&) { return {}; }
juce::String autoDesc (const std::vector<veskdaw::SongAuto>&) { return {}; }
juce::String diffNumberText (double v) { return juce::String (v, 2); }
