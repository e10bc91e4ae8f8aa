#pragma once
// What a view that edits the song in place (the live grid, the score page)
// asks of the song's owner: each change is handed over as a function of the
// song, and the owner runs it on its one edit road (the song session's edit
// runner). Window-free.

#include "EditRunner.h"

#include <song/Song.h>

#include <functional>

namespace veskdaw
{

class SongEditTarget
{
public:
    virtual ~SongEditTarget() = default;

    // One edit of the song: `change` changes the song it is handed and says
    // whether it changed anything. Refused by the owner's one permission rule
    // (false, the refusal on the status line, `change` never runs);
    // otherwise the undo snapshot right before the change (so a view asks
    // first whether its change would do anything), and when it changed the
    // song the follow-up of its kind (saved or autosaved, the
    // engine patched or marked stale, the lanes told). `rebuildEngine`: a
    // structure edit rebuilds the engine whole instead of patching it. True
    // when the song changed.
    virtual bool editSong (EditKind kind, const std::function<bool (Song&)>& change, bool rebuildEngine = false) = 0;

    // A gesture (a drag from press to release): each step's change runs like
    // an edit of `kind`, with one undo snapshot before the gesture's first
    // change and the follow-up once, at endSongEdit (when a step changed the
    // song). The first step of a gesture ends any other gesture still open
    // and is the one the rule is asked for. False when refused.
    virtual bool editSongStep (EditKind kind, const std::function<bool (Song&)>& change, bool firstStep) = 0;
    // True when the gesture changed the song.
    virtual bool endSongEdit() = 0;
};

} // namespace veskdaw
