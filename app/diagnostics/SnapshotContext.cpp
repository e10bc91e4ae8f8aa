/*
 * Carries out the output, quit and timing calls that the snapshot modes share. Printing, warning
 * and quitting go through replaceable functions, and an unset one is skipped. Repeated steps are
 * chains of one-shot timers, and settings are read through a function that can stand on the run
 * settings or on a fixed map.
 */
#include "diagnostics/SnapshotContext.h"
#include <song/RunSettings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace veskdaw
{

namespace
{
void writeLine (std::FILE* stream, const juce::String& line)
{
    const auto text = (line + "\n").toStdString();
    std::fwrite (text.data(), 1, text.size(), stream);
    // Flushed per line, so a reader on a pipe sees it at once and an abrupt end does not lose it.
    std::fflush (stream);
}
} // namespace

void SnapshotContext::say (const juce::String& line) const
{
    if (print)
        print (line);
}

void SnapshotContext::complain (const juce::String& line) const
{
    if (warn)
        warn (line);
}

void SnapshotContext::requestQuit() const
{
    if (quit)
        quit();
}

void SnapshotContext::after (int ms, std::function<void()> step)
{
    juce::Timer::callAfterDelay (juce::jmax (0, ms), std::move (step));
}

namespace
{
// The next timer is set only after the step returns true, so runs never overlap and the first
// comes after ms, not at once. On false the last callback drops the shared step.
void scheduleAgain (int ms, std::shared_ptr<std::function<bool()>> step)
{
    SnapshotContext::after (ms, [ms, step]
    {
        if ((*step)())
            scheduleAgain (ms, step);
    });
}
} // namespace

void SnapshotContext::every (int ms, std::function<bool()> step)
{
    scheduleAgain (ms, std::make_shared<std::function<bool()>> (std::move (step)));
}

SnapshotContext makeSnapshotContext (std::function<SnapshotHost*()> host, const juce::File& folder)
{
    SnapshotContext ctx;
    ctx.host = std::move (host);
    ctx.folder = folder;
    ctx.print = [] (const juce::String& line) { writeLine (stdout, line); };
    ctx.warn = [] (const juce::String& line) { writeLine (stderr, line); };
    ctx.quit = []
    {
        // Without an application object the message loop is stopped instead, if a message manager
        // already exists.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
        else if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
            mm->stopDispatchLoop();
    };
    return ctx;
}

Environment processEnvironment()
{
    return [] (const juce::String& name) -> std::optional<juce::String>
    {
        // Only a null pointer counts as not set; an empty value is passed on as a value.
        if (const char* value = veskdaw::runSettings().get (name.toRawUTF8()))
            return juce::String::fromUTF8 (value);
        return std::nullopt;
    };
}

Environment environmentOf (std::map<juce::String, juce::String> variables)
{
    return [vars = std::move (variables)] (const juce::String& name) -> std::optional<juce::String>
    {
        if (auto it = vars.find (name); it != vars.end())
            return it->second;
        return std::nullopt;
    };
}

} // namespace veskdaw
