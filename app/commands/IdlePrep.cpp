#include "commands/IdlePrep.h"

namespace veskdaw
{

IdlePrep::IdlePrep (Host& h, Timing t) : host (h), timing (t), self (std::make_shared<IdlePrep*> (this)) {}

IdlePrep::~IdlePrep()
{
    *self = nullptr;
}

void IdlePrep::add (const juce::String& name, std::function<void()> step)
{
    steps.push_back ({ name, std::move (step) });
    if (! started)
        next = steps.size();
}

void IdlePrep::start()
{
    started = true;
    ++pass;
    next = 0;
    if (! steps.empty())
        schedule (timing.firstMs);
}

void IdlePrep::schedule (int ms)
{
    std::weak_ptr<IdlePrep*> weak = self;
    host.after (ms, [weak, p = pass] {
        if (auto s = weak.lock())
            if (*s != nullptr)
                (*s)->slice (p);
    });
}

void IdlePrep::slice (int p)
{
    // a slice of a pass that a restart dropped
    if (p != pass || next >= steps.size())
        return;
    if (host.busy())
    {
        ++waited;
        schedule (timing.retryMs);
        return;
    }
    const auto run = steps[next++].run;
    ++ran;
    run();
    // a step that restarted the pass has scheduled its first slice already
    if (p == pass && next < steps.size())
        schedule (timing.gapMs);
}

} // namespace veskdaw
