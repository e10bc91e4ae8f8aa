/*
 * Checks how a port name, message kind, channel and number become an action name, and how the
 * patterns that pick a profile behave. The tests load JSON text or a file into ControllerProfiles,
 * in some cases prepare port names first, and then ask resolve. Three kinds of answer matter: an
 * action name when a control covers the message, "consumed" when a profile matched the port but
 * lists nothing for it, and an empty string when no profile matched. PortPattern is also driven
 * directly, since a pattern may be refused when compiled or give up as too costly when searched.
 */
#include "commands/midi/ControllerProfiles.h"

#include <gtest/gtest.h>

using namespace veskdaw;

namespace
{
// The order of the profiles is part of the data. "My PadCtl 1" matches both "pads" and "late", so
// the earlier one must win, while "launchPAD" matches only "late". Putting "late" first would
// change the expected rows.
const char* const twoProfiles = R"({ "profiles": [
  { "id": "pads", "match": "pad ?ctl", "controls": [
      { "type": "note", "num": 36, "num_hi": 43, "action": "scene.next" },
      { "type": "cc", "ch": 2, "num": 7, "action": "fader.master" },
      { "type": "cc", "num": 10 , "action": "knob.djfilter" },
      { "type": "cc", "action": "never" } ] },
  { "id": "late", "match": "PAD", "controls": [
      { "type": "cc", "num": 20, "action": "transport.play" } ] },
  { "id": "nomatch", "controls": [ { "type": "cc", "num": 1, "action": "transport.stop" } ] },
  { "id": "keys", "match": "^Keys", "controls": [ { "num": 64, "action": "transport.record" } ] }
] })";
} // namespace

TEST (ControllerProfiles, FirstMatchingProfileDecides)
{
    ControllerProfiles p;
    // A control without a num and a profile without a match are accepted silently: no error comes
    // back, and all four profiles are kept.
    EXPECT_TRUE (p.loadFromText (twoProfiles).isEmpty());
    EXPECT_TRUE (p.loaded);
    ASSERT_EQ (p.profiles().size(), 4u);

    struct Row { const char* port; bool note; int ch; int num; const char* expect; };
    const Row rows[] = {
        { "My PadCtl 1", true, 1, 36, "scene.next" },
        { "My PadCtl 1", true, 16, 43, "scene.next" },    // channel 0 covers every channel, num..num_hi inclusive
        { "My PadCtl 1", true, 1, 44, "consumed" },       // past num_hi
        { "My PadCtl 1", true, 1, 35, "consumed" },
        { "my pad ctl", false, 2, 7, "fader.master" },    // case-insensitive search anywhere in the name
        { "my pad ctl", false, 3, 7, "consumed" },        // wrong channel
        { "my pad ctl", false, 1, 10, "knob.djfilter" },  // no num_hi: exactly num
        { "my pad ctl", false, 1, 11, "consumed" },
        { "my pad ctl", false, 1, -1, "never" },          // no num: covers only -1, which no message carries
        { "my pad ctl", false, 1, 20, "consumed" },       // only the second profile lists 20: swallowed by the first
        { "launchPAD", false, 1, 20, "transport.play" },
        { "launchPAD", true, 1, 20, "consumed" },
        { "Keys 61", false, 1, 64, "transport.record" },  // no type: a controller change control
        { "Keys 61", true, 1, 64, "consumed" },
        { "The Keys", false, 1, 64, "" },                 // ^ anchors at the start of the name
        { "Synth", true, 1, 60, "" },
        { "", true, 1, 60, "consumed" },                  // the default pattern "$^" matches only an empty name
    };
    for (auto& r : rows)
        EXPECT_EQ (p.resolve (r.port, r.note, r.ch, r.num), r.expect) << r.port << " " << r.num;
}

// Preparing ports may change only how an answer is found, not the answer. Both objects load the
// same text, and the one that was never prepared serves as the reference.
TEST (ControllerProfiles, PreparedPortsResolveLikeUnpreparedOnes)
{
    ControllerProfiles fresh, prepared;
    fresh.loadFromText (twoProfiles);
    prepared.loadFromText (twoProfiles);
    EXPECT_TRUE (prepared.prepare ({ "My PadCtl 1", "launchPAD", "Synth" }).isEmpty());
    prepared.prepare ({ "Keys 61", "launchPAD" }); // a second call adds to the table
    // "never seen" is in neither prepare call, so the path for an unknown port is compared as
    // well. Channel 2 lets the control bound to that channel take part: controller 7 on "My PadCtl
    // 1" gives fader.master.
    for (auto* port : { "My PadCtl 1", "launchPAD", "Synth", "Keys 61", "never seen" })
        for (int num : { 7, 20, 36, 64 })
            for (bool note : { false, true })
                EXPECT_EQ (prepared.resolve (port, note, 2, num), fresh.resolve (port, note, 2, num)) << port << num;
}

TEST (ControllerProfiles, BadPatternsAndFilesAreErrorsNotCrashes)
{
    ControllerProfiles p;
    auto errors = p.loadFromText (R"({ "profiles": [
        { "id": "broken", "match": "([unclosed", "controls": [ { "num": 1, "action": "transport.play" } ] },
        { "id": "fine", "match": "gear", "controls": [ { "num": 1, "action": "transport.stop" } ] } ] })");
    // An ASSERT, because the next line reads errors[0].
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains ("broken")) << errors[0];
    // Only the profile with the bad pattern is dropped; the one after it still loads and answers.
    ASSERT_EQ (p.profiles().size(), 1u);
    EXPECT_EQ (p.resolve ("gear", false, 1, 1), "transport.stop");

    // Empty text, broken JSON, a root that is no object, a "profiles" that is no array, and no
    // "profiles" at all. Each still counts as loaded and leaves no profiles, so resolve gives an
    // empty string rather than "consumed".
    for (const char* bad : { "", "{ not json", "[1, 2]", "{\"profiles\": 5}", "{\"other\": []}" })
    {
        ControllerProfiles q;
        q.loadFromText (bad);
        EXPECT_TRUE (q.loaded) << bad;
        EXPECT_TRUE (q.profiles().empty()) << bad;
        EXPECT_EQ (q.resolve ("anything", true, 1, 36), "") << bad;
    }
    // A file that does not exist is no error: it loads as an empty set.
    ControllerProfiles missing;
    EXPECT_TRUE (missing.load (juce::File ("/nonexistent/controller_profiles.json")).isEmpty());
    EXPECT_TRUE (missing.loaded);
}

// Reads the real file from the source tree, so changing one of the mappings named here means
// changing this test too. The "consumed" rows are messages that a matched device sends but its
// profile does not list.
TEST (ControllerProfiles, ShippedProfilesLoad)
{
    ControllerProfiles p;
    auto errors = p.load (juce::File (VESKDAW_SOURCE_DIR).getChildFile ("agent/controller_profiles.json"));
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    ASSERT_GE (p.profiles().size(), 2u);
    EXPECT_EQ (p.resolve ("nanoKONTROL2 _ CTRL", false, 1, 41), "transport.play");
    EXPECT_EQ (p.resolve ("nanoKONTROL2 _ CTRL", false, 1, 7), "fader.master");
    EXPECT_EQ (p.resolve ("nanoKONTROL2 _ CTRL", false, 1, 32), "consumed");
    EXPECT_EQ (p.resolve ("APC MINI MIDI 1", false, 1, 56), "fader.master");
    EXPECT_EQ (p.resolve ("APC mini mk2 Control", true, 1, 112), "scene.prev");
    EXPECT_EQ (p.resolve ("APC mini mk2 Control", true, 1, 82), "consumed");
    EXPECT_EQ (p.resolve ("MPK mini 3", true, 1, 60), "");
}

TEST (ControllerProfiles, PatternsTableOfForms)
{
    struct Row { const char* pattern; const char* name; PortPattern::Result expect; };
    using R = PortPattern::Result;
    const auto manyAs = juce::String::repeatedString ("a", 256);   // outlives the table that points into it
    // The group rows show the repeat count at work: in "xababc" the search skips x, takes ab twice
    // and finds c, which satisfies {2,3} but not {3}. The last three rows can't match, and trying
    // every split would take far too long: 30 letters with two equal choices each allow 2^30 ways,
    // about a billion. They must end as OverBudget, which is kept apart from NoMatch.
    const Row rows[] = {
        { "nanokontrol ?2", "nanoKONTROL2 _ CTRL", R::Match },
        { "nanokontrol ?2", "nanoKONTROL 2", R::Match },
        { "apc mini(?! ?mk2)", "APC MINI MIDI 1", R::Match },
        { "apc mini(?! ?mk2)", "APC mini mk2 Control", R::NoMatch },
        { "apc mini ?mk2", "APC mini mk2 Control", R::Match },
        { "^keys", "The Keys", R::NoMatch },
        { "^keys \\d+$", "Keys 61", R::Match },
        { "$^", "", R::Match },
        { "$^", "x", R::NoMatch },
        { "pad|launch", "launchPAD", R::Match },
        { "l[a-c]unch(?=pad)", "launchPAD", R::Match },
        { "[^a-z ]{2}", "ab 12", R::Match },
        { "(ab){2,3}c", "xababc", R::Match },
        { "(ab){3}c", "xababc", R::NoMatch },
        { "(.*)*x", "aaaaaaaaaaaaaaaaaaa", R::OverBudget },           // 19 characters, no x: exponential
        { "(a|a)*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", R::OverBudget },
        { "(((((((a)*)*)*)*)*)*)*b", manyAs.toRawUTF8(), R::OverBudget },
    };
    for (const auto& r : rows)
    {
        PortPattern p;
        juce::String error;
        ASSERT_TRUE (p.compile (r.pattern, error)) << r.pattern << ": " << error;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The casts let a failure print the results as plain numbers.
        EXPECT_EQ ((int) p.search (r.name), (int) r.expect) << r.pattern << " on " << r.name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2000.0) << r.pattern; // a hang, not a timing
    }
    // Each pattern must be refused with a message when compiled. Some, such as \b and the named
    // group, are valid in other regex dialects, so the accepted syntax is a subset and profile
    // authors can't assume more.
    for (const char* bad : { "([unclosed", "a)", "*a", "a**", "a{2,1}", "a{1000}", "\\bword", "(?<n>x)", "[z-a]", "\\" })
    {
        PortPattern p;
        juce::String error;
        EXPECT_FALSE (p.compile (bad, error)) << bad;
        EXPECT_TRUE (error.isNotEmpty()) << bad;
    }
}

TEST (ControllerProfiles, ACostlyPatternIsReportedBrokenAndTheOthersGoOn)
{
    ControllerProfiles p;
    // Loading reports nothing because the costly pattern is well formed. Its cost shows only when
    // it is searched against a name, which prepare does below.
    EXPECT_TRUE (p.loadFromText (R"({ "profiles": [
        { "id": "evil", "match": "(.*)*x", "controls": [ { "num": 1, "action": "transport.play" } ] },
        { "id": "fine", "match": "aaa", "controls": [ { "num": 1, "action": "transport.stop" } ] } ] })").isEmpty());
    const auto errors = p.prepare ({ "aaaaaaaaaaaaaaaaaaa" });
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains ("evil") && errors[0].contains ("too costly")) << errors[0];
    EXPECT_TRUE (p.profiles()[0]->broken.load());
    // The broken profile comes first and also lists number 1, yet it is passed over. "aaa" is
    // found inside the port name, so the second profile answers.
    EXPECT_EQ (p.resolve ("aaaaaaaaaaaaaaaaaaa", false, 1, 1), "transport.stop");
    EXPECT_EQ (p.prepare ({ "another port" }).size(), 0); // reported once
}

TEST (ControllerProfiles, DeeplyNestedFileIsAnErrorNotACrash)
{
    ControllerProfiles p;
    // A parser that calls itself once for each bracket would go 200,000 levels deep and could
    // exhaust the stack. The load has to come back with a single error and no profiles.
    const auto deep = juce::String::repeatedString ("[", 200000);
    const auto errors = p.loadFromText ("{\"profiles\": " + deep);
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].contains ("not JSON")) << errors[0];
    EXPECT_TRUE (p.profiles().empty());
}
