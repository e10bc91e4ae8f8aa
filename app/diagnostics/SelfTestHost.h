#pragma once
// What both self-tests (keyboard and hands) reach of the window: the song
// they edit, the arrangement's selection and lanes, the piano roll, undo and
// agent mode. KeyboardCheckHost and the hands test's hosts derive from it
// virtually, so a window that serves both implements each once.

#include "song/Song.h"

namespace veskdaw
{

struct LaneSelection;

class SelfTestHost
{
public:
    virtual ~SelfTestHost() = default;

    // The window's live song.
    virtual Song& testSong() = 0;
    // The arrangement's selection (null: none to read), and the lanes built
    // again for the song's tracks.
    virtual LaneSelection* testSelection() { return nullptr; }
    virtual void testRebuildLanes() {}
    // The piano roll opened on a track (not forced), and closed as its back
    // button closes it.
    virtual void testOpenRoll (int /*track*/) {}
    virtual void testCloseRoll() {}
    // The block (notes and clips) moved by beats and lanes, or cloned, as a
    // drag of it ends; one undo step of the window.
    virtual void testBlockMove (double /*dBeats*/, int /*dLanes*/, bool /*clone*/) {}
    virtual void testUndo() {}
    // Agent mode.
    virtual bool testAgentMode() const { return false; }
    virtual void testSetAgentMode (bool) {}
};

} // namespace veskdaw
