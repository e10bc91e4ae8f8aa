#pragma once
// Run-time Faust compile: a voice or effect may name a Faust source of the
// payload ("instruments/<name>.dsp") that is not one of the built-in DSP
// classes. The source is compiled with libfaust's interpreter backend into a
// factory that is kept per name until the file changes; every request makes a
// new instance from it.
//
// Threads: any thread except an audio thread. Every compile, instance creation
// and instance deletion is serialised by one program-wide lock (libfaust keeps
// global tables); so does an instance's init. An instance's compute and
// instanceClear never take it. Compiles are slow (milliseconds for a small
// source, up to seconds for one that imports the standard libraries).

#include <faust/dsp/dsp.h>

#include <string>

namespace veskdaw
{

// The source file for a DSP name, or "" when none can be opened. Candidates,
// first readable wins: $VESKDAW_ROOT/instruments/<name>.dsp (when set),
// instruments/<name>.dsp under the working folder, $APPDIR/usr/share/
// veskdaw-payload/instruments/<name>.dsp (packaged install, when set), and
// last the payload root's instruments folder. A name that is not a plain file
// name (empty, with a path separator, starting with '.', or with a NUL byte)
// never finds a file.
std::string jitDspPath(const std::string& name);

// A new DSP instance compiled from the name's source, owned by the caller (not
// initialised: call init, then buildUserInterface), or null with a message in
// `error`. The factory is cached by path, modification time and size: an
// unchanged file is never compiled twice, and a source that failed to compile
// is not compiled again until the file changes (the cached message is given
// back). Each compile that fails writes "[fxdbg] JIT <name> FAILED: <message>"
// to standard error. The instance keeps its factory alive: a factory replaced
// because its file changed is released when its last instance is deleted.
::dsp* createJitFaustDsp(const std::string& name, std::string& error);

// The folder handed to the compiler with "-I" for the Faust standard
// libraries: VESKDAW_FAUST_LIB_PATH when set, else "/usr/share/faust". Read on
// the first compile and kept for the run. The source's own folder's "lib"
// folder (the payload's instruments/lib) is passed too, before it.
std::string faustLibPath();

namespace faustjit
{
// Whether the compiler and the Faust hosts write their "[fxdbg]" build
// lines (a compiled source, a failed build, an unbound control) to standard
// error. An option of the run, set when the program's engine is made
// (createVeskdawEngine); off until then. Any thread.
void setBuildLines(bool on) noexcept;
bool buildLines() noexcept;

// How many times the compiler ran (successful or not) since the start.
int compileCount();

// Marks the calling thread as an audio thread while a host renders a block.
// A compile or instance creation requested from a marked thread is refused
// (null, error "run-time compile refused on an audio thread") and counted, so
// tests can prove that no block render ever reaches the compiler.
void markAudioThread(bool rendering) noexcept;
bool isMarkedAudioThread() noexcept;
int refusedOnAudioThread();

struct ScopedAudioThreadMark
{
    ScopedAudioThreadMark() noexcept : previous(isMarkedAudioThread()) { markAudioThread(true); }
    ~ScopedAudioThreadMark() { markAudioThread(previous); }
    ScopedAudioThreadMark(const ScopedAudioThreadMark&) = delete;
    ScopedAudioThreadMark& operator=(const ScopedAudioThreadMark&) = delete;
    bool previous;
};
} // namespace faustjit

} // namespace veskdaw
