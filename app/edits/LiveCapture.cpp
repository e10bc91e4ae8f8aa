/*
 * Turns a log of slot starts and stops into notes and audio clips in the arrangement. planCapture
 * pairs each slot's events into intervals, fills them with repeats of the slot's loop and collects
 * the additions per track without touching the song. applyCapture then appends them, so an owner
 * can act between the two steps. Applying the same plan twice adds its material twice.
 */
#include "edits/LiveCapture.h"

#include <algorithm>
#include <cmath>

namespace veskdaw
{

double BarClock::nextBarLine() const
{
    const double now = nowBeat ? nowBeat() : 0.0;
    const double bar = barOfBeat ? barOfBeat (now) : now * 0.25;
    // With 4-beat bars, beat 9 is bar 2.25 and gives bar 3, beat 12. Set barOfBeat and beatOfBar
    // as a pair, since one alone would mix the song's grid with the 4-beat fallback.
    const double target = std::ceil (bar - 1.0e-6);
    return beatOfBar ? beatOfBar (target) : target * 4.0;
}

std::vector<std::pair<double, double>> playedIntervals (const std::vector<CaptureEvent>& events, int track, int slot,
                                                        double end)
{
    std::vector<std::pair<double, double>> out;
    // A negative value means not playing, so start beats must be 0 or more. With end 16, on 4, on
    // 6, off 8, on 12 gives (4, 8) and (12, 16).
    double open = -1.0;
    for (const auto& e : events)
    {
        if (e.track != track || e.slot != slot)
            continue;
        if (e.on && open < 0.0)
            open = e.beat;
        else if (! e.on && open >= 0.0)
        {
            out.push_back ({ open, e.beat });
            open = -1.0;
        }
    }
    if (open >= 0.0)
        out.push_back ({ open, end });
    return out;
}

double captureEnd (double capStartBeat, double endBeat)
{
    return endBeat > capStartBeat ? endBeat : capStartBeat + 4.0;
}

int CapturePlan::noteCount() const noexcept
{
    int n = 0;
    for (auto& t : tracks)
        n += (int) t.notes.size();
    return n;
}

int CapturePlan::clipCount() const noexcept
{
    int n = 0;
    for (auto& t : tracks)
        n += (int) t.clips.size();
    return n;
}

namespace
{
constexpr double eps = 1.0e-6;

// The length must be positive because the tiling loops advance by it and would never end on 0.
bool slotQualifies (const SongSlot& s)
{
    return s.present && s.lengthBeats > 0.0 && (! s.notes.empty() || s.audioFile.isNotEmpty());
}

void tileAudio (const SongSlot& slot, double a, double b, std::vector<SongAudioClip>& out)
{
    // Tiles count from the launch, not from the song's grid. An interval of 4 to 10 with a 4-beat
    // loop gives clips at 4 and 8, the second cut to 2 beats; eps prevents a sliver at the end.
    for (double w = a; b - eps > w; w += slot.lengthBeats)
    {
        SongAudioClip c;
        c.file = slot.audioFile;
        c.startBeat = w;
        c.lengthBeats = std::min (b - w, slot.lengthBeats);
        c.offsetSec = slot.offsetSec;
        c.crossfade = true;
        out.push_back (c);
    }
}

void tileNotes (const SongSlot& slot, double a, double b, std::vector<SongNote>& out)
{
    // Notes keep their lengths: one that starts inside the interval may ring past its end.
    for (double w = a; b - eps > w; w += slot.lengthBeats)
        for (const auto& n : slot.notes)
        {
            // In the interval 4 to 10 with a 4-beat loop, a note at 3 lands on 7 and is kept,
            // while its repeat at 11 is dropped.
            if (! (n.start + w < b - eps))
                continue;
            SongNote m;
            m.start = n.start + w;
            m.len = n.len;
            m.pitch = n.pitch;
            m.vel = n.vel;
            m.chance = 1.0;
            out.push_back (m);
        }
}
} // namespace

CapturePlan planCapture (const Song& song, const std::vector<CaptureEvent>& events, double capStartBeat,
                         double endBeat)
{
    CapturePlan plan;
    plan.lengthBars = song.lengthBars;
    if (events.empty() || song.tracks.empty())
        return plan;

    const double end = captureEnd (capStartBeat, endBeat);
    for (int t = 0; t < (int) song.tracks.size(); ++t)
    {
        CapturePlan::TrackAdds adds;
        adds.track = t;
        const auto& track = song.tracks[(size_t) t];
        for (int s = 0; s < (int) track.slots.size(); ++s)
        {
            const auto& slot = track.slots[(size_t) s];
            if (! slotQualifies (slot))
                continue;
            for (const auto& [a, b] : playedIntervals (events, t, s, end))
            {
                if (! (a < b - eps))
                    continue;
                if (slot.audioFile.isNotEmpty())
                    tileAudio (slot, a, b, adds.clips);
                else
                    tileNotes (slot, a, b, adds.notes);
            }
        }
        if (! adds.notes.empty() || ! adds.clips.empty())
            plan.tracks.push_back (std::move (adds));
    }

    // The song grows only if something was captured, and up to the capture's end rather than the
    // last note's. An end at beat 18 with 4-beat bars is bar 4.5 and needs 5 bars; a song of 8
    // bars stays at 8.
    if (! plan.empty())
        plan.lengthBars = std::max (song.lengthBars, std::ceil (song.barAtBeat (end) - 1.0e-9));
    return plan;
}

void applyCapture (Song& song, const CapturePlan& plan)
{
    if (plan.empty())
        return;
    for (const auto& adds : plan.tracks)
    {
        if (adds.track < 0 || adds.track >= (int) song.tracks.size())
            continue;
        auto& track = song.tracks[(size_t) adds.track];
        track.audioClips.insert (track.audioClips.end(), adds.clips.begin(), adds.clips.end());
        if (! adds.notes.empty())
        {
            track.notes.insert (track.notes.end(), adds.notes.begin(), adds.notes.end());
            // Captured notes were appended last, so the stable sort puts them after existing notes
            // with the same start.
            std::stable_sort (track.notes.begin(), track.notes.end(),
                              [] (const SongNote& x, const SongNote& y) { return x.start < y.start; });
        }
    }
    // Compared again because the song may have grown since the plan was made, and it must not be
    // shortened.
    song.lengthBars = std::max (song.lengthBars, plan.lengthBars);
}

} // namespace veskdaw
