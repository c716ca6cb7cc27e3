// psi-render FILE PAGE [-r DPI] [-c] [-s] [-k IMAGE] OUT (PAGE 0: every page, OUT holding "%d"): opens a PostScript, EPS or PDF file through its
// document entry, loads page PAGE (from 1) through the page callback and draws its elements with the
// element library's layer drawing onto a white bitmap of the page at DPI (100 by default),
// written as PGM (grey) or, with -c, PPM; -s opens the file while a handle of its own writes it
// (a file shared for writing, whose PDF images are pre-scanned). Exit status 0 when the page
// was drawn.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/process.h"
#include "os/safefile.h"
#include "pdfdyna.h"
#include "ps.h"
#include "psidyna.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/egf_draw.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"

namespace {
int usage() {
    std::fprintf(stderr, "usage: psi-render FILE PAGE [-r DPI] [-c] [-s] [-k IMAGE] OUT\n");
    return 2;
}
}  // namespace

// Eight pixels (blue, green, red, unused) at q of a grey picture: true when they are all white
// (left so) or all greys (blue, green and red alike, as text and rules are: the weighted sum of a
// grey is itself), whose bytes then go to `to` and the pixels are cleared to white again; false
// for any other group, left as it is.
static bool greyGroup(uint8_t* q, uint8_t* to) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
    const __m128i ones = _mm_set1_epi32(-1);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(a, b), ones)) == 0xFFFF) return true;
    const __m128i lowTwo = _mm_set1_epi32(0xFFFF);   // blue against green, green against red
    const __m128i unlike = _mm_or_si128(_mm_and_si128(_mm_xor_si128(a, _mm_srli_epi32(a, 8)), lowTwo),
                                        _mm_and_si128(_mm_xor_si128(b, _mm_srli_epi32(b, 8)), lowTwo));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(unlike, _mm_setzero_si128())) != 0xFFFF) return false;
    const __m128i blue = _mm_set1_epi32(0xFF);
    const __m128i words = _mm_packs_epi32(_mm_and_si128(a, blue), _mm_and_si128(b, blue));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(words, words));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), ones);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 16), ones);
    return true;
#else
    uint32_t v[8], all = 0xFFFFFFFFu;
    std::memcpy(v, q, sizeof v);
    for (uint32_t u : v) all &= u;
    if (all == 0xFFFFFFFFu) return true;
    for (int k = 0; k < 8; ++k)
        if (q[4 * k] != q[4 * k + 1] || q[4 * k + 1] != q[4 * k + 2]) return false;
    for (int k = 0; k < 8; ++k) to[k] = q[4 * k];
    std::memset(q, 0xFF, 32);
    return true;
#endif
}

// Sixteen pixels at q of a grey picture as greyGroup takes eight, from one load: bit h of the
// answer set when half h (eight pixels) is neither white nor grey and left as it is.
static unsigned greySixteen(uint8_t* q, uint8_t* to) {
#if defined(__SSE2__)
    const __m128i v[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48))};
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i white[2] = {_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3])};
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(white[0], white[1]), ones)) == 0xFFFF) return 0;
    unsigned left = 0;
    for (int h = 0; h < 2; ++h) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(white[h], ones)) == 0xFFFF) continue;
        const __m128i a = v[2 * h], b = v[2 * h + 1];
        const __m128i lowTwo = _mm_set1_epi32(0xFFFF);
        const __m128i unlike = _mm_or_si128(_mm_and_si128(_mm_xor_si128(a, _mm_srli_epi32(a, 8)), lowTwo),
                                            _mm_and_si128(_mm_xor_si128(b, _mm_srli_epi32(b, 8)), lowTwo));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(unlike, _mm_setzero_si128())) != 0xFFFF) {
            left |= 1u << h;
            continue;
        }
        const __m128i blue = _mm_set1_epi32(0xFF);
        const __m128i words = _mm_packs_epi32(_mm_and_si128(a, blue), _mm_and_si128(b, blue));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 8 * h), _mm_packus_epi16(words, words));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 32 * h), ones);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 32 * h + 16), ones);
    }
    return left;
#else
    unsigned left = 0;
    for (int h = 0; h < 2; ++h)
        if (!greyGroup(q + 32 * h, to + 8 * h)) left |= 1u << h;
    return left;
#endif
}

// Eight pixels at q (blue, green, red, unused) as 24 bytes of red, green and blue at to, in
// one shuffle where the processor has it (every x86-64 processor of the last fifteen years).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <tmmintrin.h>
__attribute__((target("ssse3"))) static void colourEightShuffled(const uint8_t* q, uint8_t* to) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    alignas(16) uint8_t both[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(both),
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), order));
    _mm_store_si128(reinterpret_cast<__m128i*>(both + 16),
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16)), order));
    std::memcpy(to, both, 12);
    std::memcpy(to + 12, both + 16, 12);
}
// One question to the processor, at the first colour page: the compiler's feature check
// runs its whole survey at every start, 40 us under a hypervisor, a page's share of time.
static bool hasShuffles() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSSE3) != 0;
}
static bool colourEight(const uint8_t* q, uint8_t* to) {
    static const bool shuffles = hasShuffles();
    if (shuffles) colourEightShuffled(q, to);
    return shuffles;
}
#else
static bool colourEight(const uint8_t*, uint8_t*) { return false; }
#endif

// Draws one page (from 0) into a picture file; 0 when it was drawn.
// The document either kind of entry made, and how its pages are asked for.
struct Doc {
    PsiDocument* ps = nullptr;
    PdfDocument* pdf = nullptr;
    int32_t pages() const { return ps ? ps->pageCount : pdf->pageCount; }
    int32_t call(int32_t op, intptr_t arg) { return ps ? psi_PageCallback(op, ps, arg) : pdf_PageCallback(op, pdf, arg); }
};

// The most pixels a page's picture may have: 32 bits each in the bitmap, one or three
// bytes in the picture written.
constexpr int64_t kMaxPixels = int64_t(1) << 27;

// The document and page the layers are drawn in, as in a document window: its root holds the
// style records (opacity, gradients) the page's elements name.
static OBJ_Object* hostPage() {
    static OBJ_Object* host = nullptr;
    static bool made = false;
    if (made) return host;
    made = true;
    OBJ_Object* doc = DOC_CreateNewDocument("psi-render");
    OBJ_Object* page = DOC_CreateNewPage();
    if (doc && page && OBJ_InsertObjectTrace(doc, doc, page, "psi-render", __LINE__) == 0) host = page;
    return host;
}

static int drawPage(Doc* d, int32_t page, int32_t dpi, bool colour, const std::string& out) {
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    MPL_Map* map = MPL_AllocMap();
    if (!layer || !map) return 1;
    if (OBJ_Object* host = hostPage()) OBJ_InsertObjectTrace(host, host, layer, "psi-render", __LINE__);
    ISL_SetViewProperty(nullptr, layer, DOC_VIEW_MAP, VXLPARAM(map));
    PsiPageRequest r{page, layer, nullptr};
    const int32_t loaded = page < d->pages() ? d->call(3, reinterpret_cast<intptr_t>(&r)) : -1;
    // The page in points, as the page run took it; a PDF page its crop box as drawn.
    double wPt, hPt, leftPt = 0, topPt;
    if (d->ps) {
        psdrv_PagePoints(d->ps->carried[0], d->ps->carried[1], &wPt, &hPt);
        topPt = hPt;
    } else {
        EEL_MER b{0, 0, 0, 0};
        if (page < int32_t(d->pdf->pageBoxes.size())) b = d->pdf->pageBoxes[size_t(page)];
        const double k = 72.0 / (400.0 * 4096.0);
        wPt = (double(b.x2) - b.x1) * k;
        hPt = (double(b.y2) - b.y1) * k;
        leftPt = b.x1 * k;
        topPt = -b.y1 * k;
        if (!(wPt > 0) || !(hPt > 0)) wPt = 612, hPt = 792, topPt = 792;
    }
    // PDF pages as their peers size them: whole pixels covering the box.
    auto px = [&](double pt) { return d->ps ? std::round(pt * dpi / 72.0) : std::ceil(pt * dpi / 72.0 - 1e-6); };
    const double pxW = px(wPt), pxH = px(hPt);
    // A page of no size, or one whose picture would not fit in memory, is not drawn.
    if (!(pxW >= 1 && pxH >= 1 && pxW * pxH <= double(kMaxPixels))) {
        std::fprintf(stderr, "psi-render: page %d is %g x %g pixels: not drawn\n", int(page + 1), pxW, pxH);
        OBJ_DestroyObjectTrace(layer, "psi-render", __LINE__);
        d->call(4, page);
        return 1;
    }
    const int32_t W = int32_t(pxW), H = int32_t(pxH);
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    // One bitmap for the pages of a size, top row first, made white once: its pixels (blue,
    // green, red, unused) are read in place, only in the rows drawing wrote, which are made
    // white again as they are read.
    static os::bitmap::HBITMAP bm = 0;
    static uint8_t* bits = nullptr;
    static int32_t bmW = 0, bmH = 0;
    // White all over: the picture of the page before put back every pixel it found drawn.
    static bool white = false;
    if (bm && (bmW != W || bmH != H)) os::gdi::DeleteObject(bm), bm = 0, bits = nullptr;
    if (!bm) {
        os::bitmap::BitmapInfoHeader h{};
        h.width = W, h.height = -H, h.planes = 1, h.bitCount = 32;
        void* p = nullptr;
        bm = os::bitmap::CreateFilledDIBSection(0, &h, nullptr, os::bitmap::DIB_RGB_COLORS, &p, 0xFF);
        bits = static_cast<uint8_t*>(p), bmW = W, bmH = H;
        white = bits != nullptr;
    }
    int32_t markedRows = 0;
    uint8_t* drawn = bm ? os::bitmap::DrawnRows(bm, &markedRows) : nullptr;
    if (markedRows != H) drawn = nullptr;
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, bm);
    if (bits && drawn && !white) std::memset(bits, 0xFF, size_t(W) * size_t(H) * 4), std::memset(drawn, 0, size_t(H));
    white = false;
    if (loaded == 0 && r.descriptor) {
        // Elements are 400 per inch; the display map shows them at the dpi asked, the page's
        // top-left corner at the bitmap's.
        MPL_SetElemMap(400, 400, 0, 0, map);
        MPL_SetMap(double(dpi) / 1200.0, 1.0, 0, 0, map);
        // The page's top-left corner (work y of minus the page height) to the bitmap's.
        const int32_t top = -int32_t(std::lround(topPt * 400.0 / 72.0 * 4096.0));
        const int32_t left = int32_t(std::lround(leftPt * 400.0 / 72.0 * 4096.0));
        MPL_Rect corner{left, left, top, top}, shown{};
        MPL_XWORKtoDISP(&corner, &shown, map);
        MPL_MoveDISPloc(shown.x1, shown.y1, map);
        // The layer holds a reference of its own while it draws; the document keeps its page.
        OBJ_AddReferenceTrace(r.descriptor, "psi-render", __LINE__);
        ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, VXLPARAM(r.descriptor));
        COM_GUI gui{};
        SEL_DSP dsp{};
        gui.dc = dc;
        dsp.more[EGF_DSP_UPDATE_RIGHT] = W - 1;
        dsp.more[EGF_DSP_UPDATE_BOTTOM] = H - 1;
        dsp.overrideColour = 0x8000000;
        // The view's scale, as a document window holds it: pastes are resampled at it.
        dsp.scale = double(dpi) / 1200.0;
        dsp.aspect = 1.0;
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, 0);
    }
    // The picture goes into a temporary that takes the old page's place only when whole: a
    // kill or a full disk part-way leaves the last page as it was.
    os::safefile::Pending pending;
    FILE* f = nullptr;
    if (os::safefile::Begin(out, pending)) {
        const int fd = ::dup(pending.fd);
        f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!f && fd >= 0) ::close(fd);
        if (!f) os::safefile::Abandon(pending);
    }
    if (f) {
        // The picture a row at a time through a buffer of its own: rows drawing never wrote
        // (most between lines of text) are white, the others converted into one row kept white
        // between them. Of the bitmap only the rows drawing marked are read, eight pixels at a
        // time: a group still as it was cleared stays white, any other is converted and
        // cleared again, so the next page needs no clearing.
        static std::vector<char> buffer(size_t(1) << 16);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        std::fprintf(f, "%s\n%d %d\n255\n", colour ? "P6" : "P5", W, H);
        static std::vector<uint8_t> line, whiteLine;
        const size_t rowLength = size_t(W) * (colour ? 3 : 1);
        if (line.size() != rowLength) line.assign(rowLength, 255), whiteLine.assign(rowLength, 255);
        // White comes out white either way, so a group with ink converts all eight pixels.
        auto pixel = [&](uint8_t* row, const uint8_t* q, int32_t x) {
            const uint32_t red = q[2], green = q[1], blue = q[0];
            if (colour) row[3 * x] = uint8_t(red), row[3 * x + 1] = uint8_t(green), row[3 * x + 2] = uint8_t(blue);
            else row[x] = uint8_t((red * 299 + green * 587 + blue * 114) / 1000);
        };
        for (int32_t y = 0; y < H; ++y) {
            if (!bits || !drawn || !drawn[size_t(y)]) {
                std::fwrite(whiteLine.data(), 1, rowLength, f);
                continue;
            }
            drawn[size_t(y)] = 0;
            uint8_t* row = line.data();
            uint8_t* p = bits + size_t(y) * size_t(W) * 4;
            int32_t x = 0;
            auto convert = [&](int32_t at) {
                uint8_t* q = p + 4 * size_t(at);
                if (!colour || !colourEight(q, row + 3 * size_t(at)))
                    for (int32_t k = 0; k < 8; ++k) pixel(row, q + 4 * k, at + k);
                std::memset(q, 0xFF, 32);
            };
            auto group = [&](int32_t at) {
                uint8_t* q = p + 4 * size_t(at);
                if (!colour && greyGroup(q, row + at)) return;
                uint32_t v[8];
                std::memcpy(v, q, sizeof v);
                if ((v[0] & v[1] & v[2] & v[3] & v[4] & v[5] & v[6] & v[7]) == 0xFFFFFFFFu) return;
                convert(at);
            };
            // Ink is sparse even in the rows it is on: a grey picture passes sixteen pixels at once.
            if (!colour)
                for (; x + 16 <= W; x += 16)
                    if (const unsigned left = greySixteen(p + 4 * size_t(x), row + x)) {
                        if (left & 1) convert(x);
                        if (left & 2) convert(x + 8);
                    }
#if defined(__SSE2__)
            // A colour picture passes sixteen white pixels at once too.
            if (colour)
                for (; x + 16 <= W; x += 16) {
                    const uint8_t* q = p + 4 * size_t(x);
                    const __m128i all = _mm_and_si128(
                        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16))),
                        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 48))));
                    if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi32(-1))) == 0xFFFF) continue;
                    group(x);
                    group(x + 8);
                }
#endif
            for (; x + 8 <= W; x += 8) group(x);
            for (; x < W; ++x) {
                uint8_t* q = p + 4 * size_t(x);
                uint32_t v;
                std::memcpy(&v, q, 4);
                if (v == 0xFFFFFFFFu) continue;
                pixel(row, q, x);
                std::memset(q, 0xFF, 4);
            }
            std::fwrite(row, 1, rowLength, f);
            std::memset(row, 255, rowLength);
        }
        white = bits && drawn;
        const bool written = std::fflush(f) == 0 && !std::ferror(f);
        std::fclose(f);
        if (!written) os::safefile::Abandon(pending);
        if (!written || !os::safefile::Commit(pending)) {
            std::fprintf(stderr, "psi-render: cannot write %s\n", out.c_str());
            f = nullptr;
        }
    }
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteDC(dc);
    OBJ_DestroyObjectTrace(layer, "psi-render", __LINE__);
    // Drawn pages go again (a file run straight through keeps them).
    d->call(4, page);
    return f && drawn && loaded == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    os::process::ReserveHeap();
    std::string file, out, keep;
    int32_t page = 0, dpi = 100;
    bool colour = false, shared = false;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-r" && i + 1 < argc) dpi = std::atoi(argv[++i]);
        else if (a == "-c") colour = true;
        else if (a == "-s") shared = true;
        else if (a == "-k" && i + 1 < argc) keep = argv[++i];
        else plain.push_back(a);
    }
    if (plain.size() != 3 || dpi < 1 || dpi > 1200) return usage();
    file = plain[0];
    page = std::atoi(plain[1].c_str()) - 1;
    out = plain[2];
    // Page 0: every page, OUT a pattern holding one "%d" for the page number.
    const bool every = page == -1;
    if (page < -1 || (every && out.find("%d") == std::string::npos)) return usage();
    const size_t slash = file.rfind('/');
    FLR_FileSpec spec{};
    std::snprintf(spec.folder, sizeof spec.folder, "%s", slash == std::string::npos ? "." : file.substr(0, slash).c_str());
    std::snprintf(spec.name, sizeof spec.name, "%s", slash == std::string::npos ? file.c_str() : file.substr(slash + 1).c_str());
    // Writing an image: the first start runs the definitions, taking no older image.
    if (!keep.empty()) {
        PS_UseStartImage(keep.c_str());
        PS_KeepFirstStart(1);
    }
    DOC_InstallObjectHooks();
    // The raster header readers the engine's start-up registers: images keep their coding.
    HEL_OpenHeaderLib();
    OBJ_Object* writer = nullptr;
    FLR_FileSpec writing = spec;
    if (shared && (FLR_OpenFile(&writing, FLR_READWRITE, &writer) != 0 || !writer)) {
        std::fprintf(stderr, "psi-render: cannot write %s\n", file.c_str());
        return 1;
    }
    Doc doc;
    char head[5] = {};
    if (FILE* probe = std::fopen(file.c_str(), "rb")) {
        if (std::fread(head, 1, 4, probe) != 4) head[0] = 0;
        std::fclose(probe);
    }
    if (std::strcmp(head, "%PDF") == 0) doc.pdf = pdf_CreateDocument(&spec, int16_t(dpi));
    else doc.ps = psi_CreateDocument(&spec, int16_t(dpi));
    Doc* d = &doc;
    if (!d->ps && !d->pdf) {
        std::fprintf(stderr, "psi-render: cannot open %s\n", file.c_str());
        if (writer) FLR_Close(writer);
        return 1;
    }
    int status = 0;
    if (every) {
        for (int32_t p = 0; p < d->pages(); ++p) {
            const size_t at = out.find("%d");
            status |= drawPage(d, p, dpi, colour, out.substr(0, at) + std::to_string(p + 1) + out.substr(at + 2));
        }
    } else {
        status = drawPage(d, page, dpi, colour, out);
    }
    d->call(1, 0);
    if (writer) FLR_Close(writer);
    if (!keep.empty() && PS_WriteStartImage(keep.c_str()) != 0) {
        std::fprintf(stderr, "psi-render: cannot write %s\n", keep.c_str());
        return 1;
    }
    return status;
}
