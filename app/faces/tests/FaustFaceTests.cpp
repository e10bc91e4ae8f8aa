// The generated face: hero choice, sections, census and height; the frame's
// size rules; knobs writing the live parameter and handing the move on.

#include "FaceTestRig.h"

#include "faces/Chrome.h"
#include "faces/FaustFace.h"

#include <gtest/gtest.h>

using namespace faces;
using facetest::PluginRig;

TEST (FaustFace, BassVoiceHeroSectionsCensusAndHeight)
{
    PluginRig rig;
    auto p = rig.make ({ "Cutoff", "Resonance", "Attack", "Release", "Drive" });
    FaustFace face (*p, "reese_bass", "bass", "FAUST DSP");
    ASSERT_NE (face.getHeroKnob(), nullptr);
    EXPECT_EQ (face.getHeroKnob()->getName(), "Cutoff");
    EXPECT_EQ (face.sectionCensus(), "ENVELOPE=2 SPACE_-_DRIVE=1 TONE=1 hero=Cutoff");
    EXPECT_EQ (face.getWidth(), 394);
    EXPECT_EQ (face.getHeight(), 228 + 3 * 138);
    EXPECT_EQ (face.getNumKnobs(), 5);
    // the hero sits in its strip, the section knobs below it in rows of 74 px
    EXPECT_EQ (face.getHeroKnob()->getBounds(), juce::Rectangle<int> (14, 68, 112, 146));
    EXPECT_EQ (face.findKnob ("Attack")->getBounds().getWidth(), 74);
    EXPECT_EQ (face.findKnob ("Release")->getX(), face.findKnob ("Attack")->getX() + 74);
    EXPECT_GT (face.findKnob ("Attack")->getY(), face.getHeroKnob()->getBottom());
}

TEST (FaustFace, HeroAndSectionRules)
{
    PluginRig rig;
    struct Case { const char* title; juce::StringArray params; const char* census; };
    const Case cases[] = {
        // equal best scores: the earlier parameter is the hero
        { "reese_bass", { "Filter Cutoff", "Cutoff 2" }, "TONE=1 hero=Filter_Cutoff" },
        // a sampler never has a hero
        { "drum_sampler", { "Cutoff", "Decay" }, "ENVELOPE=1 TONE=1" },
        // no name holds a keyword of the kind: no hero
        { "kick_808", { "Colour", "Body" }, "CHARACTER=1 TONE=1" },
        // " q" needs its blank; the first matching section wins
        { "lead", { "Q", "Peak Q", "Decay Time", "LFO Rate", "Room Size" },
          "CHARACTER=1 MOTION=1 SPACE_-_DRIVE=1 TONE=1 hero=Decay_Time" },
    };
    for (auto& c : cases)
    {
        auto p = rig.make (c.params);
        FaustFace face (*p, c.title, "t", "FAUST DSP");
        EXPECT_EQ (face.sectionCensus(), c.census) << c.title;
    }
    EXPECT_EQ (FaustFace::sectionFor ("Q"), "CHARACTER");
    EXPECT_EQ (FaustFace::sectionFor ("Peak Q"), "TONE");
    EXPECT_EQ (FaustFace::sectionFor ("Decay Time"), "ENVELOPE");
    EXPECT_EQ (heroScore ("effect", "Dry/Wet"), 90);
    EXPECT_EQ (heroScore ("sampler", "cutoff"), 0);
}

TEST (FaustFace, HeroPast24thPlaceStaysInItsSection)
{
    PluginRig rig;
    juce::StringArray names;
    for (int i = 0; i < 24; ++i)
        names.add ("Knob " + juce::String (i));
    names.add ("Cutoff");
    auto p = rig.make (names);
    FaustFace face (*p, "reese_bass", "t", "FAUST DSP");
    EXPECT_EQ (face.getHeroKnob(), nullptr);
    EXPECT_EQ (face.sectionCensus(), "CHARACTER=24 TONE=1");
}

TEST (FaustFace, NoParamsGivesTheEmptyFace)
{
    PluginRig rig;
    auto p = rig.make ({});
    FaustFace face (*p, "lead", "t", "ENGINE PLUGIN");
    EXPECT_EQ (face.getWidth(), 394);
    EXPECT_EQ (face.getHeight(), 138);
    EXPECT_EQ (face.sectionCensus(), "");
    juce::Image img (juce::Image::ARGB, 394, 138, true);
    juce::Graphics g (img);
    face.paintEntireComponent (g, false);   // paints without knobs
}

TEST (FaceFrame, TallFacesScrollNarrowContentIsWidened)
{
    PluginRig rig;
    juce::StringArray names;
    const char* sections[] = { "Attack", "Res", "Rate", "Mix", "Body" };
    const int counts[] = { 5, 5, 5, 5, 4 };
    for (int s = 0; s < 5; ++s)
        for (int i = 0; i < counts[s]; ++i)
            names.add (juce::String (sections[s]) + " " + juce::String (i));
    auto p = rig.make (names);
    auto* face = new FaustFace (*p, "lead_saw", "t", "FAUST DSP");   // "voice": no name scores
    ASSERT_EQ (face->getHeroKnob(), nullptr);
    ASSERT_EQ (face->getHeight(), 78 + 5 * 138);
    Chrome tall (face, true, skinFor ("lead_saw"), "lead_saw", "faust voice  |  t");
    EXPECT_TRUE (tall.scrolls());
    EXPECT_EQ (tall.getWidth(), 404);
    EXPECT_EQ (tall.getHeight(), 794);

    auto* narrow = new juce::Component();
    narrow->setSize (200, 120);
    Chrome frame (narrow, true, skinFor ("x"), "x", "");
    EXPECT_FALSE (frame.scrolls());
    EXPECT_EQ (frame.getWidth(), 330);
    EXPECT_EQ (frame.getHeight(), 154);
    // an editor that resizes itself resizes its frame
    narrow->setSize (500, 300);
    EXPECT_EQ (frame.getWidth(), 500);
    EXPECT_EQ (frame.getHeight(), 334);
    EXPECT_EQ (narrow->getY(), 34);
}

TEST (FaceFrame, CloseBoxCallsOnCloseOnlyOnRelease)
{
    juce::ScopedJuceInitialiser_GUI gui;
    auto* c = new juce::Component();
    c->setSize (400, 100);
    Chrome frame (c, true, skinFor ("x"), "x", "");
    int closes = 0;
    frame.onClose = [&closes] { ++closes; };
    auto src = juce::Desktop::getInstance().getMainMouseSource();
    auto at = [&] (int x, int y) {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent (src, { (float) x, (float) y }, juce::ModifierKeys::leftButtonModifier, 0, 0, 0, 0, 0,
                                 &frame, &frame, t, { (float) x, (float) y }, t, 1, false);
    };
    frame.mouseDown (at (385, 15));
    frame.mouseUp (at (385, 15));
    EXPECT_EQ (closes, 1);
    frame.mouseDown (at (100, 15));   // a title-bar press drags, never closes
    frame.mouseUp (at (100, 15));
    frame.mouseDown (at (385, 40));
    frame.mouseUp (at (385, 40));
    EXPECT_EQ (closes, 1);
}

TEST (FaceKnobs, MovesReachTheParameterAndTheOwnerRefreshFollowsTheEngine)
{
    PluginRig rig;
    auto p = rig.make ({ "Cutoff", "Drive" }, { 0.0f, 100.0f });
    FaustFace face (*p, "reese_bass", "t", "FAUST DSP");
    std::vector<std::pair<juce::String, float>> moved;
    int released = 0;
    face.onKnobMoved = [&] (engine::AutomatableParameter& prm, float v) { moved.push_back ({ prm.paramID, v }); };
    face.onKnobReleased = [&] { ++released; };

    auto* drive = face.findKnob ("Drive");
    ASSERT_NE (drive, nullptr);
    EXPECT_DOUBLE_EQ (drive->getValue(), 25.0);
    drive->setValue (60.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p->getAutomatableParameterByID ("drive")->getCurrentValue(), 60.0f);
    ASSERT_EQ (moved.size(), 1u);
    EXPECT_EQ (moved[0].first, "drive");
    EXPECT_FLOAT_EQ (moved[0].second, 60.0f);
    EXPECT_EQ (released, 1);   // not inside a drag: the move is a whole gesture

    // the engine moves the parameter: the face follows on its refresh, silently
    p->getAutomatableParameterByID ("cutoff")->setParameter (80.0f, juce::sendNotification);
    face.refreshFromParams();
    EXPECT_DOUBLE_EQ (face.findKnob ("Cutoff")->getValue(), 80.0);
    EXPECT_EQ (moved.size(), 1u);

    // a double-click returns to the value the face opened with, not the default
    EXPECT_DOUBLE_EQ (drive->getDoubleClickReturnValue(), 25.0);
    EXPECT_EQ (FaceKnob::valueText (440.0, 1000.0), "440");
    EXPECT_EQ (FaceKnob::valueText (1234.5678, 10000.0), "1234.57");
    EXPECT_EQ (FaceKnob::valueText (0.5, 1.0), "0.50");
}
