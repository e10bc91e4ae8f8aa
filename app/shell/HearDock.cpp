/*
 * Chooses what the listening strip shows and keeps it in step with the song session. showSong
 * loads the song's own picture; follow, run on each UI tick, swaps in a pending take's render and
 * back, then sends the time line, playhead and view window. takeWritten links the two: while it is
 * not 0 the strip shows a take.
 */
#include "HearDock.h"
#include <song/RunSettings.h>

#include <engine/bridge/SongTime.h>
#include <producer/TakeReview.h>
#include <session/SongSession.h>
#include <song/PayloadRoot.h>

#include <cmath>
#include <cstdlib>

namespace veskdaw
{

HearDock::HearDock (SongSession& s)
    : root (veskdawRoot()), renders (! veskdaw::runSettings().snapshot()), session (s)
{
    strip.onSeekFraction = [this] (double f) { seek (f); };
}

void HearDock::showSong()
{
    const auto& store = session.store;
    const auto name = store.songName;
    if (name.isEmpty())
        return;
    // Cleared first, so the last song's picture goes even when no source is found for this one.
    strip.clear (name);
    const auto source = hearSourceFor (root, name, store.songFile, renders);
    if (source.wav != juce::File())
        strip.loadWav (source.wav, store.song.bpm, name, root);
    else if (source.render != juce::File())
        strip.loadRender (source.render, store.song.bpm, name, root);
}

void HearDock::seek (double fraction)
{
    const auto& shown = session.shownSong();
    const double beat = std::max (0.0, shown.totalBeats() * juce::jlimit (0.0, 1.0, fraction));
    if (session.seek (beat))
        session.status ("-> bar " + juce::String ((int) std::floor (shown.barAtBeat (beat)) + 1));
}

void HearDock::layout (juce::Rectangle<int> area, int cornerWidth, bool lanesShown)
{
    strip.cornerWidth = cornerWidth;
    strip.setBounds (lanesShown ? area : juce::Rectangle<int>());
    strip.setVisible (lanesShown && ! area.isEmpty());
}

HearStrip::Timeline HearDock::timelineOf (const Song& song, const engine::Edit* edit)
{
    HearStrip::Timeline t;
    // The small margin keeps a rounding error from adding a bar: 8.0000000001 stays 8, while 8.5
    // gives 9.
    const int bars = (int) std::ceil (song.lengthBars - 1e-9);
    if (bars < 1 || bars > 400 || song.bpm <= 0.0)
        return t;
    const auto seconds = [&] (double beat) { return edit != nullptr ? timeAtQuarter (song, edit, beat) : beat * 60.0 / song.bpm; };
    for (int j = 0; j < bars; ++j)
        t.barS.push_back (seconds (song.barStartBeat (j)));
    t.songS = seconds (song.totalBeats());
    return t;
}

void HearDock::follow (double beat, bool playing, double viewTotal, double viewStart, double viewEnd)
{
    if (const auto* review = session.review.get())
    {
        const auto& take = review->take();
        if (take.takePending)
        {
            const auto wav = review->takeFile (".wav");
            const auto written = wav.existsAsFile() ? wav.getLastModificationTime().toMilliseconds() : (juce::int64) 0;
            // A new write time means a new or rewritten take; an equal one is already loaded, so
            // ticks do not reload it.
            if (written != 0 && written != takeWritten)
            {
                takeWritten = written;
                strip.loadWav (wav, take.takeSong.bpm, "TAKE - " + session.store.songName, root);
            }
        }
        else if (takeWritten != 0)
        {
            takeWritten = 0;
            showSong();
        }
    }

    // The bar grid and the song's end on the render, from the song the strip
    // shows; seconds from the engine's tempo map when that song plays.
    const Song& song = takeWritten != 0 && session.review != nullptr ? session.review->take().takeSong : session.store.song;
    // Compares addresses, not contents: the Edit's tempo map fits only the very song being shown.
    strip.setTimeline (timelineOf (song, &song == &session.shownSong() ? session.edit() : nullptr));

    const double end = session.shownSong().totalBeats();
    // A song of half a beat or less shows no playhead, which also keeps the division away from 0.
    strip.setPlayheadNorm (playing && end > 0.5 ? juce::jlimit (0.0, 1.0, beat / end) : -1.0);
    if (viewTotal > 0.0 && viewEnd > viewStart)
    {
        // Beats 32 to 64 of 128 become 0.25 and 0.5; a window of nearly the whole song is sent as
        // (-1, -1).
        const double s = juce::jlimit (0.0, 1.0, viewStart / viewTotal);
        const double t = juce::jlimit (0.0, 1.0, viewEnd / viewTotal);
        if (t - s >= 0.999)
            strip.setViewWindow (-1.0, -1.0);
        else
            strip.setViewWindow (s, t);
    }
}

} // namespace veskdaw
