/*
 * Drives the chat through two scripted scenarios and prints what it holds at each point.
 * runChronicleRig does its whole sequence in one call, while runBlindStage does one step per call,
 * and its caller has to go through stages 1, 2 and 3 in order.
 */
#include "diagnostics/ChatRigs.h"

#include <conversation/ChatPanel.h>
#include <session/ProducerSession.h>
#include <session/SongSession.h>
#include <song/PrintLine.h>

namespace veskdaw
{

void runChronicleRig (const ChatRig& rig, const juce::File& songsFolder, const juce::String& name)
{
    // Counts afresh on each call. Message kinds other than these three are left out, so the sums
    // may be lower than the number of messages.
    auto stageLine = [&rig] (const char* stage) {
        int user = 0, agent = 0, info = 0;
        for (const auto& m : rig.chat.messages())
        {
            user += m.kind == ChatPanel::User ? 1 : 0;
            agent += m.kind == ChatPanel::Producer ? 1 : 0;
            info += m.kind == ChatPanel::Info ? 1 : 0;
        }
        printLine ("[chronicle] stage=" + juce::String (stage) + " song=" + rig.song.store.songName + " user=" + juce::String (user)
                    + " agent=" + juce::String (agent) + " status=" + juce::String (info));
    };
    stageLine ("boot");
    const auto file = songsFolder.getChildFile (name + ".json");
    // The child test rejects a name such as "../other" that leads out of the songs folder. If no
    // song is loaded, the switch line is still printed.
    if (name.isNotEmpty() && file.isAChildOf (songsFolder) && file.existsAsFile())
        rig.window.loadSong (file);
    stageLine ("switch");
}

void runBlindStage (const ChatRig& rig, int stage)
{
    if (stage == 1)
    {
        const auto events = rig.ipcDir.getChildFile ("events.jsonl");
        juce::FileOutputStream out (events, 16384);
        if (out.openedOk())
        {
            // Writing starts at the end of the file, so earlier events are kept.
            out.setPosition (events.getSize());
            const auto song = juce::JSON::toString (juce::var (rig.song.store.songName));
            out.writeText ("{\"kind\":\"variants\",\"song\":" + song
                               + ",\"blind\":true,\"t\":1,\"takes\":[{\"label\":\"A\",\"wav\":\"songs/_snapblind_a.wav\","
                                 "\"lufs\":-10.9,\"peak\":-1.4},{\"label\":\"B\",\"wav\":\"songs/_snapblind_b.wav\","
                                 "\"lufs\":-11.6,\"peak\":-2.1}]}\n",
                           false, false, nullptr);
            // The stream is still open during poll, so the line has to be flushed for the poll to
            // find it in the file.
            out.flush();
        }
        rig.producer.poll();
    }
    else if (stage == 2)
    {
        printLine ("[blind] stage=1 " + rig.chat.blindCensus());
        rig.chat.clickAction (40);
    }
    else if (stage == 3)
    {
        // A missing request file loads as empty text and gives 0 for both flags. The label test
        // needs exactly one space after the colon.
        const auto request = rig.ipcDir.getChildFile ("request.json").loadFileAsString();
        printLine ("[blind] stage=2 " + rig.chat.blindCensus() + " req_pick=" + (request.contains ("pick_variant") ? "1" : "0")
                    + " req_label=" + (request.contains ("\"label\": \"A\"") ? "1" : "0"));
    }
}

} // namespace veskdaw
