/*
 * Builds the live parts of an edit or engine on first request; the accessors below go through
 * getLive, so calling one creates the whole set.
 */
#include "EditLive.h"

namespace engine
{
EditLive& Edit::getLive()
{
    // The deleter travels with the pointer, so destroying it elsewhere needs no complete type.
    if (live == nullptr)
        live = std::unique_ptr<EditLive, void (*) (EditLive*)> (new EditLive (*this), [] (EditLive* l) { delete l; });
    return *live;
}

EngineLive& Engine::getLive()
{
    if (live == nullptr)
        live = std::unique_ptr<EngineLive, void (*) (EngineLive*)> (new EngineLive (*this), [] (EngineLive* l) { delete l; });
    return *live;
}

ClipLauncher& Edit::getClipLauncher() { return getLive().launcher; }
SceneList& Edit::getSceneList() { return getLive().launcher.scenes; }
LaunchQuantisation& Edit::getLaunchQuantisation() { return getLive().launcher.quantisation; }

MidiDevices& getMidiDevices (Engine& e) { return e.getLive().midi; }

} // namespace engine
