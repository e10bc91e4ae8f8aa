#pragma once
// The heavy song the hub benchmarks run on (40 tracks of 250 notes, 10,000
// in all) and the scratch payload and home it is written into. Setting up
// points the program's environment at the scratch (HOME, the payload root,
// the exchange folder, the song), window-less as in the snapshot mode and
// without the producer; the folder goes with the object.

#include "../common/HeavySong.h"

#include <song/SongJson.h>

#include <cstdlib>

namespace benchhub
{
using benchsong::heavySong;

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
