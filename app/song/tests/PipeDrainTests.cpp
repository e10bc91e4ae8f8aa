// The output drain with real children: the text it collects, stopping it while
// a child still writes, and either destruction order being harmless.

#include "song/PipeDrain.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using veskdaw::PipeDrain;
using veskdaw::Subprocess;

namespace
{
juce::StringArray sh (const juce::String& script) { return { "/bin/sh", "-c", script }; }

long long msSince (std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - t0).count();
}

// Waits until the drain has read something (or 5 s pass).
void waitForText (const PipeDrain& d)
{
    const auto t0 = std::chrono::steady_clock::now();
    while (d.text().isEmpty() && msSince (t0) < 5000)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
}
} // namespace

TEST (PipeDrain, CollectsTheTextAndEndsWithTheChild)
{
    Subprocess p;
    PipeDrain d;
    EXPECT_EQ (d.getThreadName(), "pipe-drain");
    ASSERT_TRUE (p.start (sh ("printf 'h\\303\\251llo\\n'; sleep 0.2; printf 'w\\303\\266rld'")));
    d.attach (p);
    EXPECT_TRUE (d.waitForThreadToExit (10000)); // stops by itself once the child is done
    EXPECT_EQ (d.detach(), juce::String::fromUTF8 ("h\xc3\xa9llo\nw\xc3\xb6rld"));
    EXPECT_EQ (d.detach(), ""); // emptied
}

// The owner polls the child and detaches as soon as it has ended, which may
// be before the thread has read the child's last lines.
TEST (PipeDrain, DetachRightAfterTheChildEndsKeepsItsLastLines)
{
    for (int i = 0; i < 5; ++i)
    {
        Subprocess p;
        PipeDrain d;
        ASSERT_TRUE (p.start (sh ("printf 'scanning\\n'; sleep 0.1; printf '1 plug-in found\\n'")));
        d.attach (p);
        const auto t0 = std::chrono::steady_clock::now();
        while (p.isRunning() && msSince (t0) < 5000)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_EQ (d.detach(), "scanning\n1 plug-in found\n") << "round " << i;
    }
}

TEST (PipeDrain, CharactersCutByTheBlockSizeSurvive)
{
    // 40,000 lines of a two-byte character and a line feed: 120,000 bytes, so
    // most 16,384-byte blocks end inside a character.
    Subprocess p;
    PipeDrain d;
    ASSERT_TRUE (p.start (sh ("c=$(printf '\\303\\251'); yes \"$c\" | head -n 40000")));
    d.attach (p);
    ASSERT_TRUE (d.waitForThreadToExit (10000));
    const auto text = d.detach();
    std::string bytes;
    for (int i = 0; i < 40000; ++i)
        bytes += "\xc3\xa9\n";
    const auto expected = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
    EXPECT_EQ (text.length(), expected.length());
    EXPECT_TRUE (text == expected);
}

TEST (PipeDrain, TakeTextEmptiesWhileTheChildRuns)
{
    Subprocess p;
    PipeDrain d;
    ASSERT_TRUE (p.start (sh ("echo one; sleep 30")));
    d.attach (p);
    waitForText (d);
    EXPECT_EQ (d.takeText(), "one\n");
    EXPECT_EQ (d.text(), "");
    EXPECT_TRUE (d.isThreadRunning()); // still waiting on the child
}

TEST (PipeDrain, DetachStopsPromptlyWhileTheChildStillWrites)
{
    Subprocess p;
    PipeDrain d;
    ASSERT_TRUE (p.start ({ "yes" }));
    d.attach (p);
    waitForText (d);
    const auto t0 = std::chrono::steady_clock::now();
    const auto text = d.detach();
    EXPECT_LT (msSince (t0), 1000);
    EXPECT_FALSE (d.isThreadRunning());
    EXPECT_FALSE (d.isAttached());
    EXPECT_TRUE (text.startsWith ("y\ny\n"));
    EXPECT_TRUE (p.isRunning()); // the drain reads; it never ends the child
}

TEST (PipeDrain, ProcessDestroyedFirstStopsTheDrainBeforeThePipesClose)
{
    auto p = std::make_unique<Subprocess>();
    PipeDrain d;
    ASSERT_TRUE (p->start ({ "yes" }));
    d.attach (*p);
    waitForText (d);
    ASSERT_TRUE (d.isThreadRunning());
    p.reset(); // the wrong order: the process goes under a running drain
    EXPECT_FALSE (d.isThreadRunning());
    EXPECT_FALSE (d.isAttached());
    EXPECT_TRUE (d.detach().startsWith ("y\n")); // what it read is kept
}

TEST (PipeDrain, DrainDestroyedFirstLeavesTheProcessUsable)
{
    Subprocess p;
    ASSERT_TRUE (p.start (sh ("echo a; sleep 0.3; echo b")));
    {
        PipeDrain d;
        d.attach (p);
        waitForText (d);
    } // stops its thread and unregisters itself
    auto r = p.readAllUntilExit (5000); // the process no longer calls the dead drain
    EXPECT_EQ (r.out, "b\n");
    EXPECT_EQ (r.exitCode, 0);
}

TEST (PipeDrain, RestartsForTheNextChild)
{
    Subprocess first, second;
    PipeDrain d;
    ASSERT_TRUE (first.start (sh ("echo first")));
    d.attach (first);
    ASSERT_TRUE (d.waitForThreadToExit (5000));
    ASSERT_TRUE (second.start (sh ("echo second")));
    d.attach (second);
    ASSERT_TRUE (d.waitForThreadToExit (5000));
    EXPECT_EQ (d.detach(), "first\nsecond\n");

    // Starting the same process again detaches the drain from the old child.
    ASSERT_TRUE (first.start ({ "sleep", "30" }));
    d.attach (first);
    ASSERT_TRUE (first.start ({ "true" }));
    EXPECT_FALSE (d.isAttached());
    EXPECT_FALSE (d.isThreadRunning());
}
