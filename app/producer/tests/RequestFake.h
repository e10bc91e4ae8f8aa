#pragma once
// What a request writer tells its owner, recorded: the producer's launches,
// the status lines and the calls asked for later (with their delays, run by
// runLater). The conversation is "main"; the song's name is `song`.

#include "producer/RequestWriter.h"

#include <vector>

namespace veskdaw::testing
{

struct RecordedRequestHost : RequestHost
{
    juce::String song { "tune" };
    int launches = 0;
    juce::StringArray statuses;
    std::vector<int> delays;
    std::vector<std::function<void()>> pending;

    void launchSidecar() override { ++launches; }
    void status (const juce::String& s) override { statuses.add (s); }
    void later (std::function<void()> fn, int ms) override
    {
        delays.push_back (ms);
        pending.push_back (std::move (fn));
    }
    juce::String conversation() override { return "main"; }
    juce::String songName() override { return song; }

    // The calls asked for so far, in order (they may ask again).
    void runLater()
    {
        auto calls = std::move (pending);
        pending.clear();
        for (auto& f : calls)
            f();
    }
};

} // namespace veskdaw::testing
