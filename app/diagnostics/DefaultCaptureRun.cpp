#include "diagnostics/DefaultCaptureRun.h"

#include "diagnostics/CaptureView.h"

namespace veskdaw
{

std::vector<const ViewListEntry*> DefaultCaptureRun::selected (const Environment& env) const
{
    const auto only = env ("VESKDAW_SNAP_ONLY").value_or (juce::String());
    std::vector<const ViewListEntry*> out;
    for (auto& entry : views)
        if (only.isEmpty() || entry.key == only)
            out.push_back (&entry);
    return out;
}

void DefaultCaptureRun::run (const SnapshotContext& ctx, const Environment& env) const
{
    CheckLog log (checkTag, ctx.print);
    if (ctx.currentHost() != nullptr)
    {
        for (auto& step : prepare)
            step (ctx, env, log);
        for (auto* entry : selected (env))
        {
            captureChecked (ctx, log, entry->view, entry->file);
            if (entry->then)
                entry->then (ctx, env, log);
        }
        for (auto& step : finish)
            step (ctx, env, log);
    }
    else
    {
        log.check ("the main component is there to capture", false);
    }
    log.finish (ctx.folder, ctx.warn);
    ctx.requestQuit();
}

DefaultCaptureRun standardCaptureRun()
{
    DefaultCaptureRun run;
    run.views.push_back ({ "main", "arrange", "main.png", {} });
    run.views.push_back ({ "live", "live", "live.png", {} });
    run.views.push_back ({ "roll", "roll", "roll.png", [] (const SnapshotContext& ctx, const Environment&, CheckLog& log) {
                              captureChecked (ctx, log, "rolltop", "roll_top.png");
                              captureChecked (ctx, log, "rollbot", "roll_bot.png");
                          } });
    run.views.push_back ({ "history", "history", "history.png", {} });
    return run;
}

bool isOneFlatColour (const juce::Image& image)
{
    if (! image.isValid())
        return true;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto first = data.getPixelColour (0, 0);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (data.getPixelColour (x, y) != first)
                return false;
    return true;
}

bool captureChecked (const SnapshotContext& ctx, CheckLog& log, const juce::String& view, const juce::String& file)
{
    auto* host = ctx.currentHost();
    const auto expected = host != nullptr ? host->snapshotRoot().getLocalBounds() : juce::Rectangle<int>();
    const bool written = captureView (ctx, view, file);
    const auto picture = written ? juce::ImageFileFormat::loadFrom (ctx.folder.getChildFile (file)) : juce::Image();
    const auto size = juce::String (expected.getWidth()) + "x" + juce::String (expected.getHeight());

    const bool readable = log.check (file + " written and readable at " + size,
                                     picture.isValid() && picture.getBounds() == expected);
    const bool painted = log.check (file + " shows a painted view, not one flat colour",
                                    readable && ! isOneFlatColour (picture));
    return readable && painted;
}

} // namespace veskdaw
