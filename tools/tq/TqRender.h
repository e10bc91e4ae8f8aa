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
};

struct RenderResult
{
    int exitCode = 0;           // 0 done; 2 bad song; 3 output not writable; 4 render failed
    juce::String message;       // the failure, or the summary line
    double seconds = 0.0;       // length of the written file
    double peakDb = -100.0;
    double wallSeconds = 0.0;
    double realtimeFactor = 0.0;
};

// Renders `songFile` into `outFile` from the song's start to its end, plus
// effect tails until silence (at most maxTailSeconds). Problems with single
// tracks are written to `warn` (one line each) and the rest still renders.
// Writes a temporary file beside the target and renames it, so a failure
// never leaves a partial file under the target's name.
RenderResult renderSong (const juce::File& songFile, const juce::File& outFile, const RenderSettings&,
                         const std::function<void (const juce::String&)>& warn);

// Scans the standard VST3 folders into the payload root's known-plug-in
// cache. Returns the process exit code; reports on `out`.
int scanPlugins (const std::function<void (const juce::String&)>& out);

// The summary line of a finished render.
juce::String summaryLine (const RenderResult&);

} // namespace tq
