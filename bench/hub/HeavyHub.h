#pragma once
// The heavy song the hub benchmarks run on (40 tracks of 250 notes, 10,000
// in all) and the scratch payload and home it is written into. Setting up
// points the program's environment at the scratch (HOME, the payload root,
// the exchange folder, the song), window-less as in the snapshot mode and
// without the producer; the folder goes with the object.

#include <song/SongJson.h>

#include <cstdlib>

namespace benchhub
{
// varied: notes of four lengths and six velocities in a song with a key and
// sections (what the painters draw differently); otherwise all alike.
inline veskdaw::Song heavySong (bool varied)
{
    veskdaw::Song s;
    s.bpm = 124.0;
    s.lengthBars = 64.0;
    if (varied)
    {
        s.key = "A minor";
        s.sections = { { "intro", 0 }, { "verse", 16 }, { "drop", 32 }, { "outro", 48 } };
    }
    const char* voices[] = { "kick_808", "snare", "hat", "bass_warm", "rhodes", "pad_evolve", "pluck", "marimba" };
    for (int t = 0; t < 40; ++t)
    {
        veskdaw::SongTrack track;
        track.name = "track" + juce::String (t);
        track.source.id = voices[t % 8];
        for (int n = 0; n < 250; ++n)
        {
            veskdaw::SongNote note;
            note.start = n * 1.0;
            note.len = varied ? 0.5 + (n % 4) * 0.25 : 0.5;
            note.pitch = 36 + (t * 7 + n * 5) % 48;
            note.vel = varied ? 0.4 + (n % 6) * 0.1 : 0.7;
            track.notes.push_back (note);
        }
        s.tracks.push_back (std::move (track));
    }
    return s;
}

struct Scratch
{
    juce::File dir;
    Scratch (const char* name, bool varied) : dir (juce::File::createTempFile (name))
    {
        dir.getChildFile ("home").createDirectory();
        dir.getChildFile ("payload/agent/ipc").createDirectory();
        dir.getChildFile ("payload/songs").createDirectory();
        juce::File (VESKDAW_SOURCE_DIR).getChildFile ("agent/sidecar.py").copyFileTo (dir.getChildFile ("payload/agent/sidecar.py"));
        dir.getChildFile ("payload/songs/heavy.json").replaceWithText (veskdaw::songToJsonText (heavySong (varied)));
        ::setenv ("HOME", dir.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_ROOT", dir.getChildFile ("payload").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_IPC", dir.getChildFile ("payload/agent/ipc").getFullPathName().toRawUTF8(), 1);
        ::setenv ("VESKDAW_SONG", "heavy", 1);
        ::setenv ("VESKDAW_SNAPSHOT", "1", 1);
        ::setenv ("VESKDAW_NO_SIDECAR", "1", 1);
    }
    ~Scratch() { dir.deleteRecursively(); }
};
} // namespace benchhub
