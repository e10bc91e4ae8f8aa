// MainComponent: the ghost run of the snapshot mode. Each stage writes what
// the producer would write (ghost and take files, event and receipt lines) or
// presses what the user would press, lets the ordinary polling read it, and
// prints one census line of everything the take review shows.

#include "MainComponent.h"

#include <song/PayloadRoot.h>
#include <song/SongJson.h>

#include <cstdio>

namespace
{
void appendLine (const juce::File& file, const juce::String& line)
{
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;
    out.setPosition (file.getSize());
    out.writeText (line + "\n", false, false, nullptr);
    out.flush();
}

juce::String q (const juce::String& s) { return juce::JSON::toString (juce::var (s)); }

void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

juce::String b (bool v) { return v ? "1" : "0"; }
} // namespace

void MainComponent::ghostE2EStage (int stage)
{
    const auto songs = veskdaw::songsDir();
    const auto song = store.songName;
    const auto take = "_prop_" + song;
    const auto first = store.song.tracks.empty() ? juce::String ("kick") : store.song.tracks.front().name;
    const auto fx = "track:" + first + ":fx";
    const auto fixture = [&] (int n) { return songs.getChildFile (song + ".s" + juce::String (n) + ".json"); };
    const auto ghostFile = songs.getChildFile (take + ".ghost.json");
    const auto takeFile = songs.getChildFile (take + ".json");
    const auto events = ipcDir.getChildFile ("events.jsonl");
    const auto receipts = ipcDir.getChildFile ("receipts.jsonl");
    const auto progress = "{\"kind\":\"proposal_progress\",\"proposal\":" + q (take) + ",\"ghost\":" + q (take + ".ghost") + "}";

    switch (stage)
    {
        case 1:
            fixture (1).copyFileTo (ghostFile);
            appendLine (events, "{\"kind\":\"action\",\"tool\":\"surgical_edit\",\"family\":\"notes\","
                                "\"summary\":\"bass bars 1-4 - +6 notes\",\"track\":\"bass\"}");
            appendLine (events, "{\"kind\":\"activity\",\"text\":\"agent: surgical_edit\"}");
            appendLine (events, progress);
            appendLine (receipts, "{\"ts\":1,\"song\":" + q (song) + ",\"tool\":\"set_track_fx\",\"fields\":[" + q (fx)
                                      + "],\"track_wild\":[],\"summary\":\"rig: chain probe\"}");
            appendLine (receipts, "{\"ts\":1,\"song\":" + q (song)
                                      + ",\"tool\":\"update_song_meta\",\"fields\":[\"meta:master\"],\"track_wild\":[],"
                                        "\"summary\":\"rig: master probe\"}");
            appendLine (receipts, "{\"ts\":1,\"song\":" + q (song) + ",\"tool\":\"hand_probe\",\"fields\":[" + q (fx)
                                      + "],\"origin\":\"hand\",\"summary\":\"must be skipped\"}");
            break;
        case 2:
            fixture (2).copyFileTo (ghostFile);
            appendLine (events, progress);
            appendLine (events, "{\"kind\":\"analysis\",\"which\":\"proposal\",\"peak\":-2.1,\"clipped\":0,\"lufs\":-12.4}");
            break;
        case 3:
            fixture (3).copyFileTo (ghostFile);
            appendLine (events, progress);
            break;
        case 4:
            fixture (3).copyFileTo (takeFile);
            appendLine (events, "{\"kind\":\"analysis\",\"which\":\"proposal\",\"peak\":-1.5,\"clipped\":0,\"lufs\":-11.9}");
            appendLine (events, "{\"kind\":\"proposal\",\"proposal\":" + q (take) + "}");
            ghostStageRoll (1, false);
            break;
        case 5:
            ghostStageCloseRoll();
            decideProposal (true);
            decideProposal (true); // the second press lands while the first is in flight
            takeFile.copyFileTo (store.songFile);
            takeFile.deleteFile();
            ghostFile.deleteFile();
            appendLine (events, "{\"kind\":\"accepted\",\"t\":1,\"song\":" + q (song) + "}");
            break;
        case 6:
            ghostStageRoll (2, true);
            break;
        case 7:
            fixture (3).copyFileTo (takeFile);
            appendLine (events, "{\"kind\":\"proposal\",\"proposal\":" + q (take) + "}");
            break;
        default:
            break;
    }

    pollEvents();
    pollReceipts();

    switch (stage)
    {
        case 8:
            review->requestReject();
            deck.getNoteBox().setText ("too bright, lost the groove", true);
            break;
        case 9:
            review->requestReject();
            break;
        case 10:
            if (! deck.isRejectArmed())
                review->requestReject();
            deck.pressPreset (1);
            break;
        case 11:
            if (chat.onPass)
                chat.onPass();
            break;
        default:
            break;
    }

    say ("[ghost-e2e] " + ghostE2EDump (stage));
    if (juce::SystemStats::getEnvironmentVariable ("VESKDAW_SNAP_CARDS", {}).isNotEmpty()
        || std::getenv ("VESKDAW_SNAP_CARDS") != nullptr)
        say (ghostCardsLine (stage));
}

juce::String MainComponent::ghostE2EDump (int stage) const
{
    const auto& t = review->take();
    int actionCards = 0, toolPills = 0;
    for (const auto& m : const_cast<veskdaw::ChatPanel&> (chat).messages())
    {
        actionCards += m.kind == veskdaw::ChatPanel::ActionPill ? 1 : 0;
        toolPills += m.kind == veskdaw::ChatPanel::ToolPill ? 1 : 0;
    }
    const auto keepInDeck = keepBtn.getParentComponent() == &deck && deck.getLocalBounds().contains (keepBtn.getBounds());
    int hunkDrops = 0;
    for (const auto& [name, keys] : t.heldBackHunks)
        hunkDrops += (int) keys.size();
    const auto noteCount = [this] (int i) {
        return i < (int) store.song.tracks.size() ? (int) store.song.tracks[(size_t) i].notes.size() : -1;
    };

    juce::String reqType ("-");
    int reqReason = 0, reqHeldBack = 0;
    juce::var request;
    veskdaw::readJsonFile (ipcDir.getChildFile ("request.json"), request);
    if (auto* obj = request.getDynamicObject())
    {
        if (obj->hasProperty ("type"))
            reqType = obj->getProperty ("type").toString();
        reqReason = obj->hasProperty ("reason") ? 1 : 0;
        if (auto* held = obj->getProperty ("held_back").getArray())
            reqHeldBack = held->size();
    }

    const auto roll = ghostRollCensus();
    const auto flow = ghostFlowCensus();
    const auto rails = ghostRailCensus();

    juce::String s;
    s << "stage=" << stage << " baseTracks=" << (int) store.song.tracks.size() << " lanes=" << (int) lanes.size()
      << " actionCards=" << actionCards << " toolPills=" << toolPills << " ghostLanes=" << (int) takeOnlyTracks.size()
      << " streaming=" << b (t.ghostShown) << " pending=" << b (t.takePending)
      << " rulerBeats=" << (int) ruler.totalBeats << " deck=" << b (deck.isVisible()) << " deckMode=" << deck.getMode()
      << " deckH=" << deck.getHeight() << " audVis=" << b (auditionBtn.isVisible())
      << " acceptVis=" << b (keepBtn.isVisible()) << " acceptInDeck=" << b (keepInDeck)
      << " cherryVis=" << b (propItems.isVisible()) << " rollVis=" << b (roll.visible) << " rollTrack=" << roll.track
      << " rollAdd=" << roll.added << " rollDel=" << roll.removed << " earsHas=" << b (deck.hasEars())
      << " earsStale=" << b (deck.areEarsStale()) << " earsLufs=" << juce::String (deck.earsLufs(), 1)
      << " earsClip=" << deck.earsClips() << " agentMode=" << b (false) << " flowCards=" << flow.cards
      << " flowLive=" << flow.live << " flowFrozen=" << flow.frozen << " flowAdds=" << flow.adds
      << " flowDrops=" << flow.drops << " flowNames=" << (flow.names.isEmpty() ? juce::String ("-") : flow.names)
      << " railFx=" << rails.fx << " railFxLive=" << rails.fxLive << " railMaster=" << rails.master
      << " railMasterLive=" << rails.masterLive << " railsVis=" << b (rails.visible) << " hunkDrops=" << hunkDrops
      << " bassNotes=" << noteCount (1) << " leadNotes=" << noteCount (2) << " rollRO=" << b (roll.readOnly)
      << " deckArmed=" << b (deck.isRejectArmed()) << " reqId=" << requestWriter->lastId()
      << " inFlight=" << b (t.decisionInFlight) << " reqType=" << reqType << " reqReason=" << reqReason
      << " reqHeldBack=" << reqHeldBack;
    for (int k = 0; k < (int) lanes.size(); ++k)
    {
        const auto& lane = *lanes[(size_t) k];
        const auto* track = lane.getTrack ? lane.getTrack() : nullptr;
        const auto* diff = lane.getDiff ? lane.getDiff() : nullptr;
        s << " lane" << k << "=" << (track != nullptr ? track->name : juce::String ("?")) << ":"
          << (diff != nullptr ? "+" + juce::String ((int) diff->added.size()) + "/-" + juce::String ((int) diff->removed.size())
                              : juce::String ("-"))
          << ":h" << lane.getHeight();
    }
    return s;
}

//==============================================================================
// What the run reads of the roll, the chat's note cards and the action rails.

MainComponent::GhostRollCensus MainComponent::ghostRollCensus() const
{
    GhostRollCensus r;
    r.visible = roll.isVisible();
    r.track = roll.track;
    r.readOnly = roll.readOnly;
    if (const auto* d = rollGhostPtr())
    {
        r.added = (int) d->added.size();
        r.removed = (int) d->removed.size();
    }
    return r;
}


void MainComponent::ghostStageRoll (int track, bool takeTrack)
{
    if (takeTrack)
        openGhostRoll (track);
    else
        openRoll (track, false);
    // Hold back the roll's first note hunk, as a click on it would.
    juce::String name;
    if (roll.song != nullptr && roll.track >= 0 && roll.track < (int) roll.song->tracks.size())
        name = roll.song->tracks[(size_t) roll.track].name;
    review->toggleHunkFor (name, rollGhostPtr(), 0);
}

void MainComponent::ghostStageCloseRoll() { closeRoll(); }
