// Measuring and breaking text into lines through font descriptions, beside HarfBuzz (and ICU's
// line breaker for the 16-bit text) on the same words and face, in one run:
//   1. 10 MB of English in Liberation Serif 12 pt: the 8-bit break search and run extents,
//      beside hb_shape of the same paragraphs;
//   2. 1 MB of Japanese and Arabic through the complex-script module, beside ICU's line
//      breaker plus hb_shape.
// Prints both times and ours / peer for each.
//
//   etx_measure_bench [megabytes of English] [megabytes of Japanese and Arabic]
#include "etxofntt.h"
#include "etxofont.h"

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// In twips, like the advances once they are multiplied by 240 / units per em.
const double kWidth = 9360;

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// Asks fontconfig for the file of the closest match, so a face that is not installed can yield the
// file of another. An empty string means that nothing could be read.
std::string FaceFile(const char* pattern) {
    std::string cmd = std::string("fc-match -f '%{file}' '") + pattern + "'";
    FILE* fc = popen(cmd.c_str(), "r");
    char path[512] = {};
    if (!fc || !fgets(path, sizeof path, fc)) return "";
    pclose(fc);
    return path;
}

// Owns its HarfBuzz objects from construction to destruction, so it must not be copied: two
// destructors would drop the same references.
struct Peer {
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
    hb_buffer_t* buf = hb_buffer_create();
    explicit Peer(const std::string& file) {
        blob = hb_blob_create_from_file(file.c_str());
        face = hb_face_create(blob, 0);
        font = hb_font_create(face);
        const int upem = int(hb_face_get_upem(face));
        hb_font_set_scale(font, upem, upem);
    }
    ~Peer() {
        hb_buffer_destroy(buf);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    // Returns the sum of the advances in font units, because the scale is set to the units per em.
    // The caller converts to twips where it needs them.
    int64_t Shape(const uint16_t* text, int n) {
        // Resetting also clears the script and direction of the previous text, which are then
        // guessed again from the new text. That lets one buffer serve Japanese and Arabic alike.
        hb_buffer_reset(buf);
        hb_buffer_add_utf16(buf, text, n, 0, n);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        int64_t w = 0;
        for (unsigned i = 0; i < count; ++i) w += pos[i].x_advance;
        return w;
    }
};

// Counts one byte per character, since the words are ASCII and are narrowed to 8 bits later. A
// paragraph ends with the word that takes it to 1000 characters or more, so 10 MB makes just under
// 10,000 paragraphs.
std::vector<std::u16string> English(size_t bytes) {
    static const char16_t* kWords[] = {u"the", u"layout", u"of", u"a", u"page", u"breaks", u"every", u"line",
                                       u"between", u"words", u"where", u"blank", u"spaces", u"allow", u"it", u"and",
                                       u"justified", u"text", u"stretches", u"until", u"margin", u"document"};
    std::vector<std::u16string> out;
    uint32_t r = 4711;
    size_t total = 0;
    while (total < bytes) {
        std::u16string p;
        while (p.size() < 1000) {
            r = r * 1103515245u + 12345u;
            if (!p.empty()) p += u' ';
            // The modulus must equal the number of entries in kWords.
            p += kWords[(r >> 16) % 22];
        }
        total += p.size();
        out.push_back(std::move(p));
    }
    return out;
}

// Counts two bytes per UTF-16 unit, unlike English. The sentence is repeated whole until a
// paragraph has at least 200 units, so the total can run slightly past the size asked for.
std::vector<std::u16string> Complex(size_t bytes, bool japanese) {
    const std::u16string jp = u"日本語の文章を組むとき、行の終わりで句読点が行頭に来ないように調整します。";
    const std::u16string ar = u"السلام عليكم ورحمة الله وبركاته هذا نص عربي للتجربة ";
    std::vector<std::u16string> out;
    size_t total = 0;
    while (total < bytes) {
        std::u16string p;
        while (p.size() < 200) p += japanese ? jp : ar;
        total += p.size() * 2;
        out.push_back(std::move(p));
    }
    return out;
}

// Keeps the low byte of each unit, which is exact for the ASCII words it is given here.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += char(c);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace etx;
    const double englishMb = argc > 1 ? std::atof(argv[1]) : 10;
    const double complexMb = argc > 2 ? std::atof(argv[2]) : 1;
    // Bound before the first description is created, and unbound at the end after the descriptions
    // and the table have been released.
    etxofont_BindUniscribe();

    EtxObject* table = etxofntt_Create(kPropUnset, kPropUnset, nullptr);
    // The number given here is what a format's fontNumber refers to, so the fonts have to be in
    // the table before desc uses them.
    auto add = [&](int32_t number, const char* face, uint8_t charset) {
        EtxFontRecord r{};
        r.number = number;
        r.charset = charset;
        etxofntt_CopyFace(r.face, face);
        etxofntt_AddFont(table, &r);
    };
    add(1, "Liberation Serif", 0);
    add(2, "IPAGothic", 128);
    add(3, "DejaVu Sans", 178);
    // Builds a 12 pt description, 240 twips, over the shared table. The caller gets a reference
    // and has to release it.
    auto desc = [&](int32_t number, int32_t charset) {
        EtxCharFormat f{};
        f.fontNumber = number;
        f.sizeTwips = 240;
        f.scaleX = 1.0f;
        f.lowering = f.raising = 60;
        f.colourIndex = f.backIndex = -1;
        f.charset = charset;
        f.border.flags = 1;
        return etxofont_Create(&f, table, nullptr);
    };

    // 1. English, 8-bit.
    {
        const auto paragraphs = English(size_t(englishMb * 1e6));
        std::vector<std::string> bytes;
        // Narrowed before the clock starts. Both sides get the same words, ours as bytes and
        // HarfBuzz as UTF-16.
        for (const auto& p : paragraphs) bytes.push_back(Narrow(p));
        EtxObject* d = desc(1, 0);
        // Called ahead of the timer so that the work it does is not charged to the loop.
        etxofont_Widths(d);
        const auto t0 = std::chrono::steady_clock::now();
        long lines = 0;
        int64_t width = 0;
        for (const std::string& p : bytes) {
            int32_t at = 0;
            const int32_t n = int32_t(p.size());
            while (at < n) {
                // A new break state for each line, so nothing carries over from the line before.
                EtxBreakState st{0, 0};
                int32_t fit = etxofont_BreakSearch(d, p.data() + at, n - at, kWidth, &st);
                // At least one character is taken, otherwise a search that fits nothing would
                // leave the position unchanged and the loop would not end.
                if (fit <= 0) fit = 1;
                EtxBox x{};
                etxofont_RunExtent(d, p.data() + at, fit, &x);
                // The widths are summed and printed, so the measuring has a result that is used.
                width += x.width;
                at += fit;
                ++lines;
            }
        }
        const double ours = Seconds(t0);
        // Finding and loading the face happens before the peer's clock starts.
        Peer peer(FaceFile("Liberation Serif"));
        const auto t1 = std::chrono::steady_clock::now();
        int64_t peerWidth = 0;
        // Whole paragraphs are shaped without being broken into lines, so for English the peer
        // does shaping alone while our time includes the break search.
        for (const auto& p : paragraphs) peerWidth += peer.Shape(reinterpret_cast<const uint16_t*>(p.data()), int(p.size()));
        const double theirs = Seconds(t1);
        std::printf("English %.1f MB: ours %ld lines in %.3f s, hb_shape in %.3f s (widths %lld, %lld)\n", englishMb,
                    lines, ours, theirs, (long long)width, (long long)peerWidth);
        std::printf("English ours / HarfBuzz = %.2f\n", ours / theirs);
        etxobj_Release(d);
    }

    // 2. Japanese and Arabic through the complex-script module.
    if (etxofont_UniscribeEnabled()) {
        double ours = 0, theirs = 0;
        long lines = 0, peerLines = 0;
        for (int k = 0; k < 2; ++k) {
            const bool japanese = k == 0;
            // The size is split evenly: 1 MB gives 500,000 bytes to each language, which is
            // 250,000 UTF-16 units.
            const auto paragraphs = Complex(size_t(complexMb * 0.5e6), japanese);
            EtxObject* d = japanese ? desc(2, 128) : desc(3, 178);
            const auto t0 = std::chrono::steady_clock::now();
            for (const auto& p : paragraphs) {
                const auto* u = reinterpret_cast<const uint16_t*>(p.data());
                int32_t at = 0;
                const int32_t n = int32_t(p.size());
                while (at < n) {
                    int32_t fit = etxofont_BreakSearchWide(d, u + at, n - at, kWidth);
                    // As in the English loop, progress of at least one unit is forced so that the
                    // loop ends.
                    if (fit <= 0) fit = 1;
                    EtxBox x{};
                    etxofont_RunExtentWide(d, u + at, fit, &x);
                    at += fit;
                    ++lines;
                }
            }
            // Both languages add to the same totals, so the ratio printed at the end is for the
            // two together.
            ours += Seconds(t0);
            Peer peer(FaceFile(japanese ? "IPAGothic" : "DejaVu Sans"));
            UErrorCode err = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err));
            // At 2048 units per em, an advance of 1024 becomes 120 twips.
            const double perUnit = 240.0 / hb_face_get_upem(peer.face);
            const auto t1 = std::chrono::steady_clock::now();
            for (const auto& p : paragraphs) {
                const auto* u = reinterpret_cast<const uint16_t*>(p.data());
                // This constructor refers to the characters of p without copying them, so p has to
                // outlive s. The first argument says that no terminator is promised.
                icu::UnicodeString s(false, p.data(), int32_t(p.size()));
                bi->setText(s);
                int32_t start = 0, last = 0;
                for (int32_t b = bi->next(); b != icu::BreakIterator::DONE; b = bi->next()) {
                    // The piece from the line's start to each candidate break is shaped afresh,
                    // since joined Arabic letters have widths that depend on their neighbours. A
                    // piece with no earlier break in its line stays whole even when it is too
                    // wide.
                    if (peer.Shape(u + start, b - start) * perUnit > kWidth && last > start) {
                        ++peerLines;
                        start = last;
                    }
                    last = b;
                }
                ++peerLines;
            }
            theirs += Seconds(t1);
            etxobj_Release(d);
        }
        std::printf("Japanese and Arabic %.1f MB: ours %ld lines in %.3f s, ICU + hb_shape %ld lines in %.3f s\n",
                    complexMb, lines, ours, peerLines, theirs);
        std::printf("Complex scripts ours / ICU + HarfBuzz = %.2f\n", ours / theirs);
    }
    // The table is released after the descriptions that were made from it.
    etxobj_Release(table);
    etxofont_UnbindUniscribe();
    return 0;
}
