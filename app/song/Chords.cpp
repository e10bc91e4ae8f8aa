#include "Chords.h"

namespace veskdaw
{
bool parseChordSymbol (const juce::String&, int&, int&) { return false; }
} // namespace veskdaw

std::vector<ChordRun> chordRunsFromVar (const juce::var&, const std::function<double (double)>&) { return {}; }
std::vector<ChordRun> chordRuns (const veskdaw::Song&) { return {}; }
