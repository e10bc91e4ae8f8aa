/*
 * Puts an old version of the song in the place of the pending take and later either drops it or
 * makes it the working song. Which state holds is not stored here but read from the review's take:
 * its preview sha together with its pending flag. stage writes the files and opens them; leave and
 * restore both remove files first and then clear the proposal. Only restore changes the song
 * store.
 */
#include "TimeMachine.h"

#include <song/AtomicFile.h>

namespace veskdaw
{

bool TimeMachine::blocked() const
{
    const auto& t = session.review->take();
    // A pending take with a sha is itself a preview, so another version may replace it; only one
    // without a sha blocks.
    return t.takePending && t.historyPreviewSha.isEmpty();
}

juce::String TimeMachine::previewSha() const
{
    return session.review->take().historyPreviewSha;
}

bool TimeMachine::shown() const
{
    return previewSha().isNotEmpty() && session.review->take().takePending;
}

TimeMachine::Staged TimeMachine::stage (const juce::String& sha, const juce::String& song, const juce::String& content,
                                        const juce::String& error)
{
    auto& review = *session.review;
    // The world may have moved while git read the version.
    if (song != session.store.songName)
        return { false, true, {} };
    if (blocked())
        return { false, false, resolveFirst };
    if (content.isEmpty())
        return { false, false, error };
    // Audio left from an earlier take must not sit beside the new version's song file.
    review.takeFile (".wav").deleteFile();
    if (! writeTextAtomically (review.takeFile (".json"), content)
        || ! writeTextAtomically (review.takeFile (".preview"), sha))
        return { false, false, "time machine: could not stage the preview" };
    if (! review.openHistoryPreview (sha, review.takeFile (".json").getFileNameWithoutExtension()))
    {
        // The .wav is already gone at this point, so only the other two files are dropped.
        dropFiles (false);
        return { false, false, "time machine: could not read " + sha + " (not a song at that version)" };
    }
    // The version is heard at once: the transport plays the take.
    if (! review.take().auditionTake)
        review.toggleAudition();
    return { true, false, {} };
}

bool TimeMachine::leave()
{
    // Tests the sha alone, not shown(), so a preview that is no longer pending can still be
    // cleared.
    if (previewSha().isEmpty())
        return false;
    dropFiles (false);
    session.review->clearProposal();
    return true;
}

TimeMachine::Restore TimeMachine::restore()
{
    auto& review = *session.review;
    if (! shown())
        return Restore::notShown;
    const auto text = review.takeFile (".json").loadFileAsString();
    session.store.snapshot(); // undo brings the working state back
    // Returning here, before dropFiles and clearProposal, is what keeps the take open after a
    // failed read.
    if (text.isEmpty() || ! session.store.restore (text))
        return Restore::unreadable;
    dropFiles (true);
    review.clearProposal();
    return Restore::restored;
}

juce::String TimeMachine::stagedStatus (const juce::String& sha)
{
    return "TIME MACHINE: " + sha
           + " on canvas + transport - KEEP = RESTORE (history is never rewritten) - click another row to hop versions";
}

juce::String TimeMachine::restoredStatus (const juce::String& sha)
{
    return "restored version " + sha + " as the working state - Undo brings the previous one back";
}

void TimeMachine::dropFiles (bool wavToo) const
{
    auto& review = *session.review;
    review.takeFile (".json").deleteFile();
    review.takeFile (".preview").deleteFile();
    if (wavToo)
        review.takeFile (".wav").deleteFile();
}

} // namespace veskdaw
