#pragma once
// A song session on a scratch payload: the song "demo" (three tracks, a bus
// with a send from the first track) loaded into the store, an offline Edit
// built from it, and a take review whose requests go to the test.

#include "session/SongSession.h"
#include "session/tests/SessionLines.h"

#include <song/AtomicFile.h>
#include <song/SongFile.h>
#include <song/SongJson.h>
#include <producer/tests/TakeFakes.h>
#include <song/tests/StoreTestUtil.h>

#include <engine/model/Engine.h>

#include <gtest/gtest.h>

namespace sessiontest
{
inline void writeSong (const juce::File& f, const veskdaw::Song& s)
{
    ASSERT_TRUE (veskdaw::writeTextAtomically (f, veskdaw::songToJsonText (s)));
}

inline veskdaw::SongNote note (double start, int pitch)
{
    veskdaw::SongNote n;
    n.start = start;
    n.pitch = pitch;
    return n;
}

inline veskdaw::Song demoSong()
{
    veskdaw::Song s;
    s.lengthBars = 8;
    for (auto name : { "Drums", "Bass", "Keys" })
    {
        veskdaw::SongTrack t;
        t.name = name;
        t.notes = { note (0, 40), note (2, 43) };
        s.tracks.push_back (t);
    }
    s.buses.push_back ({ "verb", -3.0, {} });
    s.tracks[0].sends = { { "verb", -12.0 } };
    return s;
}

// The take the producer offers: a fourth track and a new bass note.
inline veskdaw::Song takeSong()
{
    auto s = demoSong();
    s.tracks[1].notes.push_back (note (6, 47));
    veskdaw::SongTrack pad;
    pad.name = "Pad";
    pad.notes = { note (0, 60) };
    s.tracks.push_back (pad);
    return s;
}

struct SessionRig
{
    veskdaw::testing::TempFolder tmp;
    veskdaw::testing::EnvGuard rootEnv { "VESKDAW_ROOT" }, snapEnv { "VESKDAW_SNAPSHOT" };
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "session-test" };
    juce::File songs;
    // The session's lines, recorded.
    veskdaw::testing::RecordedLines said;
    juce::StringArray &statuses { said.statuses }, &lines { said.lines };
    veskdaw::SongSession session { said };
    int changes = 0;
    // The take review's requests and window, recorded (the session answers for the song).
    veskdaw::testing::RecordedTake takeSide;

    SessionRig()
    {
        rootEnv.set (tmp.dir.getFullPathName());
        snapEnv.unset();
        songs = tmp.dir.getChildFile ("songs");
        songs.createDirectory();
        writeSong (songs.getChildFile ("demo.json"), demoSong());

        session.onChanged = [this] (int what) { changes |= what; };
        session.attachEngine (eng, {});
        session.updater->attachPlayback = false;

        session.makeReview (songs, takeSide, takeSide);

        EXPECT_TRUE (session.store.loadSong (songs.getChildFile ("demo.json")));
        session.rebuildEngine (session.store.song);
    }

    juce::File songFile() const { return songs.getChildFile ("demo.json"); }
    juce::File takeFile() const { return songs.getChildFile ("_prop_demo.json"); }
    juce::String songText() const { return veskdaw::songToJsonText (session.store.song); }
    veskdaw::TakeReview& review() { return *session.review; }

    void propose (const veskdaw::Song& take = takeSong())
    {
        writeSong (takeFile(), take);
        ASSERT_TRUE (review().onProposal ("_prop_demo"));
    }
};
} // namespace sessiontest
