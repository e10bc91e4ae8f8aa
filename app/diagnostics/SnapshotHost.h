#pragma once
// What the snapshot modes need of the main component. MainComponent implements
// this; the modes reach the window only through it, so they build and run
// their tests without the shell.

#include <juce_gui_basics/juce_gui_basics.h>

namespace veskdaw
{

class SnapshotHost
{
public:
    virtual ~SnapshotHost() = default;

    // The component the modes capture and walk: the main component itself,
    // window-less and already sized by the start-up.
    virtual juce::Component& snapshotRoot() = 0;

    // Puts the window into one of its named views ("agent", "morph", "live",
    // "mix", "score", "rack", "rackmaster", "history", "roll", "rolltop",
    // "rollbot", "tune", "sounds", "bay"); any other name (callers use
    // "arrange") runs only the common steps that close the other views.
    virtual void snapSetView (const juce::String& view) = 0;

    // Four error cards on the error stack, reported the way real errors are.
    virtual void snapPushErrors() = 0;

    // The keyboard focus ring around the Play button, as after keyboard
    // navigation (the navigation flag set, the ring computed and painted).
    virtual void snapFocusRing() = 0;

    // The keyboard self-test: its check lines on standard output and its
    // verdict.json in the folder.
    virtual void keyboardSelfTest (const juce::File& folder) = 0;

    // The hands self-test: scripted hand edits with their check lines on
    // standard output and verdict.json in the fixtures folder.
    virtual void handsSelfTest (const juce::File& fixtures) = 0;

    // The play bench: with play true applies VESKDAW_PLAYBENCH_STATE and
    // starts playback, with false stops it; nothing without a live Edit.
    virtual void rigPlayBench (bool play) = 0;
};

} // namespace veskdaw
