// Kill a process in the middle of saving, many times: every song file and
// journal copy left behind must be whole, and leftover temporaries must never
// show up as songs.

#include "song/AtomicFile.h"
#include "song/SongFile.h"
#include "song/SongJson.h"
#include "song/SongPaths.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace veskdaw;
using veskdaw::testing::TempFolder;

namespace
{
juce::File writerProgram()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getSiblingFile ("veskdaw_song_store_writer");
}

// Every ".json" file in the folder must read as a song with tracks.
void expectAllWhole (const juce::File& folder, int round)
{
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
    {
        Song s;
        ASSERT_TRUE (parseSong (f, s)) << "round " << round << ": " << f.getFileName() << " is torn ("
                                       << f.getSize() << " bytes)";
        ASSERT_FALSE (s.tracks.empty());
    }
}

int countTemporaries (const juce::File& folder)
{
    int n = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
        n += isAtomicTemporaryName (f.getFileName()) ? 1 : 0;
    return n;
}
} // namespace

TEST (StoreCrash, KilledWriterNeverLeavesATornSong)
{
    const auto writer = writerProgram();
    ASSERT_TRUE (writer.existsAsFile()) << "helper program missing: " << writer.getFullPathName();

    TempFolder tmp;
    const auto songs = tmp.dir.getChildFile ("songs");
    const auto journal = songs.getChildFile (".journal");
    songs.createDirectory();
    songs.getChildFile ("crash.json").replaceWithText (
        R"({"bpm": 120, "tracks": [{"name": "lead", "source": {"kind": "faust", "id": "lead_saw"},)"
        R"( "notes": [{"start": 0, "len": 0.5, "pitch": 64, "vel": 0.7}]}]})");

    const std::string exe = writer.getFullPathName().toStdString();
    const std::string root = tmp.dir.getFullPathName().toStdString();
    char* args[] = { const_cast<char*> (exe.c_str()), const_cast<char*> (root.c_str()), nullptr };
    auto spawn = [&] {
        pid_t pid = 0;
        return ::posix_spawn (&pid, exe.c_str(), nullptr, nullptr, args, environ) == 0 ? pid : (pid_t) -1;
    };

    // How long the writer takes to its first save on this machine, so that
    // the kills land while it saves and not while it starts.
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    const pid_t first = spawn();
    ASSERT_GT (first, 0);
    while (journalCopiesOf (journal, "crash").isEmpty() && clock::now() - t0 < std::chrono::seconds (10))
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    const auto startUs = (int) std::chrono::duration_cast<std::chrono::microseconds> (clock::now() - t0).count();
    ::kill (first, SIGKILL);
    ::waitpid (first, nullptr, 0);
    ASSERT_FALSE (journalCopiesOf (journal, "crash").isEmpty()) << "the writer never saved";

    std::mt19937 rng (20261216);
    std::uniform_int_distribution<int> delayUs (startUs * 3 / 4, startUs + 30000);

    // A fixed number of kills, not as many as fit in some time: the check is
    // the same on a fast machine and a loaded one.
    constexpr int kRounds = 40;
    int rounds = 0, tempsSeen = 0;
    while (rounds < kRounds)
    {
        const pid_t pid = spawn();
        ASSERT_GT (pid, 0);
        std::this_thread::sleep_for (std::chrono::microseconds (delayUs (rng)));
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
        ASSERT_TRUE (WIFSIGNALED (status)) << "writer ended by itself with code " << WEXITSTATUS (status);

        ++rounds;
        expectAllWhole (songs, rounds);
        expectAllWhole (journal, rounds);
        if (HasFatalFailure())
            return;
        tempsSeen += countTemporaries (songs) + countTemporaries (journal);
        ASSERT_EQ (listSongNames (songs), juce::StringArray ({ "crash" })) << "round " << rounds;
    }
    std::cout << rounds << " kills (writer starts in " << startUs / 1000 << " ms), " << tempsSeen
              << " temporaries left behind by killed writers\n";

    // Temporaries of the dead writers are swept; nothing else goes.
    removeStaleTemporaries (songs);
    removeStaleTemporaries (journal);
    EXPECT_EQ (countTemporaries (songs) + countTemporaries (journal), 0);
    EXPECT_TRUE (songs.getChildFile ("crash.json").existsAsFile());
}
