/*
 * Opens, wires and reopens the windows that show a plugin's controls. A request first tries to
 * raise a window the shelf already holds; otherwise it builds content and ends in finish, which
 * connects a generated face's knobs to the song, frames the content and shelves the window. A
 * FaceSpot ties a window to a place in the song: it lets knob edits be written there, and it lets
 * closeAll and reopen find the matching plugin again after a rebuild, when the old plugin pointers
 * no longer serve.
 */
#include "faces/FaceDock.h"
#include <song/RunSettings.h>

#include "faces/FaustFace.h"
#include "faces/Skin.h"

#include <commands/look/Theme.h>
#include <session/SongSession.h>
#include <song/AtomicFile.h>
#include <song/PrintLine.h>
#include <song/SongPaths.h>

#include <cstdlib>

namespace faces
{
using veskdaw::printLine;

FaceDock::FaceDock (veskdaw::SongSession& s, Window& w) : session (s), mainWindow (w) {}

engine::Plugin* FaceDock::nthPlugin (int track, int n) const
{
    return nthFacePlugin (session.edit(), session.store.song, track, n);
}

void FaceDock::open (int track, int n)
{
    auto* plugin = nthPlugin (track, n);
    if (plugin == nullptr)
    {
        session.status ("no plugin there to open");
        return;
    }
    if (shelf.raise (plugin) != nullptr)
        return;
    const auto owner = session.store.song.tracks[(size_t) track].name;
    FaceLabels labels;
    auto content = makeFaceContent (*plugin, owner, labels);
    finish (std::move (content), plugin, FaceSpot::onTrack (track, n), labels.title, labels.kindLabel, owner, theme::trackColour (track));
}

void FaceDock::spawn (engine::Plugin* plugin, const juce::String& owner, juce::Colour colour, FaceSpot spot)
{
    if (plugin == nullptr)
    {
        session.status ("no plugin there to open");
        return;
    }
    if (shelf.raise (plugin) != nullptr)
        return;
    FaceLabels labels;
    auto content = makeFaceContent (*plugin, owner, labels);
    finish (std::move (content), plugin, spot, labels.title, labels.kindLabel, owner, colour);
}

// A track plugin counts as the song's own only when nthPlugin reaches the very same pointer at n;
// open then gives the face a track spot. Any other track plugin goes through spawn with the
// default spot, whose isSet is false, so finish leaves its knobs unconnected to the song.
void FaceDock::openModule (veskdaw::rack::Target t, int n, engine::Plugin* plugin)
{
    using veskdaw::rack::Kind;
    if (t.kind == Kind::track && nthPlugin (t.owner, n) == plugin)
        open (t.owner, n);
    else if (t.kind == Kind::track)
        spawn (plugin, session.store.song.tracks[(size_t) t.owner].name, theme::trackColour (t.owner));
    else
    {
        const auto spot = t.kind == Kind::master ? FaceSpot::onMaster (n) : FaceSpot::onBus (t.owner, n);
        const auto [owner, colour] = ownerOf (spot);
        spawn (plugin, owner, colour, spot);
    }
}

engine::Plugin* FaceDock::pluginAt (FaceSpot spot) const
{
    if (spot.chain == FaceSpot::Chain::track)
        return nthPlugin (spot.owner, spot.insert);
    // Bus and master effects are found through the updater, so without one, or before it has an
    // Edit, the answer is none.
    const auto& updater = session.updater;
    if (updater == nullptr || updater->getEdit() == nullptr || ! spot.isSet())
        return nullptr;
    const veskdaw::rack::Target t { spot.chain == FaceSpot::Chain::master ? veskdaw::rack::Kind::master : veskdaw::rack::Kind::bus,
                                    spot.owner };
    return veskdaw::rack::heardPlugin (updater->fxPlugins(), session.store.song, updater->getEngineSong(), t, spot.insert);
}

std::pair<juce::String, juce::Colour> FaceDock::ownerOf (FaceSpot spot) const
{
    const auto& song = session.store.song;
    switch (spot.chain)
    {
        case FaceSpot::Chain::track:
            // A spot whose track has since gone yields an empty name instead of an index past the
            // end of the list.
            return { spot.owner >= 0 && spot.owner < (int) song.tracks.size() ? song.tracks[(size_t) spot.owner].name : juce::String(),
                     theme::trackColour (spot.owner) };
        case FaceSpot::Chain::bus:
            return { veskdaw::rack::targetName (&song, { veskdaw::rack::Kind::bus, spot.owner }), theme::accentB };
        case FaceSpot::Chain::master:
            return { "MASTER", theme::accent.interpolatedWith (theme::text, 0.55f) };
    }
    return {};
}

void FaceDock::finish (std::unique_ptr<juce::Component> content, engine::Plugin* plugin, FaceSpot spot, const juce::String& title,
                       const juce::String& kindLabel, const juce::String& owner, juce::Colour colour,
                       std::optional<juce::Point<int>> position)
{
    // A generated face on a song track, a return bus or the master writes its
    // knobs into the song: each gesture is one undo step, saved at its end,
    // with a hand receipt, so the producer reads the tweak and the next
    // rebuild keeps it.
    if (auto* face = dynamic_cast<FaustFace*> (content.get()); face != nullptr && spot.isSet())
    {
        // FaceKnob has already set the engine parameter when this runs, so returning on an empty
        // key skips the song but not the sound. The captured plugin pointer is used on each move,
        // so the window must be gone before its plugin.
        face->onKnobMoved = [this, plugin, spot, owner] (engine::AutomatableParameter& param, float value) {
            const auto sp = songParamFor (*plugin, param, value);
            if (sp.key.isEmpty())
                return;
            session.edits.step (veskdaw::EditKind::block, [&] (veskdaw::Song& s, veskdaw::Touch& touch) {
                veskdaw::EditOutcome out;
                // Tested before touch, so a drag step that repeats the stored value leaves the
                // song alone and returns an empty outcome.
                if (songParamChanges (s, spot, sp))
                {
                    touch();
                    writeSongParam (s, spot, sp);
                    out.tool = "hand.face_knob";
                    if (spot.chain == FaceSpot::Chain::track)
                        out.addTrack (owner);
                    out.summary = owner + ": " + sp.key + " = " + juce::String (sp.value, 3);
                }
                return out;
            });
        };
        face->onKnobReleased = [this] {
            // A press and release that changed no value arrives here without a gesture having been
            // opened.
            if (session.edits.inGesture())
                session.edits.end();
        };
    }

    auto skin = skinFor (title);
    skin.accent = colour;
    auto* chrome = new Chrome (content.release(), true, skin, title, kindLabel + "  |  " + owner);
    auto window = std::make_unique<FaceWindow> (title + " - " + owner, theme::bg.interpolatedWith (colour, 0.1f), chrome,
                                                ! veskdaw::runSettings().snapshot());
    auto* w = window.get();
    // Closing only hides. The window and its plugin pointer stay on the shelf until closeAll, so
    // the next open raises this same window, and closeAll does not list it for reopening.
    chrome->onClose = [w] { w->setVisible (false); };
    // The size is read before this window is added: the first sits 60 right and 90 down from the
    // main window, the third (size 2) 116 and 146. A reopened window passes its old position and
    // ignores the cascade.
    const auto at = position.value_or (mainWindow.screenPosition() + cascadeOffset (shelf.size()));
    w->setTopLeftPosition (at);
    shelf.add (std::move (window), plugin, spot, title);
    w->setVisible (true);
    w->toFront (true);
    session.activity ("[ui] " + title + " face open - design by hand; the agent sees your tweaks");
}

void FaceDock::closeAll()
{
    auto shown = shelf.closeAll();
    // The list is copied into the deferred call because the local one ends with this function.
    if (! shown.empty())
        mainWindow.later (0, [this, shown] { reopen (shown); });
}

void FaceDock::reopen (std::vector<FaceShelf::Reopen> shown)
{
    for (auto& r : shown)
    {
        auto* plugin = pluginAt (r.spot);
        // A plugin whose face was opened in the meantime keeps that window.
        if (plugin == nullptr || shelf.find (plugin) != nullptr)
            continue;
        FaceLabels labels;
        const auto [owner, colour] = ownerOf (r.spot);
        // The title is known only once the content is built; on a mismatch below, the unique_ptr
        // discards the content again.
        auto content = makeFaceContent (*plugin, owner, labels);
        if (labels.title != r.title)
            continue;   // the spot shows another plugin now
        finish (std::move (content), plugin, r.spot, labels.title, labels.kindLabel, owner, colour, r.position);
    }
}

void FaceDock::snapshot (const juce::String& items, const juce::File& folder)
{
    if (session.edit() == nullptr)
        return;
    const auto& song = session.store.song;
    for (auto item : juce::StringArray::fromTokens (items, ",", ""))
    {
        const bool hasPos = item.containsChar (':');
        const auto name = (hasPos ? item.upToFirstOccurrenceOf (":", false, false) : item).trim();
        // "lead" gives -1, the instrument of track lead; "lead:0" gives its first insert.
        const int n = hasPos ? item.fromFirstOccurrenceOf (":", false, false).getIntValue() : -1;
        for (int t = 0; t < (int) song.tracks.size(); ++t)
        {
            const auto& track = song.tracks[(size_t) t];
            if (track.name != name)
                continue;
            auto* plugin = nthPlugin (t, n);
            if (plugin == nullptr)
                continue;
            // Passing false asks for the generated face's labels, since a FaustFace is drawn here
            // even for a hosted plug-in.
            auto labels = labelsFor (*plugin, false);
            if (labels.kindLabel == "faust voice")
                labels.title = track.source.id;
            auto* face = new FaustFace (*plugin, labels.title, track.name, labels.badge);
            printLine ("[face] " + labels.title + " | " + face->sectionCensus());
            Chrome frame (face, true, skinFor (labels.title), labels.title, labels.kindLabel + "  |  " + track.name);
            const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
            const auto target = folder.getChildFile ("face_" + veskdaw::safeFileStem (labels.title) + ".png");
            juce::MemoryOutputStream png;
            juce::String error;
            // The picture is encoded in memory first, so a failed encoding never reaches the
            // target file; in that case error stays empty and the line ends at "not written".
            if (juce::PNGImageFormat().writeImageToStream (image, png)
                && veskdaw::writeFileAtomically (target, png.getData(), png.getDataSize(), &error))
                printLine ("[snapshot] " + target.getFileName() + " " + juce::String (image.getWidth()) + "x"
                           + juce::String (image.getHeight()));
            else
                printLine ("[snapshot] " + target.getFileName() + " not written" + (error.isEmpty() ? juce::String() : ": " + error));
        }
    }
}

} // namespace faces
