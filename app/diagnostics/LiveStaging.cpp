/*
 * Puts the live grid into fixed states for pictures and for a capture test: one path draws a cell
 * as playing, the other lands fixed launches, prints the resulting song length and asks the
 * application to quit.
 */
#include "LiveStaging.h"
#include <song/RunSettings.h>

#include <arrange/LiveGrid.h>
#include <song/PrintLine.h>
#include <song/Song.h>

#include <cstdlib>

namespace veskdaw
{

void stageLiveView (LiveGrid& grid, Song& song)
{
    grid.forcedTrack = 0;
    grid.forcedSlot = 0;
    grid.forcedProgress = 0.62;
    auto& tracks = song.tracks;
    // Tracks and slots are checked before they are touched, so a short or empty song is staged
    // only as far as it reaches.
    if (! tracks.empty() && ! tracks[0].slots.empty())
    {
        tracks[0].slots[0].follow = "next";
        if (tracks[0].slots.size() >= 2)
        {
            tracks[0].slots[1].follow = "any";
            tracks[0].slots[1].followChance = 0.5;
        }
    }
    if (tracks.size() >= 3 && ! tracks[2].slots.empty())
        tracks[2].slots[0].follow = "stop";
    grid.repaint();
}

juce::String landCaptureTest (LiveGrid& grid, const Song& song)
{
    grid.capturing = true;
    grid.capStartBeat = 16.0;
    grid.capEvents = { { 16.0, 0, 0, true }, { 48.0, 0, 0, false }, { 24.0, 1, 0, true }, { 40.0, 1, 0, false } };
    // Capturing is switched off before the events are landed at beat 48, the latest beat among
    // them.
    grid.capturing = false;
    grid.materialize (48.0);
    return "[capture-test] lengthBars=" + juce::String (song.lengthBars);
}

bool runCaptureTestIfAsked (LiveGrid& grid, const Song& song)
{
    if (! veskdaw::runSettings().has ("VESKDAW_TEST_CAPTURE"))
        return false;
    printLine (landCaptureTest (grid, song));
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    return true;
}

} // namespace veskdaw
