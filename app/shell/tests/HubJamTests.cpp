// Jam mode through the window: a stand-in band script in the scratch payload
// plays one phrase and ends; the window queues it, draws it, writes the
// human's notes and keeps the band's song as a jam take.
#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <gtest/gtest.h>

namespace
{
// The band: one short phrase (a WAV it writes itself), then its song and "done".
const char* const kBand = R"PY(
import json, os, struct, sys, time
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ipc = os.path.join(root, "songs", ".jamlive_ipc")
with open(os.path.join(ipc, "args.json"), "w") as f:
    json.dump(sys.argv[1:], f)
frames = 4410
data = struct.pack("<%dh" % frames, *([8000] * frames))
with open(os.path.join(ipc, "p0.wav"), "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE")
    f.write(b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16))
    f.write(b"data" + struct.pack("<I", len(data)) + data)
feed = open(os.path.join(ipc, "live.jsonl"), "a")
def ev(**k):
    feed.write(json.dumps(k) + "\n"); feed.flush()
ev(ev="session", bpm=120, phrases=1, phrase_dur=0.1, genre="house")
ev(ev="phrase_ready", wav="p0.wav", dur_s=0.1, bars=0.05, start_beat=0, phrase=0)
deadline = time.time() + 10
while time.time() < deadline and os.path.getsize(os.path.join(ipc, "human.jsonl")) == 0:
    time.sleep(0.05)
song = os.path.join(root, "songs", "_jamlive.json")
with open(song, "w") as f:
    json.dump({"bpm": 120, "tracks": [{"name": "bass", "source": {"kind": "faust", "id": "bass_warm"},
               "notes": [{"start": 0, "len": 1, "pitch": 45, "vel": 0.8}]}]}, f)
ev(ev="done", song=song)
)PY";
} // namespace

TEST (HubJam, ABandPlaysIsHeardAndItsSongIsKept)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    env.root.getChildFile ("tools").createDirectory();
    ASSERT_TRUE (env.root.getChildFile ("tools/jam_live.py").replaceWithText (kBand));
    MainComponent hub;
    hub.setSize (1400, 900);
    hub.snapSetView ("live");

    hub.runCommand ("jam.toggle");   // stopped: the band starts at once

    EXPECT_TRUE (hub.isJamRunning());
    EXPECT_TRUE (hub.rigJamState().startsWith ("btn=STOP running=1 ending=0")) << hub.rigJamState();
    ASSERT_TRUE (pumpUntil ([&] { return hub.windowChecks().rigJamPhrases() == 1; }, 10000)) << hub.rigJamState() << " / " << hub.getStatusText();
    EXPECT_TRUE (hub.rigJamStripDump().contains (" stripVis=1 ")) << hub.rigJamStripDump();

    hub.getJamDock().getSession().appendHumanNote (60, 0.5f);   // a note-on from a MIDI input
    ASSERT_TRUE (pumpUntil ([&] { return ! hub.isJamRunning(); }, 15000)) << hub.rigJamState();
    EXPECT_TRUE (hub.rigJamState().startsWith ("btn=JAM running=0 ending=0 phrases=1 kept=jam_house_1 blocks=1"))
        << hub.rigJamState();
    EXPECT_TRUE (env.root.getChildFile ("songs/jam_house_1.json").existsAsFile());
    const auto human = env.root.getChildFile ("songs/.jamlive_ipc/human.jsonl").loadFileAsString();
    EXPECT_TRUE (human.contains ("\"pitch\": 60, \"vel\": 0.50}")) << human;
    // the genre and vibe reached the band after "--"
    const auto args = env.root.getChildFile ("songs/.jamlive_ipc/args.json").loadFileAsString();
    EXPECT_TRUE (args.contains ("\"--\", \"house\", \"build\"")) << args;
}

TEST (HubJam, TheVibeStepsThroughItsBoxAndWraps)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1400, 900);
    hub.snapSetView ("live");
    const auto vibeIdx = [&] { return hub.rigJamStripDump().fromLastOccurrenceOf ("vibeIdx=", false, false).getIntValue(); };
    EXPECT_EQ (vibeIdx(), 0);
    hub.runCommand ("jam.vibeNext");
    hub.getMidiDock().applyHwAction ("jam.vibe.next", 1.0f);
    EXPECT_EQ (vibeIdx(), 2);
    for (int i = 0; i < 4; ++i)
        hub.runCommand ("jam.vibeNext");
    EXPECT_EQ (vibeIdx(), 0) << "six vibes: the seventh step is the first again";
}
