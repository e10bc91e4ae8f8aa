/*
 * Binds the two audio device commands and opens the settings dialog. The device manager is fetched
 * through the hook on each run, so a null one simply makes the command do nothing.
 */
#include "DeviceCommands.h"

#include "MenuModel.h"
#include "look/Theme.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace veskdaw
{

void bindDeviceCommands (CommandTable& c, std::function<juce::AudioDeviceManager*()> devices,
                         std::function<void (const juce::String&)> activity)
{
    c.bind ("settings.audio", [devices] {
        if (auto* dm = devices())
            showAudioSettingsDialog (*dm);
    });
    c.bindArg ("settings.bufferSize", [devices, activity] (const juce::var& size) {
        auto* dm = devices();
        if (dm == nullptr)
            return;
        // Starting from the current setup leaves the device, sample rate and channels as they are.
        auto setup = dm->getAudioDeviceSetup();
        setup.bufferSize = (int) size;
        dm->setAudioDeviceSetup (setup, true);
        activity (bufferActivityText ((int) size));
    });
}

void showAudioSettingsDialog (juce::AudioDeviceManager& dm)
{
    // Up to two inputs and two outputs, MIDI inputs but no MIDI output choice, channels as stereo
    // pairs.
    auto* selector = new juce::AudioDeviceSelectorComponent (dm, 0, 2, 0, 2, true, false, true, false);
    selector->setSize (500, 450);
    juce::DialogWindow::LaunchOptions o;
    o.content.setOwned (selector);
    o.dialogTitle = "Audio & MIDI Settings";
    o.dialogBackgroundColour = theme::panel;
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;
    o.launchAsync();
}

} // namespace veskdaw
