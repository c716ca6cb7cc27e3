// officecat FILE: the text of a document as the engine lays it out, a line per paragraph
// and a form feed after each page, then "pages: N" on standard error.
// officecat --lines FILE: a line of output for each laid-out line, top to bottom, lines at
// one height (a table row's cells) left to right with a tab between them.
// officecat --headers FILE (also with --lines): the lines of headers and footers too, which
// stand in the page's group without a paragraph of their own.
// officecat --tokens FILE: reads a whole RTF, Word 6, Word 97, Excel or WordPerfect file into the formatted-text
// library's object tree and stops there (no layout), then "tokens read" on standard error.
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/sel_cp.h"
#include "vx/stubs.h"
#include "os/process.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Utf8(const std::string& in);
std::string Utf8(const char* text, size_t n, uint32_t charset);

constexpr int32_t kRtf = FMT_RTF;
constexpr int32_t kEtxLibrary = 11;

// The text of a laid-out page. Paragraph layout gives each paragraph (or its part on this
// page) a group of line groups, each line group holding the line's pieces; an empty
// paragraph is an empty group among its neighbours. A tab is no piece of its own: the gap
// it leaves between two pieces of a line (pieces of one line otherwise touch) stands for it.
struct PageWriter {
    // The hub lays out a file opened without a view at 1,200 per inch: element units of
    // 1,200 x 4,096 / 1,440 per twip. Tab stops fall every half inch unless a file sets them.
    static constexpr double kUnitsPerTwip = 1200.0 * 4096.0 / 1440.0;
    static constexpr double kTabStop = 720.0;
    bool plain = false;      // a plain text file: every line starts at the margin but for tabs
    bool lines = false;      // each laid-out line on a line of its own
    bool headers = false;    // the lines outside paragraphs (headers, footers) as well
    // With lines: each laid-out line's place and text, written once the page is walked.
    struct Placed {
        double y, x;
        std::string text;
    };
    std::vector<Placed> placed;
    bool measuring = false;  // the pass that finds the margin: the left of the leftmost line
    double margin = -1;
    std::string out;
    bool any = false;

    static EEL_OBJECT* Inner(const EEL_OBJECT* e) {
        if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) != EEL_CLASS_FTEXT || !e->u.ftext.textObject) return nullptr;
        int32_t n = 0, second = 0;
        if (ETX_ObjQueryText(e->u.ftext.textObject, &n, &second)) return nullptr;
        // A laid-out page (or a frame's block) holds its own elements.
        return static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 0, nullptr));
    }
    static const char* Text(const EEL_OBJECT* e, int32_t* n) {
        int32_t second = 0;
        *n = 0;
        if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) != EEL_CLASS_FTEXT || !e->u.ftext.textObject) return nullptr;
        const char* t = static_cast<const char*>(ETX_ObjQueryText(e->u.ftext.textObject, n, &second));
        return t && *n > 0 ? t : nullptr;
    }
    static bool IsGroup(const EEL_OBJECT* e) { return EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) == EEL_CLASS_GROUP; }
    // A line: a group of pieces and marks, no groups inside.
    static bool IsLine(const EEL_OBJECT* g) {
        if (!IsGroup(g) || !g->u.group.first) return false;
        for (const EEL_OBJECT* c = g->u.group.first; c; c = c->next)
            if (IsGroup(c)) return false;
        return true;
    }
    static bool IsLineWithText(const EEL_OBJECT* g) {
        int32_t n = 0;
        for (const EEL_OBJECT* c = g->u.group.first; c; c = c->next)
            if (Text(c, &n)) return true;
        return false;
    }
    // A paragraph: a group of lines (and marks), one line at least.
    static bool IsParagraph(const EEL_OBJECT* g) {
        if (!IsGroup(g)) return false;
        bool line = false;
        for (const EEL_OBJECT* c = g->u.group.first; c; c = c->next) {
            // An empty group is a mark (a header's or footer's paragraph carries one).
            if (IsGroup(c) && c->u.group.first && !IsLine(c)) return false;
            line = line || (IsGroup(c) && c->u.group.first);
        }
        return line;
    }
    // A piece's width in twips, measured with its run's font (fonts kept for the page).
    float Width(const EEL_OBJECT* piece, const char* t, int32_t n) {
        FontSpec spec{};
        FontObject* font = FontOf(piece, &spec);
        float w = -1;
        return font && FNT_FontGetStringWidth(font, t, n, spec.charset, &w) == 0 ? w : -1;
    }
    FontObject* FontOf(const EEL_OBJECT* piece, FontSpec* spec) {
        if (ETX_ObjQueryFontAtribute(piece->u.ftext.textObject, spec) != 0) return nullptr;
        for (auto& [key, f] : fonts)
            if (memcmp(&key, spec, sizeof *spec) == 0) return f;
        FontObject* font = FNT_FontCreate(spec);
        if (font) fonts.emplace_back(*spec, font);
        return font;
    }
    // The character set a run's bytes are drawn in. A run in the default set may name a
    // national variant of its face ("Arial Greek"), whose font draws the bytes in that
    // variant's code page: the text is read in it too.
    uint32_t Charset(const EEL_OBJECT* piece) {
        int32_t length = 0, charset = 0;
        ETX_ObjQueryText(piece->u.ftext.textObject, &length, &charset);
        if (charset != 0 && charset != 1) return uint32_t(charset);
        FontSpec spec{};
        const FontObject* font = FontOf(piece, &spec);
        const FontData* data = font ? FNT_FontGetFontData(const_cast<FontObject*>(font)) : nullptr;
        static constexpr uint8_t kNational[] = {238, 204, 161, 162, 186};
        if (data && std::find(std::begin(kNational), std::end(kNational), data->charset) != std::end(kNational))
            return data->charset;
        return uint32_t(charset);
    }
    void Paragraph(const EEL_OBJECT* para) { Lines(para->u.group.first, false); }
    // The lines from this one on; with `single` this line alone (a header's or footer's line
    // stands in the page's group without a paragraph of its own).
    void Lines(const EEL_OBJECT* from, bool single) {
        bool first = true;
        for (const EEL_OBJECT* line = from; line; line = single ? nullptr : line->next) {
            if (!IsGroup(line)) continue;
            // A wrapped line keeps the blank it broke at; one that ends without a blank was
            // broken by the file (a line break), which the text shows as a new line.
            const size_t mark = out.size();
            double lineY = 0, lineX = 0;
            if (lines) {
                // Its own line: the page's lines are sorted by their place at the end.
            } else if (!first && !out.empty() && out.back() != ' ' && out.back() != '\n' && out.back() != '-' && IsLineWithText(line)) {
                out += '\n';
            }
            first = false;
            const EEL_OBJECT* last = nullptr;
            int32_t lastN = 0;
            const char* lastT = nullptr;
            double left = 0;
            for (const EEL_OBJECT* c = line->u.group.first; c; c = c->next) {
                int32_t n = 0;
                const char* t = Text(c, &n);
                if (!t) continue;
                if (measuring) {
                    if (margin < 0 || c->u.ftext.position.x < margin) margin = c->u.ftext.position.x;
                    break;
                }
                if (!last) {
                    left = c->u.ftext.position.x;
                    lineY = c->u.ftext.position.y, lineX = left;
                    // Plain text has no indents: a line that starts right of the page's
                    // leftmost line starts after tabs.
                    if (plain && margin >= 0) {
                        const double lead = (left - margin) / kUnitsPerTwip;
                        if (lead > kTabStop / 2) out.append(size_t(lead / kTabStop + 0.5), '\t');
                        left = margin;
                    }
                }
                if (last) {
                    // Where the last piece ends and this one starts, in twips from the line's start.
                    const float w = Width(last, lastT, lastN);
                    const double end = (last->u.ftext.position.x - left) / kUnitsPerTwip + w;
                    const double start = (c->u.ftext.position.x - left) / kUnitsPerTwip;
                    if (w >= 0 && start - end > w / lastN / 2) {
                        const int stops = int(start / kTabStop) - int(end / kTabStop);
                        out.append(size_t(stops > 1 ? stops : 1), '\t');
                    }
                }
                out += Utf8(t, size_t(n), Charset(c));
                last = c, lastT = t, lastN = n;
            }
            if (lines && !measuring) {
                if (last) {
                    std::string text = out.substr(mark);
                    while (!text.empty() && text.back() == ' ') text.pop_back();
                    placed.push_back({lineY, lineX, std::move(text)});
                }
                out.resize(mark);
            }
        }
        if (measuring) return;
        if (!lines) out += '\n';
        any = true;
    }
    // The page's lines top to bottom; lines at one height (the cells of a table row) left to
    // right, a tab between them.
    void WritePlaced() {
        std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.y < b.y; });
        const double near = 20 * kUnitsPerTwip;  // a point
        for (size_t i = 0; i < placed.size();) {
            size_t j = i + 1;
            while (j < placed.size() && placed[j].y - placed[i].y < near) ++j;
            std::stable_sort(placed.begin() + long(i), placed.begin() + long(j), [](const Placed& a, const Placed& b) { return a.x < b.x; });
            for (size_t k = i; k < j; ++k) out += (k > i ? "\t" : "") + placed[k].text;
            out += '\n';
            i = j;
        }
        placed.clear();
    }
    ~PageWriter() {
        for (auto& kv : fonts) FNT_FontDestroy(kv.second);
    }
    std::vector<std::pair<FontSpec, FontObject*>> fonts;
    void Walk(const EEL_OBJECT* first) {
        for (const EEL_OBJECT* e = first; e; e = e->next) One(e);
    }
    // `notParagraph`: the caller has already found that `e` is no paragraph. Each look at a
    // group reads its members and theirs, so a page of a million cells asks each question
    // once, not again at every level it is walked through.
    void One(const EEL_OBJECT* e, bool notParagraph = false) {
        if (IsGroup(e)) {
            if (headers && IsLine(e) && IsLineWithText(e)) {
                Lines(e, true);
            } else if (!notParagraph && IsParagraph(e)) {
                Paragraph(e);
            } else {
                // The members before the first paragraph are none; with none at all the
                // group is walked through.
                const EEL_OBJECT* firstParagraph = e->u.group.first;
                while (firstParagraph && !IsParagraph(firstParagraph)) firstParagraph = firstParagraph->next;
                if (!firstParagraph) {
                    for (const EEL_OBJECT* c = e->u.group.first; c; c = c->next) One(c, true);
                    return;
                }
                // An empty group after a paragraph is an empty paragraph; before the first
                // it is an empty area of the page.
                bool after = false;
                for (const EEL_OBJECT* c = e->u.group.first; c; c = c->next) {
                    const bool paragraph = c == firstParagraph || (after && IsParagraph(c));
                    if (paragraph) Paragraph(c), after = true;
                    else if (IsGroup(c) && !c->u.group.first) { if (after) EmptyParagraph(); }
                    else One(c, true);
                }
            }
        } else if (const EEL_OBJECT* inner = Inner(e)) {
            Walk(inner);
        } else if (EGF_GetObjectClass(const_cast<EEL_OBJECT*>(e)) == EEL_CLASS_TEXT && e->u.text.text) {
            out += Utf8(e->u.text.text);
            EmptyParagraph();
        }
    }
    void EmptyParagraph() {
        if (lines) return;
        out += '\n';
        any = true;
    }
};

// Windows-1252 bytes as UTF-8.
std::string Utf8(const std::string& in) {
    static const uint16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    out.reserve(in.size());
    for (unsigned char b : in) {
        uint32_t c = b;
        if (b >= 0x80 && b < 0xA0) c = k80[b - 0x80];
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A run's bytes in its character set's code page (Windows-1252 for the ANSI and default
// sets), as UTF-8.
std::string Utf8(const char* text, size_t n, uint32_t charset) {
    const uint32_t page = charset == 0 || charset == 1 ? 1252 : SEL_XlatCharsetToCodepage(charset);
    if (page == 1252 || page == 0 || n == 0) return Utf8(std::string(text, n));
    std::vector<VXWCHAR> wide(n + 1, 0);
    const int32_t count = SEL_ToWideString(page, text, int32_t(n), wide.data(), int32_t(wide.size()));
    if (count <= 0) return Utf8(std::string(text, n));
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t c = uint16_t(wide[size_t(i)]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && uint16_t(wide[size_t(i) + 1]) >= 0xDC00 &&
            uint16_t(wide[size_t(i) + 1]) < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(wide[size_t(++i)]) - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

int Usage() {
    fprintf(stderr, "usage: officecat [--tokens | [--lines] [--headers]] FILE\n");
    return 2;
}

// The tree read by --tokens, and the elements of the laid-out pages, are given back to the
// system with the process. The sanitizer builds free them object by object, so that their leak
// check still sees anything it loses.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreeTreeAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kFreeTreeAtExit = true;
#else
constexpr bool kFreeTreeAtExit = false;
#endif
#else
constexpr bool kFreeTreeAtExit = false;
#endif

// --tokens: the reader fills a text source and every paused batch is read after it.
bool Word97(int32_t format) {
    return format == 0x320D0000 || format == 0x320E0000 || format == 0x320F0000 || format == 0x321A0000;
}

bool Excel(int32_t format) {
    return uint32_t(format) == FMT_EXCEL97 || uint32_t(format) == FMT_EXCEL2000 || uint32_t(format) == FMT_EXCEL2002;
}

int Tokens(FLR_FileSpec* spec, int32_t format) {
    const bool wp5 = uint32_t(format) == FMT_WPERFECT, wp6 = uint32_t(format) == FMT_WPERFECT6;
    if (format != kRtf && !Word97(format) && !Excel(format) && !wp5 && !wp6 &&
        uint32_t(format) != FMT_MSWORD6) {
        fprintf(stderr, "officecat: --tokens reads RTF, Word 6, Word 97, Excel and WordPerfect only (format 0x%08X)\n",
                unsigned(format));
        return 1;
    }
    void* source = ETX_SrcCreate(spec, format);
    if (!source) return 1;
    const int32_t read = format == kRtf   ? TXT_RtfSrcRead(source, spec, 0, 0)
                         : Excel(format) ? TXT_ExcelSrcRead(source, spec, nullptr)
                         : uint32_t(format) == FMT_MSWORD6 ? TXT_WrdSrcRead(source, spec, 0)
                         : wp5           ? TXT_WpfSrcRead(source, spec, nullptr)
                         : wp6           ? TXT_Wpf6SrcRead(source, spec, nullptr)
                                         : W97_ReadFile(source, spec, 0);
    int status = read == 0 ? 0 : 1;
    if (status == 0) {
        // Not a row of the core's table: found by name in the library the stubs bound.
        using ReadAll = int32_t (*)(void*);
        ReadAll readAll = nullptr;
        if (SEL_IMH_GetLibraryInstance(kEtxLibrary, nullptr)) {
            const std::string path = std::string(SEL_GetSystemPath()) + "/VX2_etx.so";
            if (void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
                readAll = reinterpret_cast<ReadAll>(dlsym(lib, "etx_SourceReadAll"));
                dlclose(lib);  // the library table keeps its own reference
            }
        }
        status = readAll && readAll(source) == 0 ? 0 : 1;
    }
    if (kFreeTreeAtExit) ETX_SrcDestroy(source);
    if (status == 0) fprintf(stderr, "tokens read\n");
    else fprintf(stderr, "officecat: %s/%s could not be read\n", spec->folder, spec->name);
    return status;
}

int Cat(FLR_FileSpec* spec, int32_t format, bool lines, bool headers) {
    OBJ_Object* storage = FLR_CreateFileStorage(spec, 0, 0);
    if (!storage) return 1;
    OBJ_Object* resource = static_cast<OBJ_Object*>(EFL_CreateDynaLoadResource(storage, format, nullptr));
    if (!resource) {
        OBJ_DestroyObjectTrace(storage, VX_HERE);
        fprintf(stderr, "officecat: %s/%s could not be read (format 0x%08X)\n", spec->folder, spec->name,
                unsigned(format));
        return 1;
    }
    OBJ_Object* doc = DOC_CreateNewDocument(spec->name);
    ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(storage));
    // The document takes the resource's reference and builds its pages from it.
    ISL_SetProperty(doc, DOC_PROP_DYNA_RESOURCE, VXLPARAM(resource));
    int pages = 0;
    std::vector<EEL_EDTDESC*> written;
    for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE)) {
        ++pages;
        PageWriter w;
        w.lines = lines;
        w.headers = headers;
        w.plain = format == FMT_ASCIITEXT || format == FMT_UNICODETEXT_LE || format == FMT_UNICODETEXT_BE;
        for (int pass = w.plain ? 0 : 1; pass < 2; ++pass) {
            w.measuring = pass == 0;
            w.out.clear();
            for (OBJ_Object* layer = OBJ_GetFirstChildTrace(p, VX_HERE); layer;
                 layer = OBJ_GetNextSiblingTrace(layer, VX_HERE)) {
                auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
                EEL_EDTDESC* desc = data ? EEL_GetEdtDesc(data) : nullptr;
                if (desc && desc->root) w.Walk(desc->root);
                if (desc && desc->root && pass == 1) written.push_back(desc);
            }
        }
        if (lines) w.WritePlaced();
        const std::string text = w.out + '\f';
        fwrite(text.data(), 1, text.size(), stdout);
    }
    // A sheet's page is a million elements: freed one by one they cost a tenth of the run. The
    // document still goes, and with it what it keeps outside the process (its temporary files).
    if (!kFreeTreeAtExit)
        for (EEL_EDTDESC* desc : written) desc->root = nullptr;
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    fprintf(stderr, "pages: %d\n", pages);
    return pages > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool tokens = false, lines = false, headers = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--tokens") == 0) tokens = true;
        else if (strcmp(argv[i], "--lines") == 0) lines = true;
        else if (strcmp(argv[i], "--headers") == 0) headers = true;
        else if (argv[i][0] == '-' && argv[i][1]) return Usage();
        else if (file) return Usage();
        else file = argv[i];
    }
    if (!file || (tokens && (lines || headers))) return Usage();
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        fprintf(stderr, "officecat: %s: no such file\n", file);
        return 1;
    }
    SEL_OpenLib(nullptr);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    const std::string full = path.string();
    const size_t slash = full.rfind('/');
    if (slash >= FLR_FOLDER_SIZE || full.size() - slash > FLR_NAME_SIZE) {
        fprintf(stderr, "officecat: %s: the name is too long\n", file);
        return 1;
    }
    FLR_FileSpec spec{};
    FLR_SplitPath(full.c_str(), spec.folder, spec.name);
    // The format as the engine's open finds it: the recognition service's answer.
    const int32_t format = int32_t(FMT_DetermineFormat(&spec, 3));
    // A Word 97 file's tree is thousands of fresh pages: in 2 MB pages they fault a few times.
    // A workbook's is larger (some 130 MB for 65,536 rows of 12 cells): room for the whole of it.
    if (tokens && Word97(format)) os::process::ReserveHeap();
    if (tokens && Excel(format)) os::process::ReserveHeap(size_t(256) << 20);
    const int status = tokens ? Tokens(&spec, format) : Cat(&spec, format, lines, headers);
    fflush(stdout);
    return status;
}
