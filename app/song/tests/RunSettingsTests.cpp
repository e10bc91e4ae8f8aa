#include "song/RunSettings.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <regex>

using namespace veskdaw;

TEST (RunSettings, ReadsOnlyTheProgramsVariablesAsTheEnvironmentHoldsThem)
{
    veskdaw::testing::EnvGuard snap ("VESKDAW_SNAPSHOT"), ghost ("VESKDAW_SNAP_GHOST"), clap ("CLAP_PATH");
    snap.set ("");
    ghost.unset();
    clap.set ("/opt/clap");
    const auto s = RunSettings::fromEnvironment();
    EXPECT_TRUE (s.snapshot()) << "set, even empty";
    EXPECT_TRUE (s.stillFrames());
    EXPECT_EQ (s.text ("VESKDAW_SNAPSHOT", "none"), "none") << "empty reads as the fallback";
    EXPECT_EQ (s.text ("CLAP_PATH"), "/opt/clap");
    EXPECT_FALSE (s.has ("VESKDAW_SNAP_GHOST"));
    EXPECT_FALSE (s.has ("HOME")) << "not one of the program's";

    // With nothing installed, the readers see the environment as it is now,
    // and a value read before a change stays readable.
    const char* before = runSettings().get ("CLAP_PATH");
    ghost.set ("1");
    EXPECT_TRUE (runSettings().stillFrames());
    ASSERT_NE (before, nullptr);
    EXPECT_STREQ (before, "/opt/clap");
    ghost.unset();
    snap.unset();
    EXPECT_FALSE (runSettings().stillFrames());
}

// The program reads its environment in one place (RunSettings) and passes
// the value down; other code reads the environment only to find a tool on
// PATH for a child process, and the engine library (which knows nothing of
// the program) keeps its own three.
TEST (RunSettings, NothingElseReadsTheEnvironment)
{
    const juce::File root (VESKDAW_SOURCE_DIR);
    const juce::StringArray allowed {
        "app/song/RunSettings.cpp",
        "app/song/Subprocess.cpp",            // a child's environment, handed on
        "app/media/FileDrops.cpp",            // PATH: where ffmpeg is
        "app/conversation/VoiceRecorders.cpp", // PATH: where the recorder is
        "engine/model/Engine.cpp",            // the engine's audio thread count
        "engine/model/StretchService.cpp",    // XDG_CACHE_HOME: the stretch cache
        "engine/playback/Renderer.cpp",       // the offline render epoch
    };
    const std::regex reads (R"(\bgetenv\s*\(|getEnvironmentVariable\s*\(|\benviron\b)");
    juce::StringArray offenders;
    int scanned = 0;
    juce::Array<juce::File> folders { root.getChildFile ("engine") };
    for (const auto& d : root.getChildFile ("app").findChildFiles (juce::File::findDirectories, false))
        if (! d.getFileName().startsWith ("build")) // build trees, the sanitizers' too
            folders.add (d);
    for (const auto& folder : folders)
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto rel = f.getRelativePathFrom (root);
            if (rel.contains ("/tests/") || allowed.contains (rel))
                continue;
            ++scanned;
            const auto text = f.loadFileAsString().toStdString();
            if (std::regex_search (text, reads))
                offenders.add (rel);
        }
    EXPECT_GT (scanned, 100) << "the sources were found";
    EXPECT_TRUE (offenders.isEmpty()) << offenders.joinIntoString (", ");
}
