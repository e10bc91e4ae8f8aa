/*
 * Checks how context for an ask is gathered: dropped strings become pins, pins and automatic
 * entries become chips, and files are copied into a folder for the song. Pins travel as "kind|id"
 * strings, the form shared by the drop parser, the chip list and the tray view. The file tests
 * work in a scratch folder that is removed after each test. The two view tests paint into an image
 * first and then send made-up mouse events to the rectangles the view reports.
 */
#include "conversation/ContextTray.h"

#include <commands/look/Theme.h>
#include <gtest/gtest.h>

using namespace veskdaw::context;

TEST (ContextTray, DropsBecomePinsOnce)
{
    struct Case { juce::String drop; bool pins; juce::String key; };
    // The first line picks the kind. CTX names it in its second line, so "CTX\ntrack\nbass" gives
    // "track|bass"; with a single field after CTX the kind falls back to "lib". Without a line
    // feed there is no pin.
    const Case cases[] = {
        { "CTX\ntrack\nbass", true, "track|bass" },
        { "GROOVES\nfunk_16", true, "groove|funk_16" },
        { "KITS\n808", true, "lib|808" },
        { "CTX\nonly", true, "lib|only" },
        { "no line feed", false, "" },
    };
    for (const auto& c : cases)
    {
        const auto p = pinFromDrop (c.drop);
        EXPECT_EQ (p.has_value(), c.pins) << c.drop;
        // EXPECT does not stop the test, so this guards against reading an empty optional.
        if (p)
        {
            EXPECT_EQ (p->key(), c.key);
        }
    }
    juce::StringArray pins;
    EXPECT_TRUE (addPin (pins, { "track", "bass" }));
    // The result tells whether the pin was added; a duplicate is refused and the list stays at
    // one.
    EXPECT_FALSE (addPin (pins, { "track", "bass" }));
    EXPECT_EQ (pins.size(), 1);
}

TEST (ContextTray, ChipListColoursAndBars)
{
    const juce::StringArray pins { "track|bass", "groove|funk" };
    const auto list = chipList (pins, { "track|bass", "notes#2|lead : 4 notes", "bars|bars 3-4" });
    // Pins come first and gain the "pin:" prefix. The automatic "track|bass" is left out because
    // it is already pinned.
    EXPECT_EQ (list, juce::StringArray ({ "pin:track|bass", "pin:groove|funk", "notes#2|lead : 4 notes", "bars|bars 3-4" }));

    // Puts the index into the colour itself, so ring (2) is 0xff000002 and a wrong index shows up
    // as a wrong colour.
    auto ring = [] (int i) { return juce::Colour ((juce::uint32) (0xff000000u + (juce::uint32) i)); };
    EXPECT_EQ (chipColour ("notes#2|lead : 4 notes", ring), ring (2));
    EXPECT_EQ (chipColour ("pin:groove|funk", ring), theme::accentB);
    EXPECT_EQ (chipColour ("bars|bars 3-4", ring), theme::warn);
    EXPECT_EQ (chipColour ("slot#1|x : scene 2", ring), ring (1));
    // With no number after "slot" there is no index for the ring, so a fixed colour is used.
    EXPECT_EQ (chipColour ("slot|x", ring), juce::Colour (0xff6cd9d3));
    EXPECT_EQ (chipColour ("other|x", ring), theme::textDim);

    // beats 8..16 in 4/4 are bar positions 2..4
    EXPECT_EQ (barsChip (2.0, 4.0), "bars|bars 3-4");
    // A bar touched in part counts whole: 2.5 lies in bar 3, and 4.25 reaches into bar 5.
    EXPECT_EQ (barsChip (2.5, 4.25), "bars|bars 3-5");
}

struct AttachTest : ::testing::Test
{
    // Supplies a unique path, at which root then becomes a folder. It must be declared before
    // root, which is initialised from it.
    juce::TemporaryFile tmp;
    juce::File root;
    AttachTest() : root (tmp.getFile()) { root.createDirectory(); }
    ~AttachTest() override { root.deleteRecursively(); }

    // Writes under "src", apart from the attachment folder, so source and copy are different files
    // even when their names match.
    juce::File source (const juce::String& name, const juce::String& text)
    {
        auto f = root.getChildFile ("src").getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText (text);
        return f;
    }
};

TEST_F (AttachTest, NamesClashesByContentsNotSize)
{
    const auto folder = attachmentFolder (root, "my song");
    EXPECT_TRUE (folder.isAChildOf (root.getChildFile ("songs/.attach")));
    // A song name that looks like a path must not lead out of the attachment folder.
    EXPECT_TRUE (attachmentFolder (root, "../../etc").isAChildOf (root.getChildFile ("songs/.attach")));

    auto a = source ("notes.txt", "aaaa");
    EXPECT_EQ (attachFiles ({ a }, folder), juce::StringArray ("notes.txt"));
    // same name, same size, other contents: a new name, the first copy kept
    a.replaceWithText ("bbbb");
    // The result lists the names the copies were stored under, which is how a caller learns of the
    // rename.
    EXPECT_EQ (attachFiles ({ a }, folder), juce::StringArray ("notes_2.txt"));
    EXPECT_EQ (folder.getChildFile ("notes.txt").loadFileAsString(), "aaaa");
    // the same file again overwrites its own copy
    EXPECT_EQ (attachFiles ({ a }, folder), juce::StringArray ("notes_2.txt"));
    // Three calls but two files, since the last one reused notes_2.txt.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
    // missing files and folders are skipped
    EXPECT_TRUE (attachFiles ({ root.getChildFile ("nope"), root }, folder).isEmpty());
    EXPECT_EQ (attachStatus ({}, "x"), "attach failed - nothing readable");
    EXPECT_EQ (attachStatus ({ "a.txt", "b.png" }, "demo"),
               "! THE INBOX: attached a.txt, b.png - the agent reads these as context on every ask (files live in songs/.attach/demo)");
}

TEST_F (AttachTest, ListingIsNewestFirstAndCapped)
{
    const auto folder = attachmentFolder (root, "s");
    folder.createDirectory();
    const auto base = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    // One file more than the twelve the listing returns.
    for (int i = 0; i < 13; ++i)
    {
        auto f = folder.getChildFile ("f" + juce::String (i) + ".txt");
        f.replaceWithText ("x");
        // Set by hand one second apart, because files written in quick succession could share a
        // time and leave the order open.
        f.setLastModificationTime (base + juce::RelativeTime::seconds (i));
    }
    // Written last and so newer than the rest: if it were listed, it would take first place and
    // raise the count of further files to 2.
    folder.getChildFile (".hidden").replaceWithText ("x");
    const auto l = listAttachments (folder);
    ASSERT_EQ (l.files.size(), 12);
    EXPECT_EQ (l.more, 1);
    EXPECT_EQ (l.files[0].getFileName(), "f12.txt");
    // f12 down to f1 fill the twelve places, and the oldest, f0, is the one counted in more.
    EXPECT_EQ (l.files[11].getFileName(), "f1.txt");
}

TEST (ContextTray, OpenerPassesThePathAsOneArgument)
{
    Opener o;
    // Spaces, a semicolon and $( ) would each mean something to a shell. As a single argument the
    // path reaches the program unchanged.
    const juce::File odd ("/tmp/a file; rm -rf ~ $(x).png");
    const juce::StringArray expected { juce::String ("xdg-open"), odd.getFullPathName() };
    EXPECT_EQ (o.argvFor (odd), expected);
    // A standard command that ignores its arguments and succeeds, so the launch is tested without
    // opening anything.
    o.program = "true";
    EXPECT_TRUE (o.open (odd));
    o.program = "/nonexistent/opener";
    EXPECT_FALSE (o.open (odd));
}

#include "conversation/ContextTrayView.h"

TEST (ContextTrayView, PinsClickAndDrops)
{
    juce::ScopedJuceInitialiser_GUI gui;
    veskdaw::ContextTrayView tray;
    tray.setSize (600, 24);
    tray.setChips (chipList ({ "track|bass" }, { "bars|bars 3-4" }));
    // Runs the paint code without a window; keep it ahead of the lines that read the hit
    // rectangles.
    tray.createComponentSnapshot (tray.getLocalBounds());
    ASSERT_EQ (tray.getHitRects().size(), 1u);   // only pins can be clicked
    // Starts at -1 because 0 is the index expected from the click.
    int clicked = -1;
    tray.onChipClick = [&] (int i) { clicked = i; };
    juce::String pinned;
    tray.onPin = [&] (const juce::String& k, const juce::String& id) { pinned = k + "|" + id; };
    const auto centre = tray.getHitRects()[0].getCentre();
    tray.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {}, 1.0f, 0, 0, 0, 0, &tray, &tray,
                                      juce::Time(), centre, juce::Time(), 1, false));
    EXPECT_EQ (clicked, 0);
    juce::DragAndDropTarget::SourceDetails drop (juce::var ("GROOVES\nfunk"), nullptr, {});
    EXPECT_TRUE (tray.isInterestedInDragSource (drop));
    EXPECT_FALSE (tray.isInterestedInDragSource ({ juce::var ("one line"), nullptr, {} }));
    // The drop goes through the same translation as above, so GROOVES arrives at onPin as kind
    // "groove" with id "funk".
    tray.itemDropped (drop);
    EXPECT_EQ (pinned, "groove|funk");
}

TEST_F (AttachTest, TrayRowsAndClicks)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = attachmentFolder (root, "s");
    folder.createDirectory();
    // Long names, so that nine chips do not fit into two rows at a width of 300.
    for (int i = 0; i < 9; ++i)
        folder.getChildFile ("attachment_number_" + juce::String (i) + ".txt").replaceWithText ("x");
    veskdaw::AttachTrayView tray;
    tray.setSize (300, 72);
    tray.refresh (folder);
    EXPECT_EQ (tray.rowsAt (300), 2);
    tray.createComponentSnapshot (tray.getLocalBounds());
    const auto& items = tray.getItems();
    // Files without room stay in the list; an empty chipRect marks them as not shown.
    ASSERT_EQ (items.size(), 9u);
    EXPECT_FALSE (items[0].chipRect.isEmpty());
    EXPECT_TRUE (items[8].chipRect.isEmpty());   // a third row is neither drawn nor clickable
    juce::File removed, opened;
    tray.onRemove = [&] (const juce::File& f) { removed = f; };
    tray.onOpen = [&] (const juce::File& f) { opened = f; };
    auto click = [&] (juce::Point<float> p)
    {
        tray.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0, &tray, &tray,
                                          juce::Time(), p, juce::Time(), 1, false));
    };
    // The callback only records the file, so the items stay as they are for the next click.
    click (items[0].closeRect.getCentre());
    EXPECT_EQ (removed, items[0].file);
    // Five pixels in from the chip's corner is on the chip but off its close rectangle, so the
    // click opens the file instead of removing it.
    click (items[1].chipRect.getPosition() + juce::Point<float> (5, 5));
    EXPECT_EQ (opened, items[1].file);
}
