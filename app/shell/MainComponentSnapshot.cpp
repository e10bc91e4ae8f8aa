// MainComponent: what the diagnostic modes ask of the window.

#include "MainComponent.h"

void MainComponent::snapSetView (const juce::String& view)
{
    if (isRollShown() && ! view.startsWith ("roll"))
        showRoll (false);
    setView (view == "mix" ? 1 : view == "live" ? 2 : 0);
    if (view == "roll")
        snapRollView();
    else if (view == "rolltop" || view == "rollbot")
        snapRollScroll (view == "rollbot");
    resized();
}

void MainComponent::snapRollView()
{
    const auto& tracks = store.song.tracks;
    if (isRollShown() || tracks.empty())
        return;
    int track = 0;
    for (int i = 0; i < (int) tracks.size(); ++i)
        if (! tracks[(size_t) i].notes.empty())
        {
            track = i;
            break;
        }
    openRoll (track, true);
    roll.rangeStart = 4.0;
    roll.rangeEnd = 12.0;
    roll.setPlayheadBeats (6.0);
}

void MainComponent::snapRollScroll (bool bottom)
{
    roll.frameOnPaint = false;
    roll.scrollY = bottom ? roll.geometry().maxScrollY() : 0.0;
    roll.clampViewV();
    if (bottom && ! roll.readOnly)
    {
        // the sounding-key marker at the bottom row, as the brush sounds it
        roll.auditionPitch = 12;
        if (roll.onAuditionOn)
            roll.onAuditionOn (12, 102);
    }
    roll.repaint();
}

void MainComponent::snapPushErrors()
{
    narrate (2, "export failed: render returned 1", "Log", [] {});
    narrate (2, "can't read vocals.m4a (install ffmpeg)");
    narrate (2, "REAPER bridge: parse error at line 40");
    narrate (2, "no audio input device on this machine");
}

void MainComponent::snapFocusRing()
{
    showFocusRingOn (playBtn);
}
