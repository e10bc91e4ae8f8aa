/*
 * Drives a whole ChatPanel the way its owner would: it adds messages, switches states and fires
 * click codes, then checks the stored messages, the callbacks and the pixels of a snapshot.
 * Content positions go through panelPoint() to find the pixel to probe. The codes from hitCodes()
 * name the click areas and clickAction() runs one of them; the tests take a snapshot before
 * reading the codes, and a new test should keep that order.
 */
#include "conversation/ChatPanel.h"
#include "conversation/ChatLayout.h"

#include <commands/look/Theme.h>
#include <gtest/gtest.h>

using veskdaw::ChatPanel;

namespace
{
struct ChatPanelTest : ::testing::Test
{
    // This member stands before the panel so that JUCE is running when the panel is built and
    // still runs while it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ChatPanel panel;

    // The image covers the panel's own bounds at normal scale, so a point in panel coordinates is
    // also a pixel position.
    juce::Image snap()
    {
        return panel.createComponentSnapshot (panel.getLocalBounds(), false);
    }

    // the message's on-screen rectangle in panel coordinates
    juce::Point<int> panelPoint (float contentX, float contentY)
    {
        // Message positions are relative to the scrolled content. With the view at y 32 and
        // scrolled by 100, content y 150 lands at 82 in the panel.
        auto& vp = panel.getViewport();
        return { vp.getX() + juce::roundToInt (contentX) - vp.getViewPositionX(),
                 vp.getY() + juce::roundToInt (contentY) - vp.getViewPositionY() };
    }

    static bool near (juce::Colour a, juce::Colour b, int tol = 40)
    {
        // The tolerance is shared by the three channels: 20 off in red and 20 off in green just
        // passes at 40. Alpha is not compared.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue()) <= tol;
    }

    // The sum runs from 0 to 765, so margins such as 20 are small steps on that scale.
    static int brightness (juce::Colour c) { return c.getRed() + c.getGreen() + c.getBlue(); }
};
} // namespace

TEST_F (ChatPanelTest, KeepsTheHubsInterface)
{
    panel.setSize (360, 400);
    int changes = 0;
    panel.onChanged = [&] { ++changes; };
    panel.add (ChatPanel::ToolPill, "get_song");
    // A tool pill with the same text as the one before it is merged into it, which is why two
    // messages and the text "get_song  x2" are expected below.
    panel.add (ChatPanel::ToolPill, "get_song");
    panel.addFinal ("done here");
    panel.setStatusText ("3 skills - KG online");
    EXPECT_EQ (panel.getStatusText(), "3 skills - KG online");
    ASSERT_EQ (panel.messages().size(), 2u);
    EXPECT_EQ (panel.messages().front().kind, ChatPanel::ToolPill);
    EXPECT_EQ (panel.messages().front().text, "get_song  x2");
    EXPECT_EQ (panel.messages().back().kind, ChatPanel::Producer);
    // This is a lower bound, so the panel may report more changes than there were calls.
    EXPECT_GE (changes, 3);
}

TEST_F (ChatPanelTest, PaintProbesPerKind)
{
    panel.setSize (420, 900);
    panel.add (ChatPanel::User, "make a beat");
    panel.add (ChatPanel::Producer, "On it.");
    panel.add (ChatPanel::Error, "render failed", { "retryable" });
    panel.add (ChatPanel::TakeCard, "bass and drums changed", { "bass", "drums" });
    panel.add (ChatPanel::RunHeader, "folded", { "dim" });
    auto img = snap();
    const auto& msgs = panel.messages();

    // the user bubble hugs the right edge: accent-tinted pixels there, none at the far left
    const auto& user = msgs[0];
    // Positions come from the message's own top and height, so the probe follows the bubble if
    // other heights change.
    const auto inUser = panelPoint ((float) panel.getContent().getWidth() - 14.0f, user.top + user.height / 2.0f - 4.0f);
    const auto leftOfUser = panelPoint (30.0f, user.top + 4.0f);
    EXPECT_GT (img.getPixelAt (inUser.x, inUser.y).getBlue(), img.getPixelAt (inUser.x, inUser.y).getRed());
    // The user bubble is only as wide as its text, so the panel colour must still show on the
    // left.
    EXPECT_TRUE (near (img.getPixelAt (leftOfUser.x, leftOfUser.y), theme::panel, 20));
    EXPECT_LE (user.textX + user.maxLineWidth, (float) panel.getContent().getWidth());

    // the producer bubble starts at x = 24 with its avatar disc to the left
    const auto& prod = msgs[1];
    EXPECT_FLOAT_EQ (prod.textX, 24.0f + 13.0f);
    const auto inProd = panelPoint (30.0f, prod.top + prod.height / 2.0f);
    // the bubble is a card of panelHi (lit from above), not the panel behind it
    const auto prodPx = img.getPixelAt (inProd.x, inProd.y);
    const auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    // Being nearer to panelHi than to panel is enough, so the shading may move the pixel away from
    // the exact colour.
    EXPECT_LT (distance (prodPx, theme::panelHi), distance (prodPx, theme::panel));

    // the error bar is red
    const auto bar = panelPoint (25.0f, msgs[2].top + msgs[2].height / 2.0f);
    const auto barPx = img.getPixelAt (bar.x, bar.y);
    EXPECT_GT (barPx.getRed(), barPx.getGreen() + 60);
    auto codes = panel.hitCodes();
    EXPECT_NE (std::find (codes.begin(), codes.end(), 4), codes.end());   // RETRY

    // the take card's KEEP button is filled green, and the three buttons are click areas
    for (int c : { 0, 1, 2 })
        EXPECT_NE (std::find (codes.begin(), codes.end(), c), codes.end()) << c;
    const auto& take = msgs[3];
    // The three buttons share the content width less 20 on both sides, and 1.5 / 3 is the middle
    // of the second one. At a content width of 400 that is 20 + 360 / 2 = 200.
    const float keepX = 20.0f + (panel.getContent().getWidth() - 40.0f) * 1.5f / 3.0f;
    // The terms add up to 24 above the card's lower edge.
    const auto keep = panelPoint (keepX, take.top + take.height - 10.0f - 40.0f + 6.0f + 20.0f);
    EXPECT_TRUE (near (img.getPixelAt (keep.x, keep.y), theme::good, 60)) << img.getPixelAt (keep.x, keep.y).toDisplayString (true);
    // A run header's code is a base plus the number of its run, so the header of each run can be
    // told apart.
    EXPECT_NE (std::find (codes.begin(), codes.end(), ChatPanel::kRunCode + msgs[4].run), codes.end());
}

TEST_F (ChatPanelTest, PillsInfoLinesAndCards)
{
    panel.setSize (420, 700);
    panel.add (ChatPanel::ActionPill, "gain -3 dB", { "master", "set_gain", "bass", "#3ddc97" });
    panel.add (ChatPanel::ActionPill, "plain");
    panel.add (ChatPanel::Info, "saved");
    panel.add (ChatPanel::Ears, "", { "mix", "-1.0", "0", "-14" });
    // Four items make one entry, starting with the label and the file, so the twelve items here
    // are the entries A, B and C.
    panel.add (ChatPanel::BlindRound, "", { "A", "a.wav", "-14", "-1", "B", "b.wav", "-13", "-2", "C", "c.wav", "-12", "-3" });
    auto img = snap();
    const auto& msgs = panel.messages();

    // the rail of pills at x = 16 in the producer colour
    const auto rail = panelPoint (16.0f, msgs[0].top + 12.0f);
    EXPECT_GT (brightness (img.getPixelAt (rail.x, rail.y)), brightness (theme::panel) + 20);

    // a lone info line has divider lines on both sides
    const auto left = panelPoint (24.0f, msgs[2].top + 7.5f);
    EXPECT_GT (brightness (img.getPixelAt (left.x, left.y)), brightness (theme::panel) + 6);

    // ears with "0" clips is green-toned; without onPlayEars there is no play button
    auto codes = panel.hitCodes();
    EXPECT_EQ (std::find (codes.begin(), codes.end(), 3), codes.end());
    // Before a pick the census shows "-", and each of the three entries has a play and a pick
    // area.
    EXPECT_EQ (panel.blindCensus(), "n=3 labels=A,B,C picked=- hitsPlay=3 hitsPick=3");

    juce::String played, picked;
    panel.onBlindPlay = [&] (const juce::String& f) { played = f; };
    panel.onBlindPick = [&] (const juce::String& l) { picked = l; };
    // The entry is counted from zero and added to a base: 21 is 20 + 1 and plays b.wav, 42 is 40 +
    // 2 and picks C. 47 would be the eighth entry, which does not exist, so the click reports
    // false.
    EXPECT_TRUE (panel.clickAction (21));
    EXPECT_EQ (played, "b.wav");
    EXPECT_TRUE (panel.clickAction (42));
    EXPECT_EQ (picked, "C");
    EXPECT_FALSE (panel.clickAction (47));
}

TEST_F (ChatPanelTest, ActionPillColours)
{
    // Six digits give an opaque colour, eight bring their own alpha in front, and the leading #
    // may be missing. Empty text falls back to a grey.
    EXPECT_EQ (ChatPanel::trackDotColour ("#3ddc97"), juce::Colour (0xff3ddc97));
    EXPECT_EQ (ChatPanel::trackDotColour (""), juce::Colour (0xff5d6478));
    EXPECT_EQ (ChatPanel::trackDotColour ("803ddc97"), juce::Colour (0x803ddc97));
    EXPECT_EQ (ChatPanel::familyColour ("fx"), theme::accentB);
    EXPECT_EQ (ChatPanel::familyColour ("master"), theme::good);
    EXPECT_EQ (ChatPanel::familyColour ("FX"), theme::accent);   // exact matches only

    // a pill without items: the accent tone, drawn inside the pill
    panel.setSize (420, 200);
    panel.add (ChatPanel::ActionPill, "");
    panel.add (ChatPanel::ActionPill, "summary");
    auto img = snap();
    const auto& m = panel.messages().back();
    const auto box = panelPoint (35.0f, m.top + 11.0f);   // the glyph box's centre
    const auto px = img.getPixelAt (box.x, box.y);
    // Comparing blue with red tells the accent tone from a neutral one without fixing the exact
    // shade.
    EXPECT_GT (px.getBlue(), px.getRed() + 20) << px.toDisplayString (true);
}

TEST_F (ChatPanelTest, ClicksReachTheCallbacksAndToggles)
{
    panel.setSize (420, 600);
    int keeps = 0, retries = 0;
    panel.onKeep = [&] { ++keeps; };
    panel.onRetry = [&] { ++retries; };
    panel.add (ChatPanel::TakeCard, "take", { "bass" });
    panel.add (ChatPanel::Error, "oops", { "retryable" });
    // With 31 lines the text is far over the height at which a message collapses, so it starts at
    // 250.
    juce::String longText = "line";
    for (int i = 0; i < 30; ++i)
        longText << "\nline " << i;
    panel.add (ChatPanel::Producer, longText);
    snap();
    EXPECT_TRUE (panel.clickAction (1));
    EXPECT_TRUE (panel.clickAction (4));
    EXPECT_EQ (keeps, 1);
    EXPECT_EQ (retries, 1);
    EXPECT_FLOAT_EQ (panel.messages()[2].height, 250.0f);
    // The toggle code carries the index of the message, here the third one.
    EXPECT_TRUE (panel.clickAction (ChatPanel::kToggleCode + 2));
    EXPECT_TRUE (panel.messages()[2].expanded);
    // The click has to measure the message again as well as set the flag, or the height would
    // still be 250.
    EXPECT_GT (panel.messages()[2].height, 250.0f);
}

TEST_F (ChatPanelTest, WelcomeScreenGrowsWithTheSpace)
{
    int door = -1;
    juce::String starter;
    panel.onDoor = [&] (int d) { door = d; };
    panel.onStarter = [&] (const juce::String& s) { starter = s; };
    // An info line does not end the welcome screen; the user message added at the end of the test
    // does.
    panel.add (ChatPanel::Info, "audio: 44100 Hz");
    panel.setSize (360, 332);   // view 300 px
    snap();
    auto codes = panel.hitCodes();
    // Codes from 15 are the door cards and codes from 10 the starters. In this height the cards
    // fit and the starters do not.
    EXPECT_NE (std::find (codes.begin(), codes.end(), 15), codes.end());
    EXPECT_EQ (std::find (codes.begin(), codes.end(), 10), codes.end());
    panel.setSize (360, 560);
    snap();
    codes = panel.hitCodes();
    EXPECT_NE (std::find (codes.begin(), codes.end(), 10), codes.end());
    EXPECT_NE (std::find (codes.begin(), codes.end(), 11), codes.end());
    // The callback gets the index and not the code: 16 - 15 = 1. For a starter it gets the full
    // text, here that of the second one.
    EXPECT_TRUE (panel.clickAction (16));
    EXPECT_EQ (door, 1);
    EXPECT_TRUE (panel.clickAction (11));
    EXPECT_EQ (starter, "tighten the mix - kick and bass are fighting");
    panel.add (ChatPanel::User, "hello");
    snap();
    codes = panel.hitCodes();
    EXPECT_EQ (std::find (codes.begin(), codes.end(), 15), codes.end());
}

TEST_F (ChatPanelTest, FollowsTheNewestUntilScrolledUp)
{
    panel.setSize (360, 300);
    // Sixty messages are far more than a view of this height can show, so there is something to
    // scroll.
    for (int i = 0; i < 60; ++i)
        panel.add (ChatPanel::Producer, "message " + juce::String (i));
    auto& vp = panel.getViewport();
    // The lowest scroll position is the content height less the view height; the view must be
    // there after each add while it is pinned.
    const int bottom = panel.getContent().getHeight() - vp.getHeight();
    EXPECT_EQ (vp.getViewPositionY(), bottom);
    EXPECT_TRUE (panel.isPinned());
    // Scrolling up by hand releases the pin and brings up the pill that leads back to the newest
    // message.
    vp.setViewPosition (0, bottom - 300);
    EXPECT_FALSE (panel.isPinned());
    EXPECT_TRUE (panel.isJumpPillShown());
    panel.add (ChatPanel::Producer, "newer");
    // A message added while the view is released must not move it, or the reader would lose the
    // place.
    EXPECT_EQ (vp.getViewPositionY(), bottom - 300);
    // switching to a short conversation: nothing to scroll, no LATEST pill
    panel.clear();
    panel.add (ChatPanel::User, "hi");
    panel.add (ChatPanel::Producer, "hello");
    EXPECT_TRUE (panel.isPinned());
    EXPECT_FALSE (panel.isJumpPillShown());
    // a short conversation sits at the bottom of a tall view
    ChatPanel small;
    small.setSize (360, 600);
    small.add (ChatPanel::Producer, "one");
    small.createComponentSnapshot (small.getLocalBounds());
    // One short message in a panel 600 high must start below 400, which shows that the free space
    // goes above it.
    EXPECT_GT (small.messages()[0].top, 400.0f);
}

TEST_F (ChatPanelTest, PulseReadoutAndHeader)
{
    juce::uint32 now = 100000;
    // The store reads its time from this function, so the clock moves only when the test changes
    // now and nothing here depends on real time.
    panel.getStore().counterMs = [&] { return now; };
    panel.setSize (360, 100);
    EXPECT_EQ (panel.pulseReadout(), "");
    panel.setEngaged (true);
    panel.add (ChatPanel::Info, "working");
    // The quiet time counts from the last activity, the info line added just above.
    now += 31000;
    EXPECT_EQ (panel.pulseReadout(), "quiet 31s");
    panel.getStore().streamText ("x", false);
    now += 1000;
    // 41 characters one second after the first one read as about 10 tokens, roughly four
    // characters to a token.
    panel.getStore().streamText (juce::String::repeatedString ("x", 41), false);
    EXPECT_EQ (panel.pulseReadout(), "~10 tok/s");
    // After four seconds without new text the rate is no longer shown, but the panel is still
    // engaged, so dots take its place.
    now += 4000;
    EXPECT_EQ (panel.pulseReadout(), "...");
    // Offline wins over engaged: the readout goes empty although the producer was not released.
    panel.setOffline (true);
    EXPECT_EQ (panel.pulseReadout(), "");
    auto img = snap();
    // the status dot is red while offline
    const auto dot = img.getPixelAt (168, 16);
    EXPECT_GT (dot.getRed(), dot.getGreen() + 80);
    panel.setOffline (false);
    panel.setEngaged (false);
    img = snap();
    // The same pixel is read as before, so the change from red to green comes from the state
    // alone.
    const auto idle = img.getPixelAt (168, 16);
    EXPECT_GT (idle.getGreen(), idle.getRed() + 80);
}

TEST_F (ChatPanelTest, SelectionAndCopy)
{
    panel.setSize (420, 600);
    panel.add (ChatPanel::Producer, "first answer here");
    panel.add (ChatPanel::User, "second ask");
    panel.add (ChatPanel::ActionPill, "no text lines");
    panel.add (ChatPanel::ToolPill, "get_song");
    snap();
    // A position is a message index and a character offset, and the end is not included. "first "
    // is six characters long, so the selection starts at "answer", and it stops after the six
    // letters of "second".
    panel.select ({ 0, 6 }, { 1, 6 });
    EXPECT_EQ (panel.selectionText(), "answer here\n\nsecond");
    EXPECT_TRUE (panel.copySelection());
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "answer here\n\nsecond");
    panel.selectAll();
    // The action pill has no text that can be selected and is passed over, while the conversation
    // text below still lists it as "act:".
    EXPECT_EQ (panel.selectionText(), "first answer here\n\nsecond ask\n\nget_song");
    panel.clearSelection();
    // With nothing selected the copy reports false, so a caller can tell that the clipboard was
    // not filled.
    EXPECT_FALSE (panel.copySelection());
    EXPECT_EQ (veskdaw::chatlayout::conversationText (panel.messages()),
               "producer: first answer here\nyou: second ask\n  act: no text lines\n  tool: get_song\n");

    // a position on screen maps back to the character under it
    const auto& m = panel.messages()[0];
    const auto& line = m.lines[0];
    // One pixel past the left edge of character 6 is clearly inside it, so rounding cannot move
    // the hit to the character before.
    const float x = m.textX + veskdaw::chatlayout::xAtChar (line, 6) + 1.0f;
    const auto p = veskdaw::chatlayout::posToSel (panel.messages(), { x, m.textY + line.y + line.h / 2.0f });
    EXPECT_EQ (p.msg, 0);
    EXPECT_EQ (p.pos, 6);
}

TEST_F (ChatPanelTest, EmbeddedComponentsArePlacedAndDroppedOnClear)
{
    panel.setSize (400, 500);
    panel.add (ChatPanel::Producer, "cards below");
    // The panel takes over the component and hands back a plain pointer, which serves as the
    // handle for setLiveHeight().
    auto* card = panel.addLive (std::make_unique<juce::Component>(), 80);
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->getParentComponent(), &panel.getContent());
    EXPECT_EQ (card->getX(), 24);
    // 24 on the left and 10 on the right make up the 34.
    EXPECT_EQ (card->getWidth(), panel.getContent().getWidth() - 34);
    // The requested height goes through the message's padding: 80 + 16 - 12 = 84, and 124 once the
    // request is 120.
    EXPECT_EQ (card->getHeight(), 80 + 16 - 12);
    panel.setLiveHeight (card, 120);
    EXPECT_EQ (card->getHeight(), 120 + 16 - 12);
    std::vector<juce::Component*> dropped;
    panel.onLiveDropped = [&] (juce::Component* c) { dropped.push_back (c); };
    panel.clear();
    ASSERT_EQ (dropped.size(), 1u);
    // Only the pointer's value is compared; the component itself is not touched after the clear.
    EXPECT_EQ (dropped[0], card);
    EXPECT_EQ (panel.getContent().getNumChildComponents(), 0);
    EXPECT_TRUE (panel.messages().empty());
}

// The chat-first layout: no header band, the floating status pill while the
// producer works, and the ambient band that rises with the work and stops
// with it (and never runs while the panel is hidden).
TEST_F (ChatPanelTest, BareLayoutPillAndAmbientBand)
{
    panel.setSize (420, 480);
    // A JUCE component starts out invisible, and a hidden panel asks for no frames, so it has to
    // be shown before the animation can be tested.
    panel.setVisible (true);
    auto header = [&] (const juce::Image& img) { return img.getPixelAt (300, 16); };
    const auto framed = header (snap());
    panel.setBare (true);
    EXPECT_EQ (panel.getViewport().getY(), 4);
    EXPECT_FALSE (near (header (snap()), framed, 6)) << "no header band in the bare layout";

    // Idle: nothing moves, nothing is drawn over the band.
    EXPECT_FALSE (panel.isAnimating());
    EXPECT_FALSE (panel.isAmbientDrawn());
    // The reference picture is taken in the bare layout, so the differences found later come from
    // the work and not from the missing header.
    const auto idle = snap();

    // Working: the glow eases up over frames and the band fills with the animation.
    panel.setEngaged (true);
    EXPECT_TRUE (panel.isAnimating());
    // No message loop runs here, so the test drives the shared frame tick by hand; 40 frames must
    // bring the glow above 0.9.
    for (int i = 0; i < 40; ++i)
        veskdaw::FrameTick::shared()->frameAll();
    EXPECT_GT (panel.getGlow(), 0.9f);
    EXPECT_TRUE (panel.isAmbientDrawn());
    const auto busy = snap();
    int changedInBand = 0, changedAbove = 0;
    // Every second pixel is compared from y 40 down, which leaves the status pill at the top out
    // of the count. The band is the lowest 108 rows, from y 372, and gives 54 * 210 = 11340
    // samples, of which more than 400 must change.
    for (int y = 40; y < 480; y += 2)
        for (int x = 0; x < 420; x += 2)
            if (! near (busy.getPixelAt (x, y), idle.getPixelAt (x, y), 6))
                ++(y >= 480 - 108 ? changedInBand : changedAbove);
    EXPECT_GT (changedInBand, 400) << "motes, staff and notes in the bottom band";
    // The few changes allowed above the band leave room for its soft upper edge, out of 166 * 210
    // = 34860 samples.
    EXPECT_LT (changedAbove, 20);
    // The floating status pill at the top centre.
    EXPECT_FALSE (near (busy.getPixelAt (210, 17), idle.getPixelAt (210, 17), 6));

    // Hidden, the panel asks for no frames even while the producer works.
    panel.setVisible (false);
    // The panel is still engaged here, so it is the hiding alone that stops the frames.
    EXPECT_FALSE (panel.isAnimating());
    panel.setVisible (true);

    // Done: the glow eases back to nothing and the frames stop.
    panel.setEngaged (false);
    // The loop ends as soon as the panel stops asking for frames; the limit of 120 turns a glow
    // that does not settle into a failed check instead of a hang.
    for (int i = 0; i < 120 && panel.isAnimating(); ++i)
        veskdaw::FrameTick::shared()->frameAll();
    EXPECT_FALSE (panel.isAnimating());
    // The glow must end at exactly zero, not close to it.
    EXPECT_EQ (panel.getGlow(), 0.0f);
    EXPECT_FALSE (panel.isAmbientDrawn());
}
