// The plug-in crash guard's files, the rule for paths named by songs, and the
// engine behaviour.
#include "BridgeTestUtil.h"

#include <engine/plugins/EngineSetup.h>
#include <engine/hosting/PayloadPaths.h>
#include <engine/hosting/PluginGuard.h>
#include <engine/bridge/TrackSources.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using veskdaw::PluginGuard;

namespace
{
using Guard = bridgetest::TempHome;
using SongPaths = bridgetest::TempHome;
} // namespace

TEST_F (Guard, FilesLiveUnderTheUsersConfigFolder)
{
    EXPECT_EQ (PluginGuard::configDir(), home.getChildFile (".config/veskdaw"));
    EXPECT_TRUE (PluginGuard::configDir().isDirectory());
}

// Takes one marker through begin, promotion and end. The blocks build on each other: the list
// entry made by the first promotion is what the later "already listed" step needs, so they cannot
// be reordered.
TEST_F (Guard, FlightMarkerLifecycleAndPromotion)
{
    // Without a marker file the answer is an empty string. The last check of this test uses the
    // same answer to show that end() closed the flight.
    EXPECT_EQ (PluginGuard::currentFlight(), "");
    PluginGuard::begin ("Crashy", "fx-instantiate");
    EXPECT_EQ (PluginGuard::currentFlight(), "Crashy (fx-instantiate)");
    // The raw text is read too, so a change in how the marker is written shows up here: it must
    // hold CRLF line ends and a "t" key.
    const auto marker = PluginGuard::flightFile().loadFileAsString();
    EXPECT_TRUE (marker.contains ("\r\n"));
    EXPECT_TRUE (marker.contains ("\"t\""));

    // the process "died": the next start quarantines the plug-in
    EXPECT_EQ (PluginGuard::promoteStaleFlight(), "Crashy");
    // Promotion uses the marker up, which is why the second call two lines below finds nothing and
    // returns an empty string. The process that called begin() is still this one, so a marker of
    // our own process does get promoted.
    EXPECT_FALSE (PluginGuard::flightFile().exists());
    EXPECT_TRUE (PluginGuard::isQuarantined ("crashy"));
    EXPECT_EQ (PluginGuard::promoteStaleFlight(), "");

    // already listed: the marker goes, the list stays, the name is still returned
    PluginGuard::begin ("CRASHY", "source-instantiate");
    EXPECT_EQ (PluginGuard::promoteStaleFlight(), "CRASHY");
    // "CRASHY" differs from the stored "Crashy" only in case, so the list must not grow to two
    // entries.
    EXPECT_EQ (PluginGuard::readList().size(), 1);

    // an empty name quarantines nobody
    PluginGuard::begin ("", "fx-instantiate");
    EXPECT_EQ (PluginGuard::promoteStaleFlight(), "");
    EXPECT_FALSE (PluginGuard::flightFile().exists());

    // The ordinary path: end() removes the marker, so a later start has nothing to promote.
    PluginGuard::begin ("Ok", "fx-instantiate");
    PluginGuard::end();
    EXPECT_EQ (PluginGuard::currentFlight(), "");
}

TEST_F (Guard, AMarkerOfAnotherRunningProcessIsLeftAlone)
{
    // a render started while the program instantiates a plug-in must not take
    // the program's marker for a crash, nor delete it when its own flight ends
    auto marker = [] (int pid) {
        // Written by hand because begin() takes only a name and a phase, while this test has to
        // choose the pid.
        PluginGuard::flightFile().replaceWithText ("{\"plugin\": \"Busy\", \"phase\": \"fx-instantiate\", \"t\": \"\", \"pid\": "
                                                   + juce::String (pid) + "}");
    };
    // The parent is a running process other than this one, so neither promotion nor end() may
    // touch its marker.
    marker ((int) ::getppid());   // alive
    EXPECT_EQ (PluginGuard::promoteStaleFlight(), "");
    PluginGuard::end();
    EXPECT_TRUE (PluginGuard::flightFile().existsAsFile());
    EXPECT_FALSE (PluginGuard::isQuarantined ("Busy"));

    // Forking gives a pid that is known to have ended. The child leaves through _exit, which skips
    // exit handlers and does not flush the output buffers copied from the parent. The waitpid
    // below matters: until it is reaped, the child stays a zombie and its pid still counts as
    // existing.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ::waitpid (gone, nullptr, 0);
    // The marker is the same text as before except for the pid, so the different outcome rests on
    // that number alone.
    marker ((int) gone);          // its process died: a crash
    EXPECT_EQ (PluginGuard::promoteStaleFlight(), "Busy");
    EXPECT_TRUE (PluginGuard::isQuarantined ("Busy"));
    EXPECT_FALSE (PluginGuard::flightFile().exists());
}

TEST_F (Guard, UnquarantineAndBrokenListFiles)
{
    // The list holds the same name in two spellings. One unquarantine() call in a third spelling
    // must remove both, or the next isQuarantined() would still find the other.
    PluginGuard::quarantineFile().replaceWithText ("[\"Synth\", \"other\", \"SYNTH\"]");
    EXPECT_TRUE (PluginGuard::isQuarantined ("synth"));
    PluginGuard::unquarantine ("sYnTh");
    EXPECT_FALSE (PluginGuard::isQuarantined ("synth"));
    EXPECT_TRUE (PluginGuard::isQuarantined ("Other"));

    // Valid JSON of the wrong shape: an object's key is not taken for a list entry. Removing a
    // name that is not there still rewrites the file as an empty array.
    PluginGuard::quarantineFile().replaceWithText ("{\"Synth\": 1}");
    EXPECT_FALSE (PluginGuard::isQuarantined ("Synth"));
    PluginGuard::unquarantine ("x");
    EXPECT_EQ (PluginGuard::quarantineFile().loadFileAsString().removeCharacters (" \r\n"), "[]");

    // Text that does not parse reads as an empty list, so a damaged file quarantines nothing.
    PluginGuard::quarantineFile().replaceWithText ("not json");
    EXPECT_EQ (PluginGuard::readList().size(), 0);
}

TEST_F (Guard, HostedSourcesAreLookedUpGuardedAndQuarantined)
{
    auto eng = bridgetest::makeTestEngine();
    // Both descriptions go straight into the known list, without a scan and without creating a
    // plug-in file. The first path lies in the home's .vst3 folder, the second outside the plug-in
    // folders.
    juce::PluginDescription d;
    d.name = "Big Synth";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = home.getChildFile (".vst3/BigSynth.vst3").getFullPathName();
    eng->getPluginManager().knownPluginList.addType (d);
    juce::PluginDescription stray = d;
    stray.name = "Stray Synth";
    stray.fileOrIdentifier = "/tmp/elsewhere/Stray.vst3";
    eng->getPluginManager().knownPluginList.addType (stray);

    auto s = bridgetest::song();
    auto t = bridgetest::track ("v");
    t.source.kind = "vst3";
    t.source.id = "big synth";
    auto u = t;
    // Only part of "Stray Synth", yet the expected error carries that plug-in's path, so the
    // lookup accepts a partial name.
    u.source.id = "stray";
    s.tracks = { t, u };

    juce::String errors;
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors);
    // found by name in lower case, guarded, but the engine cannot host it: the marker is closed again
    EXPECT_TRUE (errors.contains ("v: could not instantiate Big Synth\n")) << errors;
    EXPECT_TRUE (errors.contains ("v: vst3 outside the plug-in folders: /tmp/elsewhere/Stray.vst3\n")) << errors;
    EXPECT_FALSE (PluginGuard::flightFile().exists());

    // Replacing the list makes the next build refuse the plug-in by name, again whatever the case.
    // The errors string still holds the two lines of the first build, so the exact comparison
    // below also shows that buildEdit() replaces its content instead of appending.
    PluginGuard::quarantineFile().replaceWithText ("[\"BIG SYNTH\"]");
    s.tracks = { t };
    edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors);
    EXPECT_EQ (errors, "v: QUARANTINED after last-session crash: Big Synth (retry: delete "
                           + PluginGuard::quarantineFile().getFullPathName() + ")\n");
    EXPECT_FALSE (PluginGuard::flightFile().exists());
}

TEST_F (SongPaths, OnlyInsideThePayloadMediaAndPluginFolders)
{
    root.getChildFile ("songs/media").createDirectory();
    root.getChildFile ("songs/media/a.wav").replaceWithText ("x");
    // One link leads to a folder and the other to a file. Both have paths that read as if they
    // were inside the payload, so a check on the text alone would let them through.
    auto outside = dir.getFile().getChildFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("secret.wav").replaceWithText ("x");
    // a link inside the payload that points out of it
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(),
                        root.getChildFile ("songs/media/link").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (outside.getChildFile ("secret.wav").getFullPathName().toRawUTF8(),
                        root.getChildFile ("songs/media/b.wav").getFullPathName().toRawUTF8()), 0);

    struct Case { juce::String text; bool allowed; };
    // A refused path comes back as a default File. The rule is about place, not existence: a file
    // that is not there yet passes, and ".." is fine while the result stays inside. An empty text
    // and the payload folder itself are refused.
    const Case cases[] = {
        { "songs/media/a.wav", true },
        { root.getChildFile ("songs/media/a.wav").getFullPathName(), true },
        { "songs/../songs/media/a.wav", true },
        { "songs/not-yet-there.wav", true },
        { "../outside/secret.wav", false },
        { "songs/../../outside/secret.wav", false },
        { outside.getChildFile ("secret.wav").getFullPathName(), false },
        { root.getFullPathName() + "/../outside/secret.wav", false },
        { "songs/media/link/secret.wav", false },
        { "songs/media/b.wav", false },
        { "/etc/passwd", false },
        { "", false },
        { ".", false },
    };
    for (auto& c : cases)
        EXPECT_EQ (veskdaw::resolveSongPath (c.text) != juce::File(), c.allowed) << c.text;

    // media the user chose, and the plug-in folders, are allowed too
    veskdaw::setUserMediaFolders ({ outside });
    // The link refused above now passes because its target lies in a chosen folder: the target is
    // judged, not the link's own place.
    EXPECT_NE (veskdaw::resolveSongPath ("songs/media/b.wav"), juce::File());
    // The setting outlives the call, so it is cleared before the next checks.
    veskdaw::setUserMediaFolders ({});
    EXPECT_NE (veskdaw::resolveSongPath (home.getChildFile (".vst3/X.vst3").getFullPathName()), juce::File());

    // a kit name cannot leave the kits folder
    auto eng = bridgetest::makeTestEngine();
    engine::Edit edit (*eng);
    auto sampler = edit.getPluginCache().createNewPlugin ("sampler");
    ASSERT_NE (sampler, nullptr);
    // This kit.json has the same content as the one in "ok" below, so the refusal comes from where
    // the folder lies.
    outside.getChildFile ("kit.json").replaceWithText ("{\"samples\": []}");
    EXPECT_EQ (veskdaw::loadKitInto (*sampler, "../../outside", nullptr), "kit not found or empty: ../../outside");
    root.getChildFile ("kits/ok").createDirectory();
    root.getChildFile ("kits/ok/kit.json").replaceWithText ("{\"samples\": []}");
    // An empty samples array is no problem, and an empty string means success.
    EXPECT_EQ (veskdaw::loadKitInto (*sampler, "ok", nullptr), "");
    EXPECT_EQ (veskdaw::loadKitInto (*sampler, "none", nullptr), "kit not found or empty: none");
}

TEST_F (SongPaths, AudioFilesOutsideTheAllowedFoldersAreRefused)
{
    auto s = bridgetest::song();
    auto t = bridgetest::track ("drums");
    veskdaw::SongAudioClip c;
    c.file = "../../etc/passwd";
    t.audioClips = { c };
    s.tracks = { t };
    juce::String errors;
    auto eng = bridgetest::makeTestEngine();
    auto edit = veskdaw::buildEdit (*eng, s, engine::Edit::forEditing, &errors);
    // The line repeats the path as the song wrote it, not the resolved one.
    EXPECT_EQ (errors, "drums: audio clip ../../etc/passwd refused: outside the payload and media folders\n");
}

TEST_F (SongPaths, EngineBehaviourAndKnownPluginFile)
{
    veskdaw::VeskdawEngineBehaviour b;
    const int cpus = juce::jmax (1, juce::SystemStats::getNumCpus());
    // Zero, negative and non-numeric values give 1, and large ones stop at the machine's count:
    // "64" gives 8 on 8 CPUs and 64 on 128.
    const std::pair<const char*, int> cases[] = { { "0", 1 }, { "-3", 1 }, { "abc", 1 }, { "1", 1 }, { "64", juce::jmin (64, cpus) } };
    for (auto [v, n] : cases)
    {
        // The same object answers differently after each change, so the variable has to be read at
        // every call and not kept from construction.
        setenv ("VESKDAW_AUDIO_THREADS", v, 1);
        EXPECT_EQ (b.getNumberOfCPUsToUseForAudio(), n) << v;
    }
    unsetenv ("VESKDAW_AUDIO_THREADS");
    EXPECT_EQ (b.getNumberOfCPUsToUseForAudio(), cpus);
    setenv ("VESKDAW_AUDIO_THREADS", "1", 1); // as the program runs

    EXPECT_EQ (b.getEditLimits().maxNumMasterPlugins, 16);
    // Asking for the folder is also what creates it, as the next check shows.
    EXPECT_EQ (b.getDefaultFolderForAudioRecordings(), root.getChildFile ("songs/.recordings"));
    EXPECT_TRUE (root.getChildFile ("songs/.recordings").isDirectory());

    auto eng = veskdaw::createVeskdawEngine();
    EXPECT_EQ (eng->getPluginManager().knownPluginList.getNumTypes(), 0); // no cache file
    juce::KnownPluginList list;
    juce::PluginDescription d;
    d.name = "Cached";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/usr/lib/vst3/Cached.vst3";
    list.addType (d);
    // The cache file's folder has to exist before writeTo() can create a file in it.
    veskdaw::knownPluginsFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (list.createXml()->writeTo (veskdaw::knownPluginsFile()));
    veskdaw::loadKnownPlugins (*eng);
    ASSERT_EQ (eng->getPluginManager().knownPluginList.getNumTypes(), 1);
    // A file that does not parse must leave the list already loaded as it was, so the count stays
    // 1 and does not drop to 0.
    veskdaw::knownPluginsFile().replaceWithText ("<broken");
    veskdaw::loadKnownPlugins (*eng);
    EXPECT_EQ (eng->getPluginManager().knownPluginList.getNumTypes(), 1);
    // The environment belongs to the whole process, so the value is removed for the tests that
    // follow.
    unsetenv ("VESKDAW_AUDIO_THREADS");
}
