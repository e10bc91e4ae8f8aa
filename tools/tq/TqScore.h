#pragma once
// "tq score-json": the score the window engraves for a song (measures,
// voices, written values, ties, spelled heads, clefs, drum roles, marks) as
// one JSON object, so that notation exports write what the score view shows.

#include <score/Model.h>

#include <functional>

namespace tq
{

juce::var scoreToVar (const score::Model& model, const veskdaw::Song& song);

// Prints the model of the song file to `out`; 0 on success, 2 when the song
// does not read (the reason goes to `err`).
int scoreJson (const juce::File& songFile, const std::function<void (const juce::String&)>& out,
               const std::function<void (const juce::String&)>& err);

} // namespace tq
