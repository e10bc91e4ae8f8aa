#include "diagnostics/ChatRigs.h"

#include <conversation/ChatPanel.h>

namespace veskdaw
{

void runChronicleRig (const ChatRigHost& host, const juce::File& songsFolder, const juce::String& name)
{
    auto stageLine = [&host] (const char* stage) {
        int user = 0, agent = 0, info = 0;
        for (const auto& m : host.chat.messages())
        {
            user += m.kind == ChatPanel::User ? 1 : 0;
            agent += m.kind == ChatPanel::Producer ? 1 : 0;
            info += m.kind == ChatPanel::Info ? 1 : 0;
        }
        host.print ("[chronicle] stage=" + juce::String (stage) + " song=" + host.songName() + " user=" + juce::String (user)
                    + " agent=" + juce::String (agent) + " status=" + juce::String (info));
    };
    stageLine ("boot");
    const auto file = songsFolder.getChildFile (name + ".json");
    if (name.isNotEmpty() && file.isAChildOf (songsFolder) && file.existsAsFile())
        host.loadSong (file);
    stageLine ("switch");
}

void runBlindStage (const ChatRigHost& host, int stage)
{
    if (stage == 1)
    {
        const auto events = host.ipcDir.getChildFile ("events.jsonl");
        juce::FileOutputStream out (events, 16384);
        if (out.openedOk())
        {
            out.setPosition (events.getSize());
            const auto song = juce::JSON::toString (juce::var (host.songName()));
            out.writeText ("{\"kind\":\"variants\",\"song\":" + song
                               + ",\"blind\":true,\"t\":1,\"takes\":[{\"label\":\"A\",\"wav\":\"songs/_snapblind_a.wav\","
                                 "\"lufs\":-10.9,\"peak\":-1.4},{\"label\":\"B\",\"wav\":\"songs/_snapblind_b.wav\","
                                 "\"lufs\":-11.6,\"peak\":-2.1}]}\n",
                           false, false, nullptr);
            out.flush();
        }
        host.pollEvents();
    }
    else if (stage == 2)
    {
        host.print ("[blind] stage=1 " + host.chat.blindCensus());
        host.chat.clickAction (40);
    }
    else if (stage == 3)
    {
        const auto request = host.ipcDir.getChildFile ("request.json").loadFileAsString();
        host.print ("[blind] stage=2 " + host.chat.blindCensus() + " req_pick=" + (request.contains ("pick_variant") ? "1" : "0")
                    + " req_label=" + (request.contains ("\"label\": \"A\"") ? "1" : "0"));
    }
}

} // namespace veskdaw
