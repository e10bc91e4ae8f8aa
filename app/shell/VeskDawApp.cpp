/*
 * Takes the application from start-up to shutdown. initialise installs the run's settings first,
 * builds the start-up plan, arms profiling and crash handling, and then follows one of two paths:
 * a snapshot run gets a bare MainComponent and returns, while any other run gets the real window
 * with optional delayed benches. The benches reach the main component through a callback that
 * looks it up when called, so they hold no pointer that could outlive it. shutdown takes the
 * window and component down before the profile is dumped.
 */
#include "VeskDawApp.h"
#include <song/RunSettings.h>

#include <BinaryData.h>

#include "CrashHandler.h"
#include "Profiler.h"
#include "StartupPlan.h"

#include <commands/FrameTick.h>
#include <commands/RestFrames.h>
#include <diagnostics/PaintTiming.h>
#include <diagnostics/SnapshotModes.h>
#include <engine/hosting/PluginGuard.h>
#include <song/PayloadRoot.h>

#include <cstdio>
#include <cstdlib>

// shutdown has normally emptied both pointers already, and resetting an empty one does nothing.
VeskDawApp::~VeskDawApp()
{
    snapshotComponent.reset();
    mainWindow.reset();
}

void VeskDawApp::initialise (const juce::String& commandLine)
{
    // The run's settings, read once: nothing below reads the environment again.
    veskdaw::RunSettings::install (veskdaw::RunSettings::fromEnvironment());
    const auto plan = veskdaw::StartupPlan::fromEnvironment (commandLine);
    // The profiler prints its own "PROF armed" line.
    if (plan.profilerPeriodUs > 0)
        (void) veskprof::arm (plan.profilerPeriodUs);

    // The final 0 keeps a value that is already set, so the user's own VESKDAW_AUDIO_THREADS wins
    // over this default of 1.
    setenv ("VESKDAW_AUDIO_THREADS", "1", 0);
    veskdaw::installCrashHandler (veskdaw::veskdawRoot());

    // Done before a MainComponent exists on either path below, so what the last session left is
    // settled first.
    const auto stale = veskdaw::PluginGuard::promoteStaleFlight();
    if (stale.isNotEmpty())
        std::fprintf (stderr, "[guard] last session died inside plugin '%s' - quarantined (retry: delete %s)\n",
                      stale.toRawUTF8(), veskdaw::PluginGuard::quarantineFile().getFullPathName().toRawUTF8());
    // A plug-in that crashes the program is named in the flight marker first.
    veskdaw::PluginGuard::installCrashMarker();

    if (plan.snapshotMode())
    {
        // No window lays this component out, so its size is set by hand. The return below leaves
        // mainWindow null for the whole run.
        snapshotComponent = std::make_unique<MainComponent>();
        snapshotComponent->setBounds (0, 0, plan.snapWidth, plan.snapHeight);
        plan.snapshotFolder.createDirectory();
        startSnapshotMode (plan);
        return;
    }

    mainWindow = std::make_unique<MainWindow> (getApplicationName(), juce::File());

    // The play bench also runs in the window, on its main component.
    if (veskdaw::runSettings().has ("VESKDAW_SNAP_PLAYBENCH"))
        if (dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) != nullptr)
        {
            const juce::String value (veskdaw::runSettings().get ("VESKDAW_SNAP_PLAYBENCH"));
            auto ctx = veskdaw::makeSnapshotContext (
                [this]() -> veskdaw::SnapshotHost* {
                    auto* mc = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;
                    return mc != nullptr ? &mc->windowChecks() : nullptr;
                },
                {});
            // The delay outlives this call, so ctx and value are captured by copy.
            juce::Timer::callAfterDelay (2500, [ctx, value] { veskdaw::runPlayBench (ctx, value, veskdaw::processEnvironment()); });
        }

    // The paint timing of the window itself (bench/window/paint_window.py).
    if (veskdaw::runSettings().has ("VESKDAW_PERF_WINDOW"))
    {
        const juce::String value (veskdaw::runSettings().get ("VESKDAW_PERF_WINDOW"));
        auto ctx = veskdaw::makeSnapshotContext (
            [this]() -> veskdaw::SnapshotHost* {
                auto* mc = mainWindow != nullptr ? dynamic_cast<MainComponent*> (mainWindow->getContentComponent()) : nullptr;
                return mc != nullptr ? &mc->windowChecks() : nullptr;
            },
            {});
        juce::Timer::callAfterDelay (4000, [ctx, value] { veskdaw::runWindowPaintTiming (ctx, value); });
    }
}

void VeskDawApp::shutdown()
{
    mainWindow.reset();
    snapshotComponent.reset();
    if (veskdaw::runSettings().has ("VESKDAW_PROF"))
        veskprof::dumpAtShutdown();
}

//==============================================================================
VeskDawApp::MainWindow::MainWindow (const juce::String& name, const juce::File&)
    : juce::DocumentWindow (name, juce::Colour (0xff0d1017), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    // The window manager's icon: the program's own, compiled in.
    setIcon (juce::ImageCache::getFromMemory (BinaryData::icon_png, BinaryData::icon_pngSize));
    // The window takes ownership of the new component. The true makes the window fit the content's
    // size, which is the size centreWithSize then reads back.
    setContentOwned (new MainComponent(), true);
    // the content paints its whole area (backdrop image first): the window
    // need not fill behind it
    getContentComponent()->setOpaque (true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, true);
    setResizeLimits (veskdaw::ShellLayout::minWidth, veskdaw::ShellLayout::minHeight, 16384, 16384);
    setVisible (true);
    // RestFrames holds on to this window; as a member it is destroyed before the DocumentWindow
    // base.
    restFrames = std::make_unique<veskdaw::RestFrames> (*this);
}

// Defaulted here and not in the header, which only forward-declares RestFrames: unique_ptr needs
// the complete type to delete it.
VeskDawApp::MainWindow::~MainWindow() = default;

void VeskDawApp::MainWindow::minimisationStateChanged (bool minimised)
{
    // nothing on screen needs the watch beat while minimised
    veskdaw::FrameTick::shared()->setMinimised (minimised);
}

void VeskDawApp::MainWindow::closeButtonPressed()
{
    // Only asks the application to quit; the window itself is destroyed later, in shutdown.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VeskDawApp();
}
