// A crate loop read for the live grid: only a plain name inside the crate
// folder, and only a file that reads as a song with tracks.
#include "edits/LiveGridEdits.h"

#include <song/SongJson.h>

#include <gtest/gtest.h>

TEST (CrateLoop, OnlyAPlainNameOfASongWithTracksInsideTheCrateIsRead)
{
    // This only reserves a unique path in the temp folder; creating the crate below turns that
    // path into a directory.
    juce::TemporaryFile scratch;
    const auto root = scratch.getFile();
    const auto crate = root.getChildFile ("crate");
    ASSERT_TRUE (crate.createDirectory());

    veskdaw::Song loop;
    loop.bpm = 97.0;
    veskdaw::SongTrack t;
    t.name = "drums";
    loop.tracks = { t };
    const auto text = veskdaw::songToJsonText (loop);
    ASSERT_TRUE (crate.getChildFile ("loop_a.json").replaceWithText (text));
    // The same loadable text goes outside the crate and into a subfolder, so refusing those two
    // ids can only come from the name, not from the contents.
    ASSERT_TRUE (root.getChildFile ("outside.json").replaceWithText (text));
    ASSERT_TRUE (crate.getChildFile ("sub").createDirectory());
    ASSERT_TRUE (crate.getChildFile ("sub/inner.json").replaceWithText (text));
    ASSERT_TRUE (crate.getChildFile ("empty.json").replaceWithText (veskdaw::songToJsonText (veskdaw::Song())));
    ASSERT_TRUE (crate.getChildFile ("broken.json").replaceWithText ("{\"tracks\": ["));

    const struct
    {
        // Ids carry no extension: "loop_a" has to find loop_a.json.
        const char* id;
        bool read;
    } cases[] = {
        { "loop_a", true },      { "../outside", false }, { "sub/inner", false }, { "missing", false },
        { "empty", false },      { "broken", false },     { "", false },          { "/etc/passwd", false },
    };
    for (const auto& c : cases)
    {
        veskdaw::Song got;
        // A marker that differs from the file's 97, so a refused read that still wrote to the song
        // would show.
        got.bpm = 1.0;
        EXPECT_EQ (veskdaw::livegrid::readCrateLoop (crate, c.id, got), c.read) << c.id;
        if (c.read)
        {
            // Stops the test here if no track was read, since the next line indexes the first one.
            ASSERT_EQ (got.tracks.size(), 1u) << c.id;
            EXPECT_EQ (got.tracks[0].name, "drums");
            EXPECT_DOUBLE_EQ (got.bpm, 97.0);
        }
        else
            EXPECT_DOUBLE_EQ (got.bpm, 1.0) << c.id << ": the loop is left as it was";
    }
    // The directory has contents, which TemporaryFile's own single-file delete would not remove.
    root.deleteRecursively();
}
