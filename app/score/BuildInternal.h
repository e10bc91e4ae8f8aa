#pragma once
// Shared between the two halves of buildModel: the working data of one staff
// while its elements are built and the passes that run on them.

#include "score/Rhythm.h"

namespace score::build
{

struct StaffWork
{
    Staff* staff = nullptr;
    const veskdaw::Song* source = nullptr;   // the song whose notes the staff shows
    const KeySig* key = nullptr;
    std::vector<char> tripletBeats;         // per absolute beat of the song: 1 thirds, 2 sixths (a sextuplet)
    std::vector<int> sourceTracks;           // tracks feeding the staff

    std::vector<std::vector<char>> measureFlags; // triplet flags per beat of each measure
    std::vector<detail::MeasureCtx> contexts;    // rhythm context of each measure

    bool tripletBeat (double absoluteBeat) const;
    // The beat is written in sixths (a sextuplet).
    bool sixthsBeat (double absoluteBeat) const;
    // Fills contexts from the staff's measures and the triplet beats.
    void prepareContexts();
};

// Index of the last measure whose start <= beat + 1e-6, held in range.
int measureAt (const std::vector<Measure>& measures, double beat);

// Per voice, after its note elements: duration fill (voice 0) and rests.
void fillDurations (StaffWork& work);
void addRests (StaffWork& work, int voice);
// Per staff, after both voices.
void staffPasses (StaffWork& work, const Options& options);
// The marks of the whole score, after all staves.
void scoreMarks (Model& model, const veskdaw::Song& shown, const veskdaw::Song& source, const Options& options);

} // namespace score::build
