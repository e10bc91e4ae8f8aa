#pragma once
// Where the program's files live: the payload root (songs, agent, tools,
// instruments, kits ...), the exchange folder shared with the producer, and
// the interpreter that runs the tool scripts.

#include <juce_core/juce_core.h>

namespace veskdaw
{

// The payload root. VESKDAW_ROOT when set and not empty (read again on every
// call, a relative value taken from the working folder). Otherwise resolved
// once per run and kept: the build-time source folder when it holds
// "agent/sidecar.py"; else the executable's folder or one of its 7 nearest
// ancestors that holds it; else the build-time folder. Safe from any thread.
juce::File veskdawRoot();

// The interpreter for tool scripts: the full path of the root's
// ".venv/bin/python" when that file exists, else "python3".
juce::String pythonExe();

// The search behind veskdawRoot() without the environment and the cache:
// buildRoot when it holds "agent/sidecar.py"; else the first of exeFolder and
// its 7 nearest ancestors (stopping at the file-system root) that holds it;
// else buildRoot.
juce::File resolvePayloadRoot (const juce::File& buildRoot, const juce::File& exeFolder);

// The folder fixed at build time (the source tree); an empty File when the
// build did not set one.
juce::File buildTimeRoot();

// The exchange folder: VESKDAW_IPC when set and not empty, else "agent/ipc"
// of the payload root. Created when missing.
juce::File exchangeDir();

// The payload root's own "agent/ipc", whatever VESKDAW_IPC says (the sidecar
// pid, its crash log and the candidates file always live here). Created when
// missing.
juce::File rootExchangeDir();

// "songs" of the payload root (not created).
juce::File songsDir();

// "songs/.journal" of the payload root (not created).
juce::File journalDir();

} // namespace veskdaw
