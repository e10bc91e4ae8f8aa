#pragma once
// The views' caches made ahead, in idle time after start. A view's first
// showing builds what it keeps (the mixer's still layer, a backdrop of a new
// size, the score's model): IdlePrep runs those builds before the user asks
// for the view, one step per idle slice on the message thread, so no slice
// holds up a frame for longer than one build.
//
//  - A slice runs only while the window is idle (Host::busy() false: no
//    input, no playback, no animation in the moments before); a busy slice
//    is tried again later, the step not taken.
//  - restart() drops the steps not yet run and starts the pass again after
//    the first delay (a new song: what was made for the old one is keyed on
//    it and is simply not used; the new song's caches are made in turn).
//  - After the last step nothing more is scheduled: the pass costs nothing
//    at rest.
//
// Message thread only. The slices scheduled through the host may outlive
// this object: they do nothing then.

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace veskdaw
{

class IdlePrep
{
public:
    struct Host
    {
        virtual ~Host() = default;
        // Whether the user or the window is doing something now.
        virtual bool busy() = 0;
        // Calls fn on the message thread after ms milliseconds.
        virtual void after (int ms, std::function<void()> fn) = 0;
    };

    struct Timing
    {
        int firstMs = 600;   // from start() or restart() to the first slice
        int gapMs = 40;      // between two steps (a frame fits between)
        int retryMs = 250;   // after a slice found the window busy
    };

    explicit IdlePrep (Host& host) : IdlePrep (host, Timing {}) {}
    IdlePrep (Host& host, Timing timing);
    ~IdlePrep();
    IdlePrep (const IdlePrep&) = delete;
    IdlePrep& operator= (const IdlePrep&) = delete;

    // One step of the pass, run in the order added.
    void add (const juce::String& name, std::function<void()> step);
    // Starts the pass (again, from its first step).
    void start();
    // The song changed: the steps not yet run are dropped and the pass
    // starts again from its first step.
    void restart() { start(); }

    // No step is left to run in this pass (or none was ever started).
    bool finished() const noexcept { return next >= steps.size(); }
    // Steps run since construction, in all passes.
    int stepsRun() const noexcept { return ran; }
    // Slices that found the window busy.
    int busySlices() const noexcept { return waited; }

private:
    void schedule (int ms);
    void slice (int pass);

    Host& host;
    Timing timing;
    struct Step
    {
        juce::String name;
        std::function<void()> run;
    };
    std::vector<Step> steps;
    size_t next = 0;
    int pass = 0, ran = 0, waited = 0;
    bool started = false;
    std::shared_ptr<IdlePrep*> self;
};

} // namespace veskdaw
