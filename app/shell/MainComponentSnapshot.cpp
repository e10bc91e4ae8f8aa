// MainComponent: what the diagnostic modes ask of the window.

#include "MainComponent.h"

void MainComponent::snapSetView (const juce::String& view)
{
    setView (view == "mix" ? 1 : view == "live" ? 2 : 0);
    setAgentMode (view == "agent");
    resized();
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
