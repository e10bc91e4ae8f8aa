// Face windows and the plugins they show: a hosted plug-in's own editor
// (the in-tree test plug-in with an editor) opens in its frame once, a second
// request raises that frame, and closing the list destroys frames, generated
// faces and editors while the plugins still stand. The rebuild order (faces
// first, then the old Edit) is the engine updater's; here the windows go the
// same way and the message loop then runs on, so that a face or editor that
// still reached into its freed plugin shows (the sanitizer step runs these
// tests under AddressSanitizer).

#include "faces/Chrome.h"
#include "faces/FaceShelf.h"
#include "faces/FaustFace.h"

#include <engine/model/Edit.h>
#include <engine/model/Engine.h>
#include <engine/processors/Vst3Hosting.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>


using namespace faces;

namespace
{
// A plugin whose face is the generated one: three parameters.
class KnobsPlugin : public engine::Plugin
{
public:
    static inline const char* xmlTypeName = "faceKnobs";
    explicit KnobsPlugin (engine::PluginCreationInfo i) : Plugin (i)
    {
        for (auto* n : { "Cutoff", "Resonance", "Drive" })
            addParam (juce::String (n).toLowerCase(), n, { 0.0f, 1.0f }, 0.5f);
    }
    juce::String getName() const override { return "Knobs"; }
    juce::String getPluginType() override { return xmlTypeName; }
    void initialise (const engine::PluginInitialisationInfo&) override {}
    void deinitialise() override {}
    void applyToBuffer (const engine::PluginRenderContext&) override {}
};

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// What the test plug-in says about its editors: made so far, alive now.
struct EditorCount
{
    int made = -1, alive = -1;
};

EditorCount editorCount (engine::ExternalPlugin& p)
{
    // the host keeps a VST3 plug-in's component state as base64 in its XML state
    juce::MemoryBlock hostState, state;
    p.getAudioPluginInstance()->getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    EditorCount c;
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr
        || ! state.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()))
        return c;
    juce::MemoryInputStream in (state, false);
    if (in.readString() != "vesk-test-editor")
        return c;
    in.readFloat();
    c.made = in.readInt();
    c.alive = in.readInt();
    return c;
}

struct FaceLifetime : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    engine::Engine eng { "faces-lifetime" };
    std::unique_ptr<engine::Edit> edit;
    FaceShelf shelf;
    // The windows stay off the desktop: here the editor is made, framed,
    // shown, hidden and destroyed (NativeEditorTests embeds one on the
    // desktop of the test display).
    static constexpr bool onDesktop = false;

    FaceLifetime()
    {
        eng.getPluginManager().createBuiltInType<KnobsPlugin>();
#ifdef VESK_TEST_EDITOR_VST3_DIR
        // .../VeskTestEditor.vst3/Contents/<arch>-linux
        const auto bundle = juce::File (VESK_TEST_EDITOR_VST3_DIR).getParentDirectory().getParentDirectory();
        engine::scanForPlugins (eng, eng.getPluginManager().knownPluginList, bundle);
#endif
    }

    ~FaceLifetime() override
    {
        shelf.closeAll();
        edit.reset();
    }

    // A new Edit with one track: the knobs plugin, then the plug-in with an editor.
    void buildEdit()
    {
        edit = std::make_unique<engine::Edit> (eng);
        edit->ensureNumberOfAudioTracks (1);
        auto& list = edit->getTrack (0)->getPluginList();
        list.insertPlugin (edit->getPluginCache().createNewPlugin (KnobsPlugin::xmlTypeName, {}), 0);
        for (auto& d : eng.getPluginManager().knownPluginList.getTypes())
            if (d.name == "VeskTestEditor")
                list.insertPlugin (edit->getPluginCache().createNewPlugin (engine::ExternalPlugin::xmlTypeName, d), 1);
    }

    template <typename T>
    T* pluginOf() const
    {
        for (auto* p : edit->getTrack (0)->getPluginList())
            if (auto* t = dynamic_cast<T*> (p))
                return t;
        return nullptr;
    }

    // What the shell does for a face request: the open frame raised, else a
    // new frame around the content in a window added to the list.
    FaceWindow* open (engine::Plugin& plugin, std::unique_ptr<juce::Component> content, const juce::String& title)
    {
        if (auto* w = shelf.raise (&plugin))
            return w;
        if (content == nullptr)
            return nullptr;
        auto* chrome = new Chrome (content.release(), true, skinFor (title), title, "test  |  bus");
        auto window = std::make_unique<FaceWindow> (title + " - bus", juce::Colours::black, chrome, onDesktop);
        auto* w = shelf.add (std::move (window), &plugin, FaceSpot::onBus (0, 0), title);
        w->setTopLeftPosition (cascadeOffset (shelf.size() - 1));
        w->setVisible (true);
        return w;
    }
};
} // namespace

TEST_F (FaceLifetime, PlugInEditorOpensOnceInItsFrameAndClosesCleanly)
{
#ifndef VESK_TEST_EDITOR_VST3_DIR
    FAIL() << "built without the test plug-in with an editor";
#endif
    buildEdit();
    auto* ext = pluginOf<engine::ExternalPlugin>();
    ASSERT_NE (ext, nullptr) << "the test plug-in with an editor did not load";
    auto* instance = ext->getAudioPluginInstance();
    ASSERT_TRUE (instance != nullptr && instance->hasEditor());

    auto editor = nativeEditor (*ext);
    ASSERT_NE (editor, nullptr);
    auto* editorPtr = editor.get();
    EXPECT_EQ (instance->getActiveEditor(), editorPtr);
    auto* window = open (*ext, std::move (editor), ext->getName());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getChrome()->getContent(), editorPtr);
    EXPECT_GE (window->getWidth(), Chrome::minWidth);
    pump (150);
    // (the host may make and drop a probe view while it asks about the editor)
    const int made = editorCount (*ext).made;
    EXPECT_GE (made, 1);
    EXPECT_EQ (editorCount (*ext).alive, 1);

    // asked again, hidden or not: the same frame, no second editor
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (nativeEditor (*ext), nullptr) << "the live editor must not get a second owner";
    EXPECT_EQ (open (*ext, nativeEditor (*ext), ext->getName()), window);
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (shelf.size(), 1);
    pump (100);
    EXPECT_EQ (editorCount (*ext).made, made);
    EXPECT_EQ (editorCount (*ext).alive, 1);

    // closed with the list: the editor is gone from host and plug-in alike
    juce::Component::SafePointer<juce::Component> frame (window->getChrome());
    const auto shown = shelf.closeAll();
    EXPECT_EQ (shelf.size(), 0);
    EXPECT_EQ (frame.getComponent(), nullptr);
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].spot, FaceSpot::onBus (0, 0));
    pump (100);
    EXPECT_EQ (editorCount (*ext).made, made);
    EXPECT_EQ (editorCount (*ext).alive, 0);

    // and it opens again afterwards
    ASSERT_NE (open (*ext, nativeEditor (*ext), ext->getName()), nullptr);
    EXPECT_GT (editorCount (*ext).made, made);
    EXPECT_EQ (editorCount (*ext).alive, 1);
}

TEST_F (FaceLifetime, FacesDieBeforeTheEditTheyShowAndNothingReachesBackAfterwards)
{
    buildEdit();
    for (int rebuild = 0; rebuild < 2; ++rebuild)
    {
        auto* knobs = pluginOf<KnobsPlugin>();
        ASSERT_NE (knobs, nullptr);
        auto face = std::make_unique<FaustFace> (*knobs, "knobs", "bus", "ENGINE PLUGIN");
        juce::Component::SafePointer<FaustFace> faceRef (face.get());
        ASSERT_EQ (face->getNumKnobs(), 3);
        auto* knob = face->getKnob (0);
        face->onKnobMoved = [] (engine::AutomatableParameter&, float) {};
        open (*knobs, std::move (face), "knobs");
        knob->setValue (0.9, juce::sendNotificationSync);
        EXPECT_NEAR (knobs->getAutomatableParameters()[0]->getCurrentValue(), 0.9f, 1e-4f);

        auto* ext = pluginOf<engine::ExternalPlugin>();
        ASSERT_NE (ext, nullptr) << "the test plug-in with an editor did not load";
        auto* w = open (*ext, nativeEditor (*ext), ext->getName());
        ASSERT_NE (w, nullptr);
        juce::Component::SafePointer<juce::Component> editorRef (w->getChrome()->getContent());
        w->closeButtonPressed();   // a hidden face dies with the rest
        EXPECT_EQ (shelf.size(), 2);
        pump (300);   // the faces' 8 Hz refresh reads the parameters

        // the rebuild: windows first, then the old Edit, then a new one
        shelf.closeAll();
        EXPECT_EQ (faceRef.getComponent(), nullptr);
        EXPECT_EQ (editorRef.getComponent(), nullptr);
        edit.reset();
        pump (300);
        buildEdit();
    }
    EXPECT_EQ (shelf.size(), 0);
}
