// MainComponent: the producer road. The prompt goes out as a request, the
// producer's events come back into the chat and the status line, a finished
// take waits for KEEP or PASS, and an accepted take becomes the song.

#include "MainComponent.h"

#include <producer/AskContext.h>
#include <song/PayloadRoot.h>
#include <song/SongDiff.h>
#include <song/SongFile.h>

#include <engine/Edit.h>

namespace
{
bool envSet (const char* name) { return std::getenv (name) != nullptr; }
} // namespace

void MainComponent::wireProducer()
{
    veskdaw::RequestHost host;
    host.launchSidecar = [this] { sidecar->ensureLaunched(); };
    host.status = [this] (const juce::String& t) { setStatus (t); };
    host.later = [this] (std::function<void()> fn, int ms) { later (ms, std::move (fn)); };
    host.conversation = [] { return juce::String ("default"); };
    host.songName = [this] { return store.songName; };
    requestWriter = std::make_unique<veskdaw::RequestWriter> (
        ipcDir, host, ! envSet ("VESKDAW_SNAPSHOT") && ! envSet ("VESKDAW_NO_SIDECAR"));
    eventReader = std::make_unique<veskdaw::EventReader> (eventsFile);
    eventReader->startAtEnd();

    promptBox.setTitle ("The talkback");
    promptBox.setMultiLine (true, true);
    promptBox.setReturnKeyStartsNewLine (false);
    promptBox.setTextToShowWhenEmpty ("ask the producer: add a bass line, make it busier, a new house track...",
                                      juce::Colour (0xff6a7288));
    promptBox.onReturnKey = [this] {
        const auto text = promptBox.getText().trim();
        if (text.startsWith ("/") && ! text.startsWithIgnoreCase ("/fable"))
        {
            if (paletteHits.empty())
                setStatus ("no command matches '" + text + "' - try /fable, /loop, /grid, /arrange");
            else
                runPalette (0);
            return;
        }
        sendPrompt();
    };
    promptBox.onTextChange = [this] { refreshPalette(); };
    addChildComponent (paletteDrop);
    paletteDrop.onPick = [this] (int row) { runPalette (row); };
    promptBox.addKeyListener (&globalKeys);
    sendBtn.setComponentID ("primary");
    sendBtn.setTooltip ("send the ask to the producer (Enter); while it works: stop");
    sendBtn.onClick = [this] { sendPrompt(); };
    keepBtn.setTooltip ("keep the take: it becomes the song");
    passBtn.setTooltip ("pass the take: the song stays as it is");
    keepBtn.onClick = [this] { decideProposal (true); };
    passBtn.onClick = [this] { decideProposal (false); };
    addAndMakeVisible (promptBox);
    addAndMakeVisible (sendBtn);
    addChildComponent (keepBtn);
    addChildComponent (passBtn);
}

void MainComponent::setAgentBusy (bool busy)
{
    if (busy)
        runState.start (juce::Time::getMillisecondCounter());
    sendBtn.setButtonText (busy ? "Stop" : "Send");
}

void MainComponent::sendPrompt()
{
    if (runState.busy())
    {
        requestWriter->requestCancel();
        appendActivity ("[ui] stop requested...");
        return;
    }
    const auto text = promptBox.getText().trim();
    if (text.isEmpty() || store.songName.isEmpty())
        return;
    lastPrompt = text;

    veskdaw::AskContext ctx;
    if (auto* e = getEdit())
    {
        ctx.hasEdit = true;
        ctx.playheadBeats = quarterAtTime (e->getTransport().getPosition());
        ctx.isPlaying = e->getTransport().isPlaying();
    }
    ctx.loopToggle = loopBtn.getToggleState();
    if (loopRange.valid())
    {
        ctx.loopStartBeat = loopRange.start;
        ctx.loopEndBeat = loopRange.end;
    }
    ctx.totalBeats = store.song.totalBeats();
    for (const auto& t : store.song.tracks)
        ctx.trackNames.add (t.name);

    const bool revising = takePending;
    promptBox.clear();
    setAgentBusy (true);
    appendActivity ((revising ? "you (revising the pending take): " : "you: ") + text);
    const auto extra = veskdaw::contextFragment (ctx) + (revising ? veskdaw::reviseFragment (true) : juce::String())
                       + veskdaw::textFragment (text);
    const auto outcome = requestWriter->writeRequest ("prompt", extra);
    if (outcome == veskdaw::RequestWriter::Outcome::written)
        setStatus (revising ? "revising the pending take - it stays auditionable; KEEP/PASS still yours" : "agent working...");
    else
        setAgentBusy (false);
}

void MainComponent::pollEvents()
{
    if (eventReader == nullptr)
        return;
    juce::StringArray notices;
    const auto events = eventReader->poll (store.songName, notices);
    for (const auto& n : notices)
        appendActivity (n);
    for (const auto& ev : events)
        handleEvent (ev);
    const auto stuck = runState.tick (juce::Time::getMillisecondCounter());
    if (stuck.isNotEmpty())
    {
        appendActivity (stuck);
        setAgentBusy (false);
    }
}

void MainComponent::handleEvent (const veskdaw::ProducerEvent& ev)
{
    const auto notice = runState.onEvent (ev, juce::Time::getMillisecondCounter());
    if (notice.isNotEmpty())
        appendActivity (notice);
    const auto& k = ev.kind;
    if (k == "activity" || k == "status")
        appendActivity (ev.text ("text"));
    else if (k == "progress")
        setStatus (veskdaw::progressStatusText (ev.number ("pct"), ev.text ("text")));
    else if (k == "action")
        chat.add (veskdaw::ChatPanel::ActionPill,
                  ev.text ("summary").isNotEmpty() ? ev.text ("summary") : ev.text ("tool", "?"),
                  { ev.text ("family", "tool"), ev.text ("tool", "?"), ev.text ("track") });
    else if (k == "error")
    {
        appendActivity ("ERROR: " + ev.text ("text"));
        setStatus ("agent error - see activity");
        if (decisionInFlight)
        {
            decisionInFlight = false;
            keepBtn.setEnabled (true);
            passBtn.setEnabled (true);
        }
    }
    else if (k == "analysis")
        appendActivity ("analysis[" + ev.text ("which", "?") + "]: peak " + ev.text ("peak", "0.0") + " dBFS | clipped "
                        + ev.text ("clipped", "0") + " | LUFS " + ev.text ("lufs", "0.0"));
    else if (k == "verb_report")
        appendActivity ("[" + ev.text ("verb", "?") + "] " + ev.text ("text"));
    else if (k == "activity_stream")
    {
        if (ev.text ("tag") != "thinking")
            chat.add (veskdaw::ChatPanel::Producer, ev.text ("text"));
    }
    else if (k == "proposal")
    {
        const auto stem = veskdaw::proposalStemFor (ev.text ("proposal"), store.songName);
        if (stem.isEmpty())
            appendActivity ("[ui] a take landed for '" + veskdaw::songOfTakeName (ev.text ("proposal"))
                            + "' - open that song to review it");
        else
            onProposal (stem);
    }
    else if (k == "accepted")
    {
        decisionInFlight = false;
        takePending = false;
        keepBtn.setVisible (false);
        passBtn.setVisible (false);
        store.reloadAcceptedSong();
        rebuildLanes();
        appendActivity ("[take] kept - the take is the song now");
        setStatus ("take kept");
        resized();
    }
    else if (k == "rejected")
        appendActivity ("[ui] take passed - tell the producer what was wrong in your next ask");
    else if (k == "done")
    {
        setAgentBusy (false);
        const auto receipt = veskdaw::runReceiptText (ev.value.getProperty ("stats", {}));
        if (receipt.isNotEmpty())
            chat.add (veskdaw::ChatPanel::Info, receipt);
    }
}

void MainComponent::onProposal (const juce::String& stem)
{
    veskdaw::Song proposed;
    const auto file = veskdaw::songsDir().getChildFile (stem + ".json");
    if (! veskdaw::parseSong (file, proposed))
    {
        appendActivity ("ERROR: the take " + stem + " could not be read");
        return;
    }
    take = std::move (proposed);
    takePending = true;
    const auto diff = diffSongs (store.song, take);
    juce::StringArray changes;
    for (const auto& line : diff.songChanges)
        changes.add (line);
    for (size_t i = 0; i < diff.tracks.size(); ++i)
    {
        const auto& td = diff.tracks[i];
        if (td.added.empty() && td.removed.empty() && td.changes.isEmpty())
            continue;
        const auto name = i < take.tracks.size() ? take.tracks[i].name : store.song.tracks[i].name;
        changes.add (name + ": +" + juce::String ((int) td.added.size()) + " / -" + juce::String ((int) td.removed.size())
                     + " notes" + (td.changes.isEmpty() ? juce::String() : ", " + td.changes.joinIntoString (", ")));
    }
    chat.add (veskdaw::ChatPanel::TakeCard, stem + " - " + juce::String (changes.size()) + " changes", changes);
    keepBtn.setVisible (true);
    passBtn.setVisible (true);
    keepBtn.setEnabled (true);
    passBtn.setEnabled (true);
    setStatus ("a take is waiting: KEEP or PASS");
    resized();
}

void MainComponent::decideProposal (bool keep)
{
    if (! takePending || decisionInFlight)
        return;
    if (keep)
    {
        snapshot();
        decisionInFlight = true;
        keepBtn.setEnabled (false);
        passBtn.setEnabled (false);
        requestWriter->writeRequest ("accept", {});
        setStatus ("keeping the take...");
        return;
    }
    takePending = false;
    take = {};
    keepBtn.setVisible (false);
    passBtn.setVisible (false);
    requestWriter->writeRequest ("reject", {});
    setStatus ("take passed");
    resized();
}

void MainComponent::refreshPalette()
{
    const auto text = promptBox.getText();
    if (text.startsWith ("/"))
    {
        paletteHits = paletteMatchList (keymap, text, 6);
        paletteDrop.setRows (paletteHits);
        if (paletteHits.empty())
        {
            paletteDrop.setVisible (false);
            return;
        }
        paletteDrop.setBounds (PaletteDrop::boundsAbove (promptBox.getBounds(), (int) paletteHits.size()));
        paletteDrop.toFront (false);
        paletteDrop.setVisible (true);
        paletteDrop.repaint();
    }
    else if (paletteDrop.isVisible())
    {
        paletteDrop.setVisible (false);
        repaint();
    }
}

void MainComponent::runPalette (int index)
{
    if (index < 0 || index >= (int) paletteHits.size())
        return;
    const auto* action = paletteHits[(size_t) index];
    appendActivity ("[palette] " + action->label);
    promptBox.clear();
    paletteDrop.setVisible (false);
    setStatus (action->label);
    if (action->run)
        action->run();
}
