/*
 * Takes one picture of the host's root component and writes it to the snapshot folder. captureView
 * switches the view, runs the optional stage step, paints through paintWholeComponent, encodes and
 * writes; each failure ends the run early with false.
 */
#include "diagnostics/CaptureView.h"

#include "song/AtomicFile.h"

namespace veskdaw
{

juce::Image paintWholeComponent (juce::Component& root)
{
    // Calling resized directly runs the layout even when the size hasn't changed, so changes made
    // by the stage step are laid out before the paint.
    root.resized();
    return root.createComponentSnapshot (root.getLocalBounds(), true, 1.0f);
}

bool captureView (const SnapshotContext& ctx, const juce::String& view, const juce::String& fileName,
                  const std::function<void()>& stage)
{
    auto* host = ctx.currentHost();
    if (host == nullptr)
        return false;

    host->snapSetView (view);
    if (stage)
        stage();
    const auto image = paintWholeComponent (host->snapshotRoot());

    const auto target = ctx.folder.getChildFile (fileName);
    target.deleteFile();
    if (! ctx.folder.isDirectory())
    {
        ctx.complain ("[snapshot] no folder for " + fileName + ": " + ctx.folder.getFullPathName());
        return false;
    }
    if (! image.isValid())
    {
        ctx.complain ("[snapshot] " + fileName + ": the component has no area to capture");
        return false;
    }

    // The PNG is encoded in memory first, so a failed encoding ends before any file is written.
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (! format.writeImageToStream (image, png))
    {
        ctx.complain ("[snapshot] " + fileName + ": PNG encoding failed");
        return false;
    }
    juce::String error;
    if (! writeFileAtomically (target, png.getData(), png.getDataSize(), &error))
    {
        ctx.complain ("[snapshot] " + fileName + " not written: " + error);
        return false;
    }
    ctx.say ("[snapshot] " + fileName + " " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight()));
    return true;
}

} // namespace veskdaw
