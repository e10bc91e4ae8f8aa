#pragma once
// A thread that keeps reading a child process's output, so the child never
// blocks on a full pipe, and collects it as text for its owner.
//
// Life: idle (no process) -> running (attach) -> ended (the child's output is
// at its end, or detach). Restartable: attach the next child.
//
// The process is never destroyed under a running drain, whatever the order:
//  - the drain registers itself as the process's reader, and a process that
//    is released or destroyed first detaches the drain (stopping its thread)
//    before it closes its pipes;
//  - the drain's destructor stops its thread first and unregisters;
//  - and by convention an owner declares each drain after the process it
//    reads (MainComponent does), so the drains die first.
// Every read happens under the drain's lock, and the process pointer is only
// changed under it, so a detached drain never touches the process again.

#include "song/Subprocess.h"

#include <juce_core/juce_core.h>

namespace veskdaw
{

class PipeDrain : public juce::Thread, private Subprocess::Reader
{
public:
    static constexpr int kBlockBytes = 16384;
    static constexpr int kIdleMs = 50;
    static constexpr int kStopTimeoutMs = 2000;

    PipeDrain();
    ~PipeDrain() override;

    // Reads p's output from now on and starts the thread. p should be started
    // with merged output (a separate stderr pipe is not read). A drain still
    // attached to another process is detached first; a process that is
    // started again detaches its drain, which the owner then attaches anew.
    void attach (Subprocess& p);

    // Stops the thread (waiting up to timeoutMs), forgets the process and
    // returns the text collected so far, emptying it. Safe to call when idle.
    juce::String detach (int timeoutMs = 4000);

    // The collected text, emptied (the process stays attached).
    juce::String takeText();

    // A copy of the collected text.
    juce::String text() const;

    bool isAttached() const;

    void run() override;

private:
    void processGoing (Subprocess&) override;
    void stop (int timeoutMs);
    void appendBlock (const char* data, int size);

    Subprocess* process = nullptr;       // not owned; null = detached
    juce::CriticalSection lock;
    juce::String collected;
    juce::MemoryBlock pendingUtf8;       // an incomplete character left by the last block
};

} // namespace veskdaw
