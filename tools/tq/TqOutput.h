#pragma once
// The output file of a render, written so that nothing partial ever takes
// the target's name and nothing is left behind on failure.
//
// The data goes into a file with no name in the target's folder (O_TMPFILE):
// a crash, even kill -9, leaves nothing behind. Where the file system has no
// unnamed files, a hidden ".<name>.tq-part-XXXXXX" is used instead and removed
// on every failure path and on fatal signals. commit() checks every write,
// flushes the data to disk, checks the size against what was written, gives
// the file a hidden name, lets the caller verify it, and renames it over the
// target; only then is the target replaced.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tq
{

class OutputFile
{
public:
    ~OutputFile(); // removes what an uncommitted file left

    // Creates the temporary file beside `target`; null with `error` set when
    // the folder cannot be written.
    static std::unique_ptr<OutputFile> create (const juce::File& target, juce::String& error);

    // A seekable stream onto the file, for a writer that takes ownership of
    // it. Every failed write or seek is remembered (failed(), error()).
    std::unique_ptr<juce::OutputStream> makeStream();

    bool failed() const noexcept { return status->failed; }
    juce::String error() const { return status->error; }
    // Bytes written up to the furthest position reached.
    juce::int64 bytesWritten() const noexcept { return status->highWater; }

    // Flushes and syncs the file, checks that its size is `expectedSize`,
    // names it, runs `verify` on the named file (false refuses it) and
    // renames it over the target. False with `error` set on any failure; the
    // temporary file is then removed and the target is untouched.
    bool commit (juce::int64 expectedSize, const std::function<bool (const juce::File&, juce::String&)>& verify,
                 juce::String& error);

    // Installs handlers (once) that remove named temporaries when the
    // process dies of a signal (interrupt, termination, crash).
    static void installSignalCleanup();

    struct Status
    {
        int fd = -1;
        bool failed = false;
        juce::String error;
        juce::int64 highWater = 0;
    };

private:
    OutputFile() = default;
    juce::File target, named;   // `named`: the hidden file (fallback, or after commit's link)
    bool unnamed = false;       // an O_TMPFILE file
    bool committed = false;
    std::shared_ptr<Status> status = std::make_shared<Status>();
    void discard();
};

// True when the two files are one file: the same path once symbolic links
// are followed, or the same device and inode.
bool sameFile (const juce::File& a, const juce::File& b);

} // namespace tq
