/*
 * Works out which lanes to show, their heights and the grid snap, from values passed in and
 * without keeping state. takeViewOf reduces a pending take to a TakeView, shownSong picks the song
 * on show, and planLanes turns both into the ordered lane list. A TakeView borrows pointers to the
 * take's song and difference, so the PendingTake has to outlive it. loadLaneHeights and
 * saveLaneHeights are the two functions that touch the disk.
 */
#include "LaneModel.h"

#include <producer/TakeReview.h>

#include <song/AtomicFile.h>
#include <song/SongJson.h>

#include <algorithm>
#include <cmath>

const veskdaw::Song& shownSong (const veskdaw::Song& live, const TakeView& take)
{
    return (take.take != nullptr && take.auditioning) ? *take.take : live;
}

std::vector<LaneSpec> planLanes (const veskdaw::Song& live, const TakeView& take)
{
    std::vector<LaneSpec> out;
    const auto& shown = shownSong (live, take);
    const int diffCount = (take.shown() && take.diff != nullptr) ? (int) take.diff->tracks.size() : 0;
    const int liveCount = (int) live.tracks.size();

    for (int i = 0; i < (int) shown.tracks.size(); ++i)
    {
        LaneSpec s;
        s.kind = LaneKind::track;
        s.trackIndex = i;
        s.laneNumber = i;
        // While the take is auditioned i counts the take's tracks, otherwise the live song's, so
        // the lookup has to follow suit. A diffCount of 0 also covers a null diff, which must not
        // be reached here.
        s.diffIndex = diffCount == 0 ? -1 : take.auditioning ? take.diff->entryForTake (i) : take.diff->entryForCurrent (i);
        s.readOnly = take.auditioning;
        s.name = shown.tracks[(size_t) i].name;
        out.push_back (s);
    }

    // The tracks the take adds, in the take's order (without a difference:
    // the take's tracks beyond the live song's).
    std::vector<int> added;
    if (take.take != nullptr && (take.pending || take.streaming) && ! take.auditioning)
    {
        if (diffCount > 0)
        {
            for (const auto& d : take.diff->tracks)
                if (d.isAdded() && ! d.dropped && d.takeIndex < (int) take.take->tracks.size())
                    added.push_back (d.takeIndex);
        }
        else
            for (int k = liveCount; k < (int) take.take->tracks.size(); ++k)
                added.push_back (k);
    }
    for (int k : added)
        {
            LaneSpec s;
            s.kind = LaneKind::takeOnly;
            s.trackIndex = k;
            s.diffIndex = diffCount > 0 ? take.diff->entryForTake (k) : -1;
            s.readOnly = true;
            s.name = take.take->tracks[(size_t) k].name;
            out.push_back (s);
        }

    for (int b = 0; b < (int) live.buses.size(); ++b)
    {
        LaneSpec s;
        s.kind = LaneKind::bus;
        // Buses are numbered on from the live song's tracks: after 6 tracks the first bus is 6.
        s.laneNumber = liveCount + b;
        s.busIndex = b;
        s.name = "bus:" + live.buses[(size_t) b].id;
        out.push_back (s);
    }
    return out;
}

veskdaw::SongTrack busTrack (const veskdaw::SongBus& bus)
{
    veskdaw::SongTrack t;
    t.name = "bus:" + bus.id;
    // This kind also makes laneFamilyKey return an empty key, so a bus never joins a lane group.
    t.source.kind = "bus";
    t.source.id = bus.id;
    t.gainDb = bus.gainDb;
    t.fx = bus.fx;
    return t;
}

double viewTotalBeats (const veskdaw::Song& live, const TakeView& take)
{
    // The start of the bar after the last one is the end of the song.
    const double liveBeats = live.barStartBeat (live.lengthBars);
    if (take.take != nullptr && take.shown())
        return std::max (liveBeats, take.take->barStartBeat (take.take->lengthBars));
    return liveBeats;
}

std::vector<double> sectionBeats (const veskdaw::Song& song)
{
    std::vector<double> out;
    for (const auto& s : song.sections)
        if (s.startBar > 0.0)
            out.push_back (song.barStartBeat (s.startBar));
    return out;
}

double laneSnapBeats (int gridId)
{
    // The first entry, 0.0, is no snapping, since snapBeat leaves the value alone for it. Id 4
    // gives 0.5 beat, and id 9 reads as 6, giving 0.125.
    static const double table[] = { 0.0, 4.0, 1.0, 0.5, 0.25, 0.125 };
    const int id = gridId <= 0 ? 1 : std::min (gridId, 6);
    return table[id - 1];
}

double snapBeat (double v, double step)
{
    if (step <= 0.0)
        return v;
    // 2.3 with a step of 0.25 is 9.2 steps, rounded to 9, so 2.25.
    return std::round (v / step) * step;
}

int clampLaneHeight (int px) { return std::clamp (px, 22, 320); }

void setLaneHeight (LaneHeights& heights, const juce::String& name, int px)
{
    if (px <= 0)
        heights.erase (name);
    else
        heights[name] = clampLaneHeight (px);
}

LaneHeights parseLaneHeights (const juce::String& json)
{
    LaneHeights out;
    juce::var v;
    if (! veskdaw::parseJsonText (json, v))
        return out;
    if (auto* obj = v.getDynamicObject())
        for (const auto& p : obj->getProperties())
        {
            const auto& value = p.value;
            // Texts, nulls and nested values are skipped. A number is clamped rather than
            // forgotten, so a stored 0 becomes 22, unlike the 0 passed to setLaneHeight.
            if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
                out[p.name.toString()] = clampLaneHeight ((int) value);
        }
    return out;
}

juce::String laneHeightsJson (const LaneHeights& heights)
{
    auto* obj = new juce::DynamicObject();
    // The var takes a reference at once and so frees the object on return.
    juce::var holder (obj);
    for (const auto& [name, px] : heights)
        obj->setProperty (name, px);
    return juce::JSON::toString (holder, true);
}

LaneHeights loadLaneHeights (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    return parseLaneHeights (file.loadFileAsString());
}

bool saveLaneHeights (const juce::File& file, const LaneHeights& heights)
{
    return veskdaw::writeTextAtomically (file, laneHeightsJson (heights));
}

int autoRowHeight (int laneAreaHeight, int groupCount, int visibleLanes, float rowScale)
{
    double a = 60.0;
    // Each group bar takes 20 pixels before the lanes share the rest: 640 pixels with 2 groups and
    // 10 lanes give 60 each, and a scale of 1.5 makes that 90. The second clamp works after
    // scaling, so 22 at 0.55 ends at 18, not 12.
    if (visibleLanes > 0)
        a = std::clamp ((double) (laneAreaHeight - 20 * groupCount) / std::max (visibleLanes, 1), 22.0, 100.0);
    return std::clamp ((int) std::lround (rowScale * a), 18, 320);
}

TakeView takeViewOf (const veskdaw::PendingTake& t)
{
    TakeView v;
    v.take = &t.takeSong;
    v.diff = &t.takeDiff;
    v.pending = t.takePending;
    v.streaming = t.ghostShown;
    // Either way of listening counts as auditioning.
    v.auditioning = t.auditionTake || t.liveListen;
    return v;
}
