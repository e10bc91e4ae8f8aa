#pragma once
// What start-up reads from the command line and the environment, as plain
// values: the snapshot folder, the window-less size, the profiler period and
// the play-bench count. The functions take the texts they read, so every
// rule is testable without touching the process; fromEnvironment gathers
// the real values once.

#include <juce_core/juce_core.h>

namespace veskdaw
{

struct StartupPlan
{
    static constexpr int defaultSnapWidth = 1680, defaultSnapHeight = 1020;

    juce::File snapshotFolder;   // empty File: no snapshot mode
    int snapWidth = defaultSnapWidth;
    int snapHeight = defaultSnapHeight;
    int profilerPeriodUs = 0;    // 0: VESKDAW_PROF not set
    int playBenchCount = 0;      // 0: VESKDAW_SNAP_PLAYBENCH not set

    bool snapshotMode() const { return snapshotFolder != juce::File(); }

    // The command line split at white space; text in double quotes stays in
    // one token (the quotes stay in the token too). Empty tokens never appear.
    static juce::StringArray tokens (const juce::String& commandLine);

    // A token without its grouping quotes.
    static juce::String unquote (const juce::String& token);

    // The folder after the first "--snapshot" (exact case): the next token
    // unquoted, or "ui_snap" when the switch is last, taken from workingDir
    // unless absolute. An empty File without the switch.
    static juce::File snapshotFolderFrom (const juce::String& commandLine, const juce::File& workingDir);

    // VESKDAW_SNAP_SIZE ("<w>x<h>"): width 640..7680, height 400..4320;
    // 1680 x 1020 when unset (null) or without an "x".
    static void snapshotSize (const char* value, int& width, int& height);

    // VESKDAW_PROF as a rate in samples per second: 100,000 us at rates up
    // to 10 (and for anything below 2 or no number), 1,000,000 / rate up to
    // 500, 2,000 us above.
    static int profilerPeriod (const juce::String& rate);

    // A count switch (VESKDAW_SNAP_PLAYBENCH) clamped to 5..120.
    static int playBench (const juce::String& count);

    // The leading integer of a text (white space, sign, digits), 0 when none;
    // held at the int range instead of overflowing.
    static int leadingInt (const juce::String& text);

    // The first-run greeting (the prompt loaded with a first ask): never in
    // the snapshot mode, nor when a song was remembered or named by VESKDAW_SONG.
    static bool firstRunGreeting (bool snapshotMode, const juce::String& lastSong, bool songNamedByEnvironment);

    // The plan of this process: its command line, working folder and
    // environment.
    static StartupPlan fromEnvironment (const juce::String& commandLine);
};

} // namespace veskdaw
