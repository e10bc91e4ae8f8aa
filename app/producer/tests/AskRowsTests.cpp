// The producer's rows under the chat: the pure placement of the tools row and
// the "..." rows in their area, and the component that places the ask dock's
// buttons there and leaves the other groups their slots.

#include "producer/AskDock.h"

#include <gtest/gtest.h>

using veskdaw::AskDock;
using veskdaw::AskRowsLayout;
using Rect = juce::Rectangle<int>;

namespace
{
std::vector<std::pair<juce::String, Rect>> slots (const AskRowsLayout::Result& r)
{
    std::vector<std::pair<juce::String, Rect>> out { { "genre", r.genre }, { "make", r.make },   { "hum", r.hum },
                                                     { "+song", r.bringSong }, { "finish", r.finish }, { "more", r.more },
                                                     { "model", r.model }, { "lab", r.lab },     { "chats", r.chats },
                                                     { "crate", r.crate }, { "restyle", r.restyle }, { "seed", r.seed } };
    for (const auto& c : r.verbChips)
        out.push_back ({ "verb", c });
    for (const auto& c : r.colourChips)
        out.push_back ({ "colour", c });
    return out;
}
} // namespace

// In the chat column (318 px inside it) and on the wide stage: the rows from
// the bottom, the chips sharing theirs, "+ SONG" and FINISH only from 490 px.
TEST (AskRowsLayout, RowsFromTheBottomAtTheColumnsAndTheStagesWidth)
{
    const Rect column (10, 500, 318, AskRowsLayout::height (true));
    const auto r = AskRowsLayout::place (column, true, 5, 3);
    EXPECT_EQ (r.genre, Rect (12, 584, 142, 26)) << "the tools row at the bottom";
    EXPECT_EQ (r.make.getX(), r.genre.getRight() + 4);
    EXPECT_TRUE (r.bringSong.isEmpty());
    EXPECT_TRUE (r.finish.isEmpty());
    EXPECT_EQ (r.more.getX(), r.hum.getRight() + 4);
    EXPECT_EQ (r.model, Rect (12, 554, 128, 26)) << "the pickers row above it";
    EXPECT_EQ (r.crate.getX(), r.chats.getRight() + 4);
    ASSERT_EQ (r.verbChips.size(), 5u);
    for (const auto& v : r.verbChips)
        EXPECT_EQ (v.withWidth (59).withY (528), v) << "318 / 5: 63 px each";
    ASSERT_EQ (r.colourChips.size(), 3u);
    EXPECT_EQ (r.colourChips[0], Rect (12, 502, 59, 22)) << "the colour row on top, cells of 318 / 5";
    EXPECT_EQ (r.restyle.getWidth(), 59);
    EXPECT_EQ (r.seed, Rect (264, 502, 62, 22)) << "SEED takes the rest";

    const auto wide = AskRowsLayout::place ({ 0, 0, 500, AskRowsLayout::height (false) }, false, 5, 3);
    EXPECT_EQ (wide.bringSong.getX(), wide.hum.getRight() + 4);
    EXPECT_EQ (wide.finish.getX(), wide.bringSong.getRight() + 4);
    EXPECT_EQ (wide.more.getX(), wide.finish.getRight() + 4);
    EXPECT_TRUE (wide.model.isEmpty() && wide.seed.isEmpty() && wide.verbChips.empty()) << "closed: the tools row only";
    EXPECT_EQ (AskRowsLayout::height (false), 30);
}

// At the stage's width, the column's, a narrow one and squeezed: every slot
// inside the area, none over another, no negative size; an area too short for
// the open rows gives up the top ones first and keeps the tools row.
TEST (AskRowsLayout, SlotsStayInsideAndApartAtEverySize)
{
    const struct
    {
        int w, h;
        bool more;
        bool pickers;   // the pickers row has its height
    } cases[] = { { 808, 112, true, true }, { 318, 112, true, true }, { 200, 112, true, true }, { 318, 30, false, false },
                  { 318, 40, true, false }, { 60, 12, true, false }, { 0, 0, true, false } };
    for (const auto& c : cases)
    {
        const Rect area (100, 200, c.w, c.h);
        const auto r = AskRowsLayout::place (area, c.more, 5, 3);
        const auto all = slots (r);
        const juce::String where = juce::String (c.w) + "x" + juce::String (c.h) + (c.more ? " open" : "");
        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto& [name, rect] = all[i];
            EXPECT_GE (rect.getWidth(), 0) << where << ": " << name;
            EXPECT_GE (rect.getHeight(), 0) << where << ": " << name;
            EXPECT_TRUE (rect.isEmpty() || area.contains (rect)) << where << ": " << name << " " << rect.toString();
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE (rect.intersects (all[j].second)) << where << ": " << name << " over " << all[j].first;
        }
        EXPECT_EQ (r.model.getHeight() == 26, c.pickers) << where;
        if (c.h >= 30 && c.w >= 146)
        {
            EXPECT_EQ (r.genre.getHeight(), 26) << where << ": the tools row keeps its height";
        }
    }
}

namespace
{
struct Presses : AskDock::Window
{
    void verbChip (int) override {}
    void colourChip (int) override {}
    void restyle() override {}
    void make (bool) override {}
    void hum() override {}
    void bringSong() override {}
    void seedChanged (bool) override {}
    void moreChanged (bool) override {}
};
} // namespace

// The rows hold the dock's buttons and place them in their own coordinates;
// what shows follows the chat and the "..." toggle, and the slots for the
// other groups come back in the window's coordinates.
TEST (AskRows, PlacesTheDocksButtonsAndLeavesTheOtherGroupsTheirSlots)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Presses presses;
    AskDock dock (presses);
    juce::Component window;
    window.setSize (1400, 900);
    const std::vector<AskDock::Chip> verbs (5, { "verb", "" }), colours (3, { "colour", "" });
    dock.open (window, verbs, colours, false, true);
    ASSERT_EQ (dock.rows.getParentComponent(), &window);
    EXPECT_EQ (dock.makeBtn.getParentComponent(), &dock.rows);
    EXPECT_EQ (dock.verbChips[0]->getParentComponent(), &dock.rows);

    const Rect region (1000, 600, 318, AskRowsLayout::height (true));
    dock.rows.place (region, true, true);
    const auto local = AskRowsLayout::place (dock.rows.getLocalBounds(), true, 5, 3);
    EXPECT_EQ (dock.makeBtn.getBounds(), local.make);
    EXPECT_EQ (dock.seedBtn.getBounds(), local.seed);
    EXPECT_EQ (dock.colourChips[2]->getBounds(), local.colourChips[2]);
    EXPECT_TRUE (dock.verbChips[4]->isVisible() && dock.restyleBtn.isVisible() && dock.moreBtn.isVisible());
    EXPECT_FALSE (dock.bringSongBtn.isVisible()) << "no room for + SONG in the column";
    EXPECT_FALSE (dock.finishBtn.isVisible());

    const auto slotsInWindow = dock.rows.placed();
    EXPECT_EQ (slotsInWindow.model, local.model + region.getPosition());
    EXPECT_EQ (slotsInWindow.genre, local.genre + region.getPosition());
    EXPECT_TRUE (region.contains (slotsInWindow.chats));

    // The "..." rows closed in the same region: their buttons hide.
    dock.rows.place (region, true, false);
    EXPECT_FALSE (dock.seedBtn.isVisible() || dock.verbChips[0]->isVisible() || dock.colourChips[0]->isVisible());
    EXPECT_TRUE (dock.makeBtn.isVisible());
    EXPECT_TRUE (dock.rows.placed().model.isEmpty());

    // On the wide stage + SONG and FINISH come; with the chat away, nothing shows.
    dock.rows.place (region.withWidth (560), true, false);
    EXPECT_TRUE (dock.bringSongBtn.isVisible() && dock.finishBtn.isVisible());
    dock.rows.place ({}, false, false);
    EXPECT_FALSE (dock.rows.isVisible() || dock.makeBtn.isVisible() || dock.moreBtn.isVisible());
}
