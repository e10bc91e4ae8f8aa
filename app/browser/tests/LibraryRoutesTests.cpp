/*
 * Checks two decisions: which route a shelf and an item id take, and whether a picked name is a
 * song to open. The routing cases run from a table and compare paths only, while the song cases
 * need real files and so work in a temporary folder. In both, a name is held inside its folder,
 * and a default juce::File stands for no file.
 */
#include "browser/LibraryRoutes.h"

#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace veskdaw;

TEST (LibraryRoutes, EachShelfGoesWhereItBelongs)
{
    const juce::File crate ("/payload/songs/crate");
    using Kind = LibraryRoute::Kind;
    // A preset's id splits at its first bar only, so "Dexed|A|B" gives the plug-in "Dexed" and the
    // name "A|B". On the other shelves here the whole id is the name and the plug-in stays empty.
    struct Case { const char* shelf; const char* id; Kind kind; const char* plugin; const char* name; };
    const Case cases[] = {
        { "PRESETS", "Surge XT|Warm Pad", Kind::preset, "Surge XT", "Warm Pad" },
        { "PRESETS", "Dexed|A|B", Kind::preset, "Dexed", "A|B" },
        { "CRATE", "loop-0314-1542-2", Kind::crateLoop, "", "loop-0314-1542-2" },
        { "GROOVES", "mpc 58", Kind::groove, "", "mpc 58" },
        { "INSTRUMENTS", "oud", Kind::source, "", "oud" },
        { "KITS", "808", Kind::source, "", "808" },
        { "PLUGINS", "Vital", Kind::source, "", "Vital" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shelf) + " " + c.id);
        const auto r = routeLibraryItem (crate, c.shelf, c.id);
        EXPECT_EQ (r.kind, c.kind);
        EXPECT_EQ (r.plugin, c.plugin);
        EXPECT_EQ (r.name, c.name);
        EXPECT_EQ (r.loop, c.kind == Kind::crateLoop ? crate.getChildFile (juce::String (c.id) + ".json") : juce::File());
        EXPECT_EQ (r.text.isNotEmpty(), c.kind == Kind::groove);
    }
    // A crate name never leads out of the crate.
    for (auto name : { "../../x", "/etc/passwd", "..", "" })
        EXPECT_EQ (crateLoopFile (crate, name).getParentDirectory(), crate) << name;

    EXPECT_EQ (libraryChip ("GROOVES", "mpc 58"), "groove|mpc 58");
    EXPECT_EQ (libraryChip ("KITS", "808"), "lib|808");
}

TEST (LibraryRoutes, SongToOpenOnlyForAnotherSongThatExists)
{
    veskdaw::testing::TempFolder tmp;
    const auto songs = tmp.dir;
    ASSERT_TRUE (songs.getChildFile ("demo.json").create());
    ASSERT_TRUE (songs.getChildFile ("other.json").create());
    ASSERT_TRUE (songs.getChildFile ("song.json").create());

    EXPECT_EQ (songToOpen (songs, "other", "demo"), songs.getChildFile ("other.json"));
    EXPECT_EQ (songToOpen (songs, "demo", "demo"), juce::File());    // already open
    EXPECT_EQ (songToOpen (songs, "missing", "demo"), juce::File()); // no such song
    EXPECT_EQ (songToOpen (songs, "", "demo"), juce::File());        // nothing picked
    // A name that would leave the folder is made safe, never followed.
    EXPECT_EQ (songToOpen (songs, "../demo", "x"), songs.getChildFile ("demo.json"));
    // A FIFO named like a song is no song to open: reading it would block.
    ASSERT_EQ (::mkfifo (songs.getChildFile ("pipe.json").getFullPathName().toRawUTF8(), 0600), 0);
    // pipe.json exists and is not the current song, so refusing it has to rest on what kind of
    // file it is.
    EXPECT_EQ (songToOpen (songs, "pipe", "demo"), juce::File());
}
