// Banners: cell texts expanded and escaped into the RTF handed to the text-file library, the
// RTF read back by LibreOffice, and local printing that keeps the page clear of the header
// and footer bands. A scripted text-file library records the RTF and makes the layer's one
// formatted-text element; a scripted formatted-text library answers fixed heights.
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>
#include <cmath>
#include <fstream>
#include <optional>

#include <sys/stat.h>

#include "vx/isl_edit_data.h"
#include "prn_fixture.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

namespace {

using namespace prntest;

std::string g_rtf;
std::vector<std::string> g_rtfs;   // every RTF read, in order
int32_t g_rtfCount = 0;

extern "C" int32_t ScriptedReadRtf(OBJ_Object* layer, int32_t, OBJ_Object* handle, int32_t, int32_t) {
    g_rtf.clear();
    char buffer[4096];
    int32_t n = 0;
    while ((n = FLR_Read(handle, buffer, sizeof buffer)) > 0) g_rtf.append(buffer, size_t(n));
    g_rtfCount = int32_t(g_rtf.size());
    if (!g_rtf.empty() && g_rtf.back() == 0) g_rtf.pop_back();
    g_rtfs.push_back(g_rtf);
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    const auto& e = vx::later::Get().elements;
    if (d && d->root)
        if (EEL_OBJECT* text = e.allocObject(uint32_t(EEL_CLASS_FTEXT))) e.appendObject(d->root, text);
    return 0;
}
// The reader above, and the left header and footer cells laid out as plain text elements
// in the banner's bands (near the sheet's top and its foot), so that a banner drawn shows
// its texts.
std::string CellOf(const std::string& rtf, const char* band) {
    const size_t b = rtf.find(band);
    const size_t at = b == std::string::npos ? b : rtf.find("\\ql ", b);
    if (at == std::string::npos) return "";
    return rtf.substr(at + 4, rtf.find("\\cell", at) - at - 4);
}
extern "C" int32_t ScriptedReadRtfTexts(OBJ_Object* layer, int32_t a, OBJ_Object* handle, int32_t b, int32_t c) {
    const int32_t r = ScriptedReadRtf(layer, a, handle, b, c);
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    const auto* ext = reinterpret_cast<const int32_t*>(ISL_GetProperty(layer, DOC_PROP_EXTENT));
    const auto& e = vx::later::Get().elements;
    if (r != 0 || !d || !d->root || !ext) return r;
    // the sheet is eleven inches long; a text's anchor lies above its glyphs
    const int32_t left = std::min(ext[0], ext[1]), top = std::min(ext[2], ext[3]), bottom = std::max(ext[2], ext[3]);
    const int32_t inch = (bottom - top) / 11;
    const std::pair<std::string, int32_t> cells[] = {{CellOf(g_rtf, "{\\header"), top + 20},
                                                     {CellOf(g_rtf, "{\\footer"), bottom - 150}};
    for (const auto& [text, y] : cells) {
        if (text.empty()) continue;
        EEL_OBJECT* t = e.allocObject(EEL_TYPE_TEXT);
        if (!t) return -1;
        MPL_Point w{left + inch / 2, y}, xw{};
        MPL_PT_WORKtoXWORK(&w, &xw);
        t->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 1200.0};
        t->u.text.parms.charset = 1;
        t->u.text.anchor = {xw.x, xw.y};
        t->u.text.text = static_cast<char*>(RMM_CallocName(text.size() + 1, 1, VX_HERE));
        memcpy(t->u.text.text, text.c_str(), text.size());
        // the whole sheet as its extent: it is never culled
        const MPL_Rect sheet{ext[0], ext[1], ext[2], ext[3]};
        MPL_Rect xs{};
        MPL_WORKtoXWORK(&sheet, &xs);
        memcpy(&t->u.text.mer, &xs, sizeof xs);
        e.appendObject(d->root, t);
    }
    return r;
}
// A raw PBM's pixels, one byte each (1 black).
std::vector<uint8_t> PbmBits(const std::string& pbm) {
    std::ifstream in(pbm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> w >> h;
    in.get();
    if (magic != "P4" || w <= 0 || h <= 0) return {};
    std::vector<uint8_t> out(size_t(w) * size_t(h));
    std::vector<uint8_t> row(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()));
        for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = (row[size_t(x / 8)] >> (7 - x % 8)) & 1;
    }
    return in ? out : std::vector<uint8_t>{};
}

// An inch of header and half an inch of footer.
extern "C" int32_t ScriptedHeader(void*) { return 1440; }
extern "C" int32_t ScriptedFooter(void*) { return 720; }

class Banner : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        if (IsSkipped()) return;
        if (!InstallElements()) GTEST_SKIP() << "element library missing";
        txt_.emplace(37, "VX_txt_script.dll",
                     std::vector<std::pair<const char*, void*>>{{"iTXT_ReadRTFFile", reinterpret_cast<void*>(&ScriptedReadRtf)}});
        etx_.emplace(11, "VX_etx_script.dll",
                     std::vector<std::pair<const char*, void*>>{
                         {"iETX_FmtPageQueryHeaderSize", reinterpret_cast<void*>(&ScriptedHeader)},
                         {"iETX_FmtPageQueryFooterSize", reinterpret_cast<void*>(&ScriptedFooter)}});
        g_rtf.clear();
    }
    void TearDown() override {
        for (auto* s : states_) {
            for (auto& b : s->bannerTexts) RMM_Free(b.text);
            RMM_Free(s);
        }
        etx_.reset();
        txt_.reset();
        PrintTest::TearDown();
    }
    PrintState* State(OBJ_Object* page) {
        auto* s = static_cast<PrintState*>(RMM_Calloc(1, sizeof(PrintState)));
        states_.push_back(s);
        s->banner = 1;
        s->page = page;
        snprintf(s->bannerFont, sizeof s->bannerFont, "Arial");
        s->bannerFontHeight.unit = 6, s->bannerFontHeight.value = 10;
        return s;
    }
    static void SetText(PrintState* s, int k, const std::string& t) {
        RMM_Free(s->bannerTexts[k].text);
        auto* c = static_cast<char*>(RMM_Alloc(1, t.size() + 1));
        memcpy(c, t.c_str(), t.size() + 1);
        s->bannerTexts[k].text = c;
        s->bannerTexts[k].position = k;
    }
    // The RTF of a banner for page 3 of 5 with one header-left text.
    std::string Rtf(PrintState* s, const std::string& left) {
        SetText(s, 0, left);
        auto* layer = static_cast<OBJ_Object*>(PRN_CreateBannerLayer(nullptr, s, 3, 5, 2, 4, 0, 612, 792, 300.0, 300.0));
        if (!layer) return "(no layer)";
        EXPECT_EQ(s->bannerLayer, layer);
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        s->bannerLayer = nullptr;
        return g_rtf;
    }
    // The header-left cell of an RTF.
    static std::string LeftCell(const std::string& rtf) {
        const std::string open = "\\ql ";
        const size_t at = rtf.find(open);
        if (at == std::string::npos) return "(none)";
        const size_t end = rtf.find("\\cell", at);
        return rtf.substr(at + open.size(), end - at - open.size());
    }
    static int32_t Attribute(OBJ_Object* owner, const char* name, const char* value) {
        return ISL_SetUserAttribute(owner, name, int32_t(strlen(value) + 1), value);
    }
    std::optional<RowBinder> txt_, etx_;
    std::vector<PrintState*> states_;
};

TEST_F(Banner, CellTextsExpandPlaceholdersAndAttributesAndEscapeWhatTheyRead) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    ASSERT_EQ(Attribute(page, "Sheet", "pg1"), 0);
    ASSERT_EQ(Attribute(root, "Dept", "Sales"), 0);
    ASSERT_EQ(Attribute(root, "Sheet", "doc"), 0);
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 1));
    ASSERT_NE(sys, nullptr);
    OBJ_Object* kept = sys->userAttributes;
    if (!kept) sys->userAttributes = ISL_CreateUserAttributeList();
    ASSERT_EQ(Attribute(nullptr, "Site", "Oslo"), 0);
    ASSERT_EQ(Attribute(nullptr, "Injected", "x}{\\b bad"), 0);
    PrintState* s = State(page);
    const struct {
        const char* text;
        const char* cell;
    } cases[] = {
        {"&[Page] &[Pages]", "3 5"},
        {"&[Pages]/&[Page]", "5/3"},
        {"r&[TileRow]c&[TileCol]", "r2c4"},
        {"&[Date] &[Time]", "\\chdate  \\chtime "},
        {"&[Sheet]", "pg1"},         // the page's attribute before the document's
        {"&[Dept]-&[Site]", "Sales-Oslo"},
        {"&[Nobody] &[", "&[Nobody] &["},
        {"a\tb\nc\rd\\e", "a\\tab b\\par cd\\\\e"},
        {"{\\b bold}", "\\{\\\\b bold\\}"},
        {"\\chdate typed", "\\\\chdate typed"},
        {"&[Injected]", "x\\}\\{\\\\b bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string rtf = Rtf(s, c.text);
        EXPECT_EQ(LeftCell(rtf), c.cell) << rtf;
        EXPECT_EQ(g_rtfCount, int32_t(rtf.size()) + 1) << "handed over with its terminator";
    }
    ISL_DeleteUserAttribute(nullptr, "Site");
    ISL_DeleteUserAttribute(nullptr, "Injected");
    if (!kept) {
        // the list empties; the object goes with it
        ISL_DestroyUserAttributeList(sys->userAttributes);
        OBJ_DestroyObjectTrace(sys->userAttributes, VX_HERE);
        sys->userAttributes = nullptr;
    }
}

TEST_F(Banner, TheRtfIsLaidOutAsThreeCellsAndLibreOfficeTakesIt) {
    OBJ_Object* docwin = Show(FaxPage(Dir(), "fax"));
    ASSERT_NE(docwin, nullptr);
    PrintState* s = State(PageOf(docwin));
    SetText(s, 1, "Centre");
    SetText(s, 2, "Right");
    SetText(s, 4, "Foot");
    const std::string rtf = Rtf(s, "Left");
    EXPECT_EQ(rtf,
              "{\\rtf1{\\fonttbl{\\f1 Arial;}}\\quorelpgborder0\\quorelpgpresent1\\quorelspreadsht1\\quorelclvertalt"
              "\\quorelpgwsxnp612\\quorelpghsxnp792\\margl0\\margr0\\margt0\\margb0\\headery0\\footery72"
              "\\trowd\\trleft0\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp204\\quorelfillstyle1\\quorelclvertalt"
              "\\quorelcellxp408\\quorelfillstyle1\\quorelclvertalt\\quorelcellxp612"
              "{\\header\\f1\\fs20\\intbl \\ql Left\\cell \\qc Centre\\cell \\qr Right\\cell\\row}"
              "{\\footer\\f1\\fs20\\intbl\\cell \\qc Foot\\cell\\cell\\row}}");
    const std::string file = Dir() + "/banner.rtf";
    {
        std::ofstream out(file, std::ios::binary);
        out << rtf;
    }
    if (!rastertest::Have("/usr/bin/soffice")) GTEST_SKIP() << "LibreOffice missing";
    const std::string profile = "-env:UserInstallation=file://" + Dir() + "/lo";
    // LibreOffice takes the file (its groups balance) but drops header cells laid out by the
    // engine's own cell words: the styles hold no text of them
    ASSERT_EQ(rastertest::Run({"soffice", profile, "--headless", "--convert-to", "odt", "--outdir", Dir(), file},
                              Dir() + "/lo.log"),
              0);
    EXPECT_TRUE(std::filesystem::exists(Dir() + "/banner.odt"));
    int depth = 0, least = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') ++i;
        else if (rtf[i] == '{') ++depth;
        else if (rtf[i] == '}') least = std::min(least, --depth);
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(least, 0);
}

TEST_F(Banner, SixFullCellsOfTabsFitAGrowingBuffer) {
    OBJ_Object* docwin = Show(FaxPage(Dir(), "fax"));
    ASSERT_NE(docwin, nullptr);
    PrintState* s = State(PageOf(docwin));
    for (int k = 0; k < 6; ++k) SetText(s, k, std::string(1023, '\t'));
    const std::string rtf = Rtf(s, std::string(1100, '\t'));
    // each cell cut at 1023 characters, each tab five in the RTF
    size_t tabs = 0;
    for (size_t at = rtf.find("\\tab "); at != std::string::npos; at = rtf.find("\\tab ", at + 1)) ++tabs;
    EXPECT_EQ(tabs, 6u * 1023u);
    EXPECT_GT(rtf.size(), 16384u);
}

TEST_F(Banner, TwoHeaderLinesAgainstOneFooterLineAppendOnePairToTheFooter) {
    OBJ_Object* docwin = Show(FaxPage(Dir(), "fax"));
    ASSERT_NE(docwin, nullptr);
    print_->banner = 1;
    auto* w = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 1));
    ASSERT_NE(w, nullptr);
    char* kept[6];
    memcpy(kept, w->banner, sizeof kept);
    std::string texts[6] = {"one\ntwo", "", "", "", "f", ""};
    for (int k = 0; k < 6; ++k) w->banner[k] = texts[k].empty() ? nullptr : texts[k].data();
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 1), 0);
    memcpy(w->banner, kept, sizeof kept);
    const size_t footer = g_rtf.find("{\\footer");
    ASSERT_NE(footer, std::string::npos) << g_rtf;
    // the footer-left cell holds the pair: the line feed a paragraph, the return dropped
    const std::string f = g_rtf.substr(footer);
    const size_t intbl = f.find("\\intbl");
    ASSERT_NE(intbl, std::string::npos);
    const std::string pair = "\\intbl \\ql \\par \\cell";
    EXPECT_EQ(f.substr(intbl, pair.size()), pair) << f;
    const size_t header = g_rtf.find("\\intbl");
    const std::string two = "\\intbl \\ql one\\par two\\cell";
    EXPECT_EQ(g_rtf.substr(header, two.size()), two) << g_rtf;
}

TEST_F(Banner, LocalPrintingKeepsThePageOutOfTheBandsAndPutsEachBannerInItsCell) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    // a black page of A4 at 200 dpi: fitted, it fills the sheet without a banner
    const std::string tif = Dir() + "/black.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "1654x2339", "xc:black", "-monochrome", "-density", "200", "-compress",
                               "Group4", tif}),
              0);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    print_->center = 1;
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, 1, 1), 0);
    // 300 dpi: an inch of header is 300 pixels, half an inch of footer 150
    const Box b = Rendered(1);
    ASSERT_GE(b.y1, 0);
    EXPECT_GE(b.y1, 300);
    EXPECT_LT(b.y2, 3508 - 150);
    EXPECT_GT(b.y2 - b.y1, 3000);
    // four a sheet: each page's banner lies in its cell
    Draft();
    Output("four.pdf");
    print_->printMode = 4;
    os::journal::Clear();
    ASSERT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, 1, 1), 0);
    std::vector<std::string> banners;
    for (auto& e : os::journal::Of("print"))
        if (e.text.rfind("banner ", 0) == 0) banners.push_back(e.text);
    ASSERT_EQ(banners.size(), 1u);
    // 75 dpi A4: 620 x 877, the first cell is the top-left quarter
    int x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    ASSERT_EQ(sscanf(banners[0].c_str(), "banner sheet=1 at=%d,%d to=%d,%d", &x1, &y1, &x2, &y2), 4) << banners[0];
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(y1, 0);
    EXPECT_NEAR(x2, 620 / 2, 3);
    EXPECT_NEAR(y2, 877 / 2, 3);
}

TEST_F(Banner, ARemotePageIsMeasuredOnALetterSheetAndCarriesItsBandsInThePageFile) {
    namespace fs = std::filesystem;
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    const std::string spool = Dir() + "/spool", script = Dir() + "/lpr.py", done = Dir() + "/done";
    fs::create_directories(spool);
    std::ofstream(script) << "#!/usr/bin/python3\nimport sys, shutil\nshutil.copy(sys.argv[1], '" << Dir()
                          << "/job.txt')\nopen('" << done << "', 'w').write('1')\n";
    chmod(script.c_str(), 0755);
    CFG_PrinterEntry device{};
    snprintf(device.name, sizeof device.name, "Plotter");
    snprintf(device.driver, sizeof device.driver, "PLOT1");
    snprintf(device.exec, sizeof device.exec, "%s", script.c_str());
    snprintf(device.scale, sizeof device.scale, "1:1");
    device.kind = 2, device.format = 772, device.canRotate = 1;
    CFG_PrinterEntry* kept = print_->current;
    print_->current = &device;
    snprintf(print_->serverDir, sizeof print_->serverDir, "%s", spool.c_str());
    print_->oldPrintVer = 0;
    // the page file's lines, with the banner or without
    auto lines = [&](int32_t banner) {
        fs::remove(done);
        if (PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, 1, 1, banner) != 0) return -1;
        for (int i = 0; i < 100 && !fs::exists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(Dir() + "/job.txt");
        std::string last;
        for (std::string l; std::getline(in, l);) last = l;
        const std::string info = Capture({"tiffinfo", last.substr(5)}, Dir() + "/tiffinfo.txt");
        const size_t at = info.find("Image Length: ");
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + 14);
    };
    const int32_t plain = lines(0);
    os::journal::Clear();
    const int32_t banded = lines(1);
    print_->current = kept;
    print_->serverDir[0] = 0;
    EXPECT_EQ(plain, 900);
    EXPECT_GT(banded, plain) << "the header and footer bands are the page file's";
    // an inch and half an inch of bands: a banner 1 + 6 inches x 72 points wide, 108 high
    bool measured = false;
    for (const auto& e : os::journal::Of("print"))
        measured |= e.text == "remote banner page=1 header=1440 footer=720 width=433 height=108";
    EXPECT_TRUE(measured);
    EXPECT_EQ(ISL_GetProperty(docwin, ISL_WINPROP_UTIL_LAYER), 0) << "the window never shows the print's banner";
}

TEST_F(Banner, AFaxPageKeepsRoomForItsBandsAndStaysOneFaxPageLong) {
    namespace fs = std::filesystem;
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    OBJ_Object* docwin = Show(ThreePages(Dir(), "three"));
    ASSERT_NE(docwin, nullptr);
    auto* fax = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 1));
    ASSERT_NE(fax, nullptr);
    const CFG_FaxSettings kept = *fax;
    const std::string spool = Dir() + "/faxes";
    fs::create_directories(spool);
    snprintf(fax->serverDir, sizeof fax->serverDir, "%s", spool.c_str());
    fax->exec[0] = 0;
    char job[260] = "";
    os::journal::Clear();
    const int32_t r = PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 0, 1, 1, 1, 0, job);
    *fax = kept;
    ASSERT_EQ(r, 0);
    // an inch of header and half an inch of footer at 200 lines an inch
    bool measured = false;
    for (const auto& e : os::journal::Of("print"))
        measured |= e.text == "fax page rotation=0 lines=200 header=200 footer=100 page=1/1";
    EXPECT_TRUE(measured);
    std::ifstream in(job);
    std::string last;
    for (std::string l; std::getline(in, l);) last = l;
    ASSERT_EQ(last.rfind("FILE ", 0), 0u) << last;
    const fs::path page = last.substr(5);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", page.parent_path().c_str());
    snprintf(spec.name, sizeof spec.name, "%s", page.filename().c_str());
    OBJ_Object* file = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &file), 0);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_EQ(HEL_ReadHeader(header, file), 0);
    EXPECT_EQ(HEL_Data(header)->width, 1728u);
    EXPECT_EQ(HEL_Data(header)->length, 2200u) << "the bands are inside the fax page";
    OBJ_DestroyObjectTrace(header, VX_HERE);
    FLR_Close(file);
    // the page itself (its bar near the top) stays below the header band and above the footer's
    if (!rastertest::Have("/usr/bin/g3topbm")) GTEST_SKIP() << "g3topbm missing";
    const std::string pbm = DecodeFax(page.string(), Dir() + "/fax");
    ASSERT_FALSE(pbm.empty());
    const Box ink = InkBox(pbm);
    ASSERT_GE(ink.y1, 0);
    EXPECT_GE(ink.y1, 210);
    EXPECT_LT(ink.y2, 2200 - 110);
    // fitted into the 1880 lines between the bands and centred there: the bar (columns 50 to
    // 1100, rows 60 to 90 of 900) gives the scale
    const double scale = (ink.x2 - ink.x1 + 1) / 1051.0;
    EXPECT_NEAR(ink.y1, 210 + (1880 - 900 * scale) / 2 + 60 * scale, 4);
}

// A page faxed as tiles: each tile's banner names its row and column, and every tile keeps
// the page between the bands.
TEST_F(Banner, EachFaxTileCarriesItsOwnBannerAndKeepsClearOfTheBands) {
    namespace fs = std::filesystem;
    if (!HaveConvert() || !rastertest::Have("/usr/bin/g3topbm")) GTEST_SKIP() << "convert or g3topbm missing";
    const std::string tif = Dir() + "/large.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "3000x2400", "xc:white", "-fill", "black", "-draw", "rectangle 0,0 2999,2399",
                               "-monochrome", "-units", "PixelsPerInch", "-density", "200", "-compress", "Group4", tif}),
              0);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    auto* fax = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 1));
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 1));
    ASSERT_NE(fax, nullptr);
    ASSERT_NE(wm, nullptr);
    const CFG_FaxSettings kept = *fax;
    char* keptText = wm->banner[0];
    char text[] = "r&[TileRow]c&[TileCol] p&[Page]/&[Pages]";
    wm->banner[0] = text;
    const std::string spool = Dir() + "/faxes";
    fs::create_directories(spool);
    snprintf(fax->serverDir, sizeof fax->serverDir, "%s", spool.c_str());
    fax->exec[0] = 0;
    fax->left = fax->right = fax->top = fax->bottom = 0;
    char job[260] = "";
    g_rtfs.clear();
    const int32_t r = PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, 1, 2, 1, 1, 0, job);
    *fax = kept;
    wm->banner[0] = keptText;
    ASSERT_EQ(r, 0);
    std::vector<std::string> files;
    std::ifstream in(job);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("FILE ", 0) == 0) files.push_back(l.substr(5));
    // 1880 lines between an inch of header and half an inch of footer (ten more each):
    // two columns and two rows, each tile's banner after the measuring one
    ASSERT_EQ(files.size(), 4u);
    ASSERT_EQ(g_rtfs.size(), 5u);
    const char* want[] = {"r1c1 p1/1", "r1c2 p1/1", "r2c1 p1/1", "r2c2 p1/1"};
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(LeftCell(g_rtfs[k + 1]), want[k]);
        const std::string pbm = DecodeFax(files[k], Dir() + "/tile" + std::to_string(k));
        ASSERT_FALSE(pbm.empty());
        const Box ink = InkBox(pbm);
        ASSERT_GE(ink.y1, 0);
        EXPECT_EQ(ink.y1, 210) << "the black page starts right below the header band";
        EXPECT_LE(ink.y2, 2200 - 111);
    }
}

// The banner drawn into a fax page's own bands at the fax resolution, each tile its own
// texts, the page between the bands exactly the tile's window of the drawing.
TEST_F(Banner, EachFaxTileDrawsItsBannerIntoItsBandsAndThePageStaysInPlace) {
    namespace fs = std::filesystem;
    if (!HaveConvert() || !rastertest::Have("/usr/bin/g3topbm") || !rastertest::Have("/usr/bin/pamcut") ||
        !rastertest::Have("/usr/bin/pnmpad"))
        GTEST_SKIP() << "convert or netpbm missing";
    // a binder's end clears every row: both bound again, the reader the one laying out texts
    etx_.reset();
    txt_.reset();
    txt_.emplace(37, "VX_txt_script.dll",
                 std::vector<std::pair<const char*, void*>>{{"iTXT_ReadRTFFile", reinterpret_cast<void*>(&ScriptedReadRtfTexts)}});
    etx_.emplace(11, "VX_etx_script.dll",
                 std::vector<std::pair<const char*, void*>>{
                     {"iETX_FmtPageQueryHeaderSize", reinterpret_cast<void*>(&ScriptedHeader)},
                     {"iETX_FmtPageQueryFooterSize", reinterpret_cast<void*>(&ScriptedFooter)}});
    const std::string tif = Dir() + "/large.tif", white = Dir() + "/white.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "3000x2400", "xc:white", "-fill", "black", "-draw", "circle 500,500 500,900",
                               "-draw", "rectangle 1200,100 2999,300", "-draw", "polygon 100,2399 2999,1500 2999,2399", "-draw",
                               "rectangle 0,0 2999,3", "-monochrome", "-units", "PixelsPerInch", "-density", "200",
                               "-compress", "Group4", tif}),
              0);
    ASSERT_EQ(rastertest::Run({"convert", "-size", "1728x2200", "xc:white", "-monochrome", "-units", "PixelsPerInch",
                               "-density", "200", "-compress", "Group4", white}),
              0);
    auto* fax = static_cast<CFG_FaxSettings*>(CFG_GetDefaults(CFG_FAX, 1));
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 1));
    ASSERT_NE(fax, nullptr);
    ASSERT_NE(wm, nullptr);
    const CFG_FaxSettings kept = *fax;
    char* keptHeader = wm->banner[0];
    char* keptFooter = wm->banner[3];
    const std::string spool = Dir() + "/faxes";
    fs::create_directories(spool);
    snprintf(fax->serverDir, sizeof fax->serverDir, "%s", spool.c_str());
    fax->exec[0] = 0;
    fax->left = fax->right = fax->top = fax->bottom = 0;
    // the fax files of a run of the window's page, banner on, tiles as asked
    auto faxed = [&](OBJ_Object* docwin, const char* header, const char* footer, int tile) {
        std::string h = header, f = footer;
        wm->banner[0] = h.data();
        wm->banner[3] = f.data();
        char job[260] = "";
        std::vector<std::string> files;
        if (PRN_APIFax(nullptr, docwin, "555", 1, 0, 0, 0, 2, tile, 2, 1, 1, 0, job) != 0) return files;
        std::ifstream in(job);
        for (std::string l; std::getline(in, l);)
            if (l.rfind("FILE ", 0) == 0) files.push_back(l.substr(5));
        return files;
    };
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    const auto tiles = faxed(docwin, "r&[TileRow]c&[TileCol] p&[Page]/&[Pages]", "foot &[TileCol]", 1);
    OBJ_Object* blank = Show(white);
    ASSERT_NE(blank, nullptr);
    // the banner alone: a white page with each tile's texts as typed
    const char* want[][2] = {{"r1c1 p1/1", "foot 1"}, {"r1c2 p1/1", "foot 2"}, {"r2c1 p1/1", "foot 1"}, {"r2c2 p1/1", "foot 2"}};
    std::vector<std::string> alone;
    for (const auto& w : want) {
        const auto one = faxed(blank, w[0], w[1], 0);
        alone.push_back(one.size() == 1 ? one[0] : "");
    }
    *fax = kept;
    wm->banner[0] = keptHeader;
    wm->banner[3] = keptFooter;
    // an inch of header, half an inch of footer and ten lines each: 1880 lines of page
    ASSERT_EQ(tiles.size(), 4u);
    const std::string src = Dir() + "/large.pbm", padded = Dir() + "/padded.pbm";
    ASSERT_EQ(rastertest::Run({"convert", tif, "pbm:" + src}), 0);
    ASSERT_EQ(rastertest::Run({"pnmpad", "-white", "-right", "456", "-bottom", "1360", src}, padded), 0);
    const auto rows = [](const std::vector<uint8_t>& bits, int from, int to) {
        return std::vector<uint8_t>(bits.begin() + ptrdiff_t(from) * 1728, bits.begin() + ptrdiff_t(to) * 1728);
    };
    std::vector<std::vector<uint8_t>> headers;
    for (size_t k = 0; k < tiles.size(); ++k) {
        SCOPED_TRACE(k);
        const std::string pbm = DecodeFax(tiles[k], Dir() + "/tile" + std::to_string(k));
        const std::string ref = alone[k].empty() ? "" : DecodeFax(alone[k], Dir() + "/alone" + std::to_string(k));
        ASSERT_FALSE(pbm.empty());
        ASSERT_FALSE(ref.empty());
        const auto got = rastertest::ReadPnm(pbm);
        ASSERT_EQ(got.width, 1728);
        ASSERT_EQ(got.height, 2200);
        const auto bits = PbmBits(pbm), bannerBits = PbmBits(ref);
        ASSERT_EQ(bits.size(), bannerBits.size());
        // ink in both bands, the same ink as the banner alone
        const auto head = rows(bits, 0, 210), foot = rows(bits, 2090, 2200);
        const auto headInk = std::count(head.begin(), head.end(), 1), footInk = std::count(foot.begin(), foot.end(), 1);
        EXPECT_GT(headInk, 50) << "header text in the header band";
        EXPECT_GT(footInk, 50) << "footer text in the footer band";
        EXPECT_LT(headInk, ptrdiff_t(head.size() / 20)) << "a line of text, not a filled band";
        EXPECT_LT(footInk, ptrdiff_t(foot.size() / 20));
        EXPECT_TRUE(head == rows(bannerBits, 0, 210)) << "the header reads " << want[k][0];
        EXPECT_TRUE(foot == rows(bannerBits, 2090, 2200)) << "the footer reads " << want[k][1];
        headers.push_back(head);
        // between the bands the tile's window of the drawing, where it was without a banner
        const int row = int(k / 2), col = int(k % 2);
        const std::string cut = Dir() + "/cut.pbm";
        ASSERT_EQ(rastertest::Run({"pamcut", "-left", std::to_string(col * 1728), "-top", std::to_string(row * 1880),
                                   "-width", "1728", "-height", "1880", padded},
                                  cut),
                  0);
        EXPECT_TRUE(rows(bits, 210, 2090) == PbmBits(cut)) << "the page area is the tile's window";
    }
    EXPECT_FALSE(headers[0] == headers[1]) << "each tile its own header";
}

// A reader that places nothing, as one answering that the text is not RTF.
extern "C" int32_t NoFormattedText(OBJ_Object*, int32_t, OBJ_Object*, int32_t, int32_t) { return -6405; }

TEST_F(Banner, WithoutAFormattedTextTheBannerRunFails) {
    OBJ_Object* docwin = Show(FaxPage(Dir(), "fax"));
    ASSERT_NE(docwin, nullptr);
    // Not the office text library of the engine folder, which lays the banner out.
    txt_.reset();
    txt_.emplace(37, "VX_txt_script.dll",
                 std::vector<std::pair<const char*, void*>>{{"iTXT_ReadRTFFile", reinterpret_cast<void*>(&NoFormattedText)}});
    EXPECT_NE(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 1), 0);
    EXPECT_EQ(PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 0, -1, -1, 0), 0);
}

// Large-format tiling of G4 drawings at 50 dpi, a black square in the bottom-right corner.
class Tiling : public Banner {
protected:
    OBJ_Object* Drawing(int wmm, int hmm, const std::string& name) {
        const int w = int(wmm / 25.4 * 50), h = int(hmm / 25.4 * 50);
        const std::string tif = Dir() + "/" + name + ".tif";
        std::string square = "rectangle " + std::to_string(w - 100) + "," + std::to_string(h - 100) + " " +
                             std::to_string(w - 1) + "," + std::to_string(h - 1);
        // blocks of a size by place all over, so that a sheet shows which part it holds
        for (int y = 40, k = 0; y + 90 < h - 120; y += 170)
            for (int x = 40; x + 90 < w - 120; x += 190, ++k)
                square += " rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
                          std::to_string(x + 20 + k % 7 * 10) + "," + std::to_string(y + 20 + k % 5 * 14);
        if (rastertest::Run({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill", "black",
                             "-draw", square, "-monochrome", "-units", "PixelsPerInch", "-density", "50", "-compress",
                             "Group4", tif}) != 0)
            return nullptr;
        return Show(tif);
    }
    struct Run {
        int result = -1, cls = 0, columns = 0, rows = 0, sheets = 0, band = 0, ww = 0, wh = 0, overlap = 0, rotation = 0;
        double scale = 0;
        std::vector<std::string> labels;
        std::vector<std::array<int, 4>> windows;   // left, top, right, bottom in page units
    };
    Run Print(OBJ_Object* docwin) {
        os::journal::Clear();
        Run run;
        run.result = PRN_APIPrint(docwin, 0, 1, 0, 0, 1, 0, 1, -1, -1, 0);
        for (auto& e : os::journal::Of("print")) {
            sscanf(e.text.c_str(), "tiling class=%d columns=%d rows=%d sheets=%d band=%d window=%dx%d overlap=%d rotation=%d scale=%lf",
                   &run.cls, &run.columns, &run.rows, &run.sheets, &run.band, &run.ww, &run.wh, &run.overlap, &run.rotation,
                   &run.scale);
            const size_t at = e.text.find("label=\"");
            if (e.text.rfind("tile ", 0) == 0 && at != std::string::npos)
                run.labels.push_back(e.text.substr(at + 7, e.text.find('"', at + 7) - at - 7));
            const size_t w = e.text.find(" window=");
            std::array<int, 4> win{};
            if (e.text.rfind("tile ", 0) == 0 && w != std::string::npos &&
                sscanf(e.text.c_str() + w, " window=%d,%d,%d,%d", &win[0], &win[1], &win[2], &win[3]) == 4)
                run.windows.push_back(win);
        }
        return run;
    }
    // The share of the drawing's pixels under sheet 1 that differ from the render: the
    // window cut from the drawing (50 dpi, 24 page units a pixel), clipped to it and scaled
    // to the sheet; the render at the printer's 75 dpi.
    double FirstSheetDiffers(const Run& run, const std::string& name) {
        const auto& w = run.windows[0];
        const std::string d = Dir() + "/", src = d + name + ".pbm", cut = d + "cut.pbm", want = d + "want.pbm";
        if (rastertest::Run({"convert", d + name + ".tif", src}) != 0) return -1;
        int sw = 0, sh = 0;
        {
            std::ifstream in(src, std::ios::binary);
            std::string magic;
            in >> magic >> sw >> sh;
        }
        const int x1 = std::max(0, w[0] / 24), y1 = std::max(0, w[1] / 24);
        const int x2 = std::min(sw - 1, w[2] / 24), y2 = std::min(sh - 1, w[3] / 24);
        if (rastertest::Run({"pamcut", "-left", std::to_string(x1), "-top", std::to_string(y1), "-width",
                             std::to_string(x2 - x1 + 1), "-height", std::to_string(y2 - y1 + 1), src},
                            cut) != 0)
            return -1;
        // the landscape sheet takes the window unturned
        if (run.rotation != 0) return -1;
        const double f = run.scale * 24;
        const std::string scaled = d + "scaled.pbm";
        if (rastertest::Run({"pamscale", std::to_string(f), cut}, scaled) != 0) return -1;
        if (rastertest::Run({"convert", scaled, "-threshold", "50%", want}) != 0) return -1;
        if (rastertest::Run({"pdftoppm", "-r", "75", "-mono", "-f", "1", "-l", "1", "-singlefile", out_, d + "sheet"}) != 0)
            return -1;
        int ww = 0, wh = 0;
        {
            std::ifstream in(want, std::ios::binary);
            std::string magic;
            in >> magic >> ww >> wh;
        }
        // where the drawing's part lies on the sheet: the window may reach past the drawing
        const int ox = int(std::lround((x1 * 24 - w[0]) * run.scale)), oy = int(std::lround((y1 * 24 - w[1]) * run.scale));
        const std::string geometry =
            std::to_string(ww) + "x" + std::to_string(wh) + "+" + std::to_string(ox) + "+" + std::to_string(oy);
        if (rastertest::Run({"convert", d + "sheet.pbm", "-crop", geometry, "+repage", d + "got.pbm"}) != 0) return -1;
        const auto got = Bits(d + "got.pbm"), expected = Bits(want);
        if (got.size() != expected.size() || got.empty()) return -1;
        size_t differ = 0, ink = 0;
        for (size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i], ink += expected[i];
        // a nearly blank cut would match anything
        if (ink < got.size() / 50) return -1;
        return double(differ) / double(got.size());
    }
    // A raw PBM's pixels, one byte each (1 black).
    static std::vector<uint8_t> Bits(const std::string& pbm) {
        std::ifstream in(pbm, std::ios::binary);
        std::string magic;
        int w = 0, h = 0;
        in >> magic >> w >> h;
        in.get();
        if (magic != "P4" || w <= 0 || h <= 0) return {};
        std::vector<uint8_t> out(size_t(w) * size_t(h));
        std::vector<uint8_t> row(size_t((w + 7) / 8));
        for (int y = 0; y < h; ++y) {
            in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()));
            for (int x = 0; x < w; ++x) out[size_t(y) * size_t(w) + size_t(x)] = (row[size_t(x / 8)] >> (7 - x % 8)) & 1;
        }
        return in ? out : std::vector<uint8_t>{};
    }
    void SetUp() override {
        Banner::SetUp();
        if (IsSkipped()) return;
        if (!HaveConvert()) GTEST_SKIP() << "convert missing";
        Draft();
        print_->tile = 1;
        print_->tilingOption = 1;
        print_->overlapX = print_->overlapY = 100;
        print_->scaleType = 2;
        print_->mode = 4;
    }
};

TEST_F(Tiling, AOneMetreStripIsOneRowOfA1SheetsFromTheBottomRight) {
    OBJ_Object* docwin = Drawing(1000, 500, "strip");
    ASSERT_NE(docwin, nullptr);
    const Run run = Print(docwin);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.cls, 100);
    EXPECT_EQ(run.rows, 1);
    EXPECT_EQ(run.columns, 2) << "1000 mm in 841 mm windows overlapping by 100 mm";
    EXPECT_EQ(Pages(), run.sheets);
    ASSERT_FALSE(run.labels.empty());
    EXPECT_EQ(run.labels[0], ".  1 / " + std::to_string(run.sheets));
    // the first sheet holds the corner square at its right
    const Box first = Rendered(1);
    ASSERT_GE(first.x1, 0) << "ink on the first sheet";
    EXPECT_GT(first.x2, first.w * 3 / 4);
    EXPECT_GT(first.y2, first.h / 2) << "the drawing's bottom, above the label band";
    // the first sheet against pamcut of the drawing's bottom-right window at the sheet scale
    ASSERT_FALSE(run.windows.empty());
    const double differs = FirstSheetDiffers(run, "strip");
    EXPECT_GE(differs, 0.0);
    EXPECT_LT(differs, 0.01);
    // the last sheet's banner as the text library got it
    EXPECT_NE(g_rtf.find("{\\f1 Times New Roman <Western>;}"), std::string::npos) << g_rtf;
    EXPECT_NE(g_rtf.find("\\fs30"), std::string::npos) << g_rtf;
    EXPECT_NE(g_rtf.find(" \\qr .  " + std::to_string(run.sheets) + " / " + std::to_string(run.sheets) + "\\cell"),
              std::string::npos)
        << g_rtf;
    // an overlap of 50 is taken as 100
    print_->overlapX = print_->overlapY = 50;
    const Run fifty = Print(docwin);
    EXPECT_EQ(fifty.columns, run.columns);
    EXPECT_EQ(fifty.sheets, run.sheets);
}

TEST_F(Tiling, ALargeDrawingIsTiledInRowsAndANarrowOneFallsBack) {
    OBJ_Object* docwin = Drawing(1200, 900, "sheet");
    ASSERT_NE(docwin, nullptr);
    const Run run = Print(docwin);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.cls, 102);
    EXPECT_GE(run.rows, 2);
    EXPECT_EQ(Pages(), run.sheets);
    ASSERT_EQ(int(run.labels.size()), run.sheets);
    EXPECT_EQ(run.labels.back(), ".  " + std::to_string(run.sheets) + " / " + std::to_string(run.sheets));
    // serpentine: the second row starts where the first ended, one row up; from the third
    // sheet on the window also moves past the label band
    ASSERT_EQ(int(run.windows.size()), run.sheets);
    ASSERT_GT(run.band, 0);
    const int c = run.columns;
    ASSERT_GE(run.sheets, c + 1);
    EXPECT_EQ(run.windows[size_t(c)][0], run.windows[size_t(c - 1)][0]) << "row two starts above row one's end";
    ASSERT_GE(c, 2) << "the third sheet begins the second row";
    const double differs = FirstSheetDiffers(run, "sheet");
    EXPECT_GE(differs, 0.0);
    EXPECT_LT(differs, 0.01) << "the first sheet is the drawing's bottom-right corner";
    const int shift = run.band;
    EXPECT_EQ(run.windows[size_t(c - 1)][1] - run.windows[size_t(c)][1], run.wh - run.band - run.overlap + shift);
    if (c >= 2) EXPECT_GT(run.windows[size_t(c + 1)][0], run.windows[size_t(c)][0]) << "travelling the other way";
    // 800 mm wide: no size class, printed at actual size
    OBJ_Object* narrow = Drawing(800, 500, "narrow");
    ASSERT_NE(narrow, nullptr);
    Output("narrow.pdf");
    const Run plain = Print(narrow);
    EXPECT_EQ(plain.result, 0);
    EXPECT_EQ(plain.cls, 0);
    EXPECT_TRUE(plain.labels.empty());
}

} // namespace
