#pragma once
// The pattern a controller profile matches port names with: the regular
// expressions people write for that (literals, ".", classes, groups,
// alternation, quantifiers, anchors, look-ahead), searched case-insensitively
// by a backtracking matcher that counts its steps. A search that needs more
// than the budget gives up and says so, so a pattern such as "(.*)*x" costs
// a few milliseconds at most instead of hanging the thread that asked.

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

namespace veskdaw
{

class PortPattern
{
public:
    enum class Result { NoMatch, Match, OverBudget };

    PortPattern();
    ~PortPattern();
    PortPattern (PortPattern&&) noexcept;
    PortPattern& operator= (PortPattern&&) noexcept;

    // Compiles `pattern`; false (with the reason in `error`) when it is not
    // a pattern of the supported form.
    bool compile (const juce::String& pattern, juce::String& error);

    // Searches anywhere in `text` (only its first maxTextBytes bytes).
    Result search (const std::string& text, int stepBudget = defaultStepBudget) const;

    static constexpr int defaultStepBudget = 200000;
    static constexpr size_t maxTextBytes = 256;
    static constexpr int maxPatternBytes = 512;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace veskdaw
