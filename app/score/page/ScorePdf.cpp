/*
 * Lays out a PDF by hand from raster pages. The shorter writeScorePdf hands on to the longer one,
 * which takes its bytes from scorePdfBytes and passes them to writeFileAtomically. Object numbers
 * are fixed by arithmetic before the objects exist: 1 is the catalog, 2 the page tree, and page i
 * takes 3 + 3i for itself, 4 + 3i for its drawing commands and 5 + 3i for its image. The order of
 * writing must match these formulas.
 */
#include "score/page/ScorePdf.h"

#include "song/AtomicFile.h"

namespace veskdaw
{

juce::MemoryBlock scorePdfBytes (const std::vector<juce::Image>& pages)
{
    if (pages.empty())
        return {};

    // Every page's JPEG first: nothing is assembled when one fails.
    std::vector<juce::MemoryBlock> jpegs;
    for (const auto& page : pages)
    {
        juce::MemoryOutputStream out;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.9f);
        if (! page.isValid() || ! jpeg.writeImageToStream (page, out) || out.getDataSize() == 0)
            return {};
        jpegs.push_back (out.getMemoryBlock());
    }

    juce::MemoryOutputStream doc;
    // offsets[k] is the byte position of object k + 1, so both lambdas below record the position
    // first and then use the list's size as the object's number.
    std::vector<juce::int64> offsets;
    const auto text = [&doc] (const juce::String& s) { doc.write (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    const auto plain = [&] (const juce::String& dict) {
        offsets.push_back (doc.getPosition());
        text (juce::String ((int) offsets.size()) + " 0 obj\n" + dict + "\nendobj\n");
    };
    const auto stream = [&] (const juce::String& dict, const void* data, size_t size) {
        offsets.push_back (doc.getPosition());
        text (juce::String ((int) offsets.size()) + " 0 obj\n" + dict + "\nstream\n");
        doc.write (data, size);
        text ("\nendstream\nendobj\n");
    };

    text ("%PDF-1.4\n%");
    // Bytes above 127 in a comment line mark the file as binary; the closing 0x0A ends that line.
    const unsigned char binary[] = { 0xE2, 0xE3, 0xCF, 0xD3, 0x0A };
    doc.write (binary, sizeof (binary));

    const int n = (int) pages.size();
    plain ("<< /Type /Catalog /Pages 2 0 R >>");
    juce::String kids;
    for (int i = 0; i < n; ++i)
        kids << (3 + 3 * i) << " 0 R ";
    plain ("<< /Type /Pages /Kids [ " + kids + "] /Count " + juce::String (n) + " >>");
    // A PDF image fills the unit square, which this matrix stretches over the A4 page in points.
    const juce::String content ("q 595.28 0 0 841.89 0 0 cm /Im0 Do Q");
    for (int i = 0; i < n; ++i)
    {
        plain ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /XObject << /Im0 "
               + juce::String (5 + 3 * i) + " 0 R >> >> /Contents " + juce::String (4 + 3 * i) + " 0 R >>");
        stream ("<< /Length " + juce::String (content.length()) + " >>", content.toRawUTF8(), (size_t) content.length());
        const auto& jpeg = jpegs[(size_t) i];
        stream ("<< /Type /XObject /Subtype /Image /Width " + juce::String (pages[(size_t) i].getWidth()) + " /Height "
                    + juce::String (pages[(size_t) i].getHeight())
                    + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length "
                    + juce::String ((juce::int64) jpeg.getSize()) + " >>",
                jpeg.getData(), jpeg.getSize());
    }

    const auto xref = doc.getPosition();
    // The table also counts the free entry 0: one page gives 5 objects and a size of 6.
    const int count = (int) offsets.size();
    text ("xref\n0 " + juce::String (count + 1) + "\n0000000000 65535 f \n");
    // An entry must be exactly 20 bytes, ten digits and ten more up to the newline. Object 1
    // starts after the 15 header bytes, so its entry begins 0000000015.
    for (auto o : offsets)
        text (juce::String (o).paddedLeft ('0', 10) + " 00000 n \n");
    text ("trailer\n<< /Size " + juce::String (count + 1) + " /Root 1 0 R >>\nstartxref\n" + juce::String (xref) + "\n%%EOF\n");
    return doc.getMemoryBlock();
}

bool writeScorePdf (const std::vector<juce::Image>& pages, const juce::File& file)
{
    return writeScorePdf (pages, file, nullptr);
}

bool writeScorePdf (const std::vector<juce::Image>& pages, const juce::File& file, juce::String* why)
{
    const auto fail = [why] (const juce::String& text)
    {
        if (why != nullptr)
            *why = text;
        return false;
    };
    // Checked before encoding, because scorePdfBytes returns the same empty block for no pages and
    // for a failed page.
    if (pages.empty())
        return fail ("no pages to print");
    const auto bytes = scorePdfBytes (pages);
    if (bytes.isEmpty())
        return fail ("the page images could not be encoded");
    const auto folder = file.getParentDirectory();
    juce::String error;
    if (! writeFileAtomically (file, bytes.getData(), bytes.getSize(), &error))
        return fail ("cannot write in " + folder.getFullPathName() + (error.isNotEmpty() ? " (" + error + ")" : juce::String()));
    return true;
}

} // namespace veskdaw
