// MainComponent: voice mode and the time machine. The microphone button's
// answers go through the word ledger into the prompt box; the time machine
// pane lists the song's versions (read off the message thread), stages one
// as the pending take for review and audition, and KEEP restores it through
// the song store.

#include "MainComponent.h"

#include <conversation/PromptHistory.h>
#include <session/TimeMachine.h>
#include <song/PayloadRoot.h>

#include "UiPrefs.h"

#include <cstdio>

void MainComponent::wireVoice()
{
    // Voice mode.
    addAndMakeVisible (micBtn);
    micBtn.setRoot (veskdaw::veskdawRoot(), ipcDir);
    // The producer's phrase list listens unless the user chose free dictation.
    micBtn.setFreeDictation (veskdaw::UiPrefs::forUser().voiceFreeDictation());
    micBtn.onStatus = [this] (const juce::String& line) {
        appendActivity (line);
        setStatus (line.fromFirstOccurrenceOf ("] ", false, false));
    };
    micBtn.onPartial = [this] (const juce::String& text) {
        ledger.partial (promptBox.getText(), text);
        voiceAfterLedger();
    };
    micBtn.onFinalStart = [this] (int gen) {
        ledger.finalStart (promptBox.getText(), gen);
        voiceAfterLedger();
    };
    micBtn.onFinal = [this] (int gen, const juce::String& text) {
        ledger.final (promptBox.getText(), gen, text);
        voiceAfterLedger();
        if (text.isNotEmpty())
            appendActivity (veskdaw::WordLedger::finalLine (text));
    };
    micBtn.onStateChange = [this] {
        promptBox.setHint (veskdaw::promptHint ((float) promptBox.getWidth(), micBtn.isActive(), micBtn.getState(),
                                                micBtn.getPendingJobs(), loopLabOn()));
        repaint (layout.promptStrip);
    };
    micBtn.prewarm();

    // The time machine.
    songHistory = std::make_unique<veskdaw::SongHistory> (veskdaw::veskdawRoot());
    addAndMakeVisible (historyBtn);
    historyBtn.setClickingTogglesState (true);
    historyBtn.setTooltip ("THE TIME MACHINE - every take of every song: accepts (green), rejected takes (red), "
                           "revisions (amber). Preview any row -> audition it -> KEEP = restore. History is never rewritten.");
    historyBtn.onClick = [this] { setHistoryOpen (historyBtn.getToggleState()); };
    addChildComponent (historyPanel);
    historyPanel.onPick = [this] (const juce::String& sha, const juce::String& path) {
        if (sha.isEmpty())
            exitHistoryPreview();
        else
            previewHistory (sha, path);
    };
    historyPanel.onScope = [this] (bool all) {
        historyAll = all;
        loadHistory();
    };
    historyPanel.onClose = [this] {
        historyOpen = false;
        historyBtn.setToggleState (false, juce::dontSendNotification);
        resized();
    };
}

//==============================================================================
// The word ledger.
void MainComponent::voiceAfterLedger()
{
    if (ledger.clearedFromOutside && micBtn.isActive())
        appendActivity ("[voice] the prompt was cleared from outside - the word ledger starts fresh");
    voicePaint();
}

void MainComponent::voicePaint()
{
    promptBox.setText (ledger.paint());
}

void MainComponent::voiceLedgerReset()
{
    ledger.reset (promptBox.getText());
}

juce::String MainComponent::rigVoiceCounters() const
{
    return "partials=" + juce::String (ledger.partials) + " folds=" + juce::String (ledger.folds)
           + " finals=" + juce::String (ledger.finals) + " rebases=" + juce::String (ledger.rebases);
}

//==============================================================================
// The time machine.
void MainComponent::setHistoryOpen (bool on)
{
    historyOpen = on;
    historyBtn.setToggleState (on, juce::dontSendNotification);
    if (on)
        loadHistory();
    resized();
    repaint();
    if (on && historyPanel.isShowing())
        historyPanel.grabKeyboardFocus();
}

void MainComponent::openHistoryForLane (const juce::String& lane)
{
    historyLaneFilter = lane;   // applied when the rows are in
    setHistoryOpen (true);
}

juce::StringArray MainComponent::historyLanes() const
{
    juce::StringArray names;
    for (const auto& t : store.song.tracks)
        names.add (t.name);
    return names;
}

void MainComponent::loadHistory()
{
    const auto song = store.songName;
    const bool all = historyAll;
    const int seq = ++historyLoadSeq;
    songHistory->loadLog (all, song, [this, seq, song, all] (veskdaw::history::LogResult r) {
        if (seq != historyLoadSeq)
            return;   // a newer load asked since
        historyLoadedSeq = seq;
        const bool none = r.rows.empty();
        historyPanel.setRows (std::move (r.rows), song, all, r.summary, historyLanes());
        historyPanel.setSelectedSha (review->take().historyPreviewSha);
        if (historyLaneFilter.isNotEmpty())
        {
            historyPanel.setFilter (historyLaneFilter);
            historyLaneFilter = {};
        }
        if (none)
            setStatus ("time machine: no committed history for " + song + " yet - accepts land here");
        else if (! all)
            startHistoryStats();
    });
}

void MainComponent::startHistoryStats()
{
    if (songHistory->statsRunning())
        return;
    if (! songHistory->startStats (store.songName))
        return;
    statsSong = store.songName;
    later (300, [this] { pollHistoryStats(); });
}

void MainComponent::pollHistoryStats()
{
    std::vector<veskdaw::HistoryRow> rows;
    if (! songHistory->pollStats (rows))
    {
        later (300, [this] { pollHistoryStats(); });
        return;
    }
    // Rows of a song that is no longer current are dropped.
    if (rows.empty() || ! historyOpen || historyAll || statsSong != store.songName)
        return;
    historyPanel.setRows (std::move (rows), store.songName, false, {}, historyLanes());
    historyPanel.setSelectedSha (review->take().historyPreviewSha);
}

void MainComponent::previewHistory (const juce::String& sha, const juce::String& path)
{
    if (veskdaw::TimeMachine (songSession).blocked())
    {
        setStatus (veskdaw::TimeMachine::resolveFirst);
        return;
    }
    const auto song = store.songName;
    if (song.isEmpty())
        return;
    const auto p = path.isNotEmpty() ? path : "songs/" + song + ".json";
    songHistory->loadVersion (sha, p, [this, sha, song] (veskdaw::history::Version v) {
        stageHistoryVersion (sha, song, v.content, v.error);
    });
}

void MainComponent::stageHistoryVersion (const juce::String& sha, const juce::String& song, const juce::String& content,
                                         const juce::String& error)
{
    const auto staged = veskdaw::TimeMachine (songSession).stage (sha, song, content, error);
    if (! staged.staged)
    {
        if (! staged.late)
            setStatus (staged.status);
        return;
    }
    historyPanel.setSelectedSha (sha);
    historyPanel.scrollToSha (sha);
    if (getEdit() != nullptr && ! isPlaying())
        togglePlay();
    setStatus (veskdaw::TimeMachine::stagedStatus (sha));
    appendActivity ("[ui] time machine: version " + sha + " on the storyline, playing");
}

void MainComponent::exitHistoryPreview()
{
    veskdaw::TimeMachine machine (songSession);
    if (machine.previewSha().isEmpty())
        return;
    stopPlayback();
    machine.leave();
    historyPanel.setSelectedSha ({});
    rebuildEngine (store.song);
    rebuildLanes();
    setStatus ("back to NOW - the working state of " + store.songName);
}

bool MainComponent::restoreHistoryVersion()
{
    veskdaw::TimeMachine machine (songSession);
    if (! machine.shown())
        return false;
    const auto sha = machine.previewSha();
    stopPlayback();
    if (machine.restore() != veskdaw::TimeMachine::Restore::restored)
    {
        narrate (2, "time machine: version " + sha + " could not be restored (its song file does not parse)");
        return true;
    }
    historyPanel.setSelectedSha ({});
    rebuildEngine (store.song);
    rebuildLanes();
    refreshTitle();
    setStatus (veskdaw::TimeMachine::restoredStatus (sha));
    appendActivity ("[ui] time machine: restored version " + sha + " (saved; history is never rewritten)");
    if (historyOpen)
        loadHistory();
    return true;
}

//==============================================================================
void MainComponent::layoutVoice()
{
    micBtn.setBounds (layout.micBtn);
    historyBtn.setBounds (layout.historyBtn);
    historyPanel.setVisible (layout.historyVisible);
    if (layout.historyVisible)
        historyPanel.setBounds (layout.historyPanel);
}

void MainComponent::tickVoice()
{
    if (historyPanel.isVisible())
        historyPanel.tick();
}

//==============================================================================
// The voice rig: VESKDAW_VOICE_FEED played into the take file.
int MainComponent::rigVoicePump (int)
{
    const auto feedName = juce::SystemStats::getEnvironmentVariable ("VESKDAW_VOICE_FEED", {});
    if (feedName.isEmpty())
        return 1;
    return voiceFeed.pump (juce::File::getCurrentWorkingDirectory().getChildFile (feedName), micBtn.getTakeFile(),
                           micBtn.isActive(), micBtn.getState(), ledger.finals, ledger.folds, promptBox.getText().length());
}

juce::String MainComponent::rigVoiceDump() const
{
    const bool request = ipcDir.getChildFile ("request.json").exists() || ipcDir.getChildFile ("request.json.working").exists();
    return "mode=" + juce::String (micBtn.isActive() ? 1 : 0) + " busy=" + juce::String (runState.busy() ? 1 : 0) + " "
           + rigVoiceCounters() + " realtime=" + juce::String (voiceFeed.realtime ? 1 : 0) + " prompt=\""
           + promptBox.getText() + "\" request=" + juce::String (request ? 1 : 0);
}

void MainComponent::snapHistoryView()
{
    // The captures run synchronously on the message thread, so the pane is
    // filled here directly: the log, then the statistics (up to 60 s).
    setView (0);
    historyOpen = true;
    historyBtn.setToggleState (true, juce::dontSendNotification);
    ++historyLoadSeq;   // an asynchronous load still on its way is dropped
    const auto root = veskdaw::veskdawRoot();
    auto log = veskdaw::history::readLog (root, historyAll, store.songName);
    const bool none = log.rows.empty();
    historyPanel.setRows (std::move (log.rows), store.songName, historyAll, log.summary, historyLanes());
    if (! none && ! historyAll)
    {
        veskdaw::Subprocess p;
        if (p.start ({ veskdaw::pythonExe(), root.getChildFile ("tools/song_history.py").getFullPathName(), store.songName,
                       "--limit", "150" }))
        {
            const auto r = p.readAllUntilExit (60000);
            auto rows = veskdaw::history::parseStats (juce::String::fromUTF8 (r.out.data(), (int) r.out.size()));
            if (! rows.empty())
                historyPanel.setRows (std::move (rows), store.songName, false, {}, historyLanes());
        }
    }
    historyPanel.setSelectedSha (review->take().historyPreviewSha);
    resized();
    int stats = 0;
    for (const auto& r : historyPanel.getRows())
        stats += r.statsReady ? 1 : 0;
    std::printf ("[history] song=%s rows=%d stats=%d graph=%d\n", store.songName.toRawUTF8(),
                 (int) historyPanel.getRows().size(), stats, historyPanel.graphShown() ? 1 : 0);
    std::fflush (stdout);
}
