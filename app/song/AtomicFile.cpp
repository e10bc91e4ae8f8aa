/*
 * Replaces whole files by way of a temporary, reads and copies regular files through descriptors,
 * and sweeps up temporaries left behind. Each write runs through Temporary: open() makes the file,
 * writeAll() fills it, and finish() either renames it over the target or removes it. A copy by
 * path opens its source with openRegularFd() and hands the descriptor to
 * copyDescriptorAtomically(). The sweeps judge a leftover by the process id in its name or by its
 * age. Failures come back as false, with the reason in the optional error string.
 */
#include "song/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veskdaw
{
namespace
{
    const char* const kTmpTag = ".tmp-";

    // Takes the reason from errno, so it has to be called right after the system call that failed,
    // before another one can change it.
    void setError (juce::String* error, const juce::String& what, const juce::File& f)
    {
        if (error != nullptr)
            *error = what + " " + f.getFullPathName() + ": " + juce::String (std::strerror (errno));
    }

    // write() may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is tried again. On false, part of the data may already be in the
    // file.
    bool writeAll (int fd, const char* p, size_t n)
    {
        while (n > 0)
        {
            const auto w = ::write (fd, p, n);
            if (w < 0)
            {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += w;
            n -= (size_t) w;
        }
        return true;
    }

    // A rename is a change to the folder, so the folder needs its own fsync to survive a power
    // loss. Errors are ignored: the target has already been replaced by then.
    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    // The process id lets a later sweep find the writer, the atomic counter keeps threads of one
    // process apart, and the random part tells apart processes that had the same id.
    juce::String temporaryNameFor (const juce::File& target)
    {
        static std::atomic<juce::uint32> counter { 0 };
        return "." + target.getFileName() + kTmpTag + juce::String ((int) ::getpid()) + "-"
               + juce::String (counter.fetch_add (1) + 1) + "-"
               + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    }

    // The writer's process id inside a temporary's name
    // (".<name>.tmp-<pid>-<count>-<hex>"), or -1 for any other name.
    int temporaryOwner (const juce::String& fileName)
    {
        if (! fileName.startsWithChar ('.'))
            return -1;
        // The last tag counts, as the target's own name may contain one. In
        // ".song.json.tmp-1234-1-9f3a" the tag is at 10, the rest splits into 1234, 1 and 9f3a,
        // and the owner is 1234. An index below 2 would leave no target name after the dot.
        const int at = fileName.lastIndexOf (kTmpTag);
        if (at < 2)
            return -1;
        const auto parts = juce::StringArray::fromTokens (fileName.substring (at + (int) std::strlen (kTmpTag)), "-", "");
        // At most nine digits are taken for the process id, so getIntValue() cannot overflow.
        if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty()
            || ! parts[0].containsOnly ("0123456789") || ! parts[1].containsOnly ("0123456789")
            || ! parts[2].containsOnly ("0123456789abcdef") || parts[0].length() > 9)
            return -1;
        return parts[0].getIntValue();
    }

// The temporary a whole-file write goes through: made beside the target
// (in its folder, created when missing), then given the target's mode,
// flushed and renamed over it, or removed.
struct Temporary
{
    juce::File target, folder, file;
    mode_t mode = 0644;
    bool hadTarget = false;
    int fd = -1;

    // After a true result finish() must be called on every path, since no destructor closes the
    // descriptor or removes the file. After false there is nothing to finish.
    bool open (const juce::File& into, juce::String* error)
    {
        if (into == juce::File() || into.isDirectory())
        {
            if (error != nullptr)
                *error = "not a file path: " + into.getFullPathName();
            return false;
        }
        target = into;
        folder = target.getParentDirectory();
        if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        {
            setError (error, "cannot create folder", folder);
            return false;
        }
        struct stat st {};
        // The mode is read before the write, as the rename replaces the old file together with its
        // permissions. A new target keeps what 0644 and the umask give.
        hadTarget = ::stat (target.getFullPathName().toRawUTF8(), &st) == 0;
        if (hadTarget)
            mode = st.st_mode & 07777;
        file = folder.getChildFile (temporaryNameFor (target));
        // O_EXCL makes the open fail if the name is already taken, so another writer's temporary
        // is never overwritten.
        fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            setError (error, "cannot create", file);
        return fd >= 0;
    }

    // Ends the write: `ok` says whether every byte went in.
    bool finish (bool ok, juce::String* error)
    {
        // Each step runs only while ok still holds, so the first error reported is the one the
        // caller sees. Mode and data are flushed before the rename; otherwise a crash could leave
        // the target's name on a file whose bytes never reached the disk.
        if (ok && hadTarget && ::fchmod (fd, mode) != 0)
        {
            setError (error, "cannot set permissions of", file);
            ok = false;
        }
        if (ok && ::fsync (fd) != 0)
        {
            setError (error, "cannot flush", file);
            ok = false;
        }
        // The descriptor is closed even after a failure, but a close error is reported only if
        // nothing failed earlier.
        if (::close (fd) != 0 && ok)
        {
            setError (error, "cannot close", file);
            ok = false;
        }
        fd = -1;
        // Both names are in the same folder and so on one file system, which rename() needs to
        // swap them in a single step.
        if (ok && ::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            setError (error, "cannot rename over", target);
            ok = false;
        }
        if (! ok)
        {
            ::unlink (file.getFullPathName().toRawUTF8());
            return false;
        }
        syncFolder (folder);
        return true;
    }
};
}

// The type is checked on the open descriptor rather than the path, so the file checked is the file
// read. The caller must close the descriptor returned; on -1 nothing stays open.
int openRegularFd (const juce::File& file, struct stat& st)
{
    if (file == juce::File())
        return -1;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
    {
        ::close (fd);
        return -1;
    }
    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool readRegularFile (const juce::File& file, juce::MemoryBlock& into, juce::int64 maxBytes)
{
    into.reset();
    struct stat st {};
    const int fd = openRegularFd (file, st);
    if (fd < 0)
        return false;
    bool ok = (juce::int64) st.st_size <= maxBytes;
    if (ok)
    {
        // One byte more than allowed shows a file that grew past the limit.
        into.setSize ((size_t) std::min<juce::int64> (maxBytes + 1, (juce::int64) st.st_size + 1));
        size_t got = 0;
        while (got < into.getSize())
        {
            const auto n = ::pread (fd, static_cast<char*> (into.getData()) + got, into.getSize() - got, (off_t) got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // Zero is the end of the file, the normal way out; a negative result is a read
                // error and fails the whole read.
                ok = n == 0;
                break;
            }
            got += (size_t) n;
        }
        ok = ok && (juce::int64) got <= maxBytes;
        into.setSize (ok ? got : 0);
    }
    ::close (fd);
    if (! ok)
        into.reset();
    return ok;
}

FileVersion fileVersionOf (const juce::File& file)
{
    FileVersion v;
    struct stat st {};
    if (::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode))
    {
        // Nanoseconds are cut to whole milliseconds: 12 s and 345678901 ns give 12345.
        v.modifiedMs = (juce::int64) st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
        v.inode = (juce::uint64) st.st_ino;
        v.size = (juce::int64) st.st_size;
    }
    return v;
}

bool isAtomicTemporaryName (const juce::String& fileName)
{
    // Process id 0 is turned down too, since kill() with 0 addresses the caller's own process
    // group rather than one process.
    return temporaryOwner (fileName) > 0;
}

bool writeFileAtomically (const juce::File& target, const void* data, size_t size, juce::String* error)
{
    Temporary tmp;
    if (! tmp.open (target, error))
        return false;

    bool ok = writeAll (tmp.fd, static_cast<const char*> (data), size);
    if (! ok)
        setError (error, "cannot write", tmp.file);
    return tmp.finish (ok, error);
}

bool writeTextAtomically (const juce::File& target, const juce::String& text, juce::String* error)
{
    const char* utf8 = text.toRawUTF8();
    return writeFileAtomically (target, utf8, std::strlen (utf8), error);
}

bool copyFileAtomically (const juce::File& source, const juce::File& target, juce::String* error)
{
    struct stat st {};
    const int fd = openRegularFd (source, st);
    if (fd < 0)
    {
        if (error != nullptr)
            *error = "cannot read " + source.getFullPathName();
        return false;
    }
    // The empty options mean no size limit and no progress calls. The source descriptor was opened
    // here, so it is closed here whatever the result.
    const bool ok = copyDescriptorAtomically (fd, target, {}, error);
    ::close (fd);
    return ok;
}

bool copyDescriptorAtomically (int sourceFd, const juce::File& target, const CopyOptions& options, juce::String* error)
{
    auto fail = [error] (const juce::String& why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    struct stat src {};
    if (sourceFd < 0 || ::fstat (sourceFd, &src) != 0 || ! S_ISREG (src.st_mode))
        return fail ("not a regular file");
    const auto total = (juce::int64) src.st_size;
    // A negative maxBytes means no limit. The size is checked before the temporary is made, so a
    // source already too large costs no writing.
    if (options.maxBytes >= 0 && total > options.maxBytes)
        return fail ("too large to copy (" + juce::File::descriptionOfSizeInBytes (total) + ", at most "
                     + juce::File::descriptionOfSizeInBytes (options.maxBytes) + ")");

    Temporary tmp;
    if (! tmp.open (target, error))
        return false;

    constexpr size_t bufferBytes = 1 << 20;
    std::unique_ptr<char[]> buffer (new char[bufferBytes]);
    juce::int64 done = 0;
    bool ok = true;
    for (;;)
    {
        // pread() reads at the offset done and leaves the descriptor's own position alone. A
        // source of 3 MiB takes three full buffers and a fourth read that returns 0.
        const auto n = ::pread (sourceFd, buffer.get(), bufferBytes, (off_t) done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = fail ("cannot read the source: " + juce::String (std::strerror (errno)));
            break;
        }
        if (n == 0)
            break;
        // The source may grow during the copy, so the limit is tested again for each buffer before
        // it is written.
        if (options.maxBytes >= 0 && done + n > options.maxBytes)
        {
            ok = fail ("the source grew past " + juce::File::descriptionOfSizeInBytes (options.maxBytes) + " while it was copied");
            break;
        }
        if (! writeAll (tmp.fd, buffer.get(), (size_t) n))
        {
            setError (error, "cannot write", tmp.file);
            ok = false;
            break;
        }
        done += n;
        // The total never falls below done, even when the source has grown since its size was
        // taken. An empty source makes no progress call.
        if (options.progress && ! options.progress (done, std::max (total, done)))
        {
            ok = fail ("the copy was stopped");
            break;
        }
    }
    // Every way out of the loop ends here; with ok false the temporary is removed and the error
    // already set is kept.
    return tmp.finish (ok, error);
}

int removeStaleTemporaries (const juce::File& folder)
{
    int removed = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*" + juce::String (kTmpTag) + "*"))
    {
        const auto name = f.getFileName();
        if (! isAtomicTemporaryName (name))
            continue;
        const int owner = temporaryOwner (name);
        // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it
        // runs under another user, so its temporary stays.
        const bool ownerAlive = owner == (int) ::getpid() || ::kill (owner, 0) == 0 || errno == EPERM;
        if (! ownerAlive && f.deleteFile())
            ++removed;
    }
    return removed;
}

bool isToolTemporaryName (const juce::String& name)
{
    // The length tests ask for at least one character besides the fixed parts: ".connect-" alone
    // has 9 and is refused, ".a.part" has 7 and passes.
    return (name.startsWith (".connect-") && name.length() > 9) || (name.endsWith (".mid.part") && name.length() > 9)
           || (name.startsWith (".") && name.endsWith (".part") && name.length() > 6)
           || (name.endsWith (".part.wav") && name.length() > 9);
}

int removeToolTemporaries (const juce::File& folder, juce::int64 nowMs, juce::int64 olderThanMs)
{
    int removed = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
    {
        if (! isToolTemporaryName (f.getFileName()))
            continue;
        struct stat st {};
        // lstat() looks at the entry itself, so a symbolic link is skipped even when it points to
        // a regular file.
        if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
            continue;
        const auto modifiedMs = (juce::int64) st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
        // The age must exceed the limit: with the default of 1860000 ms, a file exactly 31 minutes
        // old stays.
        if (nowMs - modifiedMs > olderThanMs && ::unlink (f.getFullPathName().toRawUTF8()) == 0)
            ++removed;
    }
    return removed;
}

int removeStaleToolFolders (const juce::File& tempFolder, juce::int64 nowMs, juce::int64 olderThanMs)
{
    int removed = 0;
    for (const auto& f : tempFolder.findChildFiles (juce::File::findDirectories, false, "*"))
    {
        const auto name = f.getFileName();
        // "vesk-score-" has 11 characters, so that bare prefix is too short to match.
        if (! (name.startsWith ("vesk-score-") || name.startsWith ("veskdaw_tune_")) || name.length() < 12)
            continue;
        struct stat st {};
        if (::lstat (f.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode) || st.st_uid != ::getuid())
            continue;
        const auto modifiedMs = (juce::int64) st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
        // Passing false keeps the deletion from following symbolic links out of the folder.
        if (nowMs - modifiedMs > olderThanMs && f.deleteRecursively (false))
            ++removed;
    }
    return removed;
}

} // namespace veskdaw
