/*
 * Connects the score page to the song session and the window, and keeps it in step with the take
 * under review. The constructor points the page at the session's song and installs its callbacks;
 * attach then adds it to a parent and hooks undo. After that, show and tick drive it: takeOnShow
 * picks the take, ghostSync passes its marks to the page, and takeSeen remembers the last
 * signature so that an unchanged take costs no new layout. Exports either print through the page
 * or go out through the window.
 */
#include "ScoreDock.h"

#include <commands/look/Theme.h>
#include <score/Spelling.h>
#include <session/SongSession.h>
#include <song/PayloadRoot.h>
#include <song/SongPaths.h>

#include <engine/model/Edit.h>
#include <engine/model/Track.h>

namespace veskdaw
{

ScoreDock::ScoreDock (SongSession& s, Window& w) : page (&s), session (s), song (s.store.song), window (w)
{
    page.song = &song;
    page.onExport = [this] (const juce::String& kind) { exportAs (kind); };
    wirePage();
}

void ScoreDock::wirePage()
{
    auto& p = page;
    // The page hands its note edits to the session (one view edit each, a
    // drag one gesture); the lanes paint them again.
    p.onEdited = [this] { window.lanesDirty(); };
    p.onAudition = [this] (int track, int pitch, float velocity) {
        if (auto* e = session.edit())
        {
            // The engine's tracks are looked up at each call, so no pointer outlives the Edit it
            // came from. Velocity 0.8 becomes 102; the floor of 1 matters because MIDI reads a
            // note-on with velocity 0 as a note-off.
            const auto tracks = engine::getAudioTracks (*e);
            if (track >= 0 && track < (int) tracks.size())
                tracks[(size_t) track]->playGuideNote (pitch, juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)), true);
        }
    };
    p.onAuditionStop = [this] {
        if (auto* e = session.edit())
            for (auto* t : engine::getAudioTracks (*e))
                t->turnOffGuideNotes();
    };
    p.onSelection = [this] (std::map<int, std::set<size_t>> sel) { window.selectionChanged (std::move (sel)); };
    p.onPrompt = [this] (const juce::String& text) { window.sendPrompt (text); };
    p.trackColour = [this] (int i) {
        const auto& tracks = song.tracks;
        // Merged staves can ask with -1, which gets the accent colour.
        return i >= 0 && i < (int) tracks.size() ? ::channelColour (tracks[(size_t) i], i) : theme::accent;
    };
    p.getPlayhead = [this] { return session.playheadBeat(); };
    p.isPlaying = [this] { return session.isPlaying(); };
    p.titleText = [this] { return session.store.songName; };
    // The beat goes through the shown song's meter and the engine's tempo
    // sequence, the conversion the transport itself uses.
    p.seekTo = [this] (double beat) {
        if (session.seek (juce::jmax (0.0, beat)))
            window.seeked();
    };
    p.loopRange = [this] { return window.loopRegion(); };
    p.setMuted = [this] (int i, bool on) {
        if (i >= 0 && i < (int) song.tracks.size())
            window.mixFlag (i, on, false);
    };
    p.setSoloed = [this] (int i, bool on) {
        if (i >= 0 && i < (int) song.tracks.size())
            window.mixFlag (i, on, true);
    };
    // Without an updater nothing counts as muted or soloed.
    p.isMuted = [this] (int i) { return session.updater != nullptr && session.updater->mutedTracks.count (i) > 0; };
    p.isSoloed = [this] (int i) { return session.updater != nullptr && session.updater->soloTracks.count (i) > 0; };
}

void ScoreDock::attach (juce::Component& parent)
{
    parent.addChildComponent (page);
    // Undo and redo replace the song under the page: its selection goes.
    auto& hooks = session.store.hooks;
    // The handler already installed is captured and run first; plain assignment would drop it.
    // Each call to attach wraps the hook once more, so call it once.
    hooks.afterUndoRedo = [this, afterUndo = hooks.afterUndoRedo] {
        if (afterUndo)
            afterUndo();
        songReplaced();
    };
}

void ScoreDock::clearSelection()
{
    // Selected notes are held by track and note index, which point at other notes once the song is
    // replaced. mirrorSelection then sends the empty selection to the window.
    if (! page.takeOnStand)
    {
        page.selectedKeys.clear();
        page.mirrorSelection();
    }
}

void ScoreDock::show (bool on)
{
    shown = on;
    page.song = &song;
    if (on)
    {
        window.closeOtherViews();
        page.setVisible (true);
        // Must come before clearSelection, which reads the page.takeOnStand that this call sets.
        ghostSync();
        clearSelection();
        page.layoutDirty = true;
        page.repaint();
    }
    else
        page.setVisible (false);
    window.relayout();
}

// The pointers lead into the session's review, so fetch them anew for each use instead of storing
// them.
ScoreDock::TakeOnShow ScoreDock::takeOnShow() const
{
    if (session.review == nullptr)
        return {};
    const auto& take = session.review->take();
    if (take.takePending || take.auditionTake || take.ghostShown)
        return { &take.takeSong, &take.takeDiff, take.auditionTake };
    return {};
}

void ScoreDock::ghostSync()
{
    const auto take = takeOnShow();
    if (take.song != nullptr && take.diff != nullptr)
    {
        auto marks = score::ghostMarks (*take.diff);
        page.setGhosts (take.song, std::move (marks.added), std::move (marks.removed));
    }
    else
        page.setGhosts (nullptr, {}, {});
}

void ScoreDock::tick()
{
    if (! page.isVisible())
        return;
    const auto take = takeOnShow();
    const bool onShow = take.song != nullptr && take.diff != nullptr;
    const auto seen = onShow ? score::ghostSignature (*take.song, *take.diff, take.auditioned) : juce::String();
    // The second test catches a page whose stand state differs although the signature is the same,
    // for example after ghosts were set or cleared elsewhere.
    if (seen != takeSeen || onShow != page.takeOnStand)
    {
        takeSeen = seen;
        ghostSync();
    }
}

void ScoreDock::songReplaced()
{
    // A hidden page can wait, since show does the same clearing and layout when it opens.
    if (! page.isVisible())
        return;
    clearSelection();
    page.layoutDirty = true;
    page.repaint();
}

// Any kind other than "pdf" and "midi" goes out as MusicXML, which covers the page's own "xml"
// button.
void ScoreDock::exportAs (const juce::String& kind)
{
    if (kind == "pdf")
    {
        // The file is named after the song, so an unnamed one has nowhere to go.
        if (session.store.songName.isEmpty())
        {
            window.narrate (2, "score PDF failed: no song is open");
            return;
        }
        session.saveNow();
        // The name holds no counter or time: a second export of the same song aims at the same
        // file.
        const auto file = veskdawRoot().getChildFile ("songs").getChildFile (safeFileStem (session.store.songName) + "_score.pdf");
        juce::String why;
        if (page.exportPdf (file, &why))
            window.narrate (1, "score PDF -> " + file.getFileName());
        else
            window.narrate (2, "score PDF failed: " + why);
        return;
    }
    // MIDI and MusicXML go out through the connector exports, as the
    // Connectors menu's items do.
    if (kind == "midi")
        window.exportMidi();
    else
        window.exportMusicXml();
}

} // namespace veskdaw
