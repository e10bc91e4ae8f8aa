#pragma once
// Small songs for the builder's tests.

#include "score/Model.h"

#include <initializer_list>

namespace scoretest
{

struct N { double start, len; int pitch; double vel = 0.8; };

inline veskdaw::SongTrack track (const juce::String& name, std::initializer_list<N> notes)
{
    veskdaw::SongTrack t;
    t.name = name;
    for (const auto& n : notes)
    {
        veskdaw::SongNote s;
        s.start = n.start;
        s.len = n.len;
        s.pitch = n.pitch;
        s.vel = n.vel;
        t.notes.push_back (s);
    }
    return t;
}

inline veskdaw::Song song (std::initializer_list<veskdaw::SongTrack> tracks, double bars = 4.0)
{
    veskdaw::Song s;
    s.lengthBars = bars;
    s.key = "C";
    s.tracks = tracks;
    return s;
}

// The one-staff model of a song with a single piano track.
inline score::Model piano (std::initializer_list<N> notes, double grid = 0.25, const juce::String& key = "C")
{
    auto s = song ({ track ("Piano", notes) });
    s.key = key;
    score::Options o;
    o.grid = grid;
    return score::buildModel (s, o);
}

// The note elements (no rests) of one voice of one measure.
inline std::vector<score::Element> notesOf (const score::Measure& m, int voice = 0)
{
    std::vector<score::Element> out;
    for (const auto& e : m.voices[(size_t) voice])
        if (! e.rest)
            out.push_back (e);
    return out;
}

} // namespace scoretest
