// Check lines, the summary and the verdict file of a self-test.

#include "diagnostics/CheckLog.h"

#include <gtest/gtest.h>

using veskdaw::CheckLog;

TEST (CheckLog, LinesSummaryAndVerdictCountEveryCheck)
{
    juce::StringArray lines;
    // The name becomes the bracketed prefix of each line, and every check reaches the callback at
    // once rather than at the end.
    CheckLog log ("hands", [&] (const juce::String& l) { lines.add (l); });
    EXPECT_EQ (log.verdictJson(), "{\"pass\": 0, \"fail\": 0}");
    // check() hands its condition back, so a caller can branch on the same result it has just
    // logged.
    EXPECT_TRUE (log.check ("wav -> empty rail", true));
    EXPECT_FALSE (log.check ("block move", false));
    EXPECT_TRUE (log.check ("receipts", true));

    EXPECT_EQ (lines.joinIntoString ("\n"), "[hands] PASS wav -> empty rail\n[hands] FAIL block move\n[hands] PASS receipts");
    EXPECT_EQ (log.passed(), 2);
    EXPECT_EQ (log.failed(), 1);
    EXPECT_EQ (log.summaryLine(), "[hands] 2/3 passed");
    EXPECT_EQ (log.verdictJson(), "{\"pass\": 2, \"fail\": 1}");
    // Parsing shows that the text compared above is also valid JSON with a usable number in it.
    EXPECT_EQ (juce::JSON::parse (log.verdictJson())["fail"], juce::var (1));
}

TEST (CheckLog, FinishReplacesTheVerdictWholeOrNotAtAll)
{
    juce::TemporaryFile tmp ("verdict");
    const auto dir = tmp.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto verdict = dir.getChildFile ("verdict.json");
    // This old text is one character longer than the new verdict, so overwriting it in place
    // without truncating would leave a stray brace behind.
    verdict.replaceWithText ("{\"pass\": 66, \"fail\": 0}");

    juce::StringArray lines, reports;
    CheckLog log ("keys", [&] (const juce::String& l) { lines.add (l); });
    log.check ("undo", false);
    EXPECT_TRUE (log.finish (dir, [&] (const juce::String& l) { reports.add (l); }));
    EXPECT_EQ (lines[lines.size() - 1], "[keys] 0/1 passed");
    // The bytes are read raw because loadFileAsString would swallow a byte-order mark.
    juce::MemoryBlock block;
    ASSERT_TRUE (verdict.loadFileAsData (block));
    EXPECT_EQ (block.toString(), "{\"pass\": 0, \"fail\": 1}") << "no byte-order mark, no line end";
    EXPECT_TRUE (reports.isEmpty());
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary left behind";

    // A folder that cannot exist (below a plain file): reported, nothing written.
    const auto file = dir.getChildFile ("plain");
    // A directory cannot be created below a plain file, which makes the write fail on any
    // platform.
    file.replaceWithText ("x");
    EXPECT_FALSE (log.finish (file.getChildFile ("sub"), [&] (const juce::String& l) { reports.add (l); }));
    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].startsWith ("[keys] verdict not written: ")) << reports[0];
    // TemporaryFile's own clean-up does not remove a folder that still has files in it.
    dir.deleteRecursively();
}
