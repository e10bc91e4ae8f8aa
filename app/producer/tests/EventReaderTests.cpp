#include "producer/Candidates.h"
#include "producer/EventReader.h"
#include "producer/Receipts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace veskdaw;

namespace
{
struct Stream
{
    juce::TemporaryFile tmp;
    juce::File file = tmp.getFile();
    void append (const juce::String& s) { file.appendText (s, false, false, nullptr); }
    ~Stream() { file.deleteFile(); }
};

std::vector<juce::String> kinds (const std::vector<ProducerEvent>& evs)
{
    std::vector<juce::String> k;
    for (auto& e : evs)
        k.push_back (e.kind);
    return k;
}
} // namespace

TEST (EventReader, OnlyCompleteLinesFromTheOffset)
{
    Stream s;
    s.append ("{\"kind\": \"status\", \"text\": \"old\", \"song\": \"a\", \"t\": 1}\n");
    EventReader r (s.file);
    r.startAtEnd();
    juce::StringArray notices;
    EXPECT_TRUE (r.poll ("a", notices).empty());
    s.append ("{\"kind\": \"activity\", \"text\": \"agent: hel");
    EXPECT_TRUE (r.poll ("a", notices).empty());
    s.append ("lo\", \"song\": \"a\", \"t\": 2}\r\n{\"kind\": \"pro");
    auto evs = r.poll ("a", notices);
    ASSERT_EQ (evs.size(), 1u);
    EXPECT_EQ (evs[0].text ("text"), "agent: hello");
    s.append ("gress\", \"pct\": 40, \"song\": \"a\", \"t\": 3}\n");
    evs = r.poll ("a", notices);
    ASSERT_EQ (evs.size(), 1u);
    EXPECT_EQ (evs[0].number ("pct"), 40.0);
    EXPECT_TRUE (r.poll ("a", notices).empty());
}

TEST (EventReader, TruncationRestartsAtZeroAndHostileLinesAreSkipped)
{
    Stream s;
    EventReader r (s.file);
    juce::StringArray notices;
    s.append ("{\"kind\": \"status\", \"song\": \"a\", \"t\": 1}\n");
    EXPECT_EQ (r.poll ("a", notices).size(), 1u);
    s.file.replaceWithText ("");
    s.append ("[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]\n"
              "not json\n\n[1,2]\n{\"kind\": 5}\n{\"kind\": \"done\", \"song\": \"a\", \"t\": 2}\n");
    auto evs = r.poll ("a", notices);
    ASSERT_EQ (kinds (evs), std::vector<juce::String> { "done" });
}

TEST (EventReader, HostileStreamsTable)
{
    // Each case: what the file holds, then what polls within small budgets
    // give back. No case may allocate the file's size or stall a poll.
    const JsonLinesTail::Limits limits { 4096, 1024, 1 << 20 };
    const EventReader::Budget budget { 50.0, 100, 1000 };
    const std::string ev = "{\"kind\": \"status\", \"song\": \"a\", \"t\": 1}\n";
    const std::string done = "{\"kind\": \"done\", \"song\": \"a\", \"t\": 2}\n";

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> plant;
        std::vector<juce::String> expect; // kinds over all polls
        const char* notice;               // a notice that must appear ("" for none)
    };
    const std::vector<Case> cases = {
        { "torn line runs into the next writer's line",
          [&] (const juce::File& f) { f.replaceWithText (juce::String (ev) + "{\"kind\": \"activity\", \"text\": \"hal" + done); },
          { "status", "done" }, "torn start" },
        { "torn line that held an object",
          [&] (const juce::File& f) { f.replaceWithText ("{\"kind\": \"x\", \"v\": {\"a\": [1, {\"b\": 2" + juce::String (done)); },
          { "done" }, "torn start" },
        { "a line over the line limit is dropped at its line feed",
          [&] (const juce::File& f) { f.replaceWithText (juce::String (ev) + "{\"kind\": \"activity\", \"text\": \""
                                                          + juce::String::repeatedString ("x", 10000) + "\"}\n" + done); },
          { "status", "done" }, "too long" },
        { "a sparse jump of a gigabyte is skipped, the lines after it read",
          [&] (const juce::File& f) {
              f.replaceWithText (juce::String (ev));
              juce::FileOutputStream out (f);
              ASSERT_TRUE (out.openedOk());
              out.setPosition ((juce::int64) 1 << 30);
              out.write ("\n", 1);
              out.write (done.data(), done.size());
          },
          { "done" }, "skipped" },
        { "thousands of events in one go come over several polls, in order",
          [&] (const juce::File& f) {
              std::string all;
              for (int i = 0; i < 3000; ++i)
                  all += ev;
              all += done;
              f.replaceWithText (juce::String::fromUTF8 (all.data(), (int) all.size()));
          },
          {}, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Stream s;
        c.plant (s.file);
        EventReader r (s.file, limits, budget);
        juce::StringArray notices;
        std::vector<juce::String> got;
        int polls = 0, most = 0;
        do
        {
            const auto evs = r.poll ("a", notices);
            most = std::max (most, (int) evs.size());
            for (const auto& k : kinds (evs))
                got.push_back (k);
        } while (++polls < 100000 && (r.hasBacklog() || r.offset() < s.file.getSize()));
        EXPECT_LE (most, budget.events);
        if (! c.expect.empty())
            EXPECT_EQ (got, c.expect);
        else
        {
            ASSERT_EQ (got.size(), 3001u);
            EXPECT_EQ (got.back(), "done");
            EXPECT_GE (polls, 30); // the budget split the batch
        }
        if (*c.notice != 0)
            EXPECT_TRUE (notices.joinIntoString ("\n").contains (c.notice)) << notices.joinIntoString ("\n");
        s.file.deleteFile();
    }
}

TEST (EventReader, BatchRuleKeepsTheNewestSnapshot)
{
    Stream s;
    EventReader r (s.file);
    juce::StringArray notices;
    for (int i = 1; i <= 3; ++i)
        s.append ("{\"kind\": \"proposal_progress\", \"ghost\": \"_prop_a.ghost" + juce::String (i) + "\", \"song\": \"a\", \"t\": 1}\n");
    s.append ("{\"kind\": \"proposal\", \"proposal\": \"_prop_a\", \"surgical\": {\"clean\": true}, \"song\": \"a\", \"t\": 1}\n");
    auto evs = r.poll ("a", notices);
    ASSERT_EQ (kinds (evs), (std::vector<juce::String> { "proposal_progress", "proposal" }));
    EXPECT_EQ (evs[0].text ("ghost"), "_prop_a.ghost3");
    EXPECT_TRUE (evs[1].value.getProperty ("surgical", {}).isObject());
}

TEST (EventReader, OtherSongsAndInjectedEvents)
{
    Stream s;
    EventReader r (s.file);
    juce::StringArray notices;
    s.append ("{\"kind\": \"error\", \"song\": \"b\", \"t\": 1}\n{\"kind\": \"error\", \"song\": \"b\", \"t\": 1}\n"
              "{\"kind\": \"error\", \"song\": \"c\", \"t\": 1}\n{\"kind\": \"error\", \"song\": \"b\", \"t\": 1}\n"
              "{\"kind\": \"status\", \"song\": \"b\", \"t\": 1}\n"
              "{\"kind\": \"done\"}\n{\"kind\": \"done\", \"t\": 9}\n"
              "{\"kind\": \"proposal\", \"proposal\": \"_prop_b\", \"song\": \"b\", \"t\": 1}\n");
    auto evs = r.poll ("a", notices);
    EXPECT_EQ (kinds (evs), (std::vector<juce::String> { "done", "proposal" }));
    EXPECT_EQ (notices, juce::StringArray ({ "[ui] (b) error in another project - ignored", "[ui] (c) error in another project - ignored",
                                             "[ui] (b) error in another project - ignored",
                                             "[ui] dropped an injected 'done' event (not from this daemon)" }));
}

TEST (EventReader, TakeNamesMatchTheSongExactly)
{
    EXPECT_TRUE (takeNameBelongsTo ("_prop_demo", "demo"));
    EXPECT_TRUE (takeNameBelongsTo ("_prop_demo.ghost", "demo"));
    EXPECT_FALSE (takeNameBelongsTo ("_prop_demo_track.ghost", "demo"));
    EXPECT_FALSE (takeNameBelongsTo ("_prop_demo.ghost/../../x", "demo"));
    EXPECT_FALSE (takeNameBelongsTo ("", "demo"));
    EXPECT_FALSE (takeNameBelongsTo ("_prop_", ""));
    EXPECT_EQ (songOfTakeName ("_prop_demo_track.ghost3"), "demo_track");
    EXPECT_EQ (proposalStemFor ("", "demo"), "_prop_demo");
    EXPECT_EQ (proposalStemFor ("_prop_demo", "demo"), "_prop_demo");
    EXPECT_EQ (proposalStemFor ("_prop_demo_track", "demo"), "");
    EXPECT_EQ (proposalStemFor ("../_prop_demo", "demo"), "");
}

TEST (EventReader, ProgressAndRunReceiptTexts)
{
    auto bar = [] (double pct) { return progressStatusText (pct, "x").upToFirstOccurrenceOf (" ", false, false); };
    auto full = juce::String::fromUTF8 ("\xe2\x96\xb0");
    EXPECT_EQ (bar (100), full.paddedRight ('\0', 0).repeatedString (full, 10));
    EXPECT_EQ (bar (4).indexOf (full), -1);
    EXPECT_EQ (bar (5).lastIndexOf (full), 0);
    EXPECT_TRUE (progressStatusText (42.5, "rendering").endsWith (" 42.5%  rendering"));
    EXPECT_TRUE (progressStatusText (1e308, "x").endsWith (" 100%  x")); // an event's number is held
    EXPECT_TRUE (progressStatusText (-1e308, "x").endsWith (" 0%  x"));
    auto stats = [] (double d, int a) { auto* o = new juce::DynamicObject(); o->setProperty ("duration_s", d); o->setProperty ("actions", a); return juce::var (o); };
    EXPECT_EQ (runReceiptText (stats (0.4, 1)), "");
    EXPECT_EQ (runReceiptText (stats (59.9, 1)), "run receipt: 59s - 1 action");
    EXPECT_EQ (runReceiptText (stats (125.4, 3)), "run receipt: 2m 5s - 3 actions");
}

TEST (EventTexts, AnalysisAndActionLines)
{
    auto event = [] (const char* json) {
        ProducerEvent ev;
        ev.value = juce::JSON::parse (json);
        return ev;
    };
    EXPECT_EQ (analysisActivityText (event (R"({"which": "proposal", "peak": -0.4, "clipped": 3, "lufs": -9.5})")),
               "analysis[proposal]: peak -0.4 dBFS | clipped 3 | LUFS -9.5");
    EXPECT_EQ (analysisActivityText (event ("{}")), "analysis[?]: peak 0.0 dBFS | clipped 0 | LUFS 0.0");
    EXPECT_EQ (actionPillText (event (R"({"summary": "bass +8 notes", "tool": "add_notes"})")), "bass +8 notes");
    EXPECT_EQ (actionPillText (event (R"({"summary": "", "tool": "add_notes"})")), "add_notes");
    EXPECT_EQ (actionPillText (event ("{}")), "?");
}

TEST (Receipts, Routing)
{
    auto parse = [] (const char* t) { return juce::JSON::parse (t); };
    auto cards = routeReceipt (parse (R"({"song": "a", "tool": "t", "fields": ["buses", "automation"]})"), "a");
    ASSERT_EQ (cards.size(), 1u);
    EXPECT_EQ (cards[0].kind, CardKind::Buses);
    cards = routeReceipt (parse (R"({"song": "a", "tool": "t", "fields": ["master", "automation"]})"), "a");
    ASSERT_EQ (cards.size(), 1u);
    EXPECT_EQ (cards[0].kind, CardKind::Master);
    cards = routeReceipt (parse (R"({"song": "a", "tool": "t", "fields": ["automation"]})"), "a");
    ASSERT_EQ (cards.size(), 1u);
    EXPECT_EQ ((int) cards[0].kind, (int) CardKind::Motion);
    EXPECT_EQ (cards[0].target, "master");
    cards = routeReceipt (parse (R"({"song": "a", "tool": "t", "summary": "s", "fields": ["track:Bass:fx", "track:Bass:fx", "track:Bass:pan", "track::fx", "track:Pad:slots"]})"), "a");
    ASSERT_EQ (cards.size(), 2u);
    EXPECT_EQ (cards[0].kind, CardKind::Devices);
    EXPECT_EQ (cards[1].kind, CardKind::Mix);
    EXPECT_EQ (cards[1].target, "Bass");
    EXPECT_EQ (routeReceipt (parse (R"({"song": "a", "tool": "t", "fields": ["track:X:notes"], "track_wild": []})"), "a").size(), 1u);
    EXPECT_TRUE (routeReceipt (parse (R"({"song": "a", "tool": "t", "fields": ["track:X:notes"], "track_wild": ["X"]})"), "a").empty());
    EXPECT_EQ (routeReceipt (parse (R"({"song": "a", "tool": "add_track", "fields": ["track:X:notes"], "track_wild": ["X"]})"), "a")[0].kind, CardKind::Sound);
    EXPECT_TRUE (routeReceipt (parse (R"({"song": "b", "tool": "t", "fields": ["track:X:fx"]})"), "a").empty());
    EXPECT_TRUE (routeReceipt (parse (R"({"song": "a", "tool": "t", "fields": "track:X:fx"})"), "a").empty());
}

TEST (Receipts, HandReceiptIsWrittenAndIgnoredOnReadBack)
{
    auto line = handReceiptLine ("hand.block_delete", { "Bass", "Keys" }, "deleted", "a", 1700000000123);
    EXPECT_EQ (line, "{\"ts\": 1700000000.12, \"song\": \"a\", \"tool\": \"hand.block_delete\", \"fields\": [\"track:Bass:notes\", "
                     "\"track:Keys:notes\"], \"track_wild\": [], \"summary\": \"deleted\", \"origin\": \"hand\"}");
    juce::TemporaryFile tmp;
    ReceiptReader reader (tmp.getFile());
    ASSERT_TRUE (appendHandReceipt (tmp.getFile(), line));
    ASSERT_TRUE (appendHandReceipt (tmp.getFile(), R"({"song": "a", "tool": "add_fx", "fields": ["track:Bass:fx"]})"));
    auto cards = reader.poll ("a");
    ASSERT_EQ (cards.size(), 1u);
    EXPECT_EQ (cards[0].label, "add_fx");
    EXPECT_TRUE (tmp.getFile().loadFileAsString().endsWith ("\"hand\"}\n{\"song\": \"a\", \"tool\": \"add_fx\", \"fields\": [\"track:Bass:fx\"]}\n"));
}

TEST (Candidates, EveryNewVersionMakesOneRowAndTheAnswerIsFixed)
{
    juce::TemporaryFile tmp;
    auto f = tmp.getFile();
    CandidateWatcher w (f);
    EXPECT_FALSE (w.poll ("a").has_value());
    f.replaceWithText (R"({"song": "b", "query": "pad", "options": [{"track": "pad", "score": 1}]})");
    EXPECT_FALSE (w.poll ("a").has_value());
    EXPECT_TRUE (f.existsAsFile()); // another song's question stays for that song
    EXPECT_FALSE (w.poll ("a").has_value());
    f.replaceWithText (R"({"song": "a", "query": "pad", "options": [{"track": "pad a", "why": "w", "score": 0.875}, {"track": "pad b"}]})");
    auto row = w.poll ("a");
    ASSERT_TRUE (row.has_value());
    EXPECT_FALSE (f.exists());
    ASSERT_EQ (row->options.size(), 2u);
    EXPECT_EQ (CandidateRow::chipLabel (row->options[0]), "pad a  0.9");
    EXPECT_EQ (CandidateRow::chipLabel (row->options[1]), "pad b  0.0");
    EXPECT_EQ (CandidateRow::headerText ("pad"), "which one? (\"pad\" matched several)");
    EXPECT_EQ (CandidateRow::answerText ("pad b"), juce::String::fromUTF8 ("the 'pad b' lane is the one I mean \xe2\x80\x94 continue."));
    // a second file within the same second is still seen
    f.replaceWithText (R"({"song": "a", "query": "hat", "options": [{"track": "hat"}]})");
    EXPECT_TRUE (w.poll ("a").has_value());
}

TEST (RunState, DoneEndsTheRunAndAnErrorOrADeadProducerCannotStrandIt)
{
    ProducerEvent done, error;
    done.kind = "done";
    error.kind = "error";
    RunState r;
    r.start (0);
    EXPECT_EQ (r.onEvent (error, 1000), "");
    EXPECT_TRUE (r.busy());
    EXPECT_EQ (r.tick (1000 + RunState::errorGraceMs), "");
    EXPECT_TRUE (r.onEvent (done, 1500).isEmpty());
    EXPECT_FALSE (r.busy());
    EXPECT_EQ (r.tick (50000), "");

    r.start (0);
    r.onEvent (error, 0xFFFFFF00u); // across the counter's wrap
    EXPECT_EQ (r.tick (0xFFFFFF00u + RunState::errorGraceMs + 1), "[ui] the agent stopped after an error - Send is free again");
    EXPECT_FALSE (r.busy());

    r.start (0);
    EXPECT_TRUE (r.onProducerOffline().startsWith ("[ui] the agent went away mid-run"));
    EXPECT_FALSE (r.busy());
    EXPECT_EQ (r.onProducerOffline(), "");
}

TEST (Candidates, ChipsAnswerOnceAndOnlyAfterLayout)
{
    CandidateChipsModel chips;
    chips.row.options = { { "pad a", "", 1.0 }, { "pad b", "", 0.5 } };
    EXPECT_FALSE (chips.press ({ 5.0f, 25.0f }).has_value()); // nothing painted yet
    chips.layout ([] (const juce::String& label) { return 6.0f * (float) label.length(); });
    ASSERT_EQ (chips.hits.size(), 2u);
    EXPECT_EQ (chips.hits[0], juce::Rectangle<float> (0.0f, 20.0f, 6.0f * 10 + 22, 22.0f));
    EXPECT_EQ (chips.hits[1].getX(), 6.0f * 10 + 22 + 8);
    EXPECT_EQ (chips.chipAt ({ 6.0f * 10 + 22 + 4, 30.0f }), -1); // between the chips
    EXPECT_EQ (chips.chipAt ({ 0.0f, 20.0f }), 0);
    EXPECT_EQ (chips.chipAt ({ 0.0f, 42.0f }), -1);
    auto answer = chips.press ({ chips.hits[1].getCentreX(), 30.0f });
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (*answer, "pad b");
    EXPECT_FALSE (chips.press ({ 1.0f, 21.0f }).has_value());
}
