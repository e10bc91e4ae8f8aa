/*
 * Keeps the open face windows with the plugin and spot each belongs to, finds or raises them by
 * plugin pointer, and destroys them together.
 */
#include "FaceShelf.h"

#include <engine/processors/Vst3Hosting.h>

namespace faces
{
std::unique_ptr<juce::Component> nativeEditor (engine::Plugin& plugin)
{
    if (auto* ext = dynamic_cast<engine::ExternalPlugin*> (&plugin))
        if (auto* inst = ext->getAudioPluginInstance(); inst != nullptr && inst->hasEditor())
            // the editor a frame owns already is not handed out a second time
            if (inst->getActiveEditor() == nullptr)
                return std::unique_ptr<juce::Component> (ext->createEditor());
    return {};
}

FaceWindow* FaceShelf::add (std::unique_ptr<FaceWindow> window, engine::Plugin* plugin, FaceSpot spot,
                            const juce::String& title)
{
    // Duplicates are not checked, so callers try raise or find first. The returned pointer stays
    // good when the vector grows, because the window itself lives on the heap.
    entries.push_back ({ std::move (window), plugin, spot, title });
    return entries.back().window.get();
}

FaceWindow* FaceShelf::find (const engine::Plugin* plugin) const
{
    for (auto& e : entries)
        if (plugin != nullptr && e.plugin == plugin)
            return e.window.get();
    return nullptr;
}

FaceWindow* FaceShelf::raise (const engine::Plugin* plugin) const
{
    auto* w = find (plugin);
    if (w != nullptr)
    {
        w->setVisible (true);
        if (w->isOnDesktop())
            w->toFront (true);
    }
    return w;
}

std::vector<FaceShelf::Reopen> FaceShelf::closeAll()
{
    std::vector<Reopen> shown;
    // The list is emptied before any window is destroyed, so the shelf already reads as empty
    // during their destructors. Positions are collected while the windows still exist.
    auto gone = std::move (entries);
    entries.clear();
    for (auto& e : gone)
        if (e.window != nullptr && e.window->isVisible() && e.spot.isSet())
            shown.push_back ({ e.spot, e.title, e.window->getPosition() });
    // each window takes its frame and the face or editor in it along
    gone.clear();
    return shown;
}
} // namespace faces
