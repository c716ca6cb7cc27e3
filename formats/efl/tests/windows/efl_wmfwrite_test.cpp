// The metafile writer on a page shown in a real document window: a plain metafile with the
// stated mapping, an enhanced one with its description and frame, both converted by
// libwmf's and emf2svg's tools; the window's view and tool are as before and no temporary
// file stays behind.
#include "views/viw/tests/viw_fixture.h"
#include "testsupport/kill_points.h"
#include "temp_dir.h"
#include "../picture_mask.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "os/folders.h"
#include "vx/viw.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/sdf.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

using namespace viwtest;
namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
uint32_t U32(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& b, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= b.size()) memcpy(&v, b.data() + at, 2);
    return v;
}
int Sh(const std::string& cmd) { return std::system(cmd.c_str()); }

// The Windows metafile's records after its 18-byte header: (function, parameters).
std::vector<std::pair<uint16_t, std::vector<int16_t>>> Records(const std::string& b) {
    std::vector<std::pair<uint16_t, std::vector<int16_t>>> out;
    for (size_t at = 18; at + 6 <= b.size();) {
        const uint32_t words = U32(b, at);
        if (words < 3) break;
        std::vector<int16_t> params;
        for (size_t k = 6; k + 2 <= size_t(words) * 2 && at + k + 2 <= b.size(); k += 2) params.push_back(int16_t(U16(b, at + k)));
        out.push_back({U16(b, at + 4), params});
        at += size_t(words) * 2;
    }
    return out;
}

using Mask = efltest::PixelMask;

class MetafileWriter : public ViewWindowTest {
protected:
    void SetUp() override {
        // The writer's temporaries are counted in the temporary folder: one of this program's
        // own, so those of programs running beside it are not. One for the whole run: the
        // engine reads the temporary folder once.
        static const std::string tmp = vxtest::MakeProcessTempDir("wmfwrite-");
        if (!tmp.empty()) os::folders::SetTemp(tmp);
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        EEL_InstallCoreHooksForTests();
        fs::create_directories(dir_);
    }
    // A window over a fax page with an edit layer holding a line, to be saved as a metafile.
    bool Prepare(bool withLine = true) {
        OBJ_Object* doc = Open(FaxPage(dir_, "page"));
        if (!doc) return false;
        docwin_ = NewWindow(doc);
        if (!docwin_) return false;
        ClientSize(WindowOf(docwin_), 500, 400);
        win::PumpMessages();
        OBJ_Object* page = PageOf(docwin_);
        layer_ = DOC_CreateNewLayer(2, 0);
        if (!layer_ || OBJ_InsertObjectTrace(page, page, layer_, VX_HERE) != 0) return false;
        // As the layer commands add one: its view in the window and the maps of the page.
        if (DOC_NewView(docwin_, layer_)) DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin_), 0);
        EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
        if (!d) return false;
        if (withLine) {
            EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
            line->u.line.start = EEL_POINT{200 * 4096, 200 * 4096};
            line->u.line.end = EEL_POINT{1500 * 4096, 1800 * 4096};
            line->u.line.line.width.value = 0.05;
            const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP));
            EEL_PutLine(d->root, line, map);
            EEL_FreeObject(line);
            auto* view = reinterpret_cast<OBJ_Object*>(DOC_Get(layer_, DOC_GET_DESCRIPTOR, 0, 0));
            MPL_Rect mer{};
            if (view && EEL_GetElementMer(view, &mer) == 0) ISL_SetProperty(layer_, DOC_PROP_EXTENT, VXLPARAM(&mer));
        } else {
            MPL_Rect empty{EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY};
            ISL_SetProperty(layer_, DOC_PROP_EXTENT, VXLPARAM(&empty));
        }
        ISL_SetProperty(layer_, DOC_PROP_SAVE_FORMAT, 0x08100000);
        // One paint gives the layer its map in the window.
        Rendered(docwin_, 500, 400);
        return COM_GetActiveDocwin() == docwin_;
    }
    // The layer as kind 12, hidden: the page renderer draws no layer of that kind.
    bool Dynamic() {
        if (ISL_SetProperty(layer_, DOC_PROP_LAYER_KIND, 12) != 0 || ISL_GetProperty(layer_, DOC_PROP_LAYER_KIND) != 12) return false;
        VIW_HideLayer(docwin_, layer_);
        return true;
    }
    // The layer written through the write hub into a file; its status.
    int32_t Write(const std::string& path) {
        FLR_FileSpec spec{};
        snprintf(spec.folder, sizeof spec.folder, "%s", fs::path(path).parent_path().c_str());
        snprintf(spec.name, sizeof spec.name, "%s", fs::path(path).filename().c_str());
        OBJ_Object* h = nullptr;
        if (FLR_OpenFile(&spec, FLR_CREATE, &h) != 0 || !h) return -100;
        const int32_t r = EFL_WriteEditFile(layer_, h, nullptr);
        FLR_Close(h);
        return r;
    }
    // What a save must leave as it was.
    struct View {
        double scale;
        int32_t displayWidth, displayHeight, tool;
        int32_t pageRect[4];
        MPL_Map map;
    };
    View Now() {
        View v{};
        const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin_, PageOf(docwin_), DOC_VIEW_DISPLAY_PARAMS));
        const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, layer_, DOC_VIEW_MAP));
        if (dsp) {
            v.scale = dsp->scale, v.displayWidth = dsp->displayWidth, v.displayHeight = dsp->displayHeight;
            memcpy(v.pageRect, dsp->pageRect, sizeof v.pageRect);
        }
        if (map) v.map = *map;
        v.tool = VIW_GetCurrentTool(docwin_);
        return v;
    }
    static void ExpectSame(const View& a, const View& b) {
        EXPECT_EQ(a.scale, b.scale);
        EXPECT_EQ(a.displayWidth, b.displayWidth);
        EXPECT_EQ(a.displayHeight, b.displayHeight);
        EXPECT_EQ(memcmp(a.pageRect, b.pageRect, sizeof a.pageRect), 0);
        EXPECT_EQ(memcmp(&a.map, &b.map, sizeof a.map), 0);
        EXPECT_EQ(a.tool, b.tool);
    }
    // Folders the writer made in the temporary folder.
    static int Leftovers() {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(FLR_GetTempPath(), ec))
            n += e.path().filename().string().rfind("vxwmf", 0) == 0;
        return n;
    }
    // A save killed half-way leaves its private folder behind, as any killed writer would.
    static void RemoveLeftovers() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(FLR_GetTempPath(), ec))
            if (e.path().filename().string().rfind("vxwmf", 0) == 0) fs::remove_all(e.path(), ec);
    }
    void TearDown() override {
        ViewWindowTest::TearDown();
        os::folders::SetTemp("");
    }
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* layer_ = nullptr;
};

TEST_F(MetafileWriter, APlainMetafileOfTheWindowsPage) {
    ASSERT_TRUE(Prepare());
    const View before = Now();
    // The window extent: the layer's box in the window's component pixels, one more each way.
    const auto* mer = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer_, DOC_PROP_EXTENT));
    ASSERT_NE(mer, nullptr);
    MPL_Rect comp{};
    MPL_PAGEtoCOMP(mer, &comp, &before.map);
    const bool quarter = (MPL_GetRotation(&before.map) & 1) != 0;
    const int32_t w = std::abs(comp.x2 - comp.x1), h = std::abs(comp.y2 - comp.y1);
    const int16_t wantX = int16_t((quarter ? h : w) + 1), wantY = int16_t((quarter ? w : h) + 1);
    const std::string out = dir_ + "/layer.wmf";
    // The scanned page under the layer: its map in the window is lent to the picture and put back.
    OBJ_Object* scan = OBJ_GetFirstChildTrace(PageOf(docwin_), VX_HERE);
    ASSERT_NE(scan, layer_);
    const auto* scanMap = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, scan, DOC_VIEW_MAP));
    ASSERT_NE(scanMap, nullptr);
    const MPL_Map scanBefore = *scanMap;
    EXPECT_EQ(Write(out), 0);
    ExpectSame(before, Now());
    EXPECT_EQ(memcmp(&scanBefore, scanMap, sizeof scanBefore), 0);
    EXPECT_EQ(Leftovers(), 0);
    const std::string b = Bytes(out);
    ASSERT_GE(b.size(), 18u);
    EXPECT_NE(U32(b, 0), 0x9AC6CDD7u);   // no placeable header
    EXPECT_TRUE(U16(b, 0) == 1 || U16(b, 0) == 2);   // in memory or on disk
    EXPECT_EQ(U16(b, 2), 9u);
    bool mode8 = false, extent = false, viewport = false, page = false;
    for (const auto& r : Records(b)) {
        // The page's raster fills the picture's window, not the document window's place.
        if (r.first == 0x0F43 && r.second.size() >= 11)
            page = r.second[7] == wantY && r.second[8] == wantX && r.second[9] == 0 && r.second[10] == 0;
        if (r.first == 0x0103 && !r.second.empty()) mode8 = r.second[0] == 8;
        // Stored y first.
        if (r.first == 0x020C && r.second.size() >= 2) extent = r.second[1] == wantX && r.second[0] == wantY;
        if (r.first == 0x020E) viewport = true;
    }
    EXPECT_TRUE(mode8);
    EXPECT_TRUE(extent) << "want " << wantX << " by " << wantY;
    EXPECT_FALSE(viewport);
    EXPECT_TRUE(page);
    // libwmf reads what was written.
    EXPECT_EQ(Sh("wmf2svg -o '" + dir_ + "/layer.svg' '" + out + "' >/dev/null 2>&1"), 0);
    EXPECT_GT(Bytes(dir_ + "/layer.svg").size(), 100u);
}

// LibreOffice draws what was written. It reads only placeable metafiles and leaves out the
// bitmaps of one marked as on disk, so it is given a copy with a placeable header over the
// window and the in-memory mark; the page's raster fills the window, so its picture in
// LibreOffice's drawing is the window's box. (libwmf places a one-bit bitmap at a fraction
// of its size with its colours exchanged, so it cannot judge this.)
TEST_F(MetafileWriter, APlainMetafilesPictureIsTheWindowsPage) {
    if (Sh("command -v soffice >/dev/null && command -v rsvg-convert >/dev/null && command -v convert >/dev/null") != 0)
        GTEST_SKIP() << "LibreOffice, rsvg-convert or ImageMagick missing";
    ASSERT_TRUE(Prepare());
    const auto* mer = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer_, DOC_PROP_EXTENT));
    ASSERT_NE(mer, nullptr);
    const View before = Now();
    const Pixels shown = Rendered(docwin_, 500, 400);
    MPL_Rect disp{};
    MPL_PAGEtoDISP(mer, &disp, &before.map);
    const std::string out = dir_ + "/picture.wmf";
    ASSERT_EQ(Write(out), 0);
    std::string b = Bytes(out);
    int16_t extX = 0, extY = 0;
    for (const auto& r : Records(b))
        if (r.first == 0x020C && r.second.size() >= 2) extY = r.second[0], extX = r.second[1];
    ASSERT_GT(extX, 0);
    ASSERT_GT(extY, 0);
    std::string placeable(22, '\0');
    const uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, uint16_t(extX), uint16_t(extY), 1440, 0, 0};
    uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) {
        memcpy(&placeable[size_t(i) * 2], &words[i], 2);
        sum ^= words[i];
    }
    memcpy(&placeable[20], &sum, 2);
    b[0] = 1;
    const std::string copy = dir_ + "/placeable.wmf", svg = dir_ + "/placeable.svg", png = dir_ + "/page.png";
    std::ofstream(copy, std::ios::binary) << placeable << b;
    ASSERT_EQ(Sh("cd '" + dir_ + "' && timeout 180 soffice -env:UserInstallation=file://" + dir_ +
                 "/profile --headless --convert-to svg --outdir '" + dir_ + "' '" + copy + "' >/dev/null 2>&1"),
              0);
    const std::string text = Bytes(svg);
    double vw = 0, vh = 0, ix = 0, iy = 0, iw = 0, ih = 0;
    const size_t view = text.find("viewBox=\"");
    ASSERT_NE(view, std::string::npos);
    ASSERT_EQ(sscanf(text.c_str() + view, "viewBox=\"0 0 %lf %lf\"", &vw, &vh), 2);
    const size_t image = text.find("<image ");
    ASSERT_NE(image, std::string::npos) << "LibreOffice drew no picture of the page";
    ASSERT_EQ(sscanf(text.c_str() + image, "<image x=\"%lf\" y=\"%lf\" width=\"%lf\" height=\"%lf\"", &ix, &iy, &iw, &ih), 4);
    ASSERT_GT(iw, 0);
    ASSERT_GT(ih, 0);
    const int dw = std::abs(disp.x2 - disp.x1) + 1, dh = std::abs(disp.y2 - disp.y1) + 1;
    const double sx = dw / iw, sy = dh / ih;
    char crop[128];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", dw, dh, int(ix * sx + 0.5), int(iy * sy + 0.5));
    ASSERT_EQ(Sh("rsvg-convert -w " + std::to_string(int(vw * sx + 0.5)) + " -h " + std::to_string(int(vh * sy + 0.5)) +
                 " -o '" + dir_ + "/whole.png' '" + svg + "' && convert '" + dir_ + "/whole.png' -crop " + crop +
                 " +repage '" + png + "'"),
              0);
    const Mask picture = efltest::MaskOfPicture(png);
    ASSERT_EQ(picture.w, dw);
    // The window's pixels in the box, as far as the window shows it, and the picture's there.
    const int x0 = std::min(disp.x1, disp.x2), y0 = std::min(disp.y1, disp.y2);
    Mask window, part;
    window.w = part.w = std::min(dw, shown.w - x0);
    window.h = part.h = std::min(dh, shown.h - y0);
    ASSERT_GT(window.w, 50);
    ASSERT_GT(window.h, 50);
    for (int y = 0; y < window.h; ++y)
        for (int x = 0; x < window.w; ++x) {
            window.on.push_back(x0 + x >= 0 && y0 + y >= 0 && shown.At(x0 + x, y0 + y) != 1);
            part.on.push_back(picture.at(x, y));
        }
    const double mine = efltest::CoveredNear(part, window, 2), theirs = efltest::CoveredNear(window, part, 2);
    EXPECT_GE(mine, 0.9);
    EXPECT_GE(theirs, 0.9);
    printf("metafile picture covered by the window's %.3f, the window's by the picture %.3f\n", mine, theirs);
}

TEST_F(MetafileWriter, AnEnhancedMetafileNamesItsMaker) {
    ASSERT_TRUE(Prepare());
    ASSERT_TRUE(Dynamic());
    const View before = Now();
    const std::string out = dir_ + "/layer.emf";
    EXPECT_EQ(Write(out), 0);
    ExpectSame(before, Now());
    EXPECT_EQ(Leftovers(), 0);
    const std::string b = Bytes(out);
    ASSERT_GE(b.size(), 108u);
    EXPECT_EQ(U32(b, 40), 0x464D4520u);
    // The description: UTF-16 at its offset, two names.
    const uint32_t count = U32(b, 60), offset = U32(b, 64);
    std::string text;
    for (uint32_t i = 0; i < count && offset + 2 * i + 2 <= b.size(); ++i) text += char(U16(b, offset + 2 * i));
    EXPECT_EQ(text, std::string("VEXILOR\0ENHANCED METAFILE\0\0", 27).substr(0, count));
    EXPECT_GT(int32_t(U32(b, 32)), 0);   // frame right
    EXPECT_EQ(Sh("emf2svg-conv -i '" + out + "' -o '" + dir_ + "/layer.svg' >/dev/null 2>&1"), 0);
}

TEST_F(MetafileWriter, AnEmptyLayerGetsAnEmptyFrame) {
    ASSERT_TRUE(Prepare(false));
    ASSERT_TRUE(Dynamic());
    const std::string out = dir_ + "/empty.emf";
    EXPECT_EQ(Write(out), 0);
    const std::string b = Bytes(out);
    ASSERT_GE(b.size(), 40u);
    for (size_t at = 24; at < 40; at += 4) EXPECT_EQ(U32(b, at), 0u) << at;
    EXPECT_EQ(Leftovers(), 0);
}

// Write errors of the output are not looked at: the answer stays success, as callers know it.
TEST_F(MetafileWriter, AFailingOutputStillAnswersSuccess) {
    ASSERT_TRUE(Prepare());
    const std::string out = dir_ + "/readonly.wmf";
    std::ofstream(out, std::ios::binary) << "kept";
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "readonly.wmf");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ, &h), 0);
    EXPECT_EQ(EFL_WriteEditFile(layer_, h, nullptr), 0);
    FLR_Close(h);
    EXPECT_EQ(Bytes(out), "kept");
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(MetafileWriter, WithoutADocumentWindowNothingIsWritten) {
    ASSERT_TRUE(Prepare());
    COM_SetFrameWnd(0);
    const std::string out = dir_ + "/none.wmf";
    EXPECT_EQ(Write(out), -1);
    EXPECT_EQ(Bytes(out).size(), 0u);
    EXPECT_EQ(Leftovers(), 0);
    COM_SetFrameWnd(frame_);
}


// Saved through the document as its own file, and a save killed anywhere leaves the old file
// or the new one.
TEST_F(MetafileWriter, ASaveThroughTheDocumentKilledAnywhereLeavesTheOldFileOrTheNew) {
    ASSERT_TRUE(Prepare());
    const std::string out = dir_ + "/saved.wmf", old = "the old file, kept whole\n";
    auto put = [&](const std::string& bytes) { std::ofstream(out, std::ios::binary) << bytes; };
    put(old);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "saved.wmf");
    OBJ_Object* target = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(target, nullptr);
    ISL_SetProperty(layer_, DOC_PROP_TARGET, VXLPARAM(target));
    // The save checks its format against the engine's list of formats, as the program's start makes it.
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    auto save = [&] { DOC_SaveDocument(layer_, 2, 0); };
    std::vector<vxtest::FileCall> calls;
    ASSERT_TRUE(vxtest::RunTraced(save, 0, &calls));
    const std::string saved = Bytes(out);
    ASSERT_NE(saved, old) << "the save did not run to its end";
    ASSERT_GE(saved.size(), 18u);
    EXPECT_TRUE(U16(saved, 0) == 1 || U16(saved, 0) == 2);
    // libwmf reads what the save wrote.
    EXPECT_EQ(Sh("wmf2svg -o '" + dir_ + "/saved.svg' '" + out + "' >/dev/null 2>&1"), 0);
    EXPECT_GT(Bytes(dir_ + "/saved.svg").size(), 100u);
    EXPECT_EQ(Leftovers(), 0);
    ASSERT_GE(calls.size(), 2u);
    const size_t points = std::min<size_t>(20, calls.size());
    for (size_t k = 0; k < points; ++k) {
        const size_t point = 1 + k * (calls.size() - 1) / std::max<size_t>(1, points - 1);
        SCOPED_TRACE(point);
        put(old);
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced(save, point, nullptr, &killed));
        EXPECT_TRUE(killed);
        const std::string now = Bytes(out);
        EXPECT_TRUE(now == old || now == saved) << "neither the old file nor the new one";
    }
    RemoveLeftovers();
}

// A metafile layer on a page in a document window: its text is drawn at the size its element
// measures, though the reader leaves the layer's map at the metafile's own resolution.
TEST_F(MetafileWriter, AMetafileLayersTextIsDrawnAtItsMeasuredSize) {
    ASSERT_TRUE(Prepare(false));
    const Pixels before = Rendered(docwin_, 500, 400);
    const std::string emf = dir_ + "/text.emf";
    ASSERT_EQ(Sh("/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/wmfgen.py' emf_big_text '" + emf + "'"), 0);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "text.emf");
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_READ, &h), 0);
    ASSERT_EQ(EFL_ReadFile(layer_, h, &spec, 0x08100000, nullptr), 0);
    FLR_Close(h);
    OBJ_Object* page = PageOf(docwin_);
    DOC_Set(page, DOC_SET_MAPS, VXLPARAM(docwin_), 0);
    const Pixels after = Rendered(docwin_, 500, 400);
    ASSERT_EQ(after.w, before.w);
    // The text element's measure in the window.
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA)));
    ASSERT_NE(d, nullptr);
    const EEL_OBJECT* text = nullptr;
    std::vector<const EEL_OBJECT*> pending{d->root};
    while (!pending.empty() && !text) {
        const EEL_OBJECT* g = pending.back();
        pending.pop_back();
        for (const EEL_OBJECT* e = g->u.group.first; e; e = e->next) {
            if (EGF_GetObjectClass(e) == EEL_CLASS_GROUP) pending.push_back(e);
            if (EGF_GetObjectClass(e) == EEL_CLASS_TEXT) text = e;
        }
    }
    ASSERT_NE(text, nullptr);
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, layer_, DOC_VIEW_MAP));
    ASSERT_NE(map, nullptr);
    MPL_Point a{text->u.text.mer.x1, text->u.text.mer.y1}, b{text->u.text.mer.x2, text->u.text.mer.y2}, da{}, db{};
    MPL_PT_XWORKtoDISP(&a, &da, map);
    MPL_PT_XWORKtoDISP(&b, &db, map);
    const int measured = std::abs(db.y - da.y) + 1;
    // What the layer drew about its measure: the pixels inked now that were not before (the
    // page itself widens to take the layer in).
    int y1 = after.h, y2 = -1;
    const int top = std::max(0, std::min(da.y, db.y) - 10), bottom = std::min(after.h - 1, std::max(da.y, db.y) + 10);
    const int left = std::max(0, std::min(da.x, db.x) - 10), right = std::min(after.w - 1, std::max(da.x, db.x) + 10);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (after.At(x, y) == 0 && before.At(x, y) != 0) y1 = std::min(y1, y), y2 = std::max(y2, y);
    ASSERT_GE(y2, y1) << "the text drew nothing";
    const int drawn = y2 - y1 + 1;
    // Capitals take some 70 percent of the measured line.
    EXPECT_GT(drawn, measured * 0.5);
    EXPECT_LT(drawn, measured * 1.1);
    printf("text measured %d pixels high, drawn %d\n", measured, drawn);
}

} // namespace

