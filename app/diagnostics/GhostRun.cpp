/*
 * Plays a scripted take through the window, one numbered stage per call. A stage first writes
 * files, event lines and receipt lines or presses buttons, may then switch agent mode, and polls
 * once so that the window takes in what was written. The PASS presses of the later stages follow
 * that poll, and the census is printed last, when both have had their effect. Stages build on the
 * files of earlier ones: the ghost file lasts from stage 1 until stage 5 deletes it, and stage 7
 * sets down a finished take again for the passes after it.
 */
#include "diagnostics/GhostRun.h"

#include <song/SongJson.h>

namespace veskdaw
{

namespace
{
void appendLine (const juce::File& file, const juce::String& line)
{
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;
    // Writing starts at the present end, so earlier lines stay. The text goes out as UTF-8 without
    // a byte order mark and with its "\n" untouched, which makes each call one JSON line on every
    // platform.
    out.setPosition (file.getSize());
    out.writeText (line + "\n", false, false, nullptr);
    out.flush();
}

// Going through the JSON writer adds the quotes and escapes the content, so a song name with a
// quote or a backslash still gives a valid line.
juce::String q (const juce::String& s) { return juce::JSON::toString (juce::var (s)); }
} // namespace

void runGhostStage (GhostRunHost& host, int stage, bool cards, const std::function<void (const juce::String&)>& print,
                    bool agentMode)
{
    const auto songs = host.ghostSongsDir();
    const auto song = host.ghostSongName();
    // For a song named demo the fixtures are demo.s1.json to demo.s3.json, the streaming take is
    // _prop_demo.ghost.json and the finished one _prop_demo.json.
    const auto take = "_prop_" + song;
    const auto firstName = host.ghostFirstTrack();
    const auto first = firstName.isEmpty() ? juce::String ("kick") : firstName;
    const auto fx = "track:" + first + ":fx";
    const auto fixture = [&] (int n) { return songs.getChildFile (song + ".s" + juce::String (n) + ".json"); };
    const auto ghostFile = songs.getChildFile (take + ".ghost.json");
    const auto takeFile = songs.getChildFile (take + ".json");
    const auto events = host.ghostIpcDir().getChildFile ("events.jsonl");
    const auto receipts = host.ghostIpcDir().getChildFile ("receipts.jsonl");
    const auto progress = "{\"kind\":\"proposal_progress\",\"proposal\":" + q (take) + ",\"ghost\":" + q (take + ".ghost") + "}";

    switch (stage)
    {
        case 1:
            // In each stage that copies a fixture, the copy comes before the event that names it,
            // so whoever reads the event finds the file already there.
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
            // This receipt names the same fx field as the first one but has the origin "hand"; the
            // rail counts in the census show whether it was wrongly taken for the producer's work.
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
            // The finished take has the same content as the ghost of stage 3. The roll is opened
            // on track 1 before the poll, so the proposal is read with the roll already open.
            fixture (3).copyFileTo (takeFile);
            appendLine (events, "{\"kind\":\"analysis\",\"which\":\"proposal\",\"peak\":-1.5,\"clipped\":0,\"lufs\":-11.9}");
            appendLine (events, "{\"kind\":\"proposal\",\"proposal\":" + q (take) + "}");
            host.ghostOpenRoll (1, false);
            break;
        case 5:
            host.ghostCloseRoll();
            host.ghostKeep();
            host.ghostKeep(); // the second press lands while the first is in flight
            // From here the stage plays the producer's answer to KEEP. The take must be copied
            // over the song before it is deleted, and the accepted event comes once the files are
            // in their final state.
            takeFile.copyFileTo (host.ghostSongFile());
            takeFile.deleteFile();
            ghostFile.deleteFile();
            appendLine (events, "{\"kind\":\"accepted\",\"t\":1,\"song\":" + q (song) + "}");
            break;
        case 6:
            host.ghostOpenRoll (2, true);
            break;
        case 7:
            fixture (3).copyFileTo (takeFile);
            appendLine (events, "{\"kind\":\"proposal\",\"proposal\":" + q (take) + "}");
            break;
        default:
            break;
    }

    // The switch falls between writing and polling, so the window reads the stage's events in the
    // new mode. Both branches look at the current mode first and leave it alone when it is already
    // right.
    if (agentMode && stage == 2 && ! host.ghostAgentMode())
        host.ghostSetAgentMode (true);
    else if (agentMode && stage == 4 && host.ghostAgentMode())
        host.ghostSetAgentMode (false);

    host.ghostPoll();

    switch (stage)
    {
        case 8:
            host.ghostPass();
            host.ghostPassNote ("too bright, lost the groove");
            break;
        case 9:
            host.ghostPass();
            break;
        case 10:
            // PASS arms the note box on its first press, so it is pressed only when an earlier
            // stage has not left the box armed; the preset then meets an armed box either way.
            if (! host.ghostPassArmed())
                host.ghostPass();
            host.ghostPassPreset (1);
            break;
        case 11:
            host.ghostChatPass();
            break;
        default:
            break;
    }

    print ("[ghost-e2e] " + host.ghostCensus (stage));
    if (cards)
        print (host.ghostCardsLine (stage));
}

juce::String ghostRequestCensus (const juce::File& ipcDir)
{
    juce::String type ("-");
    int reason = 0, heldBack = 0;
    juce::var request;
    // The result of the read is not needed: when it fails, the request holds no object and the
    // defaults "-", 0 and 0 stand. A reason counts by being present, even if its text is empty,
    // and held_back counts only when it is an array.
    readJsonFile (ipcDir.getChildFile ("request.json"), request);
    if (auto* obj = request.getDynamicObject())
    {
        if (obj->hasProperty ("type"))
            type = obj->getProperty ("type").toString();
        reason = obj->hasProperty ("reason") ? 1 : 0;
        if (auto* held = obj->getProperty ("held_back").getArray())
            heldBack = held->size();
    }
    return " reqType=" + type + " reqReason=" + juce::String (reason) + " reqHeldBack=" + juce::String (heldBack);
}

} // namespace veskdaw
