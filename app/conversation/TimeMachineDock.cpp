/*
 * Ties the history pane to the song session, so that versions are listed, previewed and left
 * again. load() asks SongHistory for the log off the message thread, fills the panel when it
 * arrives, then starts the statistics job; pollStats() re-arms itself until that job ends and
 * swaps in the richer rows. A picked row travels through preview() and an asynchronous read to
 * stage(), which hands the text to TimeMachine and updates panel, transport and status. loadNow()
 * and previewNow() do the same work synchronously. The take's historyPreviewSha stays the source
 * for the panel's highlight.
 */
#include "TimeMachineDock.h"

#include <session/SongSession.h>
#include <session/TimeMachine.h>
#include <song/PayloadRoot.h>
#include <song/Subprocess.h>

namespace veskdaw
{

TimeMachineDock::TimeMachineDock (SongSession& s, juce::File root, Window& w)
    : session (s), window (w), songHistory (std::make_unique<SongHistory> (std::move (root)))
{
    historyBtn.setClickingTogglesState (false);
    historyBtn.setTooltip ("THE TIME MACHINE - every take of every song: accepts (green), rejected takes (red), "
                           "revisions (amber). Preview any row -> audition it -> KEEP = restore. History is never rewritten.");
    // An empty id is how the panel reports a pick of its NOW row, so it means leaving the preview
    // rather than a version to read.
    panel.onPick = [this] (const juce::String& sha, const juce::String& path) {
        if (sha.isEmpty())
            exitPreview();
        else
            preview (sha, path);
    };
    panel.onScope = [this] (bool allSongs) {
        all = allSongs;
        load();
    };
    panel.onClose = [this] {
        open = false;
        historyBtn.setToggleState (false, juce::dontSendNotification);
        window.paneToggled();
    };
}

TimeMachineDock::~TimeMachineDock() = default;

void TimeMachineDock::addTo (juce::Component& parent)
{
    parent.addAndMakeVisible (historyBtn);
    parent.addChildComponent (panel);
}

void TimeMachineDock::layout (juce::Rectangle<int> button, juce::Rectangle<int> pane, bool paneShown)
{
    historyBtn.setBounds (button);
    panel.setVisible (paneShown);
    if (paneShown)
        panel.setBounds (pane);
}

void TimeMachineDock::tick()
{
    if (panel.isVisible())
        panel.tick();
}

void TimeMachineDock::bindCommands (CommandTable& c)
{
    c.bindArg ("edit.timeMachine", [this] (const juce::var& on) { setOpen (on.isBool() ? (bool) on : true); });
    // The lambda keeps a reference to the command table, so the table has to outlive clicks on
    // this button.
    historyBtn.onClick = [this, &c] { c.run ("edit.timeMachine", ! open); };
}

void TimeMachineDock::setOpen (bool on)
{
    open = on;
    historyBtn.setToggleState (on, juce::dontSendNotification);
    if (on)
        load();
    // The window lays out in paneToggled(), and layout() is what makes the panel visible; asking
    // for focus earlier would find a panel that is not showing.
    window.paneToggled();
    if (on && panel.isShowing())
        panel.grabKeyboardFocus();
}

void TimeMachineDock::openForLane (const juce::String& lane)
{
    laneFilter = lane;   // applied when the rows are in
    setOpen (true);
}

juce::StringArray TimeMachineDock::lanes() const
{
    juce::StringArray names;
    for (const auto& t : session.store.song.tracks)
        names.add (t.name);
    return names;
}

void TimeMachineDock::reloadIfOpen()
{
    if (open)
        load();
}

void TimeMachineDock::load()
{
    const auto song = session.store.songName;
    const bool allSongs = all;
    // The number identifies this request. If load 4 is still reading when load 5 starts, result 4
    // finds loadSeq at 5 and is dropped, so a slow old answer cannot overwrite the newer scope or
    // song.
    const int seq = ++loadSeq;
    songHistory->loadLog (allSongs, song, [this, seq, song, allSongs] (history::LogResult r) {
        if (seq != loadSeq)
            return;   // a newer load asked since
        const bool none = r.rows.empty();
        panel.setRows (std::move (r.rows), song, allSongs, r.summary, lanes());
        panel.setSelectedSha (session.review->take().historyPreviewSha);
        // The waiting filter goes in after setRows(), because setFilter() accepts only lanes the
        // panel already knows. It is cleared so that later loads do not apply it again.
        if (laneFilter.isNotEmpty())
        {
            panel.setFilter (laneFilter);
            laneFilter = {};
        }
        if (none)
            session.status ("time machine: no committed history for " + song + " yet - accepts land here");
        else if (! allSongs)
            startStats();
    });
}

void TimeMachineDock::startStats()
{
    // One statistics job runs at a time; while it does, its own polling chain is already scheduled
    // and a second one must not be added.
    if (songHistory->statsRunning() || ! songHistory->startStats (session.store.songName))
        return;
    statsSong = session.store.songName;
    window.later (300, [this] { pollStats(); });
}

void TimeMachineDock::pollStats()
{
    std::vector<HistoryRow> rows;
    // The end of the job is checked before the pane's state, so polling goes on with the pane
    // closed until the output has been drained.
    if (! songHistory->pollStats (rows))
    {
        window.later (300, [this] { pollStats(); });
        return;
    }
    // Rows of a song that is no longer current are dropped.
    if (rows.empty() || ! open || all || statsSong != session.store.songName)
        return;
    panel.setRows (std::move (rows), session.store.songName, false, {}, lanes());
    panel.setSelectedSha (session.review->take().historyPreviewSha);
}

void TimeMachineDock::preview (const juce::String& sha, const juce::String& path)
{
    if (TimeMachine (session).blocked())
    {
        session.status (TimeMachine::resolveFirst);
        return;
    }
    const auto song = session.store.songName;
    if (song.isEmpty())
        return;
    const auto p = path.isNotEmpty() ? path : "songs/" + song + ".json";
    // The song name is captured at the time of the pick and travels with the result, as the
    // current song may change during the read.
    songHistory->loadVersion (sha, p, [this, sha, song] (history::Version v) { stage (sha, song, v.content, v.error); });
}

bool TimeMachineDock::previewNow (const juce::String& sha, const juce::String& path)
{
    if (TimeMachine (session).blocked())
    {
        session.status (TimeMachine::resolveFirst);
        return false;
    }
    const auto song = session.store.songName;
    if (song.isEmpty())
        return false;
    const auto p = path.isNotEmpty() ? path : "songs/" + song + ".json";
    const auto v = history::readVersion (songHistory->getRoot(), sha, p);
    stage (sha, song, v.content, v.error);
    // stage() returns nothing, so success is read back from the session.
    return TimeMachine (session).previewSha() == sha;
}

void TimeMachineDock::stage (const juce::String& sha, const juce::String& song, const juce::String& content,
                             const juce::String& error)
{
    const auto staged = TimeMachine (session).stage (sha, song, content, error);
    if (! staged.staged)
    {
        // A late result is dropped silently; other refusals tell the user why.
        if (! staged.late)
            session.status (staged.status);
        return;
    }
    panel.setSelectedSha (sha);
    panel.scrollToSha (sha);
    if (session.edit() != nullptr)
        window.play();
    session.status (TimeMachine::stagedStatus (sha));
    session.activity ("[ui] time machine: version " + sha + " on the storyline, playing");
}

void TimeMachineDock::exitPreview()
{
    TimeMachine machine (session);
    if (machine.previewSha().isEmpty())
        return;
    window.stopPlayback();
    machine.leave();
    panel.setSelectedSha ({});
    // This follows leave(), since the engine and lanes must be refreshed from the working song and
    // not from the staged version.
    window.songReplaced();
    session.status ("back to NOW - the working state of " + session.store.songName);
}

void TimeMachineDock::loadNow (int statsTimeoutMs)
{
    // The flags are set directly because setOpen() would also start an asynchronous load.
    open = true;
    historyBtn.setToggleState (true, juce::dontSendNotification);
    ++loadSeq;   // an asynchronous load still on its way is dropped
    const auto& song = session.store.songName;
    auto log = history::readLog (songHistory->getRoot(), all, song);
    const bool none = log.rows.empty();
    panel.setRows (std::move (log.rows), song, all, log.summary, lanes());
    if (! none && ! all)
    {
        Subprocess p;
        if (p.start ({ pythonExe(), songHistory->getRoot().getChildFile ("tools/song_history.py").getFullPathName(), song,
                       "--limit", "150" }))
        {
            const auto r = p.readAllUntilExit (statsTimeoutMs);
            auto rows = history::parseStats (juce::String::fromUTF8 (r.out.data(), (int) r.out.size()));
            // With no statistics the plain log rows stay in place.
            if (! rows.empty())
                panel.setRows (std::move (rows), song, false, {}, lanes());
        }
    }
    panel.setSelectedSha (session.review->take().historyPreviewSha);
}

} // namespace veskdaw
