#include "producer/PatchCordsFeed.h"

#include <commands/look/Theme.h>

namespace veskdaw
{

using Pt = juce::Point<float>;

void feedRailCords (const std::vector<CordJack>& jacks, bool leftRail, juce::Rectangle<float> rail, const CordEnds& ends,
                    bool takeStreaming, CordFanOut& fanOut, std::vector<PatchWire>& out)
{
    int n = 0;
    for (const auto& j : jacks)
    {
        const bool toMaster = j.kind == 5 || j.kind == 6 || j.kind == 7 || j.target == "master";
        PatchWire w;
        w.from = { leftRail ? j.card.getX() + 4.0f : j.card.getRight() - 4.0f, j.card.getBottom() - 12.0f };
        w.fromDir = leftRail ? Pt (-1.0f, 0.0f) : Pt (1.0f, 0.0f);

        std::optional<Pt> end;
        if (toMaster)
        {
            if (ends.masterPoint)
                if (auto m = ends.masterPoint())
                {
                    const int k = fanOut["M"]++;
                    end = *m + Pt (9.0f * (float) k - 4.5f, 0.0f);
                }
        }
        else if (ends.trackRow)
        {
            if (auto row = ends.trackRow (j.target))
            {
                const int k = fanOut["T:" + j.target]++;
                end = Pt (row->getX() + 2.5f, row->getCentreY() + (k % 2 == 1 ? 3.0f : 0.0f));
            }
        }

        if (end)
        {
            w.to = *end;
            if (leftRail)
            {
                w.toDir = { -1.0f, 0.0f };
                const float cx = juce::jmax (12.0f, rail.getX() - (16.0f + 6.0f * (float) n));
                w.via = { { cx, w.from.y }, { cx, w.to.y } };
            }
            else
            {
                w.toDir = { 0.0f, -1.0f };
                const float cx = juce::jmin (rail.getRight() + 16.0f + 6.0f * (float) n, ends.fieldWidth - 10.0f);
                const float t = ends.port.getY();
                w.via = { { cx, w.from.y }, { cx, t - 8.0f }, { w.to.x, t - 8.0f } };
            }
        }
        else if (ends.hangFree)
        {
            w.to = { juce::jlimit (12.0f, juce::jmax (12.0f, ends.fieldWidth - 12.0f), w.from.x + w.fromDir.x * 56.0f),
                     juce::jmin (w.from.y + 110.0f, ends.fieldHeight - 16.0f) };
            w.toDir = { 0.0f, -1.0f };
        }
        else
            continue;

        std::optional<juce::Colour> colour;
        if (! toMaster && ends.trackColour)
            colour = ends.trackColour (j.target);
        w.colour = colour ? *colour : theme::accent;
        w.flow = j.live && takeStreaming ? 0.45f : 0.0f;
        w.slack = 1.0f;
        w.dim = ! j.live && ! j.pinned;
        w.plugFrom = true;
        w.plugTo = false;
        w.key = juce::String (leftRail ? "L:" : "R:") + j.target + ":" + juce::String (j.kind) + ":" + juce::String (n);
        out.push_back (std::move (w));
        ++n;
    }
}

std::optional<PatchWire> promptCord (bool takeStreaming, bool promptVisible, juce::Rectangle<float> prompt, const CordEnds& ends)
{
    if (! takeStreaming || ! promptVisible)
        return std::nullopt;
    PatchWire w;
    w.from = { prompt.getX() + 18.0f, prompt.getBottom() + 2.0f };
    w.fromDir = { 0.0f, 1.0f };
    w.to = { ends.port.getX() + 0.3f * ends.port.getWidth(), ends.port.getY() + 4.0f };
    w.toDir = { 0.0f, -1.0f };
    w.colour = theme::accentB;
    w.flow = 0.7f;
    w.slack = 1.0f;
    w.plugFrom = true;
    w.plugTo = false;
    w.key = "prompt";
    return w;
}

} // namespace veskdaw
