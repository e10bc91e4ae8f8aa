// The floor for the window at rest: a bare JUCE application with one window
// of the program's kind (a document window with the native title bar, a
// content component that paints once) and nothing else. What it costs at
// rest is what the framework itself costs (its timers and the display
// connection); bench/window/rest_cpu.py measures it beside the program.

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
class Content : public juce::Component
{
public:
    Content() { setSize (1220, 720); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff0d1017));
        g.setColour (juce::Colours::white);
        g.drawText ("bare window", getLocalBounds(), juce::Justification::centred);
    }
};

class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow ("bare window", juce::Colour (0xff0d1017), juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (new Content(), true);
        centreWithSize (getWidth(), getHeight());
        setResizable (true, true);
        setVisible (true);
    }
    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class App : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "bare window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override { window = std::make_unique<Window>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<Window> window;
};

juce::JUCEApplicationBase* createApp() { return new App(); }
} // namespace

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApp;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
