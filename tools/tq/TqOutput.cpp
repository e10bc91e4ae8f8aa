/*
 * Writes a render's bytes to a temporary file and moves it onto the target only once the checks
 * have passed. create() opens the temporary, makeStream() gives an FdStream that fills it, and
 * commit() checks, names, verifies and renames it; without a successful commit the destructor
 * drops it. Stream and file share one Status, so write errors outlive the stream, which must be
 * flushed or destroyed before commit() so that its buffered bytes count. Named temporaries are
 * also listed in a fixed table that the signal handler walks.
 */
#include "TqOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

namespace tq
{
namespace
{
// Call it straight after the failed call, since a later library call may change errno.
juce::String systemError (const char* what)
{
    return juce::String (what) + ": " + juce::String (std::strerror (errno));
}

// Named temporaries that a fatal signal removes. Fixed storage: the handler
// may not allocate.
constexpr int maxPending = 8;
char pendingPaths[maxPending][4096];
std::atomic<bool> pendingUsed[maxPending];

// Returns the slot, or -1 when the path with its terminator does not fit or every slot is taken.
int addPending (const juce::File& f)
{
    const auto path = f.getFullPathName().toStdString();
    if (path.size() >= sizeof (pendingPaths[0]))
        return -1;
    for (int i = 0; i < maxPending; ++i)
        if (! pendingUsed[i].load())
        {
            // The path goes in before the flag is set, so a handler that sees the flag finds a
            // complete name.
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            pendingUsed[i].store (true);
            return i;
        }
    return -1;
}

void removePending (const juce::File& f)
{
    const auto path = f.getFullPathName().toStdString();
    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i].load() && path == pendingPaths[i])
            pendingUsed[i].store (false);
}

extern "C" void cleanupOnSignal (int sig)
{
    for (int i = 0; i < maxPending; ++i)
        if (pendingUsed[i].load())
            ::unlink (pendingPaths[i]);
    // Restoring the default action and raising the signal again lets the process end by that same
    // signal, so its parent sees the real cause.
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

// A seekable stream onto a file descriptor that buffers writes and records
// every failure in the shared status.
class FdStream : public juce::OutputStream
{
public:
    explicit FdStream (std::shared_ptr<OutputFile::Status> s) : status (std::move (s)) { buffer.reserve (bufferSize); }
    ~FdStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        // Buffered bytes belong to the old position, so they must be written before the descriptor
        // moves.
        if (! flushBuffer())
            return false;
        if (::lseek (status->fd, (off_t) newPosition, SEEK_SET) < 0)
            return fail (systemError ("seek"));
        position = newPosition;
        return true;
    }

    // Counts bytes not yet written: with 4096 in the file and 100 buffered the result is 4196.
    juce::int64 getPosition() override { return position + (juce::int64) buffer.size(); }

    bool write (const void* data, size_t numBytes) override
    {
        if (status->failed)
            return false;
        if (buffer.size() + numBytes > bufferSize && ! flushBuffer())
            return false;
        // A block of bufferSize or more skips the buffer. The buffer is empty here: had it held
        // even one byte, the sum above would have exceeded bufferSize and flushed it, so the byte
        // order is kept.
        if (numBytes >= bufferSize)
            return writeAll (static_cast<const char*> (data), numBytes);
        const auto* bytes = static_cast<const char*> (data);
        buffer.insert (buffer.end(), bytes, bytes + numBytes);
        return true;
    }

private:
    static constexpr size_t bufferSize = 1 << 20;
    std::shared_ptr<OutputFile::Status> status;
    std::vector<char> buffer;
    juce::int64 position = 0;

    bool fail (const juce::String& why)
    {
        // Keeps the first error, which a later one would otherwise overwrite.
        if (! status->failed)
        {
            status->failed = true;
            status->error = why;
        }
        return false;
    }

    bool writeAll (const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            // write() may take fewer bytes than asked, so the loop goes on with the rest; an
            // interrupted call is simply tried again.
            const auto n = ::write (status->fd, data, numBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return fail (systemError ("write"));
            data += n;
            numBytes -= (size_t) n;
            position += n;
            // Seeking back to rewrite a header lowers position but not this mark: after 1000
            // bytes, a seek to 0 and 44 more, position is 44 and highWater still 1000.
            status->highWater = juce::jmax (status->highWater, position);
        }
        return true;
    }

    bool flushBuffer()
    {
        if (buffer.empty())
            return ! status->failed;
        const bool ok = ! status->failed && writeAll (buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
};

juce::File hiddenNameFor (const juce::File& target)
{
    return target.getParentDirectory().getNonexistentChildFile (
        "." + target.getFileNameWithoutExtension() + ".tq-part", target.getFileExtension(), false);
}
} // namespace

void OutputFile::installSignalCleanup()
{
    static std::atomic<bool> installed { false };
    if (installed.exchange (true))
        return;
    for (int sig : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (sig, cleanupOnSignal);
}

std::unique_ptr<OutputFile> OutputFile::create (const juce::File& target, juce::String& error)
{
    std::unique_ptr<OutputFile> out (new OutputFile());
    out->target = target;
    const auto folder = target.getParentDirectory().getFullPathName();

#ifdef O_TMPFILE
    // Whatever makes this open fail, the code falls through to the named temporary, and only that
    // one's error is reported.
    out->status->fd = ::open (folder.toRawUTF8(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (out->status->fd >= 0)
    {
        out->unnamed = true;
        return out;
    }
#endif

    // no unnamed files here: a hidden temporary that is removed on failure
    auto pattern = (folder + "/." + target.getFileNameWithoutExtension() + ".tq-part-XXXXXX").toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back (0);
    out->status->fd = ::mkostemp (path.data(), O_CLOEXEC);
    if (out->status->fd < 0)
    {
        error = "cannot write into " + folder + " (" + juce::String (std::strerror (errno)) + ")";
        return nullptr;
    }
    out->named = juce::File (juce::String (path.data()));
    // mkostemp() gives access to the owner only. The umask can be read only by setting it, so it
    // is set and put back, then the usual mode is applied: a mask of 022 gives 0644.
    const auto mask = ::umask (0);
    ::umask (mask);
    ::fchmod (out->status->fd, 0666 & ~mask);
    addPending (out->named);
    return out;
}

OutputFile::~OutputFile()
{
    if (! committed)
        discard();
    if (status->fd >= 0)
        ::close (status->fd);
}

// Does nothing for an unnamed file, which vanishes when its descriptor closes, and nothing on a
// second call, because named is cleared.
void OutputFile::discard()
{
    if (named != juce::File())
    {
        ::unlink (named.getFullPathName().toRawUTF8());
        removePending (named);
        named = juce::File();
    }
}

std::unique_ptr<juce::OutputStream> OutputFile::makeStream()
{
    return std::make_unique<FdStream> (status);
}

bool OutputFile::commit (juce::int64 expectedSize, const std::function<bool (const juce::File&, juce::String&)>& verify,
                         juce::String& error)
{
    auto fail = [this, &error] (const juce::String& why)
    {
        error = why;
        discard();
        return false;
    };

    if (status->failed)
        return fail (status->error);
    if (::fsync (status->fd) != 0)
        return fail (systemError ("sync"));
    struct stat st {};
    if (::fstat (status->fd, &st) != 0)
        return fail (systemError ("stat"));
    // Both must match: st_size is what the file system holds, highWater is how far the stream's
    // writes got.
    if ((juce::int64) st.st_size != expectedSize || status->highWater != expectedSize)
        return fail ("the file holds " + juce::String ((juce::int64) st.st_size) + " bytes, "
                     + juce::String (expectedSize) + " expected");

    if (unnamed)
    {
        // give the unnamed file a hidden name beside the target
        const auto hidden = hiddenNameFor (target);
        const auto self = "/proc/self/fd/" + juce::String (status->fd);
        // The link must be made while the descriptor is open, as an unnamed file is gone once it
        // closes. The /proc entry is a symbolic link, hence AT_SYMLINK_FOLLOW. linkat() cannot
        // replace an existing file, so the target's name is taken by the rename further down.
        if (::linkat (AT_FDCWD, self.toRawUTF8(), AT_FDCWD, hidden.getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW) != 0)
            return fail (systemError ("link"));
        named = hidden;
        addPending (named);
    }

    const int fd = status->fd;
    // Cleared before the close, so the destructor does not close the same number again, even when
    // close() fails.
    status->fd = -1;
    if (::close (fd) != 0)
        return fail (systemError ("close"));

    juce::String why;
    if (verify != nullptr && ! verify (named, why))
        return fail (why);

    if (::rename (named.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return fail (systemError ("rename"));
    removePending (named);
    named = juce::File();
    committed = true;

    // the rename itself reaches the disk with the folder
    const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return true;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // The path comparison also works for an output that does not exist yet; the device and inode
    // test below catches hard links, but needs both files to exist.
    std::error_code ec1, ec2;
    const auto ca = std::filesystem::weakly_canonical (a.getFullPathName().toStdString(), ec1);
    const auto cb = std::filesystem::weakly_canonical (b.getFullPathName().toStdString(), ec2);
    if (! ec1 && ! ec2 && ca == cb)
        return true;
    struct stat sa {}, sb {};
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace tq
