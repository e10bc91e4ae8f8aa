/*
 * Turns values into JSON text and reads JSON text back into values. The writer's append functions
 * add to one std::string: appendValue picks the form by the value's type, and arrays and objects
 * call it again for their items with a deeper indent. Strings are escaped down to ASCII. Reading
 * goes through json::Document with a depth limit, and readJsonFile puts checks of the file's kind
 * and size in front of it. On failure the readers leave `out` void.
 */
#include "SongJson.h"
#include "JsonDom.h"
#include "JsonText.h"
#include "SongFile.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <string>

namespace veskdaw
{

namespace jsontext
{
constexpr const char* crlf = "\r\n";
constexpr int indentStep = 2;

void appendNumber (std::string& out, double d)
{
    if (! std::isfinite (d))
    {
        out += "null";
        return;
    }

    char buf[64];

    // Whole numbers keep one decimal, as the framework writes them.
    if (std::abs (d) < 1e15 && d == std::floor (d))
    {
        // The sign comes from the sign bit, as d < 0 would miss negative zero: -0.0 gives "-0.0".
        // The limit of 1e15 above keeps the cast to long long in range.
        if (std::signbit (d))
            out += '-';
        auto r = std::to_chars (buf, buf + sizeof (buf), (long long) std::abs (d));
        out.append (buf, r.ptr);
        out += ".0";
        return;
    }

    // Values with up to four decimals (nearly every value of a song: 0.25,
    // 1.5, 0.8) are made from an integer. For |d| below 1e9 at most one
    // number with k decimals reads back to d, so the smallest such k gives
    // exactly the shortest text.
    if (std::abs (d) < 1e9)
    {
        static const double scale[] = { 1.0, 10.0, 100.0, 1000.0, 10000.0 };

        for (int k = 1; k <= 4; ++k)
        {
            // Trace for 0.25: k = 1 gives round (2.5) = 3, and 3 / 10 is not 0.25; k = 2 gives 25,
            // and 25 / 100 is, so two decimals are written.
            const double m = std::round (d * scale[k]);

            if (m / scale[k] == d)
            {
                auto digits = (long long) std::abs (m);
                char tmp[32];
                int n = 0;

                // The digits are collected from last to first and copied out backwards: 25 with k
                // = 2 fills tmp with '5', '2', '.', '0'. The do loop below supplies that 0 for
                // values under 1.
                for (int i = 0; i < k; ++i)
                {
                    tmp[n++] = (char) ('0' + digits % 10);
                    digits /= 10;
                }

                tmp[n++] = '.';

                do
                {
                    tmp[n++] = (char) ('0' + digits % 10);
                    digits /= 10;
                } while (digits != 0);

                if (d < 0)
                    out += '-';
                while (n > 0)
                    out += tmp[--n];
                return;
            }
        }
    }

    if (std::abs (d) >= 1e15)
    {
        auto r = std::to_chars (buf, buf + sizeof (buf), d);
        out.append (buf, r.ptr);
        return;
    }

    // The shortest text that reads back to the same double, in fixed form,
    // limited to 15 decimals.
    auto r = std::to_chars (buf, buf + sizeof (buf), d, std::chars_format::fixed);
    std::string_view text (buf, (size_t) (r.ptr - buf));
    const auto dot = text.find ('.');
    const size_t decimals = dot == std::string_view::npos ? 0 : text.size() - dot - 1;

    // A tiny value such as 1e-300 does not fit into buf in fixed form; to_chars then reports an
    // error in r.ec and the rounded form below is used.
    if (r.ec == std::errc() && decimals <= 15)
    {
        out.append (text);
        return;
    }

    // The value can change here: 0.30000000000000004 has 17 decimals, becomes "0.300000000000000"
    // and, once trimmed, "0.3". 1e-300 ends as "0.0".
    r = std::to_chars (buf, buf + sizeof (buf), d, std::chars_format::fixed, 15);
    char* e = r.ptr;

    while (e > buf && e[-1] == '0')
        --e;

    if (e > buf && e[-1] == '.')
        *e++ = '0'; // keep "x.0"

    out.append (buf, e);
}

// Writes only the low 16 bits of v, so the caller has to split a code point above 0xffff into two
// calls.
void appendHex4 (std::string& out, unsigned v)
{
    static const char* hex = "0123456789abcdef";
    out += "\\u";
    out += hex[(v >> 12) & 15];
    out += hex[(v >> 8) & 15];
    out += hex[(v >> 4) & 15];
    out += hex[v & 15];
}

void appendString (std::string& out, const juce::String& s)
{
    appendString (out, s.toRawUTF8());
}

// `utf8` must end with a NUL, which is the only way out of the loop. `run` marks the first byte
// not yet written, q the byte being looked at.
void appendString (std::string& out, const char* utf8)
{
    out += '"';

    // Runs of plain printable ASCII are copied in one go; everything else is
    // escaped as the framework's writer does, except that "\a" (which is no
    // JSON) becomes \u0007.
    const char* run = utf8;
    const char* q = run;

    for (;;)
    {
        const auto c = (unsigned char) *q;

        if (c >= 32 && c < 127 && c != '"' && c != '\\')
        {
            ++q;
            continue;
        }

        out.append (run, (size_t) (q - run));

        if (c == 0)
            break;

        switch (c)
        {
            case '"': out.append ("\\\"", 2); ++q; break;
            case '\\': out.append ("\\\\", 2); ++q; break;
            case '\b': out.append ("\\b", 2); ++q; break;
            case '\f': out.append ("\\f", 2); ++q; break;
            case '\t': out.append ("\\t", 2); ++q; break;
            case '\r': out.append ("\\r", 2); ++q; break;
            case '\n': out.append ("\\n", 2); ++q; break;
            default:
                if (c < 0x80)
                {
                    appendHex4 (out, c);
                    ++q;
                }
                else
                {
                    juce::CharPointer_UTF8 cp (q);
                    const auto ch = (unsigned) cp.getAndAdvance();
                    q = cp.getAddress();

                    if (ch >= 0x10000 && ch <= 0x10ffff)
                    {
                        const unsigned v = ch - 0x10000;
                        appendHex4 (out, 0xd800 + (v >> 10));
                        appendHex4 (out, 0xdc00 + (v & 0x3ff));
                    }
                    else
                    {
                        appendHex4 (out, ch & 0xffff);
                    }
                }
                break;
        }

        // The escaped character is already in `out`; the next run has to start after it, or it
        // would be written again in raw form.
        run = q;
    }

    out += '"';
}

void appendIndent (std::string& out, int n)
{
    out.append ((size_t) n, ' ');
}

void appendValue (std::string& out, const juce::var& v, int indent, bool multiLine);

void appendArray (std::string& out, const juce::Array<juce::var>& a, int indent, bool multiLine)
{
    out += '[';

    if (! a.isEmpty())
    {
        if (multiLine)
            out += crlf;

        for (int i = 0; i < a.size(); ++i)
        {
            if (multiLine)
                appendIndent (out, indent + indentStep);

            appendValue (out, a.getReference (i), indent + indentStep, multiLine);

            if (i < a.size() - 1)
                out += multiLine ? ",\r\n" : ", ";
            else if (multiLine)
                out += crlf;
        }

        if (multiLine)
            appendIndent (out, indent);
    }

    out += ']';
}

void appendObject (std::string& out, const juce::NamedValueSet& props, int indent, bool multiLine)
{
    // An empty object is still written over two lines, as the framework does.
    out += '{';

    if (multiLine)
        out += crlf;

    const int n = props.size();

    for (int i = 0; i < n; ++i)
    {
        if (multiLine)
            appendIndent (out, indent + indentStep);

        appendString (out, props.getName (i).toString());
        out += ": ";
        appendValue (out, *props.getVarPointerAt (i), indent + indentStep, multiLine);

        if (i < n - 1)
            out += multiLine ? ",\r\n" : ", ";
        else if (multiLine)
            out += crlf;
    }

    if (multiLine)
        appendIndent (out, indent);

    out += '}';
}

// The stored type decides the text: an int 3 becomes "3", a double 3.0 becomes "3.0". Methods and
// objects other than a DynamicObject are written as null, so that their key or array position
// still has a value.
void appendValue (std::string& out, const juce::var& v, int indent, bool multiLine)
{
    if (v.isString())
        appendString (out, v.toString());
    else if (v.isVoid() || v.isUndefined())
        out += "null";
    else if (v.isBool())
        out += (bool) v ? "true" : "false";
    else if (v.isInt())
        out += std::to_string ((int) v);
    else if (v.isInt64())
        out += std::to_string ((juce::int64) v);
    else if (v.isDouble())
        appendNumber (out, (double) v);
    else if (auto* arr = v.getArray())
        appendArray (out, *arr, indent, multiLine);
    else if (auto* obj = v.getDynamicObject())
        appendObject (out, obj->getProperties(), indent, multiLine);
    else if (v.isObject() || v.isMethod())
        out += "null"; // not JSON data
    else
        appendString (out, v.toString()); // binary data: as its base-64 text
}
} // namespace jsontext

using namespace jsontext;

juce::String toJsonText (const juce::var& value, bool multiLine)
{
    std::string out;
    out.reserve (4096);
    appendValue (out, value, 0, multiLine);
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

juce::String jsonNumberText (double value)
{
    std::string out;
    appendNumber (out, value);
    return juce::String (out.c_str());
}

bool parseJsonText (const char* utf8, size_t numBytes, juce::var& out)
{
    out = juce::var();
    json::Document doc;

    if (! doc.parse (utf8, numBytes, maxJsonDepth))
        return false;

    out = doc.toVar (0);
    return true;
}

bool parseJsonText (const juce::String& text, juce::var& out)
{
    return parseJsonText (text.toRawUTF8(), text.getNumBytesAsUTF8(), out);
}

// stat does not open the file, so the test itself cannot block on a FIFO. The default File has no
// path and is refused before the call.
bool isRegularFile (const juce::File& file)
{
    struct stat st {};
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

// The first check that fails supplies the message. `error` is written only on failure; on success
// it keeps its old text.
bool readJsonFile (const juce::File& file, juce::var& out, juce::String* error, juce::int64 maxBytes)
{
    out = juce::var();
    auto fail = [error] (const juce::String& why)
    {
        if (error != nullptr)
            *error = why;
        return false;
    };

    if (! file.exists())
        return fail ("not found");
    // Has to come before the load, since opening a FIFO can wait without end for a writer.
    if (! isRegularFile (file))
        return fail (file.isDirectory() ? "a folder, not a file" : "not a regular file");
    if (file.getSize() > maxBytes)
        return fail ("larger than " + juce::String (maxBytes) + " bytes");

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return fail ("cannot be read");
    // Checked again on the bytes really loaded, as the file may have grown since getSize was
    // asked.
    if ((juce::int64) data.getSize() > maxBytes)
        return fail ("larger than " + juce::String (maxBytes) + " bytes");

    const auto* bytes = static_cast<const unsigned char*> (data.getData());
    size_t size = data.getSize();
    bool ok = false;
    // These are the UTF-16 byte-order marks for both byte orders. The size is tested first, so an
    // empty or one-byte file is not read past its end.
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        ok = parseJsonText (juce::String::createStringFromData (data.getData(), (int) size), out);
    else
    {
        size_t skip = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
        ok = parseJsonText (static_cast<const char*> (data.getData()) + skip, size - skip, out);
    }
    return ok ? true : fail ("not JSON (or nested deeper than " + juce::String (maxJsonDepth) + " levels)");
}

} // namespace veskdaw
