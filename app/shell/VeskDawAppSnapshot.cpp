// The snapshot mode's start: the window-less component captured to PNG.

#include "StartupPlan.h"
#include "VeskDawApp.h"

void VeskDawApp::startSnapshotMode (const veskdaw::StartupPlan& plan)
{
    const auto folder = plan.snapshotFolder;
    juce::Timer::callAfterDelay (1800, [this, folder] {
        if (snapshotComponent != nullptr)
        {
            auto image = snapshotComponent->createComponentSnapshot (snapshotComponent->getLocalBounds(), true, 1.0f);
            juce::FileOutputStream out (folder.getChildFile ("main.png"));
            if (out.openedOk())
            {
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        }
        systemRequestedQuit();
    });
}
