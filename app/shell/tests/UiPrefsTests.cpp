// The preference file and the view-state file: defaults, clamps, the
// framework's conversions, damaged files, unknown keys and atomic writes.

#include "shell/JsonObjectFile.h"
#include "shell/UiPrefs.h"
#include "shell/ViewState.h"
#include "ShellTestUtil.h"

#include <song/AtomicFile.h>

#include <gtest/gtest.h>

#include <unistd.h>

using veskdaw::UiPrefs;
using veskdaw::ViewState;

namespace
{
// Each test gets its own scratch home, so the user's real preferences are never touched and no
// test sees another's file.
struct PrefsTest : ::testing::Test
{
    // Members are initialised in the order they are declared, so the scratch folder has to come
    // before the paths and the preferences built from it.
    veskdaw::testing::ScratchFolder scratch;
    juce::File home = scratch.dir.getChildFile ("home");
    UiPrefs prefs { home };
    juce::File file = UiPrefs::fileFor (home);

    // Writes the raw text past UiPrefs, which is how the tests plant foreign keys and damaged
    // content. The prefs object already exists by then, so its getters must notice a file that
    // changed after construction.
    void store (const juce::String& text)
    {
        // A fresh home has no settings folder yet, so it is made before the file is written.
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }
    // Parses the file independently of UiPrefs, so a save is checked by what is on disk. The parse
    // result is not looked at: text that doesn't parse leaves a void var.
    juce::var stored() const
    {
        juce::var v;
        juce::JSON::parse (file.loadFileAsString(), v);
        return v;
    }
};
} // namespace

TEST_F (PrefsTest, EveryKnownKeyHasItsDefault)
{
    EXPECT_EQ (file, home.getChildFile (".config/veskdaw/ui.json"));
    EXPECT_EQ (prefs.lastSong(), "");
    EXPECT_EQ (prefs.lastGoodAudioOut(), "");
    EXPECT_EQ (prefs.uiScale(), 1.0);
    EXPECT_EQ (prefs.jamGenre(), "house");
    EXPECT_EQ (prefs.jamVibe(), "");
    EXPECT_EQ (prefs.jamGain(), 1.0);
    EXPECT_FALSE (prefs.seedSkeleton());
    EXPECT_FALSE (prefs.dockMore());
    EXPECT_FALSE (prefs.click());
    EXPECT_EQ (prefs.clickCountIn(), 0.0);
    EXPECT_EQ (prefs.clickGain(), 0.6);
    EXPECT_FALSE (prefs.clickRecOnly());
    EXPECT_TRUE (prefs.clickBars());
    EXPECT_EQ (prefs.clockFollow(), "");
    EXPECT_FALSE (prefs.birthOnNew());
    // A song with no genre entry gives an empty genre, not the "house" default that the jam genre
    // has.
    EXPECT_EQ (prefs.genreFor ("song").genre, "");
    // With no stored list, the media folders are just the Music folder under the given home.
    EXPECT_EQ (prefs.mediaFolders(), juce::Array<juce::File> { home.getChildFile ("Music") });
    EXPECT_FALSE (file.exists()) << "reading never creates the file";
}

TEST_F (PrefsTest, SavesRoundTripOnOneCrlfLineAndKeepUnknownKeys)
{
    // The foreign key holds nested lists, an object and a null, so a save that carried over simple
    // values alone would lose part of it.
    store (R"({"foreign": {"deep": [1, 2, {"x": null}]}, "clickGain": 0.25})");
    ASSERT_TRUE (prefs.saveString ("jamGenre", "dub \"techno\""));
    ASSERT_TRUE (prefs.saveBool ("click", true));
    ASSERT_TRUE (prefs.saveDouble ("jamGain", 0.123456789012345678));
    ASSERT_TRUE (prefs.saveDouble ("clickGain", 0.5));

    EXPECT_EQ (prefs.jamGenre(), "dub \"techno\"");
    EXPECT_TRUE (prefs.click());
    // The literal has more digits than a double can hold, so the value is compared within a tiny
    // tolerance after its trip through text.
    EXPECT_NEAR (prefs.jamGain(), 0.123456789012345678, 1e-15);
    EXPECT_EQ (prefs.clickGain(), 0.5);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("}\r\n"));
    // The ending is trimmed first, so what is searched for is a line break inside the JSON itself.
    EXPECT_EQ (text.trimEnd().indexOfAnyOf ("\r\n"), -1) << "one line";
    EXPECT_FALSE (text.startsWithChar ((juce::juce_wchar) 0xfeff));
    // hasProperty is asked because a null value and a missing key both look empty when read by
    // index.
    EXPECT_EQ (stored()["foreign"]["deep"][2].getDynamicObject()->hasProperty ("x"), true);
    // Keys already in the file keep their places and new ones follow them, so index 0 is still the
    // foreign key after four saves.
    EXPECT_EQ (stored().getDynamicObject()->getProperties().getName (0).toString(), "foreign") << "order kept";

    // Two writers of different keys keep each other's.
    UiPrefs other (home);
    // A save has to start from what the file holds now. If this second object wrote a set of its
    // own from memory, the jamGenre saved through the first would vanish.
    other.saveString ("lastGoodAudioOut", "Device A");
    EXPECT_EQ (prefs.lastGoodAudioOut(), "Device A");
    EXPECT_EQ (prefs.jamGenre(), "dub \"techno\"");
}

TEST_F (PrefsTest, ValuesConvertTheFrameworkWay)
{
    // One value for each conversion. The fallback is for a missing key, not for a value of the
    // wrong kind: "abc" read as a number gives 0 rather than 9, and true read as text gives "1".
    store (R"({"s": "1.5", "n": 2, "z": 0, "t": "true", "word": "abc", "b": true, "list": [1]})");
    EXPECT_EQ (prefs.loadDouble ("s", 9), 1.5);
    EXPECT_TRUE (prefs.loadBool ("n", false));
    EXPECT_FALSE (prefs.loadBool ("z", true));
    EXPECT_TRUE (prefs.loadBool ("t", false));
    EXPECT_EQ (prefs.loadDouble ("word", 9), 0.0);
    EXPECT_EQ (prefs.loadString ("n", "x"), "2");
    EXPECT_EQ (prefs.loadString ("b", "x"), "1");
    EXPECT_EQ (prefs.loadString ("missing", "fallback"), "fallback");
    // An empty key is treated as missing on load and refused on save.
    EXPECT_EQ (prefs.loadString ("", "fallback"), "fallback");
    EXPECT_FALSE (prefs.saveString ("", "v"));
}

TEST_F (PrefsTest, DamagedFilesReadAsDefaultsAndAreKeptAsideWhenReplaced)
{
    // Some of these are broken JSON and others are valid JSON whose root is not an object. Both
    // kinds count as damaged, since settings need an object at the root.
    const char* damaged[] = { "[1, 2, 3]", "plain text", "{\"uiScale\": 1.5,", "null", "\"str\"", "{\"a\":" };
    for (const char* text : damaged)
    {
        store (text);
        // The copy from the round before is removed, so the check at the end of this round can't
        // pass on an old one.
        file.getSiblingFile ("ui.json.damaged").deleteFile();
        // Nothing is salvaged from a cut-off file: the third text holds a readable scale of 1.5,
        // yet the scale comes back as 1.0.
        EXPECT_EQ (prefs.jamGenre(), "house") << text;
        EXPECT_EQ (prefs.uiScale(), 1.0) << text;

        ASSERT_TRUE (prefs.saveString ("lastSong", "demo")) << text;
        auto* o = stored().getDynamicObject();
        ASSERT_NE (o, nullptr) << text;
        EXPECT_EQ (o->getProperties().size(), 1) << "a new object with only the saved key: " << text;
        EXPECT_EQ (prefs.lastSong(), "demo");
        // The damaged text moves to a sibling name when the first save replaces it, so a
        // hand-edited file with a typo can still be recovered.
        EXPECT_EQ (file.getSiblingFile ("ui.json.damaged").loadFileAsString(), text) << "the user's text is kept";
    }

    // Empty or blank files are simply missing settings: nothing kept aside.
    for (const char* text : { "", "  \r\n" })
    {
        // Blank text doesn't parse as an object either, but it holds nothing worth keeping, so the
        // save goes ahead without making a copy.
        store (text);
        file.getSiblingFile ("ui.json.damaged").deleteFile();
        ASSERT_TRUE (prefs.saveBool ("dockMore", true));
        EXPECT_TRUE (prefs.dockMore());
        EXPECT_FALSE (file.getSiblingFile ("ui.json.damaged").exists());
    }
}

TEST_F (PrefsTest, WritesReplaceTheFileAtomically)
{
    prefs.saveString ("jamVibe", "warm");
    const auto linked = scratch.dir.getChildFile ("linked.json");
    // A hard link gives the same file a second name. Writing in place would change the text seen
    // through both names, while a rename over the first leaves the link on the old content.
    ASSERT_EQ (::link (file.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
    // Taken before the second save, so the inode can be compared with that of the file which
    // replaces it.
    const auto before = veskdaw::fileVersionOf (file);

    prefs.saveString ("jamVibe", "cold");
    EXPECT_NE (veskdaw::fileVersionOf (file).inode, before.inode) << "a new file renamed over the old one";
    EXPECT_TRUE (linked.loadFileAsString().contains ("warm")) << "the old file was never written in place";
    // The temporary file used for the replacement must be gone once the save is done.
    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (veskdaw::isAtomicTemporaryName (f.getFileName())) << f.getFileName();
}

TEST_F (PrefsTest, UiScaleClampsAndItsStatus)
{
    // The scale is held to 0.75..1.75. Quoted numbers are converted first, so "1.5" works, while
    // "abc" becomes 0 and is clamped up to 0.75 instead of falling back to 1.0.
    const std::pair<const char*, double> cases[] = {
        { "3", 1.75 }, { "0.5", 0.75 }, { "1.003", 1.003 }, { "1.2", 1.2 }, { "\"1.5\"", 1.5 }, { "\"abc\"", 0.75 },
    };
    for (const auto& [stored, expected] : cases)
    {
        store (juce::String ("{\"uiScale\": ") + stored + "}");
        EXPECT_DOUBLE_EQ (prefs.uiScale(), expected) << stored;
    }
    // Scales very close to 1 are left alone: differences of 0.003 and 0.004 are ignored, but 0.01
    // is applied.
    EXPECT_FALSE (UiPrefs::scaleNeedsApplying (1.003));
    EXPECT_FALSE (UiPrefs::scaleNeedsApplying (0.996));
    EXPECT_TRUE (UiPrefs::scaleNeedsApplying (1.01));

    // The setter returns the value it kept, which can differ from the one asked for: 9 comes back
    // as 1.75 and is stored that way.
    EXPECT_EQ (prefs.setUiScale (1.2), 1.2);
    EXPECT_EQ ((double) stored()["uiScale"], 1.2);
    EXPECT_EQ (UiPrefs::uiScaleStatus (1.2), "UI scale 120% (whole program - View menu or ctrl+shift+= / -)");
    EXPECT_EQ (prefs.setUiScale (9), 1.75);
    EXPECT_EQ (prefs.uiScale(), 1.75);

    // The first flag marks a snapshot run and the second a sandbox. The file holds 1.75 at this
    // point, so the 1.0 comes from the flag and not from a missing key.
    UiPrefs snapshot (home, { true, false });
    EXPECT_EQ (snapshot.uiScale(), 1.0) << "snapshot runs start at scale 1";
}

TEST_F (PrefsTest, SongAndSandboxRulesDecideWhatIsWritten)
{
    // The scratch song is not remembered as the last song, and further down its genre is refused
    // as well.
    EXPECT_FALSE (prefs.rememberLastSong ("_scratch"));
    EXPECT_TRUE (prefs.rememberLastSong ("verse"));
    EXPECT_EQ (prefs.lastSong(), "verse");

    EXPECT_FALSE (prefs.saveGenreFor ("_scratch", { "house", "user" }));
    // The save of "verse" above has already created the file, so there is an object here to ask
    // about the refused key.
    EXPECT_FALSE (stored().getDynamicObject()->hasProperty ("genreFor:_scratch"));
    EXPECT_TRUE (prefs.saveGenreFor ("verse", { "deep house", "user" }));
    // Genre and source share one string with a bar between them, under a key that ends in the
    // song's name.
    EXPECT_EQ (stored()["genreFor:verse"].toString(), "deep house|user");
    EXPECT_EQ (prefs.genreFor ("verse").genre, "deep house");
    EXPECT_EQ (prefs.genreFor ("verse").source, "user");

    // The split is at the last bar, so a genre may contain bars itself: "drum|bass|user" gives
    // "drum|bass" and "user". Without a bar the whole text is the genre and the source is empty.
    store (R"({"genreFor:a": "drum|bass|user", "genreFor:b": "techno", "genreFor:c": "dub|", "lastSong": "verse", "jamGain": 0.4})");
    EXPECT_EQ (prefs.genreFor ("a").genre, "drum|bass");
    EXPECT_EQ (prefs.genreFor ("a").source, "user");
    EXPECT_EQ (prefs.genreFor ("b").genre, "techno");
    EXPECT_EQ (prefs.genreFor ("b").source, "");
    EXPECT_EQ (prefs.genreFor ("c").genre, "dub");

    // A sandbox sees the user's settings, but its jam and genre saves return false and leave the
    // file as it was.
    UiPrefs sandbox (home, { false, true });
    EXPECT_EQ (sandbox.jamGain(), 0.4) << "read in a sandbox";
    EXPECT_FALSE (sandbox.saveJamGain (0.9));
    EXPECT_FALSE (sandbox.saveJamGenre ("dub"));
    EXPECT_FALSE (sandbox.saveJamVibe ("x"));
    EXPECT_FALSE (sandbox.saveGenreFor ("verse", { "dub", "" }));
    // Read through the ordinary object, to show that the refused saves didn't reach the shared
    // file.
    EXPECT_EQ (prefs.jamGain(), 0.4);

    // The file names "verse" as the last song, yet a snapshot run gets an empty name, so its
    // pictures don't depend on what the user had open.
    UiPrefs snapshot (home, { true, false });
    EXPECT_EQ (snapshot.lastSong(), "") << "snapshot runs never pick the last song";
    EXPECT_FALSE (snapshot.rememberLastSong ("other"));
    EXPECT_FALSE (snapshot.saveGenreFor ("verse", { "dub", "" }));
    EXPECT_EQ (prefs.lastSong(), "verse");
    // An empty device name is refused, so it can't wipe out the last one that worked.
    EXPECT_FALSE (prefs.saveLastGoodAudioOut (""));
}

TEST_F (PrefsTest, MediaFoldersList)
{
    // Entries that are relative or not text are dropped, and so is the repeat of the first folder.
    // What remains keeps its order.
    store (R"({"mediaFolders": ["/srv/samples", "relative/dir", 7, "/srv/samples", "/mnt/loops"]})");
    EXPECT_EQ (prefs.mediaFolders(), (juce::Array<juce::File> { juce::File ("/srv/samples"), juce::File ("/mnt/loops") }));

    store (R"({"mediaFolders": "/srv/samples"})");
    EXPECT_EQ (prefs.mediaFolders(), juce::Array<juce::File> { home.getChildFile ("Music") }) << "not a list";

    // The third argument replaces the Music folder as the default. It shows here because the file
    // still holds the text that is not a list.
    UiPrefs withMusic (home, {}, juce::File ("/data/music"));
    EXPECT_EQ (withMusic.mediaFolders(), juce::Array<juce::File> { juce::File ("/data/music") });

    // An empty list is written out as such. If the key were removed instead, the next read would
    // bring the default folder back.
    ASSERT_TRUE (prefs.saveMediaFolders ({}));
    EXPECT_TRUE (prefs.mediaFolders().isEmpty()) << "an emptied list stays empty";
    ASSERT_TRUE (prefs.saveMediaFolders ({ juce::File ("/a b/c") }));
    EXPECT_EQ (prefs.mediaFolders(), juce::Array<juce::File> { juce::File ("/a b/c") });
}

namespace
{
// The same arrangement as the preferences fixture, for the view-state file under the application
// data folder. The scratch folder again comes first because the other members are built from it.
struct ViewStateTest : ::testing::Test
{
    veskdaw::testing::ScratchFolder scratch;
    juce::File appData = scratch.dir.getChildFile ("appdata");
    ViewState state { appData };
    juce::File file = ViewState::fileFor (appData);

    void store (const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }
    // Returns a counted pointer, so the object stays alive for as long as a test holds on to it.
    juce::DynamicObject::Ptr stored() const { return veskdaw::objectfile::read (file); }
};
} // namespace

TEST_F (ViewStateTest, RoundTripKeepsOtherSongsAndDropsDefaultValues)
{
    EXPECT_EQ (file, appData.getChildFile ("veskdaw/view_state.json"));
    store (R"({"other|folds": "x", "other|scale": 2})");

    ASSERT_TRUE (state.save ("song", { { "drums", "bass", "keys" }, 1.2f }));
    auto o = stored();
    EXPECT_EQ (o->getProperty ("song|folds").toString(), "bass,drums,keys") << "sorted, joined with commas";
    // The text is checked because 1.2f widened to a double would print as 1.2000000476837158. The
    // brace in the pattern also shows that no digits follow.
    EXPECT_TRUE (file.loadFileAsString().contains ("\"song|scale\": 1.2}")) << "the float's own digits: " << file.loadFileAsString();
    EXPECT_EQ (o->getProperty ("other|folds").toString(), "x");
    EXPECT_TRUE (file.loadFileAsString().endsWith ("}\r\n"));

    const auto e = state.load ("song");
    EXPECT_EQ (e.folded, (std::set<juce::String> { "bass", "drums", "keys" }));
    EXPECT_FLOAT_EQ (e.rowDensity, 1.2f);

    // Unfolding everything and a density within 0.01 of 1 remove the keys.
    ASSERT_TRUE (state.save ("song", { {}, 1.005f }));
    // Read again, because the object held so far still shows the file as it was before the second
    // save.
    o = stored();
    EXPECT_FALSE (o->hasProperty ("song|folds"));
    EXPECT_FALSE (o->hasProperty ("song|scale"));
    EXPECT_TRUE (o->hasProperty ("other|scale"));
    // Exactly 1 comes back, not 1.005: the small difference is dropped together with its key.
    EXPECT_EQ (state.load ("song").rowDensity, 1.0f);
    EXPECT_TRUE (state.load ("song").folded.empty());
}

TEST_F (ViewStateTest, StoredValuesAreClampedAndCleaned)
{
    // Density is held to 0.55..3.2. Text that is no number becomes 0 and so ends at 0.55, while a
    // song without a key gets 1.0. Empty names between commas are dropped, and the number 12 is
    // read as the name "12".
    store (R"({"a|scale": 3.5, "b|scale": 0.1, "c|scale": "abc", "d|scale": "2.5", "a|folds": ",x,,y,", "b|folds": 12})");
    EXPECT_FLOAT_EQ (state.load ("a").rowDensity, 3.2f);
    EXPECT_FLOAT_EQ (state.load ("b").rowDensity, 0.55f);
    EXPECT_FLOAT_EQ (state.load ("c").rowDensity, 0.55f);
    EXPECT_FLOAT_EQ (state.load ("d").rowDensity, 2.5f);
    EXPECT_EQ (state.load ("a").folded, (std::set<juce::String> { "x", "y" }));
    EXPECT_EQ (state.load ("b").folded, (std::set<juce::String> { "12" }));
    EXPECT_FLOAT_EQ (state.load ("none").rowDensity, 1.0f);
}

TEST_F (ViewStateTest, DamagedFileGivesDefaultsAndIsKeptAside)
{
    // The scale of 2 comes before the damage but is not used: the file counts as a whole or not at
    // all.
    store ("{\"song|scale\": 2, oops");
    const auto e = state.load ("song");
    EXPECT_EQ (e.rowDensity, 1.0f);
    EXPECT_TRUE (e.folded.empty());

    ASSERT_TRUE (state.save ("song", { { "g" }, 1.0f }));
    EXPECT_EQ (state.load ("song").folded, std::set<juce::String> { "g" });
    EXPECT_EQ (file.getSiblingFile ("view_state.json.damaged").loadFileAsString(), "{\"song|scale\": 2, oops");
}

TEST_F (ViewStateTest, SnapshotRunsNeitherReadNorWrite)
{
    store (R"({"song|scale": 2, "song|folds": "a"})");
    // The flag alone makes the difference, as this object points at the same file that the stored
    // values were just written to.
    ViewState snapshot (appData, true);
    EXPECT_EQ (snapshot.load ("song").rowDensity, 1.0f);
    EXPECT_TRUE (snapshot.load ("song").folded.empty());
    const auto before = file.loadFileAsString();
    // Both values differ from the defaults, so an ordinary save would have changed the file.
    EXPECT_FALSE (snapshot.save ("song", { { "b" }, 2.5f }));
    EXPECT_EQ (file.loadFileAsString(), before);
}
