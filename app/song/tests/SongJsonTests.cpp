// JSON text: number format, layout, escapes and the reader's limits.

#include "SongTestUtil.h"

#include <charconv>
#include <cmath>

using veskdaw::jsonNumberText;
using veskdaw::parseJsonText;
using veskdaw::toJsonText;

TEST (SongJson, NumberText)
{
    struct Case { double value; const char* text; };
    // The rows pin the rules one by one: whole numbers keep ".0" so they read back as doubles,
    // very large values switch to exponent form, and NaN or infinity become null because JSON has
    // no text for them. 0.1f widened to double is 0.10000000149011612, which the 15-decimal limit
    // cuts to 0.100000001490116.
    const Case cases[] = {
        { 120.0, "120.0" },
        { -3.0, "-3.0" },
        { 0.0, "0.0" },
        { 0.5, "0.5" },
        { 0.1, "0.1" },
        { -1.5, "-1.5" },
        { 123.456, "123.456" },
        { 1.0 / 3.0, "0.333333333333333" },   // limited to 15 decimals
        { 2.0 / 3.0, "0.666666666666667" },
        { 1e-7, "0.0000001" },
        { 1.25e-16, "0.0" },                  // nothing left within 15 decimals
        { 1e20, "1e+20" },
        { (double) 0.1f, "0.100000001490116" },
        { std::numeric_limits<double>::quiet_NaN(), "null" },
        { std::numeric_limits<double>::infinity(), "null" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (jsonNumberText (c.value), c.text) << c.text;
}

TEST (SongJson, NumberTextIsTheShortestFixedText)
{
    // Every value against the general shortest conversion, capped at 15
    // decimals: short decimals, whole numbers, and random doubles.
    auto reference = [] (double d)
    {
        char buf[512];
        // Without a precision, to_chars gives the fewest digits that read back as the same double.
        // It writes no terminator, so the string is built from the returned end pointer.
        auto r = std::to_chars (buf, buf + sizeof (buf), d, std::chars_format::fixed);
        std::string text (buf, r.ptr);
        const auto dot = text.find ('.');
        // Whole numbers come out without a point: 120 becomes "120.0", and -0.0 becomes "-0.0"
        // with its sign kept.
        if (dot == std::string::npos)
            return text + ".0";
        if (text.size() - dot - 1 <= 15)
            return text;
        // Rounds again from the double itself, not from the longer text, so there is only one
        // rounding: 2.0 / 3.0 ends in 667.
        r = std::to_chars (buf, buf + sizeof (buf), d, std::chars_format::fixed, 15);
        text.assign (buf, r.ptr);
        // The point stops this loop, so zeros of the whole part are never removed. 1.25e-16 goes
        // from "0.000000000000000" to "0." and then gets its one zero back.
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text += '0';
        return text;
    };

    std::vector<double> values { -0.0, 0.05, -0.05, 1e-4, 0.0001, 123456789.5, -987654321.0625, 0.3,
                                 2.675, 1.0000001, 8.5e-5, 999999999.9999 };
    // A fixed seed makes a failing value come back on the next run.
    juce::Random rng (7);
    for (int i = 0; i < 20000; ++i)
    {
        const int k = rng.nextInt (7);
        const double scale = std::pow (10.0, k);
        // A whole number below or at one million in size, divided by 1 to 1000000, gives short
        // decimals: 123456 / 1000 is 123.456.
        values.push_back ((rng.nextInt (2000000) - 1000000) / scale);
        // The exponent runs from -8 to 11, so sizes stay within 5e10. The reference only writes
        // fixed text and would disagree where jsonNumberText uses an exponent, as for 1e20.
        values.push_back ((rng.nextDouble() - 0.5) * std::pow (10.0, rng.nextInt (20) - 8));
    }

    for (double d : values)
        ASSERT_EQ (jsonNumberText (d).toStdString(), reference (d)) << d;
}

TEST (SongJson, NumbersReadBackExactlyWhenFifteenDecimalsSuffice)
{
    for (double d : { 0.1, 0.2, 0.3, 1.1, 123.456, 0.95, 64.25, 1e-5, 99999.999999, -7.125 })
    {
        juce::var v;
        // The array is needed because the reader refuses a bare number at the top level.
        const auto text = "[" + jsonNumberText (d) + "]";
        ASSERT_TRUE (parseJsonText (text, v));
        EXPECT_EQ ((double) v[0], d) << text;
    }
}

TEST (SongJson, LayoutMatchesFrameworkWriter)
{
    // Without doubles the framework's own writer gives the same text.
    juce::var v;
    ASSERT_TRUE (parseJsonText (R"({"a": 1, "b": [1, "x", true, null, [], {}],
        "c": {"d": {"e": [[2], {"f": false}]}}, "g": {}, "h": -7, "i": 9000000000})", v));

    // The flags have opposite meanings: true asks toJsonText for several lines, but asks the
    // framework for a single one.
    EXPECT_EQ (toJsonText (v, true), juce::JSON::toString (v, false));
    EXPECT_EQ (toJsonText (v, false), juce::JSON::toString (v, true));
    EXPECT_TRUE (toJsonText (v, true).contains ("\r\n"));
    // With each CRLF pair removed, a newline still present would be a bare one.
    EXPECT_FALSE (toJsonText (v, true).replace ("\r\n", "").containsChar ('\n'));
}

TEST (SongJson, ExactMultiLineText)
{
    juce::var v;
    ASSERT_TRUE (parseJsonText (R"({"bpm": 120.0, "n": [0.25, 3], "o": {}, "e": []})", v));
    // An empty object still breaks the line between its braces, while an empty array stays "[]".
    EXPECT_EQ (toJsonText (v, true),
               "{\r\n  \"bpm\": 120.0,\r\n  \"n\": [\r\n    0.25,\r\n    3\r\n  ],\r\n"
               "  \"o\": {\r\n  },\r\n  \"e\": []\r\n}");
    EXPECT_EQ (toJsonText (v, false), R"({"bpm": 120.0, "n": [0.25, 3], "o": {}, "e": []})");
}

TEST (SongJson, StringEscapesReadBack)
{
    const juce::String tricky = juce::String::fromUTF8 ("q\"b\\s/\n\t\r\b\f\a\x01 \xc3\xa9 \xf0\x9f\x8e\xb9 end");
    juce::var obj (new juce::DynamicObject());
    obj.getDynamicObject()->setProperty ("k", tricky);

    const auto text = toJsonText (obj, false);
    EXPECT_TRUE (text.contains ("\\u00e9"));
    // U+1F3B9 less 0x10000 is 0xF3B9; its top ten bits give d83c and its low ten bits dfb9.
    EXPECT_TRUE (text.contains ("\\ud83c\\udfb9")); // a pair for characters beyond 16 bits
    EXPECT_TRUE (text.contains ("\\u0007"));        // not the framework's "\a", which is no JSON
    EXPECT_TRUE (text.contains ("\\u0001"));

    juce::var back;
    ASSERT_TRUE (parseJsonText (text, back));
    EXPECT_EQ (back["k"].toString(), tricky);
}

TEST (SongJson, ReaderAcceptsAndRefuses)
{
    struct Case { const char* text; bool ok; const char* oneLine; };
    // A refused text must leave v void, which is written as "null". Integers up to the 64-bit
    // maximum stay integers, while longer ones turn into doubles. 1e999 overflows to infinity and
    // is written as null; 1e-999 underflows to 0.0.
    const Case cases[] = {
        { "", false, "null" },
        { "   ", false, "null" },
        { "42", false, "null" },                      // the top level is an object or array
        { "null", false, "null" },
        { "{", false, "null" },
        { "[1,]", true, "[1]" },                      // a trailing comma, as the framework allows
        { "{\"a\":1,}", true, "{\"a\": 1}" },
        { "{\"a\" 1}", false, "null" },
        { "[\"\\u0000\"]", false, "null" },          // no NUL in a string
        { "[\"unterminated]", false, "null" },
        { "[1] trailing", true, "[1]" },             // text after the value is ignored
        { "[- 5, 007, 1.5e2, 1E-1]", true, "[-5, 7, 150.0, 0.1]" },
        { "['single']", true, "[\"single\"]" },
        { "[123456789012345678901234]", true, "[1.2345678901234569e+23]" },
        { "[9223372036854775807]", true, "[9223372036854775807]" },
        { "[1e999, -1e999, 1e-999]", true, "[null, null, 0.0]" },
        { "{\"a\":1,\"a\":2,\"b\":3}", true, "{\"a\": 2, \"b\": 3}" }, // the last value, the first place
        { "[\"\\ud83c\\udfb9\"]", true, "[\"\\ud83c\\udfb9\"]" },
        { "[\"\\udfb9\"]", true, "[\"\\ufffd\"]" },  // a lone surrogate
        { "\xef\xbb\xbf[true]", true, "[true]" },    // byte-order mark
    };

    for (const auto& c : cases)
    {
        juce::var v;
        EXPECT_EQ (parseJsonText (c.text, std::strlen (c.text), v), c.ok) << c.text;
        EXPECT_EQ (toJsonText (v, false), c.oneLine) << c.text;
    }
}

TEST (SongJson, InvalidUtf8BecomesReplacementCharacter)
{
    // 0xff can't occur in UTF-8, and 0xc3 lacks its second byte. The reader must replace 0xc3
    // without swallowing the quote after it, which closes the string. The literal is split because
    // "b" would otherwise count as a hex digit of the escape.
    const char text[] = "[\"a\xff" "b\xc3\"]";
    juce::var v;
    // The length leaves out the literal's terminating NUL.
    ASSERT_TRUE (parseJsonText (text, sizeof (text) - 1, v));
    EXPECT_EQ (v[0].toString(), juce::String::fromUTF8 ("a\xef\xbf\xbd" "b\xef\xbf\xbd"));
}

TEST (SongJson, NestingIsLimited)
{
    auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
    };

    juce::var v;
    EXPECT_TRUE (parseJsonText (nested (veskdaw::maxJsonDepth), v));
    EXPECT_FALSE (parseJsonText (nested (veskdaw::maxJsonDepth + 1), v));
    // Far deeper than any stack allows: refused, not a crash.
    EXPECT_FALSE (parseJsonText (juce::String::repeatedString ("{\"a\":", 200000), v));
}
