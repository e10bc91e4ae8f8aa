// Faces on the real hub: a lane's Face items open one window per plugin,
// cascaded; a knob gesture is one undo step that writes the song's params;
// a rebuild destroys the windows and opens the shown ones again where they
// were, on the new plugins, with the tweak kept.

#include "HubFixture.h"
#include "shell/MainComponent.h"

#include <faces/FaustFace.h>

#include <gtest/gtest.h>

namespace
{
int trackNamed (MainComponent& hub, const juce::String& name)
{
    const auto& tracks = hub.getStore().song.tracks;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].name == name)
            return (int) i;
    return -1;
}

faces::FaustFace* faceIn (MainComponent& hub, int i)
{
    auto* w = hub.faceWindowAt (i);
    return w != nullptr && w->getChrome() != nullptr ? dynamic_cast<faces::FaustFace*> (w->getChrome()->getContent())
                                                     : nullptr;
}
} // namespace

TEST (HubFaces, LaneItemsOpenOneCascadedWindowPerPlugin)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    const int keys = trackNamed (hub, "keys");
    ASSERT_GE (keys, 0);
    auto* lane = hub.getLane (keys);
    ASSERT_TRUE (lane != nullptr && lane->onOpenFace);

    lane->onOpenFace (-1);
    ASSERT_EQ (hub.faceWindowCount(), 1);
    auto* first = hub.faceWindowAt (0);
    EXPECT_TRUE (first->isVisible());
    EXPECT_EQ (first->getName(), "rhodes - keys");
    ASSERT_NE (faceIn (hub, 0), nullptr);

    lane->onOpenFace (-1);   // the same plugin: the open window, no second one
    EXPECT_EQ (hub.faceWindowCount(), 1);
    lane->onOpenFace (0);    // the first insert
    ASSERT_EQ (hub.faceWindowCount(), 2);
    EXPECT_EQ (hub.faceWindowAt (1)->getName(), "fx_chorus - keys");
    EXPECT_EQ (hub.faceWindowAt (1)->getPosition() - first->getPosition(), juce::Point<int> (28, 28));

    // a closed face only hides; asked for again, it shows
    first->closeButtonPressed();
    EXPECT_FALSE (first->isVisible());
    lane->onOpenFace (-1);
    EXPECT_TRUE (first->isVisible());

    lane->onOpenFace (7);    // past the chain
    EXPECT_EQ (hub.faceWindowCount(), 2);
    EXPECT_EQ (hub.getStatusText(), "no plugin there to open");
}

TEST (HubFaces, KnobGestureWritesTheSongOnceAndARebuildKeepsIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    HubEnvironment env;
    MainComponent hub;
    hub.setSize (1220, 720);
    auto& store = hub.getStore();
    const int bass = trackNamed (hub, "bass");
    ASSERT_GE (bass, 0);
    hub.openFace (bass, -1);
    auto* face = faceIn (hub, 0);
    ASSERT_NE (face, nullptr);
    auto* knob = face->getHeroKnob() != nullptr ? face->getHeroKnob() : face->getKnob (0);
    const auto name = knob->getName();
    const double target = knob->getMinimum() + 0.7 * (knob->getMaximum() - knob->getMinimum());
    const auto undoDepth = store.history.undoStack.size();
    const auto paramsBefore = store.song.tracks[(size_t) bass].source.params;

    knob->setValue (target, juce::sendNotificationSync);
    EXPECT_EQ (store.history.undoStack.size(), undoDepth + 1);
    const auto& params = store.song.tracks[(size_t) bass].source.params;
    EXPECT_NE (params, paramsBefore);
    const auto where = hub.faceWindowAt (0)->getPosition();

    // a full rebuild: the window goes at once and comes back where it was, on the new plugin
    juce::Component::SafePointer<juce::Component> oldFace (face);
    hub.rebuildEngine (store.song);
    EXPECT_EQ (oldFace.getComponent(), nullptr);
    ASSERT_TRUE (pumpUntil ([&hub] { return hub.faceWindowCount() == 1; }, 3000));
    EXPECT_EQ (hub.faceWindowAt (0)->getPosition(), where);
    auto* again = faceIn (hub, 0);
    ASSERT_NE (again, nullptr);
    auto* knob2 = again->findKnob (name);
    ASSERT_NE (knob2, nullptr);
    EXPECT_NEAR (knob2->getValue(), target, 1e-3 * (knob2->getMaximum() - knob2->getMinimum()));
    EXPECT_NEAR (knob2->parameter().getCurrentValue(), target, 1e-3 * (knob2->getMaximum() - knob2->getMinimum()));

    // undo takes the tweak back out of the song
    hub.getStore().undo();
    EXPECT_EQ (store.song.tracks[(size_t) bass].source.params, paramsBefore);
}
