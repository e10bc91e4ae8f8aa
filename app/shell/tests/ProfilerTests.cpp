// The sampling profiler: the record and dump formats, a buffer that fills
// up, a reservation count far past 32 bits, and one real SIGPROF run.

#include "shell/Profiler.h"
#include "ShellTestUtil.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <climits>
#include <cmath>
#include <ctime>

namespace
{
// The numbers are turned into pointers but never followed; they stand for return addresses. An
// empty list passes a count of 0.
void recordAddresses (std::initializer_list<uintptr_t> addresses)
{
    std::vector<void*> frames;
    for (auto a : addresses)
        frames.push_back (reinterpret_cast<void*> (a));
    veskprof::record (frames.data(), (int) frames.size());
}

// Walks the whole buffer, so a stray write at any index shows, not just one near the start.
bool bufferUntouched()
{
    for (int64_t i = 0; i < veskprof::capacity; ++i)
        if (veskprof::buf[i] != 0)
            return false;
    return true;
}

struct ProfilerTest : ::testing::Test
{
    // The profiler's buffer and counter are global, so they are cleared before and after each test
    // to keep samples from leaking into the next.
    void SetUp() override { veskprof::reset(); }
    void TearDown() override { veskprof::reset(); }
    veskdaw::testing::ScratchFolder scratch;
};
} // namespace

TEST_F (ProfilerTest, DumpWritesOneHexLinePerSampleAndTheMapWithCrlf)
{
    recordAddresses ({ 0x1, 0xabc, 0xdeadbeef00 });
    recordAddresses ({ 0x10 });
    recordAddresses ({});
    // A record takes its frames plus one more word: 3 + 1 for the first, 1 + 1 for the second and
    // 0 for the empty one make 6.
    EXPECT_EQ (veskprof::used.load(), 6) << "an empty stack reserves nothing";

    const auto maps = scratch.dir.getChildFile ("maps.txt");
    maps.replaceWithText ("400000-401000 r-xp app\n7f00-7f10 rw-p\n");
    const auto out = scratch.dir.getChildFile ("ipc");

    ::testing::internal::CaptureStdout();
    veskprof::dump (out, maps.getFullPathName().toRawUTF8());
    const auto printed = ::testing::internal::GetCapturedStdout();

    const auto samples = out.getChildFile ("prof.samples");
    EXPECT_EQ (samples.loadFileAsString(), "1 abc deadbeef00\n10\n");
    EXPECT_EQ (out.getChildFile ("prof.maps").loadFileAsString(), "400000-401000 r-xp app\r\n7f00-7f10 rw-p\r\n");
    EXPECT_EQ (printed, "PROF dumped 6 words -> " + samples.getFullPathName().toStdString() + "\n");

    // No map to copy: only the samples.
    const auto out2 = scratch.dir.getChildFile ("ipc2");
    ::testing::internal::CaptureStdout();
    veskprof::dump (out2, "/nonexistent/maps");
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE (out2.getChildFile ("prof.samples").existsAsFile());
    EXPECT_FALSE (out2.getChildFile ("prof.maps").exists());
}

TEST_F (ProfilerTest, AFullBufferKeepsTheStoredSamplesAndCountsTheDropped)
{
    // Ten frames more than a record may hold, so each call also exercises the cut.
    std::vector<void*> deep (veskprof::maxFrames + 10, reinterpret_cast<void*> (0x7f00));
    const int64_t perRecord = veskprof::maxFrames + 1; // longer stacks are cut to 48 frames
    // A record fits if it starts no later than lastUsable - maxFrames, and starts are multiples of
    // perRecord. If that limit were 100 and a record 49 words, the starts 0, 49 and 98 would fit:
    // 100 / 49 + 1 = 3.
    const int64_t fitting = (veskprof::lastUsable - veskprof::maxFrames) / perRecord + 1;
    for (int64_t i = 0; i < fitting + 100; ++i)
        veskprof::record (deep.data(), (int) deep.size());
    // Reserves two words, one frame and its end, which are counted below but do not appear among
    // the lines.
    recordAddresses ({ 0x1 }); // small, but after the first drop

    // The counter goes on past the end of the buffer, so it tells how much was asked for;
    // dumpLimit holds the part to be read back to the capacity.
    EXPECT_EQ (veskprof::used.load(), (fitting + 100) * perRecord + 2);
    EXPECT_EQ (veskprof::dumpLimit(), veskprof::capacity);

    const auto text = veskprof::samplesText();
    const auto lines = juce::StringArray::fromLines (juce::String (text).trimEnd());
    EXPECT_EQ (lines.size(), fitting);
    EXPECT_EQ (lines[0], juce::String::repeatedString ("7f00 ", veskprof::maxFrames).trimEnd());
    EXPECT_EQ (veskprof::buf[fitting * perRecord], 0u) << "nothing written past the last stored record";
}

TEST_F (ProfilerTest, AReservationCountPast32BitsNeverWritesOutsideTheBuffer)
{
    // Where a 32-bit count would wrap to a negative offset.
    veskprof::used = (int64_t) INT_MAX - 10;
    // Each call reserves 11 words, so the first already takes the count to INT_MAX + 1, and four
    // end at INT_MAX + 34.
    for (int i = 0; i < 4; ++i)
        recordAddresses ({ 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa });
    EXPECT_GT (veskprof::used.load(), (int64_t) INT_MAX);
    EXPECT_EQ (veskprof::dumpLimit(), veskprof::capacity);
    EXPECT_EQ (veskprof::samplesText(), "");

    veskprof::used = -100; // not reachable by counting, but never an index
    recordAddresses ({ 0x1 });
    EXPECT_EQ (veskprof::dumpLimit(), 0);
    // Covers both halves of the test: neither the huge count nor the negative one may have led to
    // a write.
    EXPECT_TRUE (bufferUntouched());
}

TEST_F (ProfilerTest, ARealRunSamplesABusyLoop)
{
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE (veskprof::arm (1000));
    const auto armed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ (armed, "PROF armed every 1000us\n");

    // Volatile, so the compiler must keep the arithmetic and the loop really uses the processor.
    volatile double sink = 0;
    const auto start = std::clock();
    // std::clock measures processor time, so a busy machine does not shorten the work. A quarter
    // of a second at 1000 us a signal leaves room for about 250 samples, far more than the 5 lines
    // asked for below.
    while (std::clock() - start < CLOCKS_PER_SEC / 4)
        for (int i = 0; i < 10000; ++i)
            sink = sink + std::sqrt ((double) i);
    // Shutdown: disarm and dump into the exchange folder.
    const auto ipc = scratch.dir.getChildFile ("exchange");
    ::setenv ("VESKDAW_IPC", ipc.getFullPathName().toRawUTF8(), 1);
    ::testing::internal::CaptureStdout();
    veskprof::dumpAtShutdown();
    const auto dumped = ::testing::internal::GetCapturedStdout();
    ::unsetenv ("VESKDAW_IPC");
    ::signal (SIGPROF, SIG_DFL);
    const int64_t afterDisarm = veskprof::used.load();
    EXPECT_TRUE (juce::String (dumped).startsWith ("PROF dumped " + juce::String (veskprof::dumpLimit()) + " words -> "));
    // Compared after the dump, so this also shows that the buffer has not changed since the file
    // was written.
    EXPECT_EQ (ipc.getChildFile ("prof.samples").loadFileAsString().toStdString(), veskprof::samplesText());
    const auto maps = ipc.getChildFile ("prof.maps").loadFileAsString();
    EXPECT_TRUE (maps.contains ("veskdaw_shell_tests")) << "the process's own map";
    EXPECT_TRUE (maps.contains ("\r\n"));

    // More work after the dump, to give a timer that is still armed the chance to fire. SIGPROF is
    // back at its default action by now, which ends the process.
    for (int i = 0; i < 1000000; ++i)
        sink = sink + std::sqrt ((double) i);
    EXPECT_EQ (veskprof::used.load(), afterDisarm) << "no samples after the timer was disarmed";

    EXPECT_GT (veskprof::used.load(), 10);
    const auto lines = juce::StringArray::fromLines (juce::String (veskprof::samplesText()).trimEnd());
    EXPECT_GE (lines.size(), 5);
    for (const auto& line : lines)
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        EXPECT_GE (words.size(), 1);
        // A line is one stored stack, so it cannot have more words than the frames a record keeps.
        EXPECT_LE (words.size(), veskprof::maxFrames);
        EXPECT_TRUE (line.containsOnly ("0123456789abcdef ")) << line;
    }
}
