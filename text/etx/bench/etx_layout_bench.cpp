// Laying out 5,000 paragraphs of generated English text (left, justified, with tabs) into
// lines with output, beside HarfBuzz shaping and ICU line breaking of the same text into
// lines of the same width, in one run. Prints both times and ours / peer.
//
//   etx_layout_bench [paragraphs]
#include "etxlayp.h"
#include "etxsrc.h"

#include <hb-ft.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "vx/fmt.h"

namespace {

// In twips, 6.5 inches. Both sides use it, so their line counts can be compared.
const int32_t kWidth = 9360;

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// The same paragraphs in two forms: RTF for our layout and plain text for the peer.
struct Generated {
    std::string rtf;
    std::vector<std::string> texts;
};

// The generator starts from a fixed seed, so a given count produces the same text on each run and
// times can be compared between runs.
Generated Make(int count) {
    static const char* kWords[] = {"the", "layout", "of", "a", "page", "breaks", "every", "line", "between",
                                   "words", "where", "blank", "spaces", "allow", "it", "and", "justified", "text",
                                   "stretches", "until", "margin", "document", "imaging", "engine", "reads"};
    Generated g;
    g.rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\n";
    uint32_t r = 4711;
    for (int p = 0; p < count; ++p) {
        std::string text;
        // Between 40 and 99 words. The first paragraph has 40, since 4711 >> 16 is 0.
        const int n = 40 + int((r >> 16) % 60);
        for (int i = 0; i < n; ++i) {
            r = r * 1103515245u + 12345u;
            // In every third paragraph, a tab stands in place of the blank before words 9, 18 and
            // so on, counted from 0.
            if (i) text += (p % 3 == 2 && i % 9 == 0) ? '\t' : ' ';
            // The modulus must equal the number of entries in kWords.
            text += kWords[(r >> 16) % 25];
        }
        std::string body;
        // The blank after \tab ends the control word and is not part of the text, so both forms
        // hold the same characters.
        for (char c : text) body += c == '\t' ? std::string("\\tab ") : std::string(1, c);
        // The remainder of p by 3 picks the kind: 0 is left-aligned, 1 justified, 2 has a tab stop
        // at 1440 and a right-aligned one at 7200.
        g.rtf += std::string("\\pard\\plain\\f0\\fs24") + (p % 3 == 1 ? "\\qj" : "") + (p % 3 == 2 ? "\\tx1440\\tqr\\tx7200" : "") +
                 " " + body + "\\par\n";
        g.texts.push_back(text);
    }
    g.rtf += "}";
    return g;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
    Generated g = Make(count);
    etx::EtxSource* s = etx::EtxSrcCreate(nullptr, FMT_RTF);
    etx::EtxSrcAppendRtf(s, g.rtf.data(), int32_t(g.rtf.size()));
    etx::EtxSrcAppendRtf(s, nullptr, 0);

    // Ours: every paragraph into lines with their elements.
    const auto t0 = std::chrono::steady_clock::now();
    // The RTF has been read before the clock starts, so the time covers the layout and its context
    // but not the parsing.
    etx::EtxLayoutContext* c = etx::EtxLayoutContextCreate(etx::etxobj_FirstChild(s->root), 1);
    etx::EtxParaRange* r = etx::EtxParaRangeCreate(etx::etxobj_FirstChild(s->root), nullptr, nullptr, 0);
    long ourLines = 0;
    // The chain can end in null or in kNoRange, and both have to be tested before r is used.
    for (; r && r != etx::kNoRange; r = etx::EtxParaRangeNext(r, nullptr, nullptr, 0)) {
        etx::EtxParaRangeRewind(r);
        const etx::EtxParaFormat* f = etx::EtxParaFormatOf(r->paragraph);
        const etx::EtxIndentsTabs& it = etx::ParaFormatObjectOf(etx::ParagraphOf(r->paragraph)->format)->indents;
        // EtxLineLayout moves r->pos forward through the pointer it is given; the loop relies on
        // that to reach the end of the paragraph.
        while (r->pos.current != r->end) {
            etx::EtxLineContext lc{r->paragraph, etx::ParagraphOf(r->paragraph)->format, f, &it, 0, 0, 0, 0, kWidth};
            etx::EtxBox ext{};
            EEL_OBJECT* line = nullptr;
            // One state serves all lines, so its three lowest flag bits are cleared before the
            // next line begins.
            c->state.flags &= ~7u;
            etx::EtxLineLayout(&r->pos, r->end, 0, &lc, 0, &ext, &c->state, &line, nullptr, nullptr);
            // Destroying the output is part of the measured time, and it keeps memory from growing
            // with the line count.
            if (line) EEL_DestroyObject(line);
            ++ourLines;
        }
    }
    etx::EtxLayoutContextRelease(c);
    const double ours = Seconds(t0);
    etx::EtxSrcDestroy(s);

    // The peer: HarfBuzz advances of Liberation Serif at 12 pt and ICU's line breaks.
    FILE* fc = popen("fc-match -f '%{file}' 'Liberation Serif'", "r");
    char path[512] = {};
    // The format given to fc-match has no newline, so the path can be used just as it was read.
    if (!fc || !fgets(path, sizeof path, fc)) return 1;
    pclose(fc);
    hb_blob_t* blob = hb_blob_create_from_file(path);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    const unsigned upem = hb_face_get_upem(face);
    // With the scale equal to the units per em, advances come out in font units.
    hb_font_set_scale(font, int(upem), int(upem));
    // 12 pt is 240 twips. At 2048 units per em, an advance of 1024 is 120 twips.
    const double twipsPerUnit = 240.0 / upem;
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createLineInstance(icu::Locale::getEnglish(), err));
    if (U_FAILURE(err)) return 1;
    const auto t1 = std::chrono::steady_clock::now();
    long peerLines = 0;
    hb_buffer_t* buf = hb_buffer_create();
    for (const std::string& text : g.texts) {
        hb_buffer_reset(buf);
        hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        std::vector<double> x(text.size() + 1, 0.0);
        // Clusters are byte offsets. The generated text is ASCII, so they equal the UTF-16 offsets
        // that ICU returns.
        for (unsigned i = 0; i < n; ++i) x[info[i].cluster + 1] = pos[i].x_advance * twipsPerUnit;
        // After the running sum, x[k] is the width of the text before character k: advances of
        // 100, 120 and 90 give 0, 100, 220, 310.
        for (size_t i = 1; i < x.size(); ++i) x[i] += x[i - 1];
        const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        bi->setText(u);
        double lineStart = 0;
        int32_t last = 0;
        for (int32_t b = bi->next(); b != icu::BreakIterator::DONE; b = bi->next()) {
            // When the text up to b no longer fits, the line ends at the break before it. With
            // breaks at 9000 and 9500 the line stops at 9000, and the next is measured from there.
            if (x[size_t(b)] - lineStart > kWidth && last > 0) {
                ++peerLines;
                lineStart = x[size_t(last)];
            }
            last = b;
        }
        // The text after the last break taken forms the final line of the paragraph.
        ++peerLines;
    }
    const double peer = Seconds(t1);
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    std::printf("%d paragraphs: ours %ld lines in %.3f s, HarfBuzz + ICU %ld lines in %.3f s\n", count, ourLines, ours,
                peerLines, peer);
    // Below 1 means that our layout took less time.
    std::printf("ours / peer = %.2f\n", ours / peer);
    return 0;
}
