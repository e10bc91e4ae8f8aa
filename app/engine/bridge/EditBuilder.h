#pragma once
// Song -> engine Edit.
//
// Layout of every Edit built here (the delta, the mixer, the meters and the
// effect rack rely on it): the song's tracks in song order, then one track
// per return bus in bus order. A song track's plugin list reads instrument,
// effects, sends, volume-and-pan, level meter; a bus track's reads aux
// return, effects, volume-and-pan, level meter, and is named "bus:" + id.
// The master list holds the master effects, a level meter and the analysis
// tap; the master volume is kept apart from it.
//
// The builder never stops on a problem: what cannot be built is left out, a
// line ("where: what") is added to the error text and a record to the
// report's leftOut list. Song tracks and buses beyond the engine's track
// limit get no engine track: the buses are kept first (sends need them), then
// the song's tracks in order; the report's entries of the others hold null.

#include "LeftOut.h"
#include "SongTime.h"
#include "TrackSources.h"

#include <song/Song.h>

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>

#include <map>
#include <memory>
#include <vector>

namespace veskdaw
{

// What modulators need of a track.
struct ModCtx
{
    engine::AudioTrack* track = nullptr;
    engine::VolumeAndPanPlugin* volume = nullptr;
    engine::Plugin* source = nullptr;
    std::vector<engine::Plugin*> fx;
};

// The records of one build, for callers that want more than the Edit (the
// companion renderer names what it could not make; tests and the delta look
// plugins up by song index).
struct EditBuildReport
{
    juce::String errors;
    std::map<juce::String, int> busNumbers;     // bus id -> bus number (1-based)
    std::vector<engine::Plugin*> masterFx;      // master effect plugins made, in song order (null: refused at the limit)
    std::vector<engine::Plugin*> masterByEntry; // one per song master entry, null where it made none

    struct Track
    {
        engine::AudioTrack* track = nullptr;
        engine::Plugin* source = nullptr;       // first plugin after the source step
        bool sourceMade = false;                // an instrument plugin was inserted
        std::vector<engine::Plugin*> fx;        // one entry per effect entry, null where none (or refused at the limit)
        KitLayerMap kitLayers;
    };
    std::vector<Track> tracks;
    std::vector<std::vector<engine::Plugin*>> busFx;  // per bus, one entry per effect entry
    std::map<juce::String, ModCtx> modCtx;
    double songEndTime = 0.0;                   // 4 engine beats past the song end

    // Build phases in milliseconds.
    double msTotal = 0, msSetup = 0, msSource = 0, msFx = 0, msAutom = 0, msMidi = 0, msClips = 0,
           msSlots = 0, msBuses = 0;

    // One line per entry that made no plugin, "where: what", for reports.
    juce::StringArray missingPlugins;

    // Everything of the song the Edit does not play, and why (LeftOut.h).
    LeftOutList leftOut;
    void leaveOut (LeftOut::Kind kind, LeftOut::Reason reason, const juce::String& where, const juce::String& what)
    {
        leftOut.push_back ({ kind, reason, where, what });
    }
};

// Makes a new Edit that plays the song. `errors`, when given, is replaced by
// the collected problem text (empty when all went well).
std::unique_ptr<engine::Edit> buildEdit (engine::Engine&, const Song&, engine::Edit::EditRole = engine::Edit::forEditing,
                                         juce::String* errors = nullptr);

// The same, filling `report` with the build's records.
std::unique_ptr<engine::Edit> buildEdit (engine::Engine&, const Song&, engine::Edit::EditRole,
                                         juce::String* errors, EditBuildReport* report);

} // namespace veskdaw
