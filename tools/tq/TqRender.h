#pragma once
// The two jobs of the companion executable, callable without a process of
// their own (tests and benchmarks use them directly).

#include <juce_core/juce_core.h>

#include <functional>

namespace tq
{

struct RenderSettings
{
    double sampleRate = 44100.0;
    int bitDepth = 24;          // 16, 24 or 32 (float)
    int blockSize = 512;
    double maxTailSeconds = 4.0;
    bool progress = false;      // draw a progress bar on standard error
    juce::Array<juce::File> mediaFolders; // allowed besides the preference's media folders (--media)
    bool strict = false;        // anything left out fails the render, nothing is written (--strict)
};

struct RenderResult
{
    int exitCode = 0;           // 0 done; 1 bad option; 2 bad song; 3 output not writable;
                                // 4 render failed; 5 something left out under --strict
    juce::String message;       // the failure, or the summary line
    double seconds = 0.0;       // length of the written file
    double peakDb = -100.0;
    double wallSeconds = 0.0;
    double realtimeFactor = 0.0;
};

// Renders `songFile` into `outFile` from the song's start to its end, plus
// effect tails until silence (at most maxTailSeconds). Problems with single
// tracks are written to `warn` (one line each) and the rest still renders
// (with `strict`, nothing is rendered when anything is left out).
// The output is streamed to disk block by block (memory stays flat in the
// song's length) into a temporary file beside the target; only a file whose
// every write, sync and close succeeded and whose size and header match what
// was rendered is renamed over the target. An output that is the song file
// or one of its audio files is refused.
RenderResult renderSong (const juce::File& songFile, const juce::File& outFile, const RenderSettings&,
                         const std::function<void (const juce::String&)>& warn);

// Scans the standard VST3 folders into the payload root's known-plug-in
// cache. Returns the process exit code; reports on `out`.
int scanPlugins (const std::function<void (const juce::String&)>& out);

// The summary line of a finished render.
juce::String summaryLine (const RenderResult&);

} // namespace tq
