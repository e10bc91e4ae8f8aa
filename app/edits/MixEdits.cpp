/*
 * Builds return buses with a starting effect and reads or writes the level a track sends to a bus.
 * makeReturnBus takes its id from nextBusId and only returns the bus; adding it to song.buses is
 * left to the caller. Sends refer to a bus by its id string, which is why a new id must differ
 * from those in use.
 */
#include "MixEdits.h"

namespace veskdaw::mix
{

const char* const busKinds[5] = { "verb", "space", "delay", "drive", "empty" };
const char* const busKindLabels[5] = { "verb (hall reverb)", "space (big wash)", "delay (dub echoes)",
                                       "drive (saturation)", "empty" };

juce::String nextBusId (const Song& song, const juce::String& kind)
{
    const juce::String base = kind == "empty" || kind.isEmpty() ? juce::String ("bus") : kind;
    auto taken = [&song] (const juce::String& id) {
        for (auto& b : song.buses)
            if (b.id == id)
                return true;
        return false;
    };
    juce::String id = base;
    // With "verb" and "verb3" in use the result is "verb2": the first gap is taken. The search
    // ends because the song has a finite number of buses.
    for (int n = 2; taken (id); ++n)
        id = base + juce::String (n);
    return id;
}

SongBus makeReturnBus (const Song& song, const juce::String& kind)
{
    SongBus bus;
    bus.id = nextBusId (song, kind);
    SongFx fx;
    fx.type = "faustfx";
    if (kind == "verb")
    {
        fx.id = "fx_reverb";
        fx.params = { { "mix", 0.35f }, { "size", 3.2f }, { "damp", 3600.0f } };
    }
    else if (kind == "space")
    {
        fx.id = "fx_reverb";
        fx.params = { { "mix", 0.45f }, { "size", 6.0f }, { "damp", 2800.0f } };
    }
    else if (kind == "delay")
    {
        fx.id = "fx_dubdelay";
        fx.params = { { "time", 375.0f }, { "feedback", 0.45f }, { "damp", 2600.0f }, { "mix", 0.9f } };
    }
    else if (kind == "drive")
    {
        fx.id = "fx_saturate";
        fx.params = { { "drive", 6.0f }, { "tone", 0.4f }, { "mix", 0.8f } };
    }
    // Only the four branches above set fx.id, so "empty" and unknown kinds end with no effect in
    // the chain.
    if (fx.id.isNotEmpty())
        bus.fx.push_back (fx);
    return bus;
}

double sendLevel (const SongTrack& track, const juce::String& busId)
{
    double v = -100.0;
    for (auto& s : track.sends)
        if (s.bus == busId)
            v = s.gainDb;
    // Later entries overwrite earlier ones: sends of -6 and then -12 to the same bus give -12.
    return v;
}

bool setSendLevel (SongTrack& track, const juce::String& busId, double db)
{
    bool found = false, changed = false;
    for (auto& s : track.sends)
        if (s.bus == busId)
        {
            found = true;
            changed = changed || s.gainDb != db;
            // Duplicate entries are all set, so sendLevel reads back db whichever entry comes
            // last.
            s.gainDb = db;
        }
    if (! found)
    {
        SongSend s;
        s.bus = busId;
        s.gainDb = db;
        track.sends.push_back (s);
        changed = true;
    }
    return changed;
}

} // namespace veskdaw::mix
