#pragma once
// Crash-safe whole-file writes. The new content goes into a temporary file in
// the target's own folder, is flushed to the disk (fsync) and then renamed
// over the target, and the folder itself is synced. A crash or kill at any
// moment leaves either the old or the new file, never a torn one. A killed
// writer can leave its temporary behind; such files never end in ".json"
// (".<target name>.tmp-<pid>-<n>"), so no song listing mistakes them for
// songs, and removeStaleTemporaries() sweeps those of dead writers.

#include <juce_core/juce_core.h>

#include <functional>

#include <sys/stat.h>

namespace veskdaw
{

// Replaces target with the given bytes. Creates the target's folder when
// missing. Keeps an existing target's permission bits. Returns false (and the
// target unchanged) on any failure; the reason goes to *error when given.
bool writeFileAtomically (const juce::File& target, const void* data, size_t size,
                          juce::String* error = nullptr);

// The same for text, written as UTF-8 without byte-order mark, unchanged
// otherwise (line ends are the caller's business).
bool writeTextAtomically (const juce::File& target, const juce::String& text,
                          juce::String* error = nullptr);

// A byte copy of source over target, written atomically and streamed: a
// fixed buffer at a time into the temporary, flushed, renamed over the
// target; the temporary is removed on any failure, the target unchanged.
// Only a regular file is copied (a FIFO or device is refused before a byte
// is read).
bool copyFileAtomically (const juce::File& source, const juce::File& target,
                         juce::String* error = nullptr);

struct CopyOptions
{
    juce::int64 maxBytes = -1;   // a source larger than this (also one that grows past it) is refused
    // Called after every buffer with the bytes copied and the source's size;
    // false stops the copy (a failure: nothing is left behind).
    std::function<bool (juce::int64 done, juce::int64 total)> progress;
};

// The same for an open descriptor of a regular file (read with pread from
// its start; the descriptor stays the caller's), with a limit and progress.
bool copyDescriptorAtomically (int sourceFd, const juce::File& target, const CopyOptions& options,
                               juce::String* error = nullptr);

// Files named from outside (a drop, a song's paths) may be a FIFO, a socket
// or a device: opening one for reading blocks (a FIFO waits for a writer) or
// never ends, and juce::File::existsAsFile() is true for them. These open
// with O_NONBLOCK, so the open itself never waits, then check the open
// descriptor with fstat: anything but a regular file is refused before a
// byte is read.

// A read-only descriptor of the regular file `file` (its status in st; the
// reads block as usual); -1 for anything else.
int openRegularFd (const juce::File& file, struct stat& st);

// The whole of the regular file `file` of at most maxBytes; false (into
// empty) for anything else, also a file that grows past the limit.
bool readRegularFile (const juce::File& file, juce::MemoryBlock& into, juce::int64 maxBytes);

// What tells one version of a file from the next: its modification time in
// milliseconds (finer than juce::File's whole seconds), its inode (every
// atomic write makes a new one) and its size. All 0 when the file is missing.
struct FileVersion
{
    juce::int64 modifiedMs = 0;
    juce::uint64 inode = 0;
    juce::int64 size = 0;

    bool operator== (const FileVersion& o) const { return modifiedMs == o.modifiedMs && inode == o.inode && size == o.size; }
    bool operator!= (const FileVersion& o) const { return ! (*this == o); }
};
FileVersion fileVersionOf (const juce::File& file);

// True for the name of a temporary made by writeFileAtomically.
bool isAtomicTemporaryName (const juce::String& fileName);

// Deletes the temporaries in folder whose writing process no longer runs.
// Returns how many were deleted.
int removeStaleTemporaries (const juce::File& folder);

// The payload's tools write through temporaries of their own: ".connect-*"
// (the connectors' imports and exports), "*.mid.part" (the MIDI export),
// ".*.part" in songs/media (stems) and "*.part.wav" (a dropped file's
// conversion). True for such a name.
bool isToolTemporaryName (const juce::String& fileName);

// The longest a tool job of the window may run before it is ended; a tool
// temporary older than this belongs to no running job.
constexpr juce::int64 toolJobLimitMs = (juce::int64) 30 * 60 * 1000;

// Deletes the tool temporaries in folder (not recursive) last modified more
// than olderThanMs before nowMs. Returns how many were deleted.
int removeToolTemporaries (const juce::File& folder, juce::int64 nowMs, juce::int64 olderThanMs = toolJobLimitMs + 60000);

// The tools' scratch folders in the temporary folder, /tmp for a tool the
// window starts ("vesk-score-*" of the score export, "veskdaw_tune_*" of the
// tune lab's renders): this user's
// folders, not links, last modified more than olderThanMs before nowMs, are
// deleted with what they hold. Returns how many went.
int removeStaleToolFolders (const juce::File& tempFolder, juce::int64 nowMs,
                            juce::int64 olderThanMs = toolJobLimitMs + 60000);

} // namespace veskdaw
