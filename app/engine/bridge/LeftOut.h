#pragma once
// What a build of a song could not put into the Edit, one record each.
//
// Every step that leaves something of the song out (a track past the engine's
// limit, an audio clip whose file is missing or refused, a plug-in that could
// not be made or is quarantined, an automation lane without a target) adds a
// record here. The program shows them, and the companion renderer prints them
// and, with --strict, fails when there is any.

#include <juce_core/juce_core.h>

#include <vector>

namespace veskdaw
{

struct LeftOut
{
    enum class Kind
    {
        track,      // a song track or bus that got no engine track
        clip,       // an audio clip or launcher slot
        source,     // a track's instrument (or its sounds)
        plugin,     // an effect entry
        send,
        automation, // an automation lane or modulator
        tempo       // a tempo or meter point
    };

    enum class Reason
    {
        missing,     // the named file, plug-in or target does not exist
        refused,     // outside every allowed folder
        unreadable,  // exists but cannot be used (a folder, FIFO, empty, not audio)
        limit,       // the engine holds no more (its limit is in the text)
        quarantined, // the plug-in crashed before and is kept out
        invalid,     // a value the song may not hold
        failed       // it was tried and did not work
    };

    Kind kind = Kind::plugin;
    Reason reason = Reason::failed;
    juce::String where; // the track name, "bus:<id>", "master" or "song"
    juce::String what;  // the thing and why, for example "audio clip a.wav: outside the allowed folders"

    juce::String line() const { return where + ": " + what; }
};

using LeftOutList = std::vector<LeftOut>;

} // namespace veskdaw
