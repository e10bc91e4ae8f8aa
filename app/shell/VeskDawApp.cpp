#include "VeskDawApp.h"

#include <engine/PluginGuard.h>

#include <cstdio>
#include <cstdlib>

VeskDawApp::~VeskDawApp()
{
    snapshotComponent.reset();
    mainWindow.reset();
}

void VeskDawApp::initialise (const juce::String& commandLine)
{
    setenv ("VESKDAW_AUDIO_THREADS", "1", 0);

    const auto stale = veskdaw::PluginGuard::promoteStaleFlight();
    if (stale.isNotEmpty())
        std::fprintf (stderr, "[guard] last session died inside plugin '%s' - quarantined (retry: delete %s)\n",
                      stale.toRawUTF8(), veskdaw::PluginGuard::quarantineFile().getFullPathName().toRawUTF8());

    juce::ignoreUnused (commandLine);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), juce::File());
}

void VeskDawApp::shutdown()
{
    mainWindow.reset();
    snapshotComponent.reset();
}

//==============================================================================
VeskDawApp::MainWindow::MainWindow (const juce::String& name, const juce::File&)
    : juce::DocumentWindow (name, juce::Colour (0xff0d1017), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, true);
    setVisible (true);
}

VeskDawApp::MainWindow::~MainWindow() = default;

void VeskDawApp::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VeskDawApp();
}
