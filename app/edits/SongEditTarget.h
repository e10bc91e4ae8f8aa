#pragma once
// What a view that edits the song (the live grid, the score page, the piano roll)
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
    // otherwise, when the change altered the song's text (not only when it
    // says so), the song from before it as the undo step and the follow-up
    // of its kind (saved or autosaved, the engine patched or marked stale,
    // the lanes told); a change that altered nothing leaves the undo and
    // redo stacks, the dirty flag and the file alone. `rebuildEngine`: a
    // structure edit rebuilds the engine whole instead of patching it. True
    // when the song changed.
    virtual bool editSong (EditKind kind, const std::function<bool (Song&)>& change, bool rebuildEngine = false) = 0;

    // A gesture (a drag from press to release): each step's change runs like
    // an edit of `kind`, with one undo step (the song from before the
    // gesture) once a step has changed the song's text, and the follow-up
    // once, at endSongEdit. A gesture that changed nothing, or that ends
    // where it began, leaves no undo step and is not saved. The first step
    // of a gesture ends any other gesture still open and is the one the rule
    // is asked for. False when refused, else what `change` returned.
    virtual bool editSongStep (EditKind kind, const std::function<bool (Song&)>& change, bool firstStep) = 0;
    // True when the gesture changed the song.
    virtual bool endSongEdit() = 0;
};

} // namespace veskdaw
