#pragma once
// The application object: start-up, the main window (or the window-less
// component of the snapshot mode) and shutdown.

#include "MainComponent.h"

namespace veskdaw { struct StartupPlan; class RestFrames; }

#include <juce_gui_basics/juce_gui_basics.h>

class VeskDawApp : public juce::JUCEApplication
{
public:
    VeskDawApp() = default;
    ~VeskDawApp() override;

    const juce::String getApplicationName() override { return "VESK DAW"; }
    const juce::String getApplicationVersion() override { return "0.3.0"; }
    // Several windows may share one payload root.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, const juce::File& snapshotFolder);
        ~MainWindow() override;
        void closeButtonPressed() override;
        void minimisationStateChanged (bool minimised) override;

    private:
        // the window's frame timer stops while nothing in it repaints
        std::unique_ptr<veskdaw::RestFrames> restFrames;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    MainComponent* getSnapshotComponent() const noexcept { return snapshotComponent.get(); }

private:
    // Schedules the one diagnostic mode of a snapshot run.
    void startSnapshotMode (const veskdaw::StartupPlan&);

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<MainComponent> snapshotComponent;
};

juce::JUCEApplicationBase* juce_CreateApplication();
