/*
 * Connects a lane to the song, take, difference and bus sources, then loads its first readings.
 * The getters hold copies of the source functions and ask them again on each call, so they follow
 * a change of song or audition state. Tempo, section marks and lengths are read once during
 * binding, so a lane needs bindLane again to pick up new ones.
 */
#include "LaneBinding.h"

namespace
{
const veskdaw::Song* shownOf (const LaneSources& src)
{
    // Each source may be unset, and calling an empty std::function throws, hence the tests before
    // the calls.
    const auto* live = src.live ? src.live() : nullptr;
    const auto* take = src.take ? src.take() : nullptr;
    // Auditioning without a take falls back to the live song.
    return (take != nullptr && src.auditioning && src.auditioning()) ? take : live;
}

const veskdaw::SongTrack* at (const std::vector<veskdaw::SongTrack>* list, int i)
{
    return list != nullptr && i >= 0 && i < (int) list->size() ? &(*list)[(size_t) i] : nullptr;
}

// The entry of the shown song's track i: the take's while it is auditioned
// (or for a take-only lane), else the live song's.
const TrackDiff* diffAt (const LaneSources& src, int i, bool takeTrack)
{
    const auto* d = src.takeDiff ? src.takeDiff() : nullptr;
    if (d == nullptr)
        return nullptr;
    // The index counts tracks in the take's song or in the live one, and the lookup must match.
    const bool ofTake = takeTrack || (src.auditioning && src.auditioning());
    const auto* e = ofTake ? d->forTake (i) : d->forCurrent (i);
    // A dropped track stays as the song has it: no ghosts, no marks.
    return e != nullptr && ! e->dropped ? e : nullptr;
}
} // namespace

std::unique_ptr<TrackLane> makeLane (const LaneSpec& spec, const LaneSources& src, int takeOnlyIndex)
{
    auto lane = std::make_unique<TrackLane>();
    bindLane (*lane, spec, src, takeOnlyIndex);
    return lane;
}

void bindLane (TrackLane& lane, const LaneSpec& spec, const LaneSources& src, int takeOnlyIndex)
{
    auto* l = &lane;
    const int index = spec.trackIndex;

    // bar conversions: the take's meter for take-only lanes, else the shown song's
    const bool takeOnly = spec.kind == LaneKind::takeOnly;
    // With no song at hand a bar counts as 4 beats, so bar 3 starts at beat 12.
    l->beatOfBar = [src, takeOnly] (double bar) {
        const auto* s = takeOnly && src.take && src.take() ? src.take() : shownOf (src);
        return s != nullptr ? s->barStartBeat (bar) : bar * 4.0;
    };
    l->barOfBeat = [src, takeOnly] (double beat) {
        const auto* s = takeOnly && src.take && src.take() ? src.take() : shownOf (src);
        return s != nullptr ? s->barAtBeat (beat) : beat / 4.0;
    };
    // Assigned for every kind, so that a kept lane rebound to another kind loses its old getter.
    l->getSettle = spec.kind == LaneKind::track ? src.settle : nullptr;

    const auto* live = src.live ? src.live() : nullptr;
    switch (spec.kind)
    {
        case LaneKind::track:
        {
            l->getTrack = [src, index]() -> const veskdaw::SongTrack* {
                const auto* s = shownOf (src);
                return s != nullptr ? at (&s->tracks, index) : nullptr;
            };
            l->getDiff = [src, index] { return diffAt (src, index, false); };
            l->trackIndex = index;
            const auto* shown = shownOf (src);
            if (shown != nullptr)
            {
                // The lane's own getter supplies the track, so it has to be assigned first.
                l->set (l->getTrack(), shown->barStartBeat (shown->lengthBars));
                l->sectionBeats = sectionBeats (*shown);
                l->bpm = shown->bpm;
            }
            l->setDiff (l->getDiff());
            break;
        }
        case LaneKind::takeOnly:
        {
            // Two indices are in play: takeOnlyIndex picks from the list of copied tracks, while
            // index finds the difference entry in the take's own numbering.
            l->getTrack = [src, takeOnlyIndex] { return at (src.takeOnlyTracks ? src.takeOnlyTracks() : nullptr, takeOnlyIndex); };
            l->getDiff = [src, index] { return diffAt (src, index, true); };
            l->trackIndex = index;
            const auto* take = src.take ? src.take() : nullptr;
            const double liveBeats = live != nullptr ? live->barStartBeat (live->lengthBars) : 0.0;
            const double takeBeats = take != nullptr ? take->barStartBeat (take->lengthBars) : 0.0;
            // The longer of the two songs sets the length, so neither is cut off.
            l->set (l->getTrack(), std::max (liveBeats, takeBeats));
            if (take != nullptr)
                l->bpm = take->bpm;
            l->setDiff (l->getDiff());
            break;
        }
        case LaneKind::bus:
        {
            const int b = spec.busIndex;
            l->getTrack = [src, b] { return at (src.busTracks ? src.busTracks() : nullptr, b); };
            // A bus has no place among the song's tracks.
            l->trackIndex = -1;
            l->set (l->getTrack(), live != nullptr ? live->barStartBeat (live->lengthBars) : 16.0);
            break;
        }
    }
}
