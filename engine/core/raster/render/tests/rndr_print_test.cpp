// Printing a page in bands: the band figures, the page assembled from its bands on the
// page-file printer, two pages to a sheet, Cancel in a band and a band that fails.
#include "raster/render/tests/render_testutil.h"

#include "os/gdi.h"
#include "os/icm.h"
#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/rmm.h"
#include "os/print.h"
#include "os/printer.h"
#include "platform/sel_progress.h"
#include "raster/render/rndr_print.h"
#include "raster/render/tests/print_testutil.h"
#include "vx/cfg_rec.h"

#include <array>

namespace {

using namespace rastertest;
using namespace rendertest;
namespace pr = os::print;

// Each row is a page whose total memory need is fixed, so the wanted count follows from the limit
// that applies. With 65,536 bytes a band, 12,000,000 / 65,536 is 183.1, which rounds up to 184
// bands. With 100 lines the same page is capped at 100 bands, and a minimum of 400 overrides that
// cap.
TEST(RndrPrintBands, CountAndThickness) {
    struct Case {
        int32_t bufferKb;
        int64_t physicalKb;
        int32_t minimum;
        int64_t lines;
        int32_t want;
    } cases[] = {
        {16384, 3000000, 0, 1000, 12},   // M = 1,000,000 bytes decides
        {16384, 36000000, 0, 1000, 1},   // the buffer holds the page
        {64, 36000000, 0, 1000, 184},    // "Use Small Buffer": 65,536 bytes a band
        {64, 36000000, 0, 100, 100},     // never more bands than lines
        {64, 36000000, 400, 100, 400},   // unless "Number Of Bands" asks for more
        {16384, 36000000, 4, 0, 4},      // an empty page still in 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        RNDR_BandInput in{};
        in.lines = c.lines;
        // T = 12,000,000 bytes however many lines carry it.
        in.rowBytes = in.outRowBytes = c.lines ? 6000000 / c.lines : 0;
        in.bufferKb = c.bufferKb;
        in.physicalKb = c.physicalKb;
        in.minimumBands = c.minimum;
        in.extent = 3299;
        RNDR_Bands b = vx::rndr::BandsFor(in);
        EXPECT_EQ(b.count, c.want);
        EXPECT_EQ(b.thickness % 8, 0);
        // The slack of 8 per band is needed because the extent is divided with the remainder
        // dropped before rounding to 8. By the formula checked below, 100 bands get 3299 / 100 =
        // 32, already a multiple of 8, and together cover 3200 rather than 3299.
        EXPECT_GE(int64_t(b.thickness) * b.count, 3299 - 8 * b.count);
    }
    RNDR_BandInput in{};
    in.lines = 1000, in.rowBytes = 6000, in.outRowBytes = 6000, in.bufferKb = 16384, in.physicalKb = 3000000;
    in.extent = 3299;
    EXPECT_EQ(vx::rndr::BandsFor(in).total, 12000000);
    // Worked through: 3299 / 12 is 274, adding 7 gives 281, and cutting to a multiple of 8 gives
    // 280. Twelve bands of 280 reach 3360, past the extent, so the last band has room to spare.
    EXPECT_EQ(vx::rndr::BandsFor(in).thickness, (3299 / 12 + 7) / 8 * 8);
    in.watermark = 1; // the layer's rows count three times
    EXPECT_EQ(vx::rndr::BandsFor(in).total, 1000 * (18000 + 6000));
}

// A page of the printer's size whose pixels each band draws for itself, and what happened.
struct PrintRun {
    int w = 0, h = 0;
    // Bytes from one row of page to the next, taken from DibRowBytes, so it includes the padding a
    // DIB row carries to a multiple of four bytes.
    size_t row = 0;
    std::vector<uint8_t> page;  // top-down one-bit rows, 1 black
    // The inclusive x1, y1, x2, y2 of each DrawBand call, in call order. The size of this list
    // also numbers the bands, so it must be cleared before a page whose cancelIn or failIn is to
    // count from zero.
    std::vector<std::array<int32_t, 4>> bands;
    // Zero-based band numbers at which DrawBand presses Cancel or fails; -1 matches no band.
    int cancelIn = -1, failIn = -1;
    // Running totals over all pages printed with this run; nothing sets them back between pages.
    int starts = 0, ends = 0;
};

// The printing library hands every page the whole printable area.
void WholeArea(SEL_DSP& d, const PrintRun& run) {
    // Words 4 to 7 are an inclusive rectangle, hence the -1 on the far edges. DrawBand receives
    // its band in these same words, so the sheet test fills them again before each page it prints
    // instead of relying on what the previous page left.
    d.more[4] = d.more[5] = 0;
    d.more[6] = run.w - 1;
    d.more[7] = run.h - 1;
}
// The band renderer is a plain function with no argument for test data, so the run reaches it
// through this pointer. It refers to a local of the test: set it before RNDR_PrintPage and clear
// it before the test returns.
PrintRun* g_run = nullptr;

// An irregular pattern, so that a band put in the wrong place or drawn twice shows up: 7 by 5
// blocks on every fourth step, the diagonal and scattered dots. Pixel (0, 0) is black, (7, 0) is
// white, and (10, 10) is black only through the diagonal.
bool Ink(int x, int y) { return (x / 7 + y / 5) % 4 == 0 || x == y || (x * 3 + y) % 101 == 0; }

// Stands in for the page renderer: it notes the band it was given, copies those rows out of the
// run's page and blits them to the printer at the same place. A cancelled band is still drawn and
// answers 0, while a failing band answers -1 and draws nothing.
int32_t DrawBand(const COM_GUI* printer, OBJ_Object*, RNDR_PrintStateData* data, OBJ_Object*, int32_t,
                 const RNDR_BandContext*) {
    const int32_t* u = data->display->more;
    const int32_t x1 = u[4], y1 = u[5], x2 = u[6], y2 = u[7];
    g_run->bands.push_back({x1, y1, x2, y2});
    const int n = int(g_run->bands.size()) - 1;
    if (n == g_run->cancelIn) vx::update::PressCancel();
    if (n == g_run->failIn) return -1;
    const int bh = y2 - y1 + 1;
    std::vector<uint8_t> bits(g_run->row * size_t(bh));
    // Whole rows are copied from column 0 even when the band is a vertical strip, which is why the
    // blit below takes its source from x1 and not from 0.
    memcpy(bits.data(), g_run->page.data() + size_t(y1) * g_run->row, bits.size());
    uint8_t info[40 + 8] = {};
    os::bitmap::BitmapInfoHeader hdr;
    hdr.width = g_run->w;
    // A negative height marks the DIB as top-down, so its first row is the band's row y1. A
    // positive height would turn each band upside down.
    hdr.height = -bh;
    hdr.bitCount = 1;
    os::bitmap::WriteInfoHeader(hdr, info);
    info[40 + 4] = info[40 + 5] = info[40 + 6] = 0;    // index 1 black
    info[40 + 0] = info[40 + 1] = info[40 + 2] = 0xFF; // index 0 white
    // Source and target sizes are equal, so nothing is scaled and the printed pixels can be
    // compared one to one.
    os::gdi::StretchDIBits(printer->dc, x1, y1, x2 - x1 + 1, bh, x1, 0, x2 - x1 + 1, bh, bits.data(), bits.size(),
                           info, sizeof info, 0, os::gdi::SRCCOPY);
    return 0;
}

// The start and end hooks count their calls; the comma expression counts first and then answers 0.
int32_t StartCount(OBJ_Object*) { return ++g_run->starts, 0; }
void EndCount(OBJ_Object*) { ++g_run->ends; }

// A page-file printer with its document already started, a print state and an empty page. The
// document must be finished with EndDoc or AbortDoc by the test, since the destructor just deletes
// the device context. The print state points into this struct through display, so the struct must
// stay where it is while the state lives.
struct Printer {
    COM_GUI gui{};
    OBJ_Object* state = nullptr;
    RNDR_PrintStateData* data = nullptr;
    OBJ_Object* page = DOC_CreateNewPage();
    SEL_DSP display{};
    std::string file;
    SEL_UPDATE_Box* box = nullptr;
    // These are the shared print defaults, not a copy, so a test changes them for everything that
    // reads them afterwards. The destructor puts back the values saved in keptPrint.
    CFG_PrintSettings* print = const_cast<CFG_PrintSettings*>(
        static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)));
    // Initialised from *print, so it has to stay declared after print: members are initialised in
    // declaration order.
    CFG_PrintSettings keptPrint = *print;
    explicit Printer(const std::string& name) {
        gui.dc = rndrtest::MonochromePageFileDC("Bands");
        file = Path(name + ".tif");
        pr::DocInfo doc;
        doc.docName = name;
        doc.output = file;
        EXPECT_GT(pr::StartDocA(gui.dc, doc), 0);
        void* priv = nullptr;
        state = OBJ_CreateObjectTrace(OBJ_TYPE_PRINTSTATE, 0, int32_t(sizeof(RNDR_PrintStateData)), &priv, VX_HERE);
        data = static_cast<RNDR_PrintStateData*>(priv);
        *data = RNDR_PrintStateData{};
        data->outputKind = 1;
        data->printerGui = gui;
        data->display = &display;
        data->sheetPosition = data->sheetPositionMulti = 1;
        data->pagePosition = 1;
        // Two pages, so that a page position of 2 is the document's last page, which the sheet
        // test depends on.
        data->documentPages = 2;
        display.more[6] = os::gdi::GetDeviceCaps(gui.dc, os::gdi::HORZRES) - 1;
        display.more[7] = os::gdi::GetDeviceCaps(gui.dc, os::gdi::VERTRES) - 1;
        box = SEL_UPDATE_Start(10, "print", 1, 1, 0);
        vx::rndr::SetBandRenderer(DrawBand);
        print->bilevel = 1;
        print->useSmallBuffer = 0;
    }
    ~Printer() {
        SEL_UPDATE_End(box);
        vx::rndr::SetBandRenderer(nullptr);
        vx::rndr::SetPhysicalKb(0);
        *print = keptPrint;
        OBJ_DestroyObjectTrace(state, VX_HERE);
        OBJ_DestroyObjectTrace(page, VX_HERE);
        os::gdi::DeleteDC(gui.dc);
        os::printer::Reset();
    }
};

// Prints a known page in bands through DrawBand, checks that the recorded rectangles tile the
// page, then reads the page file back and compares it with the bits the bands were cut from.
TEST(RndrPrintPage, BandsAssembleThePageOnThePageFilePrinter) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    Printer p("print_bands");
    ASSERT_NE(p.gui.dc, 0u);
    PrintRun run;
    g_run = &run;
    run.w = p.display.more[6] + 1, run.h = p.display.more[7] + 1;
    run.row = os::bitmap::DibRowBytes(run.w, 1);
    run.page.assign(run.row * size_t(run.h), 0);
    for (int y = 0; y < run.h; ++y)
        for (int x = 0; x < run.w; ++x)
            if (Ink(x, y)) run.page[size_t(y) * run.row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    // The setting is a minimum, and the memory figures can ask for more bands, so the check below
    // accepts four or more.
    p.print->numberOfBands = 4;
    ASSERT_EQ(RNDR_PrintPage(&p.gui, p.state, p.page, 0, p.box), 0);
    EXPECT_EQ(RNDR_GetPrintUserAbort(), 0);
    ASSERT_GE(run.bands.size(), 4u);
    // The bands cover the page top to bottom, each the full width, none overlapping.
    int32_t next = 0;
    // next holds the first row not yet covered. A gap or an overlap makes a band's top differ from
    // it, and ending at run.h shows that the last band was cut at the page's edge.
    for (auto& b : run.bands) {
        EXPECT_EQ(b[0], 0);
        EXPECT_EQ(b[2], run.w - 1);
        EXPECT_EQ(b[1], next);
        next = b[3] + 1;
    }
    EXPECT_EQ(next, run.h);
    ASSERT_GT(pr::EndDoc(p.gui.dc), 0);
    std::string none = Path("print_bands_none.tif");
    // Rewrites the page without compression and with up to 100000 rows to a strip, so the strip
    // data can be read directly as packed pixel rows.
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "none", "-r", "100000", p.file, none}), 0);
    TiffStrips t = ReadTiffFile(none);
    ASSERT_EQ(t.width, run.w);
    ASSERT_EQ(t.length, run.h);
    std::vector<std::string> rows = TiffRows(none);
    ASSERT_EQ(int(rows.size()), run.h);
    // The page file is min-is-black: its 1 bits are white.
    size_t wrong = 0;
    // The TIFF row ends at the byte holding the last pixel, while the DIB row may be longer. A
    // width of 850 would give 107 bytes here and 108 in the DIB, so the two buffers are stepped
    // through with different row lengths.
    const size_t bytes = size_t(run.w + 7) / 8;
    for (int y = 0; y < run.h; ++y)
        for (size_t i = 0; i < bytes; ++i) {
            // Leaves the unused low bits of the last byte out of the comparison. For a width of
            // 850, 850 % 8 is 2 and the mask is 0xC0, which keeps the two real pixels.
            uint8_t mask = i + 1 == bytes && run.w % 8 ? uint8_t(0xFF << (8 - run.w % 8)) : 0xFF;
            wrong += ((uint8_t(~rows[size_t(y)][i]) ^ run.page[size_t(y) * run.row + i]) & mask) != 0;
        }
    EXPECT_EQ(wrong, 0u);
    g_run = nullptr;
}

TEST(RndrPrintPage, SheetsCancelAndFailingBands) {
    Printer p("print_sheets");
    ASSERT_NE(p.gui.dc, 0u);
    PrintRun run;
    g_run = &run;
    run.w = p.display.more[6] + 1, run.h = p.display.more[7] + 1;
    run.row = os::bitmap::DibRowBytes(run.w, 1);
    // The page stays blank because this test looks at the calls and answers, not at the pixels;
    // DrawBand still needs a buffer of full size to copy from.
    run.page.assign(run.row * size_t(run.h), 0);
    p.data->startPage = StartCount;
    p.data->endPage = EndCount;
    p.print->printMode = 2;
    p.print->numberOfBands = 3;
    // Two pages to a sheet: the start before position 1 only, the end after 2 only; the first
    // cell of a sheet that is the document's last page ends its sheet. Counts are running.
    struct Cell {
        int32_t sheetPosition, pagePosition, starts, ends;
    };
    // The third cell has sheet position 3, the first half of a second sheet, and page 2 of 2. It
    // therefore starts a sheet and ends it as well, taking both counts from 1 to 2.
    for (const Cell& c : {Cell{1, 0, 1, 0}, Cell{2, 2, 1, 1}, Cell{3, 2, 2, 2}}) {
        SCOPED_TRACE(c.sheetPosition);
        p.data->sheetPositionMulti = c.sheetPosition;
        // A zero leaves the page position of 1 set by the Printer constructor.
        if (c.pagePosition) p.data->pagePosition = c.pagePosition;
        WholeArea(p.display, run);
        ASSERT_EQ(RNDR_PrintPage(&p.gui, p.state, p.page, 0, p.box), 0);
        EXPECT_EQ(run.starts, c.starts);
        EXPECT_EQ(run.ends, c.ends);
    }

    // Cancel in the first band: no second band, the abort flag -2.
    p.print->printMode = 0;
    // DrawBand numbers bands by the length of this list, so the entries from the sheet pages must
    // go or band 0 would never come up.
    run.bands.clear();
    run.cancelIn = 0;
    WholeArea(p.display, run);
    // The answer is 0 although the page was cancelled, because DrawBand completed its band and
    // reported success. The abort flag is what tells the caller that the page stopped early.
    EXPECT_EQ(RNDR_PrintPage(&p.gui, p.state, p.page, 0, p.box), 0);
    EXPECT_EQ(run.bands.size(), 1u);
    EXPECT_EQ(RNDR_GetPrintUserAbort(), -2);
    // The cancelled progress box is replaced by a new one, and the next page is then expected to
    // leave the abort flag at 0.
    SEL_UPDATE_End(p.box);
    p.box = SEL_UPDATE_Start(10, "print", 1, 1, 0);

    // A band that fails: the others still print, and the page answers -1.
    run.bands.clear();
    run.cancelIn = -1;
    run.failIn = 1;
    WholeArea(p.display, run);
    // Direction 1 cuts the page into vertical bands. The second of three fails, yet three are
    // recorded, so the error is remembered while the loop goes on.
    EXPECT_EQ(RNDR_PrintPage(&p.gui, p.state, p.page, 1, p.box), -1);
    EXPECT_EQ(run.bands.size(), 3u);
    // A failed band is not a Cancel: the page answers -1 but the abort flag stays 0.
    EXPECT_EQ(RNDR_GetPrintUserAbort(), 0);
    for (auto& b : run.bands) { // vertical bands
        EXPECT_EQ(b[1], 0);
        EXPECT_EQ(b[3], run.h - 1);
    }
    EXPECT_EQ(RNDR_PrintPage(nullptr, p.state, p.page, 0, p.box), -1);
    // A page object in place of the print state is refused with -1, as is the null printer above.
    EXPECT_EQ(RNDR_PrintPage(&p.gui, p.page, p.page, 0, p.box), -1);
    pr::AbortDoc(p.gui.dc);
    g_run = nullptr;
}

} // namespace

namespace {

// A one-bit bitmap blitted onto a page of the page-file printer; the page's rows (1 black).
std::vector<std::string> BlitPage(const std::string& name, SEL_BMAP* b, const int32_t box[4], const char* device,
                                  int32_t alternate) {
    // The Printer constructor has already started the document. RNDR_PrintPage is not used here,
    // so the page must be started and ended around the blit by hand. The bitmap remains the
    // caller's to free.
    Printer p(name);
    p.print->alternateStretchMode = alternate;
    EXPECT_GT(pr::StartPage(p.gui.dc), 0);
    // The device name is passed apart from the device context, so a case can take the path for
    // another driver name while still printing to the page file.
    EXPECT_EQ(vx::rndr::PrinterBlit(&p.gui, b, box, box, 0, device), 0);
    EXPECT_GT(pr::EndPage(p.gui.dc), 0);
    EXPECT_GT(pr::EndDoc(p.gui.dc), 0);
    std::string none = Path(name + "_none.tif");
    EXPECT_EQ(rastertest::Run({"tiffcp", "-c", "none", "-r", "100000", p.file, none}), 0);
    std::vector<std::string> rows = TiffRows(none);
    for (auto& r : rows)
        for (auto& c : r) c = char(~c); // min-is-black page files
    return rows;
}

// The leftmost pixel is the top bit: x = 10 is byte 1 with mask 0x20. There is no range check, so
// callers must first make sure the row exists.
bool PageBlack(const std::vector<std::string>& rows, int x, int y) {
    return uint8_t(rows[size_t(y)][size_t(x / 8)]) & (0x80 >> (x % 8));
}

TEST(RndrPrinterBlit, BitmapsRenderedAtTheirOwnResolutionAreStretched) {
    REQUIRE_PEER("/usr/bin/tiffcp");
    // 50 x 25, 1 black (kind word 1), onto a 100 x 50 band part: twice in each direction.
    SEL_BMAP* b = SEL_BMAP_Alloc(50, 25, 32, 1, 0, 2);
    ASSERT_NE(b, nullptr);
    // The solid top row and the slanted stripes make an upside-down result differ clearly from an
    // upright one.
    auto ink = [](int x, int y) { return (x + 2 * y) % 9 < 3 || y == 0; };
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 50; ++x)
            if (ink(x, y)) b->pixels[size_t(y) * b->rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    // Inclusive edges: 100 to 199 is 100 pixels wide and 200 to 249 is 50 high, twice the bitmap
    // each way.
    const int32_t box[4] = {100, 200, 199, 249};
    struct Case {
        const char* name;
        const char* device;
        int32_t alternate;
        bool flipped;
    } cases[] = {{"blit_plain", "Bands", 0, false},
                 {"blit_alternate", "Bands", 1, false},
                 {"blit_pdfwriter", "Acrobat PDFWriter", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case blits its own copy, so anything the blit does to the bitmap cannot carry over
        // into the next case.
        SEL_BMAP* copy = SEL_BMAP_Alloc(50, 25, 32, 1, 0, 2);
        memcpy(copy->pixels, b->pixels, size_t(b->rowBytes) * 25);
        std::vector<std::string> rows = BlitPage(c.name, copy, box, c.device, c.alternate);
        SEL_BMAP_Free(copy);
        ASSERT_GE(rows.size(), 260u);
        int wrong = 0;
        // The scan goes ten pixels beyond the box on every side, so ink spilling over its edges
        // counts as wrong too. Its last row is 259, hence the check for at least 260 rows.
        for (int y = 190; y < 260; ++y)
            for (int x = 90; x < 210; ++x) {
                const bool inside = x >= 100 && x < 200 && y >= 200 && y < 250;
                // Two printed rows share one source row. When flipped, row 200 shows source row 24
                // and row 249 shows source row 0.
                const int sy = c.flipped ? 24 - (y - 200) / 2 : (y - 200) / 2;
                const bool want = inside && ink((x - 100) / 2, sy);
                wrong += PageBlack(rows, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    SEL_BMAP_Free(b);
}

} // namespace

namespace {

// The mark library's colour management as printing calls it, bound as library 43: every
// translation inverts the colours it is given and says what it was asked.
struct FakeColour {
    std::vector<std::string> opened;
    std::vector<int32_t> spaces;       // kinds of the input colour spaces asked for
    std::vector<int32_t> formats;      // formats of the translations
    int32_t transforms = 0, destroyed = 0, closed = 0;
};
// Besides keeping the record, its address serves as the profile handle and the address of its
// transforms member as the transform handle. The fakes can thus tell whether they are given back
// what they handed out.
FakeColour g_colour;

extern "C" int32_t FakeAvailable() { return 1; }
extern "C" void* FakeOpenProfile(const char* name) {
    g_colour.opened.push_back(name ? name : "");
    return &g_colour;
}
extern "C" void* FakeInputSpace(int32_t kind, char*, const void*, int32_t, const float*, const float*, int32_t,
                                int32_t*) {
    g_colour.spaces.push_back(kind);
    return RMM_Calloc(1, 328);
}
// Refuses a missing colour space or a foreign profile before counting, so a count of one shows
// that both earlier results were passed on.
extern "C" void* FakeTransform(void* space, void* profile, void*) {
    if (!space || profile != &g_colour) return nullptr;
    ++g_colour.transforms;
    return &g_colour.transforms;
}
// A foreign transform or differing formats are refused before anything is recorded.
extern "C" int32_t FakeTranslate(void* t, uint8_t* src, int32_t sf, int32_t w, int32_t h, uint8_t* dst, int32_t df) {
    if (t != &g_colour.transforms || sf != df) return -1;
    g_colour.formats.push_back(sf);
    const int32_t unit = sf == os::icm::BM_RGBTRIPLETS ? 3 : 4;
    // Treats the pixels as one run without row padding, and leaves the fourth byte of a quad
    // alone. The bitmaps here are 40 pixels wide, so a 24-bit row is 120 bytes, already a multiple
    // of four.
    for (int32_t i = 0; i < w * h; ++i)
        for (int32_t k = 0; k < 3; ++k) dst[i * unit + k] = uint8_t(255 - src[i * unit + k]);
    return 0;
}
extern "C" int32_t FakeDestroy(void*) { return ++g_colour.destroyed, 0; }
extern "C" int32_t FakeClose(void*) { return ++g_colour.closed, 0; }

// Registers the fakes as entries of a system module, loads it and binds it to row 43 for as long
// as the object lives. The entries are registered before the load, and the destructor clears the
// table before freeing the library, so no row is left with a released handle.
class ColourBinder {
public:
    ColourBinder() {
        g_colour = FakeColour{};
        const std::pair<const char*, void*> entries[] = {
            {"iPIL_IsColorMgtAvailable", (void*)&FakeAvailable},   {"iPIL_OpenColorProfileFromFile", (void*)&FakeOpenProfile},
            {"iPIL_GetInputColorSpace", (void*)&FakeInputSpace},   {"iPIL_CreateColorTransform", (void*)&FakeTransform},
            {"iPIL_TranslateColor", (void*)&FakeTranslate},        {"iPIL_DestroyColorTransform", (void*)&FakeDestroy},
            {"iPIL_CloseColorProfile", (void*)&FakeClose}};
        for (const auto& e : entries) os::module::SetSystemEntry(kName, e.first, e.second);
        os::module::SetSystemModule(kName, true);
        module_ = os::module::LoadLibrary(kName);
        vx::imh::ResetStubModules();
        vx::imh::SetRowModule(43, module_);
    }
    ~ColourBinder() {
        vx::imh::ClearTable();
        if (module_) os::module::FreeLibrary(module_);
        os::module::SetSystemModule(kName, false);
    }

private:
    static constexpr const char* kName = "VX_colourtest.dll";
    os::Handle module_ = 0;
};

// The page's pixel at (x, y) as red, green, blue, through ImageMagick.
std::array<int, 3> PagePixel(const std::string& tif, int x, int y) {
    const std::string out = Path("print_colour_pixel.out");
    rastertest::Run({"convert", tif + "[0]", "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth",
                     "8", "-format", "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]", "info:"},
                    out);
    // Values of -1 remain if convert gives no readable output, and these match no expected colour.
    std::array<int, 3> c{-1, -1, -1};
    sscanf(ReadBytes(out).c_str(), "%d %d %d", &c[0], &c[1], &c[2]);
    return c;
}

// Deeper bitmaps reach a colour printer through its profile when the print asks for it:
// 24-bit pixels translated, an 8-bit bitmap's colour table; without the switch or a profile
// name, and for one-bit bitmaps, nothing is asked.
TEST(RndrPrinterBlit, ColourManagementTranslatesDeeperBitmaps) {
    if (!Have("/usr/bin/convert")) GTEST_SKIP() << "convert missing";
    ColourBinder bound;
    struct Case {
        const char* name;
        int32_t colours;      // of the bitmap: 1 << 24 or 256
        int32_t profileSwitch;
        const char* profile;
        bool translated;
    } cases[] = {{"colour_24", 1 << 24, 1, "printer.icc", true},
                 {"colour_8", 256, 1, "printer.icc", true},
                 {"colour_off", 1 << 24, 0, "printer.icc", false},
                 {"colour_noname", 256, 1, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record in place for each case. Its address does not change, so the handles
        // based on it still compare equal.
        g_colour = FakeColour{};
        Printer p(c.name);
        // A colour page-file printer.
        os::printer::Printer device;
        device.name = "Colour";
        device.driver = "vxpage";
        device.port = "FILE:";
        device.colourDevice = true;
        device.output = os::printer::Output::Tiff;
        device.dpiX = device.dpiY = 100;
        os::printer::Set({device});
        // The constructor opened a document on a monochrome printer. That document is dropped and
        // its context deleted before a context for the colour printer takes its place in gui, and
        // a new document must then be started on it.
        pr::AbortDoc(p.gui.dc);
        os::gdi::DeleteDC(p.gui.dc);
        p.gui.dc = pr::CreateDCA("", "Colour", "", nullptr, 0);
        ASSERT_NE(p.gui.dc, 0u);
        pr::DocInfo doc;
        doc.docName = c.name;
        doc.output = p.file;
        ASSERT_GT(pr::StartDocA(p.gui.dc, doc), 0);
        p.data->colourManagement = c.profileSwitch;
        snprintf(p.data->colourProfile, sizeof p.data->colourProfile, "%s", c.profile);
        SEL_BMAP* b = SEL_BMAP_Alloc(40, 20, 32, 0, 0, c.colours);
        ASSERT_NE(b, nullptr);
        // The pixels of the 8-bit bitmap are all index 0, so the printed colour comes from the
        // first table entry, and changing the table alone is enough to change the page.
        if (c.colours == 256) {
            b->colours->coloursUsed = 2;
            b->colours->entries[0] = SEL_CLOR_Entry{50, 100, 200, 0}; // blue, green, red
            b->colours->entries[1] = SEL_CLOR_Entry{255, 255, 255, 0};
            memset(b->pixels, 0, size_t(b->rowBytes) * 20);
        } else {
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x) {
                    uint8_t* px = b->pixels + size_t(y) * b->rowBytes + size_t(x) * 3;
                    px[0] = 50, px[1] = 100, px[2] = 200;
                }
        }
        const int32_t box[4] = {10, 10, 49, 29};
        ASSERT_GT(pr::StartPage(p.gui.dc), 0);
        // The print state is passed as the last argument here, which gives the blit the colour
        // switch and profile name; BlitPage leaves it out.
        EXPECT_EQ(vx::rndr::PrinterBlit(&p.gui, b, box, box, 0, "Colour", p.data), 0);
        EXPECT_GT(pr::EndPage(p.gui.dc), 0);
        EXPECT_GT(pr::EndDoc(p.gui.dc), 0);
        SEL_BMAP_Free(b);
        // In red, green, blue order the source is 200, 100, 50. Inverting each value from 255
        // gives 55, 155, 205.
        const std::array<int, 3> want = c.translated ? std::array<int, 3>{55, 155, 205} : std::array<int, 3>{200, 100, 50};
        EXPECT_EQ(PagePixel(p.file, 30, 20), want);
        if (c.translated) {
            EXPECT_EQ(g_colour.opened, std::vector<std::string>{"printer.icc"});
            ASSERT_EQ(g_colour.spaces.size(), 1u);
            // No active document window: the default input colour space.
            EXPECT_EQ(g_colour.spaces[0], 0);
            // One transform made, one destroyed and one profile closed: the blit releases what it
            // acquired.
            EXPECT_EQ(g_colour.transforms, 1);
            EXPECT_EQ(g_colour.destroyed, 1);
            EXPECT_EQ(g_colour.closed, 1);
            ASSERT_FALSE(g_colour.formats.empty());
            // The format shows what was translated: quads for the colour table of an 8-bit bitmap,
            // triplets for 24-bit pixels. Just the first entry is compared, so the number of
            // translate calls is left open.
            EXPECT_EQ(g_colour.formats[0], c.colours == 256 ? int32_t(os::icm::BM_xRGBQUADS) : int32_t(os::icm::BM_RGBTRIPLETS));
        } else {
            EXPECT_TRUE(g_colour.opened.empty());
            EXPECT_TRUE(g_colour.formats.empty());
        }
    }
}

} // namespace
