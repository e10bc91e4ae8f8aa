/*
 * Checks the decisions made before a connector tool is started: what a tile does, which command
 * line and expected file belong to it, and which song file an export should read. The functions
 * under test turn a tile id, paths and a song into plain values, so no tool is run here. Where a
 * choice depends on files being present, the test creates them one by one in a temporary folder
 * and asks again. The last test follows live mutes and solos into the copy of the song that gets
 * rendered.
 */
#include "media/ConnectorPlan.h"

#include <song/Song.h>
#include <song/SongFile.h>
#include <song/tests/StoreTestUtil.h>

#include <gtest/gtest.h>

#include <array>

using namespace veskdaw;

namespace
{
// The interpreter is passed separately from the root, so a test can name one that lies outside the
// payload or doesn't exist.
ConnectorPaths pathsIn (const juce::File& root, const juce::String& python)
{
    return { python, root.getChildFile ("tools"), root.getChildFile ("songs"), root.getChildFile ("bin/tq") };
}

// Lets an expected command line mix string literals with paths built at run time.
juce::StringArray words (std::initializer_list<juce::String> list)
{
    juce::StringArray out;
    for (const auto& w : list)
        out.add (w);
    return out;
}

// The argv after the "--": the positional arguments.
juce::StringArray afterDashes (const juce::StringArray& argv)
{
    // indexOf gives -1 when there is no "--". The test on dashes in the loop then returns an empty
    // list; without it the loop would start at 0 and pass the whole command line off as positional
    // arguments.
    const int dashes = argv.indexOf ("--");
    juce::StringArray out;
    for (int i = dashes + 1; dashes >= 0 && i < argv.size(); ++i)
        out.add (argv[i]);
    return out;
}
} // namespace

TEST (ConnectorPlan, EveryTileOfTheBayHasAnAction)
{
    using Kind = ConnectorAction::Kind;
    struct Case { const char* id; Kind kind; const char* tool; const char* extension; const char* mode; };
    // The REAPER and MIDI scripts serve both directions, so their export rows carry the mode word
    // "export"; the other exporters have a script of their own and no mode. An unknown id and an
    // empty one both give none, so they start nothing.
    const Case cases[] = {
        { "in_als", Kind::chooseImport, "als_import.py", "", "" },
        { "in_dawproject", Kind::chooseImport, "dawproject_import.py", "", "" },
        { "in_rpp", Kind::chooseImport, "reaper_bridge.py", "", "" },
        { "in_midi", Kind::chooseImport, "midi_bridge.py", "", "" },
        { "in_audio", Kind::chooseImport, "stems_import.py", "", "" },
        { "in_flp", Kind::status, "", "", "" },
        { "in_rekordbox", Kind::chooseImport, "rekordbox_import.py", "", "" },
        { "out_master", Kind::exportMaster, "", "", "" },
        { "out_als", Kind::exportVia, "als_export.py", ".als", "" },
        { "out_dawproject", Kind::exportVia, "dawproject_export.py", ".dawproject", "" },
        { "out_rpp", Kind::exportVia, "reaper_bridge.py", ".rpp", "export" },
        { "out_midi", Kind::exportVia, "midi_bridge.py", ".mid", "export" },
        { "out_unknown", Kind::none, "", "", "" },
        { "", Kind::none, "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto a = connectorAction (c.id);
        EXPECT_EQ (a.kind, c.kind);
        EXPECT_EQ (a.tool, c.tool);
        EXPECT_EQ (a.extension, c.extension);
        EXPECT_EQ (a.mode, c.mode);
        // These two values go into a file chooser, so an import tile without a title or a pattern
        // would open a dialog the user can't use.
        if (c.kind == Kind::chooseImport)
            EXPECT_TRUE (a.title.isNotEmpty() && a.patterns.startsWith ("*."));
    }
    EXPECT_EQ (connectorAction ("in_flp").text, flpNotRead());
    EXPECT_TRUE (flpNotRead().startsWith ("FL Studio projects are not read"));
    EXPECT_EQ (connectorAction ("in_rekordbox").patterns, "*.xml");
}

TEST (ConnectorPlan, ImportArgvPerTool)
{
    const auto paths = pathsIn (juce::File ("/payload"), "/payload/.venv/bin/python");
    const juce::File file ("/home/u/My Set.als"), song ("/payload/songs/my_set.json");
    // The positional column is where the tools differ: most get the full path of the song to
    // write, while the stems tool gets the bare name "my_set" taken from my_set.json.
    struct Case { const char* tool; bool ear; const char* label; juce::StringArray mode; juce::StringArray positional; };
    const Case cases[] = {
        { "als_import.py", false, "als_import: My Set.als", {}, { file.getFullPathName(), song.getFullPathName() } },
        { "midi_bridge.py", false, "midi: My Set.als", { "import" }, { file.getFullPathName(), song.getFullPathName() } },
        { "reaper_bridge.py", false, "reaper_bridge: My Set.als", { "import" },
          { file.getFullPathName(), song.getFullPathName() } },
        // the stems tool names the song and writes it into songs itself
        { "stems_import.py", false, "stems_import: My Set.als", {}, { file.getFullPathName(), "my_set" } },
        { "stems_import.py", true, "stems_import: My Set.als", { "--instruments", "ear" },
          { file.getFullPathName(), "my_set" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tool) + (c.ear ? " ear" : ""));
        // The ear column is passed for both trailing flags. Its one true row therefore expects the
        // "--instruments ear" words and the merge mark together.
        const auto r = importRequest (paths, file, c.tool, song, c.ear, c.ear);
        EXPECT_EQ (r.label, c.label);
        EXPECT_EQ (r.expectedSong, song);
        EXPECT_EQ (r.expectedOutput, juce::File());
        EXPECT_EQ (r.merge, c.ear);
        ASSERT_GE (r.argv.size(), 3);
        EXPECT_EQ (r.argv[0], paths.python);
        EXPECT_EQ (r.argv[1], paths.tools.getChildFile (c.tool).getFullPathName());
        // The mode words are what stands between the script at index 1 and the "--". If the "--"
        // were missing this list would be empty, and the comparison of the positional arguments
        // below would fail.
        juce::StringArray mode;
        for (int i = 2; i < r.argv.indexOf ("--"); ++i)
            mode.add (r.argv[i]);
        EXPECT_EQ (mode, c.mode);
        EXPECT_EQ (afterDashes (r.argv), c.positional);
    }

    // the Rekordbox tool writes a set plan: the collection is its only file, no song is awaited
    const auto rb = importRequest (paths, juce::File ("/home/u/collection.xml"), "rekordbox_import.py", song, false, false);
    EXPECT_EQ (rb.label, "rekordbox: collection.xml");
    // An empty File means that no song is awaited. With a song set here, a successful run would be
    // reported as an import that produced nothing.
    EXPECT_EQ (rb.expectedSong, juce::File());
    EXPECT_EQ (afterDashes (rb.argv), juce::StringArray ({ "/home/u/collection.xml" }));
    EXPECT_EQ (rb.argv[1], paths.tools.getChildFile ("rekordbox_import.py").getFullPathName());
}

TEST (ConnectorPlan, ExportWritesIntoSongsUnderASafeName)
{
    const auto paths = pathsIn (juce::File ("/payload"), "/payload/.venv/bin/python");
    const juce::File songFile ("/payload/songs/demo.json");

    // The output is named after the song and placed in the songs folder. The same path is given to
    // the tool and kept as expectedOutput, so the job looks for exactly the file the tool was told
    // to write.
    const auto rpp = exportRequest (paths, "demo", songFile, "reaper_bridge.py", ".rpp", "export");
    EXPECT_EQ (rpp.expectedOutput, paths.songs.getChildFile ("demo.rpp"));
    EXPECT_EQ (rpp.label, "demo -> demo.rpp");
    EXPECT_EQ (rpp.argv[2], "export");
    EXPECT_EQ (afterDashes (rpp.argv), words ({ songFile.getFullPathName(), rpp.expectedOutput.getFullPathName() }));

    const auto als = exportRequest (paths, "demo", songFile, "als_export.py", ".als", {});
    EXPECT_EQ (als.argv[2], "--"); // no mode word

    // A name that would leave the folder stays inside it.
    const auto odd = exportRequest (paths, "../../etc/x", songFile, "midi_bridge.py", ".mid", "export");
    // Checks the folder and not the exact name, so the way the separators are replaced may change
    // as long as the file stays directly in songs.
    EXPECT_EQ (odd.expectedOutput.getParentDirectory(), paths.songs);
}

TEST (ConnectorPlan, MasterExportUsesThePayloadPythonElseTheRenderer)
{
    veskdaw::testing::TempFolder tmp;
    const auto root = tmp.dir;
    const auto python = root.getChildFile (".venv/bin/python");
    const auto baked = root.getChildFile ("songs/demo_export.json");

    // No payload interpreter ("python3" is the fall-back name): the renderer.
    juce::String line;
    // The source is the baked copy demo_export.json, but the output and the label carry the song's
    // own name, so the user gets demo.wav and not demo_export.wav.
    auto r = masterExportRequest (pathsIn (root, "python3"), "demo", "demo_export", baked, line);
    EXPECT_EQ (r.argv, words ({ root.getChildFile ("bin/tq").getFullPathName(), "render", "--",
                                            baked.getFullPathName(), root.getChildFile ("songs/demo.wav").getFullPathName() }));
    EXPECT_EQ (r.label, "demo -> demo.wav");
    EXPECT_EQ (line, "[ui] exporting demo.wav (python toolchain not found) ...");

    // The interpreter without the tool: still the renderer.
    ASSERT_TRUE (python.create());
    // Creating the interpreter alone must not change the choice: the request needs both the
    // interpreter and the script, and falls back to the renderer if either is missing.
    r = masterExportRequest (pathsIn (root, python.getFullPathName()), "demo", "demo_export", baked, line);
    EXPECT_EQ (r.argv[1], "render");

    // Both: the master tool reads the song by name and writes <song>_master.wav.
    ASSERT_TRUE (root.getChildFile ("tools/export_master.py").create());
    r = masterExportRequest (pathsIn (root, python.getFullPathName()), "demo", "demo_export", baked, line);
    const auto master = root.getChildFile ("songs/demo_master.wav");
    EXPECT_EQ (r.expectedOutput, master);
    EXPECT_EQ (r.argv[0], python.getFullPathName());
    // This tool gets a song name instead of a path, so it has to be the name of the copy. Passing
    // "demo" would render the song without the live mutes.
    EXPECT_EQ (afterDashes (r.argv), words ({ "demo_export", master.getFullPathName() }));
    EXPECT_EQ (line, "[ui] exporting master -> songs/demo_master.wav ...");
}

TEST (ConnectorPlan, ProgressLineAndExportedWav)
{
    ConnectorProgress p;
    // An empty stage reads WORKING, a progress of 0 shows no percentage, and the tool's name is
    // cut from the front of the label.
    EXPECT_EQ (connectorProgressText (p, 5, "stems_import: a.mp3"), "WORKING  0:05  a.mp3");
    p.stage = "SEPARATING";
    p.progress = 0.426f;
    p.detail = "drums";
    // 125 seconds are 2:05, and 0.426 is rounded to 43%, not cut to 42%.
    EXPECT_EQ (connectorProgressText (p, 125, "stems_import: a.mp3"), "SEPARATING  2:05  43%  a.mp3  drums");

    veskdaw::testing::TempFolder tmp;
    // With neither file present the plain name is still returned, so the caller has to check that
    // it exists. Once the master is there it is preferred.
    EXPECT_EQ (exportedWav (tmp.dir, "demo"), tmp.dir.getChildFile ("demo.wav"));
    ASSERT_TRUE (tmp.dir.getChildFile ("demo_master.wav").create());
    EXPECT_EQ (exportedWav (tmp.dir, "demo"), tmp.dir.getChildFile ("demo_master.wav"));
}

TEST (ConnectorPlan, TheMasterExportRendersWhatIsHeard)
{
    veskdaw::testing::TempFolder tmp;
    Song song;
    for (auto name : { "drums", "bass", "keys" })
    {
        SongTrack t;
        t.name = name;
        song.tracks.push_back (t);
    }
    song.tracks[2].muted = true;
    const auto file = tmp.dir.getChildFile ("demo.json");
    const auto fresh = tmp.dir.getChildFile ("demo_export.json");
    // Counts the requests for a new file. It has to stay 0 when no copy is needed, so that an
    // ordinary export leaves nothing behind in the folder.
    int asked = 0;
    auto freshFile = [&] {
        ++asked;
        return fresh;
    };

    // Nothing more is muted than the song mutes: the song's own file, no copy.
    auto src = masterExportSource (song, "demo", file, {}, {}, freshFile);
    EXPECT_FALSE (src.baked);
    EXPECT_EQ (src.name, "demo");
    EXPECT_EQ (src.file, file);
    EXPECT_EQ (asked, 0);
    EXPECT_FALSE (fresh.exists());
    // Soloing tracks 0 and 1 silences track 2, which the song mutes anyway. What counts is the
    // resulting sound, not whether a live button is on.
    src = masterExportSource (song, "demo", file, { 2 }, { 0, 1 }, freshFile); // the same as heard
    EXPECT_FALSE (src.baked);

    // A live mute and a live solo: the copy mutes what is not heard.
    struct Case { juce::Array<int> mutes, solos; std::array<bool, 3> muted; };
    // In the third row the solos on 0 and 1 silence track 2, and the mute on 0 still holds
    // although that track is soloed, so track 1 alone is heard. Track 2 stays muted in each row
    // because the song mutes it.
    const Case cases[] = {
        { { 1 }, {}, { false, true, true } },
        { {}, { 0 }, { false, true, true } },
        { { 0 }, { 0, 1 }, { true, false, true } },
    };
    for (const auto& c : cases)
    {
        // Removes the copy of the row before, so the file parsed below has to come from this call.
        fresh.deleteFile();
        src = masterExportSource (song, "demo", file, c.mutes, c.solos, freshFile);
        ASSERT_TRUE (src.baked);
        EXPECT_EQ (src.name, "demo_export");
        EXPECT_EQ (src.file, fresh);
        Song written;
        ASSERT_TRUE (parseSong (fresh, written));
        ASSERT_EQ (written.tracks.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (written.tracks[i].muted, c.muted[i]) << i;
    }
    EXPECT_FALSE (song.tracks[1].muted); // the song itself is untouched
}
