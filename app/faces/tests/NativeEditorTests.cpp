// A hosted plug-in's own editor embedded in a face window on the desktop of
// the test display: the in-tree test plug-in with an editor shows its editor
// inside the frame's window, mapped and painted, and it goes with the window.

#include "XTestDisplay.h"
#include "faces/Chrome.h"
#include "faces/FaceShelf.h"

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <engine/processors/Vst3Hosting.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::XEmbedComponent* embedIn (juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (auto* e = dynamic_cast<juce::XEmbedComponent*> (child))
            return e;
    return nullptr;
}
} // namespace

TEST (NativeEditor, EmbedsIntoItsFaceWindowOnTheDesktopAndGoesWithIt)
{
#ifndef VESK_TEST_EDITOR_VST3_DIR
    FAIL() << "built without the test plug-in with an editor";
#else
    // It names the window manager's atoms on the display's server, and reads
    // its window back from the screen: other programs' windows must meet
    // neither, so it runs on a display of its own (a test of its own in ctest).
    if (std::getenv ("VESKDAW_OWN_DISPLAY") == nullptr)
        GTEST_SKIP() << "runs on a display of its own: NativeEditor.OnADisplayOfItsOwn";
    // Before anything in the program opens the display (see XTestDisplay.h).
    ASSERT_TRUE (xtest::internWindowManagerAtoms()) << "no display: run under xvfb-run";
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "faces-native" };
    const auto bundle = juce::File (VESK_TEST_EDITOR_VST3_DIR).getParentDirectory().getParentDirectory();
    engine::scanForPlugins (eng, eng.getPluginManager().knownPluginList, bundle);
    engine::Edit edit { eng };
    edit.ensureNumberOfAudioTracks (1);
    for (auto& d : eng.getPluginManager().knownPluginList.getTypes())
        if (d.name == "VeskTestEditor")
            edit.getTrack (0)->getPluginList().insertPlugin (
                edit.getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, d), 0);
    engine::ExternalPlugin* ext = nullptr;
    for (auto* p : edit.getTrack (0)->getPluginList())
        if (auto* e = dynamic_cast<engine::ExternalPlugin*> (p))
            ext = e;
    ASSERT_NE (ext, nullptr) << "the test plug-in with an editor did not load";

    faces::FaceShelf shelf;
    auto editor = faces::nativeEditor (*ext);
    ASSERT_NE (editor, nullptr);
    juce::Component::SafePointer<juce::Component> editorRef (editor.get());
    auto* chrome = new faces::Chrome (editor.release(), true, faces::skinFor ("VeskTestEditor"), "VeskTestEditor", "vst3 native  |  bus");
    auto* window = shelf.add (std::make_unique<faces::FaceWindow> ("VeskTestEditor - bus", juce::Colours::black, chrome),
                              ext, faces::FaceSpot::onBus (0, 0), "VeskTestEditor");
    window->setTopLeftPosition (faces::cascadeOffset (0));
    window->setVisible (true);
    window->toFront (false);   // read back from the screen: nothing may cover it
    ASSERT_TRUE (window->isOnDesktop());
    ASSERT_NE (window->getPeer(), nullptr);
    auto* embed = embedIn (*editorRef);
    ASSERT_NE (embed, nullptr) << "the host's editor holds no embedding";

    // the plug-in draws on its own side: wait for its window and its fill
    const auto topLevel = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    xtest::EmbeddedClient client;
    for (int i = 0; i < 1000 && client.pixel != 0x202830u; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        client = xtest::embeddedClient (embed->getHostWindowID(), topLevel);
    }
    EXPECT_TRUE (client.found) << "no plug-in window in the embedding";
    EXPECT_TRUE (client.insideTopLevel);
    EXPECT_TRUE (client.viewable);
    EXPECT_EQ (client.width, editorRef->getWidth());
    EXPECT_EQ (client.height, editorRef->getHeight());
    EXPECT_EQ (client.pixel, 0x202830u) << "the plug-in's editor did not paint into its window";
    EXPECT_EQ (chrome->getContent(), editorRef.getComponent());

    shelf.closeAll();
    EXPECT_EQ (editorRef.getComponent(), nullptr);
    EXPECT_EQ (ext->getAudioPluginInstance()->getActiveEditor(), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
#endif
}
