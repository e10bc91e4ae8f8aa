// The adapter declared in AnalysisWindow.h.

#include "shell/windows/AnalysisWindow.h"

auto MainComponent::makeAnalysisWindow() -> decltype (analysisWindow)
{
    // The adapter keeps a reference to this component and must not outlive it. Taking the type
    // from the member keeps the factory in step with that member's declaration.
    return decltype (analysisWindow) (std::make_unique<AnalysisWindow> (*this));
}

void MainComponent::AnalysisWindow::later (int ms, std::function<void()> fn) { hub.later (ms, std::move (fn)); }
void MainComponent::AnalysisWindow::status (const juce::String& t) { hub.setStatus (t); }
void MainComponent::AnalysisWindow::activity (const juce::String& t) { hub.appendActivity (t); }
void MainComponent::AnalysisWindow::report (int level, const juce::String& t) { hub.narrate (level, t); }
