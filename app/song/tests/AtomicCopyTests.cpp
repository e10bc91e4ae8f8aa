// The streamed atomic copy: a large file copies without being held in
// memory, the limit and a stop refuse with nothing left behind, only regular
// files are read; and the sweep of the tools' stale scratch folders.

#include "song/AtomicFile.h"
#include "StoreTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veskdaw;
using veskdaw::testing::TempFolder;

namespace
{
// Lists files and folders directly inside the folder, hidden ones included, so a leftover
// temporary shows up as an extra name. Sorting makes the result comparable, since a directory has
// no fixed order.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names;
}

// ru_maxrss is a high-water mark, in kilobytes on Linux, that never falls while the process runs.
// Callers therefore compare two readings instead of using one alone.
long peakResidentKb()
{
    struct rusage u {};
    ::getrusage (RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// O_NONBLOCK lets the open of a FIFO without a writer return at once, so the tests can hand such a
// descriptor to the copy. The caller closes the descriptor.
int openForReading (const juce::File& f) { return ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
} // namespace

TEST (AtomicCopy, ALargeFileIsStreamedNotLoaded)
{
    // 384 MiB, sparse except for marks at its start, middle and end: a copy
    // that loads the source whole would raise the peak by its size.
    TempFolder tmp;
    const auto source = tmp.dir.getChildFile ("big.wav");
    constexpr off_t size = (off_t) 384 << 20;
    {
        const int fd = ::open (source.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        // pwrite past the end leaves holes, so almost no disk space is used. The middle mark sits
        // at byte 201326595, off any block boundary, and the last one ends exactly at size, which
        // fixes the file's length.
        ASSERT_EQ (::pwrite (fd, "head", 4, 0), 4);
        ASSERT_EQ (::pwrite (fd, "mid!", 4, size / 2 + 3), 4);
        ASSERT_EQ (::pwrite (fd, "tail", 4, size - 4), 4);
        ::close (fd);
    }
    // The media folder does not exist yet, so the copy also has to create it.
    const auto target = tmp.dir.getChildFile ("media/big.wav");
    int calls = 0;
    juce::int64 lastDone = 0, lastTotal = 0;
    CopyOptions options;
    options.progress = [&] (juce::int64 done, juce::int64 total) {
        ++calls;
        lastDone = done;
        lastTotal = total;
        return true;
    };
    // Read after the source has been written, so that only the copy can raise the peak between the
    // two readings.
    const long before = peakResidentKb();
    const int fd = openForReading (source);
    ASSERT_GE (fd, 0);
    juce::String error;
    ASSERT_TRUE (copyDescriptorAtomically (fd, target, options, &error)) << error;
    ::close (fd);
    // The allowance is 64 MiB, a sixth of the 384 MiB source: room for buffers, but not for the
    // whole file.
    EXPECT_LT (peakResidentKb() - before, 64 * 1024) << "the copy held the source in memory";
    EXPECT_EQ (target.getSize(), (juce::int64) size);
    // More than 100 calls over 384 MiB means that reports come less than 4 MiB apart on average.
    EXPECT_GT (calls, 100);   // progress with every buffer
    EXPECT_EQ (lastDone, (juce::int64) size);
    EXPECT_EQ (lastTotal, (juce::int64) size);
    auto in = target.createInputStream();
    // The fifth byte stays zero and ends the string for EXPECT_STREQ after each read of four
    // bytes.
    char mark[5] = {};
    for (const auto& [at, text] : { std::pair<off_t, const char*> { 0, "head" }, { size / 2 + 3, "mid!" }, { size - 4, "tail" } })
    {
        ASSERT_TRUE (in->setPosition (at));
        ASSERT_EQ (in->read (mark, 4), 4);
        EXPECT_STREQ (mark, text);
    }
    // The finished copy must be the only entry; a temporary left beside it would make the lists
    // differ.
    EXPECT_EQ (namesIn (target.getParentDirectory()), juce::StringArray ({ "big.wav" }));
}

// Runs each refusal against a target that already holds text, so both a damaged target and a stray
// file in its folder are noticed. The copies at the end use the same target, and the last one
// shows that it can still be replaced.
TEST (AtomicCopy, RefusalsLeaveTheTargetAndNoTemporary)
{
    TempFolder tmp;
    const auto source = tmp.dir.getChildFile ("take.wav");
    ASSERT_TRUE (source.replaceWithData (juce::MemoryBlock ((size_t) 3 << 20, true).getData(), (size_t) 3 << 20));
    const auto fifo = tmp.dir.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto media = tmp.dir.getChildFile ("media");
    ASSERT_TRUE (media.createDirectory());
    const auto target = media.getChildFile ("take.wav");
    ASSERT_TRUE (target.replaceWithText ("the old copy"));

    struct Case
    {
        const char* name;
        juce::File from;
        juce::int64 maxBytes;
        int stopAfter;   // progress calls before the stop; -1: never
        const char* says;
    };
    // The source has 3 MiB, so the 1 MiB limit refuses it, while the stopped case passes -1 and
    // gets as far as its progress calls. The media folder serves as a source too, since a folder
    // can be opened read-only and the copy itself has to turn it down.
    const Case cases[] = {
        { "over the limit", source, (juce::int64) 1 << 20, -1, "too large" },
        { "stopped midway", source, -1, 1, "stopped" },
        { "a FIFO", fifo, -1, -1, "not a regular file" },
        { "a folder", media, -1, -1, "not a regular file" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CopyOptions options;
        options.maxBytes = c.maxBytes;
        int calls = 0;
        // With stopAfter 1 the first call returns true and the second false, which ends the copy
        // after it has begun. For -1 no callback is set at all.
        if (c.stopAfter >= 0)
            options.progress = [&] (juce::int64, juce::int64) { return ++calls <= c.stopAfter; };
        const int fd = openForReading (c.from);
        ASSERT_GE (fd, 0);
        juce::String error;
        // The counter is an unsigned 32-bit value, so the difference below stays right even if it
        // wraps in between.
        const auto t0 = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (copyDescriptorAtomically (fd, target, options, &error));
        ::close (fd);
        EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 5000u);   // a FIFO never waits for a writer
        EXPECT_TRUE (error.contains (c.says)) << error;
        EXPECT_EQ (target.loadFileAsString(), "the old copy");
        EXPECT_EQ (namesIn (media), juce::StringArray ({ "take.wav" }));
    }
    // By name: a FIFO is not opened for a wait either, a missing source fails.
    EXPECT_FALSE (copyFileAtomically (fifo, target));
    EXPECT_FALSE (copyFileAtomically (tmp.dir.getChildFile ("missing.wav"), target));
    ASSERT_TRUE (copyFileAtomically (source, target));
    EXPECT_EQ (target.getSize(), source.getSize());
    EXPECT_EQ (namesIn (media), juce::StringArray ({ "take.wav" }));
}

TEST (AtomicCopy, StaleToolScratchFoldersAreSwept)
{
    TempFolder tmp;
    const auto now = juce::Time::currentTimeMillis();
    // Five minutes past the job limit, so a folder of this age can no longer belong to a running
    // job.
    const auto old = now - toolJobLimitMs - 5 * 60 * 1000;
    struct Case { const char* name; juce::int64 modifiedMs; bool goes; };
    // A folder goes only when both its name and its age fit. "vesk-scores" is old enough but lacks
    // the hyphen after "vesk-score", and "vesk-score-fresh1" has a fitting name but is one minute
    // old.
    const Case cases[] = {
        { "vesk-score-k2j4x9", old, true },     // a score export's
        { "veskdaw_tune_a81x", old, true },     // the tune lab's render
        { "vesk-score-fresh1", now - 60000, false },   // its job may still run
        { "vesk-scores", old, false },
        { "other-k2j4x9", old, false },
    };
    for (const auto& c : cases)
    {
        const auto d = tmp.dir.getChildFile (c.name);
        ASSERT_TRUE (d.createDirectory());
        // The file makes the folder non-empty, so the sweep has to delete contents as well. It is
        // written before the time is set, because adding an entry would renew the folder's
        // modification time.
        ASSERT_TRUE (d.getChildFile ("song.json").replaceWithText ("{}"));
        ASSERT_TRUE (d.setLastModificationTime (juce::Time (c.modifiedMs)));
    }
    // A link of the name to a folder elsewhere: neither it nor its target goes.
    const auto elsewhere = tmp.dir.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("keep").replaceWithText ("x"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (tmp.dir.getChildFile ("vesk-score-linked"), true));
    // Aged like the stale folders, so a sweep that followed the link would find a folder old
    // enough to delete.
    ASSERT_TRUE (elsewhere.setLastModificationTime (juce::Time (old)));

    // The two are the cases marked as going; the link has a matching name but must not add to the
    // count.
    EXPECT_EQ (removeStaleToolFolders (tmp.dir, now), 2);
    for (const auto& c : cases)
        EXPECT_EQ (tmp.dir.getChildFile (c.name).exists(), ! c.goes) << c.name;
    EXPECT_TRUE (elsewhere.getChildFile ("keep").existsAsFile());
}

// Tries readRegularFile on sources that could block, never end or not exist. The refusal has to
// come from what the path leads to, which is why a link to a FIFO is tried beside the FIFO itself.
TEST (AtomicCopy, OnlyRegularFilesAreReadAndNeverPastTheLimit)
{
    TempFolder tmp;
    const auto plain = tmp.dir.getChildFile ("state.vstpreset");
    ASSERT_TRUE (plain.replaceWithText ("0123456789"));
    const auto fifo = tmp.dir.getChildFile ("pipe.vstpreset");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = tmp.dir.getChildFile ("link.vstpreset");
    ASSERT_TRUE (fifo.createSymbolicLink (link, true));
    struct Case { const char* name; juce::File file; juce::int64 limit; bool reads; };
    // The limit is inclusive: the ten-byte file is read with a limit of 10 and refused with 9.
    // /dev/zero has no end, so a reader without the regular-file check would only stop at the
    // limit.
    const Case cases[] = {
        { "a regular file", plain, 10, true },
        { "over the limit", plain, 9, false },
        { "a FIFO", fifo, 1 << 20, false },
        { "a link to a FIFO", link, 1 << 20, false },
        { "a folder", tmp.dir, 1 << 20, false },
        { "a device", juce::File ("/dev/zero"), 1 << 20, false },
        { "missing", tmp.dir.getChildFile ("nope"), 1 << 20, false },
        { "no path", juce::File(), 1 << 20, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts with old contents, so a refused read that left the buffer untouched would fail
        // the last check: it must come back empty.
        juce::MemoryBlock got ("old", 3);
        const auto t0 = juce::Time::getMillisecondCounter();
        EXPECT_EQ (readRegularFile (c.file, got, c.limit), c.reads);
        EXPECT_LT (juce::Time::getMillisecondCounter() - t0, 5000u);   // never waits for a writer
        EXPECT_EQ (got.toString(), c.reads ? juce::String ("0123456789") : juce::String());
    }
}

// Both write routes check the target the same way before anything is
// written: no path, a folder in the target's place and a file in the place
// of its folder are refused with the same reason, and nothing is left behind.
TEST (AtomicCopy, BadTargetsAreRefusedAlikeByBothRoutes)
{
    TempFolder tmp;
    const auto source = tmp.dir.getChildFile ("take.wav");
    ASSERT_TRUE (source.replaceWithText ("the take"));
    const auto folder = tmp.dir.getChildFile ("media");
    ASSERT_TRUE (folder.createDirectory());
    // A regular file standing where a folder is needed; its text shows later whether a route
    // replaced it.
    const auto blocker = tmp.dir.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("keep"));

    struct Case
    {
        const char* name;
        juce::File target;
        juce::String says;
    };
    // Only the start of each message is compared, because the text after the last colon in the
    // folder case is not fixed here. An empty File has an empty path, so nothing is expected after
    // its colon.
    const Case cases[] = {
        { "no path", juce::File(), "not a file path: " },
        { "a folder", folder, "not a file path: " + folder.getFullPathName() },
        { "a file in the folder's place", blocker.getChildFile ("take.wav"), "cannot create folder " + blocker.getFullPathName() + ": " },
    };
    for (const bool copy : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (copy ? "copy, " : "write, ") + c.name);
            juce::String error;
            if (copy)
            {
                // Opened anew for each case, as the descriptor is closed after every attempt.
                const int fd = openForReading (source);
                ASSERT_GE (fd, 0);
                EXPECT_FALSE (copyDescriptorAtomically (fd, c.target, {}, &error));
                ::close (fd);
            }
            else
            {
                EXPECT_FALSE (writeTextAtomically (c.target, "x", &error));
            }
            EXPECT_TRUE (error.startsWith (c.says)) << error;
            EXPECT_TRUE (folder.isDirectory());
            EXPECT_EQ (blocker.loadFileAsString(), "keep");
            // Both folders are listed after each case, so a temporary left beside the target or
            // inside it is caught before the next case runs.
            EXPECT_EQ (namesIn (tmp.dir), juce::StringArray ({ "blocker", "media", "take.wav" }));
            EXPECT_EQ (namesIn (folder), juce::StringArray());
        }
}
