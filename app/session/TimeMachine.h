#pragma once
// The time machine's staging, without the window: an old version of the song
// (read from git by SongHistory) is written as the song's take file and
// opened as the pending take, so it is auditioned and reviewed like a take of
// the producer; leaving the preview drops the take again, and KEEP restores
// the version as the working state (one undo step, saved; history is never
// rewritten). The window lights the row, starts the transport, rebuilds its
// lanes and says the returned lines.

#include "SongSession.h"

namespace veskdaw
{

class TimeMachine
{
public:
    explicit TimeMachine (SongSession& s) : session (s) {}

    static constexpr const char* resolveFirst = resolveTakeFirst;

    // A producer's take waits for its verdict: no version may take its place.
    bool blocked() const;
    // The version shown as the take, or empty.
    juce::String previewSha() const;
    // A version waits as the take (KEEP restores it).
    bool shown() const;

    // The content of version `sha` of `song` (or the error of reading it)
    // staged as the take and auditioned (the engine plays it). `staged` when
    // the take is open; `late` when the
    // current song is no longer `song` (the answer is dropped); else `status`
    // says why not.
    struct Staged
    {
        bool staged = false, late = false;
        juce::String status;
    };
    Staged stage (const juce::String& sha, const juce::String& song, const juce::String& content,
                  const juce::String& error);

    // Ends a preview: the staged files go and the take is cleared. False when
    // no version was shown.
    bool leave();

    // KEEP on a shown version: the song becomes that version (undo brings the
    // working state back). `notShown` when no version waits as the take;
    // `unreadable` when its file does not parse (the song and the take stay).
    enum class Restore { notShown, unreadable, restored };
    Restore restore();

    // The lines the window shows for each outcome.
    static juce::String stagedStatus (const juce::String& sha);
    static juce::String restoredStatus (const juce::String& sha);

private:
    void dropFiles (bool wavToo) const;

    SongSession& session;
};

} // namespace veskdaw
