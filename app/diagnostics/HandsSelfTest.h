#pragma once
// The hands self-test of the snapshot mode: scripted hand edits through the
// same operations the lanes, menus and keys reach, each followed by a check
// of what it left. It runs on a scratch copy of the starting song (its own
// song file, journal name and undo history), so the user's song file, its
// journal copies and its undo steps are as they were when it ends. Its check
// lines go to standard output and its verdict.json to the fixtures folder.
// It reaches the window through HandsCheckHost (with the hooks both
// self-tests share, SelfTestHost) and the song session only.

#include "diagnostics/CommandChecks.h"
#include "diagnostics/HandsRollChecks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace veskdaw
{

class SongSession;

class HandsCheckHost : public CommandCheckHost, public RollCheckHost
{
public:
    // The song session the run edits through (its store goes onto the
    // scratch file for the run; its selection is the lanes'), and the file
    // the hand receipts go to.
    virtual SongSession& handsSession() = 0;
    virtual juce::File handsReceiptsFile() const = 0;
    // Holds the window's own edit state (grid snap, loop, block clipboard,
    // mix marks); the function returned puts it back.
    virtual std::function<void()> handsHoldState() = 0;

    // The hand edits the lanes, menus and keys reach.
    virtual void handsSelectNotes (int track) = 0;
    virtual void handsBlockDelete() = 0;
    virtual void handsBlockTranspose (int semitones) = 0;
    virtual void handsBlockCopy() = 0;
    virtual void handsBlockPaste() = 0;
    virtual void handsDuplicateTrack (int track) = 0;
    virtual void handsMoveTrack (int from, int to) = 0;
    virtual void handsDeleteTrack (int track) = 0;
    virtual void handsEditClip (int track, int clip, int kind, double value) = 0;
    virtual void handsSection (const juce::String& command, int index) = 0;
    virtual void handsInsertBars (double atBeat, double lenBeats) = 0;
    virtual void handsDeleteBars (double atBeat, double lenBeats) = 0;
    // A drag out of the window with this description: the files it offers.
    virtual bool handsDragOut (const juce::String& description, juce::StringArray& files) = 0;

    // Files dropped as the window's drop handler routes them (lane -1: the
    // empty rail); whether conversions still run; every conversion stopped.
    virtual void handsDropFile (const juce::File&, int lane, double beat) = 0;
    virtual bool handsDropsBusy() const = 0;
    virtual void handsStopDrops() = 0;
    // The ruler's length in beats.
    virtual double handsRulerBeats() const = 0;

    // The view switch's segment picked (false without a switch); whether
    // the mixer or the live grid shows.
    virtual bool handsPickView (int segment) = 0;
    virtual bool handsOtherViewShown() const = 0;
    // The inline ask: opened, closed when open, and (open, visible).
    virtual void handsShowInlineAsk() = 0;
    virtual void handsCloseInlineAsk() = 0;
    virtual std::pair<bool, bool> handsInlineAsk() const = 0;
};

void runHandsSelfTest (HandsCheckHost& host, const juce::File& fixtures, const CheckLog::Printer& print,
                       const CheckLog::Printer& report);

} // namespace veskdaw
