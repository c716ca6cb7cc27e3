// The clipboard read behind a paste: our own area copy, and bitmaps another process left,
// become a clipboard layer whose paste element holds exactly the pixels on the clipboard
// (written back out and compared with ImageMagick); unusable blocks leave no layer.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "edt_clipblock.h"
#include "edt_clipread.h"
#include "draw_fixture.h"
#include "tools_fixture.h"
#include "files.h"
#include "viw_raster_testutil.h"
#include "os/clock.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "vx/csl_rasterize.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

namespace cb = os::clipboard;
namespace clip = vx::edt::clip;

// The command's output without its trailing line break.
std::string Shell(const std::string& cmd) {
    std::string out = vxtest::Shell(cmd);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class ClipReadBase : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        if (IsSkipped()) return;
        ResetClipboard();
    }
    void TearDown() override {
        vx::edt::DestroyClipLayer(docwin_);
        ResetClipboard();
        ToolsTest::TearDown();
    }
    void PutBlock(uint32_t format, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(cb::OpenClipboard(window_));
        cb::EmptyClipboard();
        cb::SetClipboardData(format, os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, bytes.data(), bytes.size()));
        cb::CloseClipboard();
    }
    // The group the read left in the clipboard layer, and the paste element inside it.
    EEL_OBJECT* Group() {
        vx::edt::ClipLayer cl;
        EEL_EDTDESC* d = vx::edt::FindClipLayer(docwin_, &cl) ? vx::edt::EditData(cl.layer) : nullptr;
        return d && d->root ? d->root->u.group.first : nullptr;
    }
    EEL_OBJECT* Paste() {
        EEL_OBJECT* g = Group();
        EEL_OBJECT* e = g ? g->u.group.first : nullptr;
        while (e && e->type != EEL_TYPE_PASTE) e = e->next;
        return e;
    }
    // The paste element's raster written out as a TIFF file by the paste-file writer.
    std::string WritePaste(const std::string& name) {
        const std::string path = dir_ + "/" + name + ".tif";
        FLR_FileSpec s{};
        EXPECT_EQ(FLR_SplitPath(path.c_str(), s.folder, s.name), 0);
        OBJ_Object* storage = FLR_CreateFileStorage(&s, 0, -1);
        OBJ_Object* h = nullptr;
        EXPECT_EQ(storage ? FLR_Open(storage, FLR_CREATE, &h) : -1, 0);
        EEL_OBJECT* p = Paste();
        EXPECT_NE(p, nullptr);
        if (h && p) EXPECT_EQ(PIL_PasteWrite(h, &p->u.paste), 0);
        if (h) FLR_Close(h);
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        return path;
    }
    // A box copied with the copy tool (window points); the raster file its block holds,
    // written out, or "" when the block is not there.
    std::string CopyBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        DragBox(EDT_EDIT_COPY, x1, y1, x2, y2);
        return ClipboardTiff();
    }
    // A box dragged with a tool whose kind for a box is 3 (copy, cut, erase area).
    void DragBox(int32_t tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        EXPECT_EQ(EDT_SelectTool(gui_, edit_, tool), 1);
        area_->element.type = 3;
        Send(EDT_LEFT_DOWN, x1, y1);
        Send(EDT_LEFT_MOVE, x2, y2);
        Send(EDT_LEFT_UP, x2, y2);
    }
    // The raster file of the clipboard's raster block, written out, or "" without one.
    std::string ClipboardTiff() {
        std::vector<uint8_t> block;
        clip::RasterBlock read;
        if (clip::TakeClipboard(window_, 0, &block) != clip::kReadRaster ||
            clip::ReadRasterBlock(block.data(), block.size(), &read) != 0)
            return "";
        const std::string cut = dir_ + "/cut.tif";
        std::ofstream f(cut, std::ios::binary);
        f.write(reinterpret_cast<const char*>(block.data() + read.tiffOffset), std::streamsize(read.tiffSize));
        return f ? cut : "";
    }
    // The edit layer given a kind whose rights take raster pastes; false when none does.
    bool TakePastes() {
        for (int32_t k = 1; k < 16; ++k)
            if (EEL_GetPermByLayerKind(EEL_OBJTYPEtoPermsIndex(EEL_TYPE_PASTE), k)) {
                ISL_SetProperty(edit_, DOC_PROP_LAYER_KIND, k);
                return true;
            }
        return false;
    }
};
class ClipRead : public ClipReadBase {};

// Our own copy of an area reads back from the raster block (it outranks the bitmap), the
// box as a hidden mask in front of the paste element.
TEST_F(ClipRead, OwnAreaCopyReadsBackAsPasteObjectWithItsMask) {
    if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "compare missing";
    const std::string cut = CopyBox(80, 20, 279, 119);
    ASSERT_NE(cut, "");
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    vx::edt::ClipLayer layer;
    ASSERT_TRUE(vx::edt::FindClipLayer(docwin_, &layer));
    const vx::edt::ClipLayer* cl = &layer;
    EXPECT_EQ(cl->kind, clip::kReadRaster);
    EXPECT_EQ(ISL_GetProperty(cl->layer, DOC_PROP_FORMAT), 0x8050000);
    EXPECT_EQ(ISL_GetProperty(cl->layer, DOC_PROP_LAYER_KIND), 8);
    EEL_OBJECT* g = Group();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->type, uint32_t(EEL_TYPE_GROUP));
    ASSERT_NE(g->u.group.name, nullptr);
    EXPECT_STREQ(g->u.group.name, "Paste Object");
    EXPECT_EQ(EEL_GROUP_MOV(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_SCL(g->u.group.groupFlags), 1u);
    EXPECT_EQ(EEL_GROUP_MSK(g->u.group.groupFlags), 1u);
    // The box comes back as a hidden mask polygon in front of the paste element.
    EEL_OBJECT* mask = g->u.group.first;
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->type, 3u);
    EXPECT_EQ(mask->flags & EEL_FLAGS_VIS, 0u);
    EXPECT_NE(mask->flags & EEL_FLAGS_MSK, 0u);
    EXPECT_EQ((mask->flags >> 10) & 3u, 0u);
    EEL_OBJECT* p = Paste();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->u.paste.rect.x1, cl->rect.x1);
    EXPECT_EQ(p->u.paste.rect.y2, cl->rect.y2);
    EXPECT_NE(p->u.paste.raster, nullptr);
    EXPECT_EQ(Shell("compare -metric AE " + WritePaste("back") + " " + cut + " null: 2>&1"), "0");
    // The raster is the cut's own size.
    EXPECT_EQ(std::to_string(cl->size[0]) + " " + std::to_string(cl->size[1]), Shell("identify -format '%w %h' " + cut));
}

// A 4-bit bitmap nine pixels wide another process left, with no pels per metre and no
// image size, pastes every pixel at 200 dpi.
TEST_F(ClipRead, ForeignFourBitBitmapReadsWholeAt200Dpi) {
    const int w = 9, h = 3, row = 8;  // 9 nibbles padded to 8 bytes
    std::vector<uint8_t> dib(40 + 16 * 4 + size_t(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40), put32(4, w), put32(8, h);
    dib[12] = 1, dib[14] = 4;
    for (int i = 0; i < 16; ++i) put32(40 + size_t(i) * 4, uint32_t(i * 0x111111) & 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = uint8_t((x + 5 * y) & 15);
            uint8_t& b = dib[40 + 64 + size_t(y) * row + size_t(x) / 2];
            b |= x % 2 ? v : uint8_t(v << 4);
        }
    PutBlock(cb::CF_DIB, dib);
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    vx::edt::ClipLayer layer;
    ASSERT_TRUE(vx::edt::FindClipLayer(docwin_, &layer));
    const vx::edt::ClipLayer* cl = &layer;
    EXPECT_EQ(cl->kind, clip::kReadBitmap);
    EXPECT_EQ(cl->size[0], w);
    EXPECT_EQ(cl->size[1], h);
    EXPECT_EQ(cl->res[0], 200);
    EXPECT_EQ(cl->res[1], 200);
    EEL_OBJECT* p = Paste();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->u.paste.raster, nullptr);
    EXPECT_NE(p->flags & EEL_FLAGS_VIS, 0u);
    EXPECT_EQ(p->attribute, 0xFFFF);
    if (access("/usr/bin/compare", X_OK) != 0) return;
    // ImageMagick reads the same block made a bitmap file.
    std::vector<uint8_t> file(14, 0);
    file[0] = 'B', file[1] = 'M';
    const uint32_t total = uint32_t(14 + dib.size()), offset = 14 + 40 + 64;
    for (int i = 0; i < 4; ++i)
        file[2 + size_t(i)] = uint8_t(total >> (8 * i)), file[10 + size_t(i)] = uint8_t(offset >> (8 * i));
    file.insert(file.end(), dib.begin(), dib.end());
    const std::string bmp = dir_ + "/foreign.bmp";
    {
        std::ofstream f(bmp, std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    const std::string back = WritePaste("foreign");
    ASSERT_EQ(std::system(("convert " + back + " -auto-orient " + back + ".png").c_str()), 0);
    EXPECT_EQ(Shell("compare -metric AE " + back + ".png " + bmp + " null: 2>&1"), "0");
}

// Nothing usable, or a block that does not read, builds no layer and answers 0.
TEST_F(ClipRead, UnusableClipboardLeavesNoLayer) {
    vx::edt::ClipLayer none;
    EXPECT_EQ(EDT_GetClipboardData(docwin_), 0);
    EXPECT_FALSE(vx::edt::FindClipLayer(docwin_, &none));
    PutBlock(cb::CF_DIB, std::vector<uint8_t>{40, 0, 0, 0, 9, 0});
    EXPECT_EQ(EDT_GetClipboardData(docwin_), 0);
    EXPECT_FALSE(vx::edt::FindClipLayer(docwin_, &none));
    std::vector<uint8_t> shortRaster(clip::kShapeSize + 8, 0);
    shortRaster[0] = 3, shortRaster[120] = 200;
    PutBlock(clip::RasterFormat(), shortRaster);
    EXPECT_EQ(EDT_GetClipboardData(docwin_), 0);
    EXPECT_FALSE(vx::edt::FindClipLayer(docwin_, &none));
}

} // namespace
} // namespace edttest

namespace edttest {
namespace {

class PasteTool : public ClipReadBase {};

// The preview's lag for a test, put back after it.
struct RestLag {
    CFG_UIPreferences kept = *static_cast<const CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    explicit RestLag(int32_t ms) {
        CFG_UIPreferences p = kept;
        p.idleSketchLagTime = ms;
        CFG_SetDefaults(CFG_UI_PREFERENCES, &p, 0);
    }
    ~RestLag() { CFG_SetDefaults(CFG_UI_PREFERENCES, &kept, 0); }
};

int Count(EEL_OBJECT* root) {
    int n = 0;
    for (EEL_OBJECT* e = root->u.group.first; e; e = e->next) ++n;
    return n;
}

// Copy an area, paste it: the press picks the clipboard layer up and the release drops
// one new group into the edit layer, its corner at the pointer, undone in one step.
// Escape during the drag keeps the clipboard layer for the next press.
TEST_F(PasteTool, DropLandsAtThePointerWithOneUndoItem) {
    ASSERT_NE(CopyBox(80, 20, 279, 119), "");
    EEL_OBJECT* root = vx::edt::EditData(edit_)->root;
    const int before = Count(root);
    ASSERT_TRUE(TakePastes());
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    area_->element.type = EEL_TYPE_PASTE;
    Send(EDT_LEFT_DOWN, 100, 100);
    Send(EDT_LEFT_MOVE, 150, 130);
    Send(EDT_CHARACTER, 150, 130, 27);
    EXPECT_EQ(area_->gesture, 0);
    vx::edt::ClipLayer cl;
    ASSERT_TRUE(vx::edt::FindClipLayer(docwin_, &cl));
    EXPECT_EQ(Count(root), before);
    Send(EDT_LEFT_DOWN, 100, 100);
    Send(EDT_LEFT_MOVE, 150, 130);
    Send(EDT_LEFT_UP, 150, 130);
    EXPECT_FALSE(vx::edt::FindClipLayer(docwin_, &cl));
    ASSERT_EQ(Count(root), before + 1);
    EEL_OBJECT* put = root->u.group.last;
    EXPECT_EQ(put->type, uint32_t(EEL_TYPE_GROUP));
    EXPECT_EQ((put->flags >> 10) & 3u, 1u);
    EXPECT_EQ(EEL_GROUP_MSTR(put->u.group.groupFlags), 0u);
    // The pointer of the release, as the tool message left it.
    MPL_Point at{area_->currentPoint[0], area_->currentPoint[1]};
    vx::edt::SnapToGrid(&at, map_, view_);
    EEL_OBJECT* paste = put->u.group.first;
    while (paste && paste->type != EEL_TYPE_PASTE) paste = paste->next;
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->u.paste.rect.x1, at.x);
    EXPECT_EQ(paste->u.paste.rect.y1, at.y);
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_UNDO), 0);
    int live = 0;
    for (EEL_OBJECT* e = root->u.group.first; e; e = e->next)
        if (!(e->flags & EEL_FLAGS_DEL)) ++live;
    EXPECT_EQ(live, before);
}


// A copied box dropped away from where it was read: the hidden mask that cuts the paste to the
// box goes with it, in the drop and in the preview, or it would cut the whole paste away.
TEST_F(PasteTool, TheMaskOfADroppedBoxLiesOnItsPaste) {
    ASSERT_NE(CopyBox(20, 20, 119, 99), "");
    ASSERT_TRUE(TakePastes());
    const RestLag lag(300);
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    area_->element.type = EEL_TYPE_PASTE;
    // The mask's rectangle against its paste's, the two first corners.
    auto onPaste = [&](EEL_OBJECT* group) {
        EEL_OBJECT* mask = group && group->type == EEL_TYPE_GROUP ? group->u.group.first : nullptr;
        EEL_OBJECT* paste = mask;
        while (paste && paste->type != EEL_TYPE_PASTE) paste = paste->next;
        if (!paste || mask == paste) return ::testing::AssertionFailure() << "no mask in front of a paste";
        EEL_MER m{};
        EEL_GetObjectMer(mask, &m, map_);
        if (m.x1 == paste->u.paste.rect.x1 && m.y1 == paste->u.paste.rect.y1) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "mask at " << m.x1 << "," << m.y1 << ", paste at " << paste->u.paste.rect.x1
                                             << "," << paste->u.paste.rect.y1;
    };
    Send(EDT_LEFT_DOWN, 180, 120);
    Send(EDT_LEFT_MOVE, 200, 140);
    os::clock::Advance(400);
    os::window::PumpMessages();
    ASSERT_EQ(area_->floatingPreview[0], 1) << "the rest showed no preview";
    EXPECT_TRUE(onPaste(reinterpret_cast<EEL_OBJECT*>(area_->floatingPreview[5]))) << "in the preview";
    Send(EDT_LEFT_UP, 200, 140);
    EXPECT_TRUE(onPaste(vx::edt::EditData(edit_)->root->u.group.last)) << "in the drop";
}

// A copy of a region with ink and paper, and a bilevel bitmap another process left: each
// pasted away from where it came from and approved, the merged page holds its pixels at the
// drop and is unchanged elsewhere.
class ApprovedPaste : public PasteTool {
protected:
    static int Bit(const viwtest::Raster& r, int32_t x, int32_t y) {
        return (uint8_t(r.rows[size_t(y) * size_t((r.w + 7) / 8) + size_t(x / 8)]) >> (7 - x % 8)) & 1;
    }
    // A bitmap as another program leaves it, w (a multiple of 8, up to 64) by h pixels at the
    // page's 200 dpi: a black first colour, bottom-up rows. Its picture goes to *picture.
    static std::vector<uint8_t> BilevelDib(int32_t w, int32_t h, const std::function<bool(int32_t, int32_t)>& black,
                                           viwtest::Raster* picture) {
        const int32_t row = 8;
        std::vector<uint8_t> dib(40 + 8 + size_t(row) * size_t(h), 0);
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
        };
        put32(0, 40), put32(4, uint32_t(w)), put32(8, uint32_t(h));
        dib[12] = 1, dib[14] = 1;
        put32(24, 7874), put32(28, 7874);
        put32(40, 0x000000), put32(44, 0xFFFFFF);
        picture->w = w, picture->h = h;
        picture->rows.assign(size_t((w + 7) / 8) * size_t(h), '\0');
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                if (!black(x, y)) dib[48 + size_t(h - 1 - y) * row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                else picture->rows[size_t(y) * size_t((w + 7) / 8) + size_t(x / 8)] |= char(0x80 >> (x % 8));
            }
        return dib;
    }
    // The page merged in place with its edit layer, as Approve does it: the document, bilevel.
    viwtest::Raster Approve() {
        vx::later::Elements e = vx::later::Get().elements;
        e.drawLayer = EEL_DrwLayer;
        vx::later::Set(e);
        viwtest::Switches inPlace;
        inPlace.Set(26, 1);
        CSL_RasterizeRecord* r = nullptr;
        EXPECT_EQ(CSL_RasterizeSetup(docwin_, page_, &r, 0), 0);
        if (!r) return {};
        r->content = 0x40, r->colourMode = 1;
        OBJ_Object* out = nullptr;
        EXPECT_EQ(CSL_Rasterize(docwin_, page_, r, &out), 0);
        RMM_Free(r);
        return viwtest::RasterOf(viwtest::FirstRaster(page_));
    }
    // An element's MER in the pixels of the page's raster.
    MPL_Rect InPixels(EEL_OBJECT* e) {
        EEL_MER m{};
        EXPECT_EQ(EEL_GetObjectMer(e, &m, map_), 0);
        MPL_Rect work{}, pixel{};
        MPL_XWORKtoWORK(&m, &work);
        MPL_WORKtoCOMP(&work, &pixel, vx::edt::LayerMap(docwin_, viwtest::FirstRaster(page_)));
        return MPL_Rect{std::min(pixel.x1, pixel.x2), std::max(pixel.x1, pixel.x2), std::min(pixel.y1, pixel.y2),
                        std::max(pixel.y1, pixel.y2)};
    }
    // Drops what the clipboard holds at the window point: its paste element, or null.
    EEL_OBJECT* Drop(int32_t x, int32_t y) {
        if (!TakePastes() || EDT_GetClipboardData(docwin_) != 1) return nullptr;
        area_->element.type = EEL_TYPE_PASTE;
        Send(EDT_LEFT_DOWN, x - 20, y - 10);
        Send(EDT_LEFT_MOVE, x, y);
        Send(EDT_LEFT_UP, x, y);
        EEL_OBJECT* put = vx::edt::EditData(edit_)->root->u.group.last;
        EEL_OBJECT* paste = put && put->type == EEL_TYPE_GROUP ? put->u.group.first : put;
        while (paste && paste->type != EEL_TYPE_PASTE) paste = paste->next;
        return paste;
    }
    // The paste's first corner in the page's pixels.
    MPL_Point Corner(const EEL_OBJECT* paste) {
        const MPL_Rect corner{paste->u.paste.rect.x1, paste->u.paste.rect.x1, paste->u.paste.rect.y1, paste->u.paste.rect.y1};
        MPL_Rect work{}, pixel{};
        MPL_XWORKtoWORK(&corner, &work);
        MPL_WORKtoCOMP(&work, &pixel, vx::edt::LayerMap(docwin_, viwtest::FirstRaster(page_)));
        return MPL_Point{pixel.x1, pixel.y1};
    }
    // A 40 x 24 bitmap no two rows or columns of which are alike, nor any turn of it like
    // another: a bar down the left, two rows along the top, and a scatter that runs with the
    // square of the column. Its picture goes to source.pbm.
    static constexpr int32_t kScatterW = 40, kScatterH = 24;
    std::vector<uint8_t> ScatterDib() {
        viwtest::Raster source;
        std::vector<uint8_t> dib = BilevelDib(
            kScatterW, kScatterH, [](int32_t x, int32_t y) { return x < 3 || y < 2 || (x * x + 3 * y) % 7 == 0; }, &source);
        viwtest::WritePbm(source, dir_ + "/source.pbm");
        return dib;
    }
    // Where the expected picture fits the merged page best, searched round the paste's first
    // corner: the pixels wrong there, where, and the pixels changed outside it.
    struct Fit {
        int wrong = INT32_MAX, moved = 0;
        MPL_Point at{};
    };
    static Fit BestFit(const viwtest::Raster& before, const viwtest::Raster& after, const viwtest::Raster& expected,
                       const MPL_Point& corner) {
        const auto wrongAt = [&](int32_t ox, int32_t oy) {
            int n = 0;
            for (int32_t j = 0; j < expected.h; ++j)
                for (int32_t i = 0; i < expected.w; ++i) {
                    const int32_t x = ox + i, y = oy + j;
                    const int got = x >= 0 && y >= 0 && x < after.w && y < after.h ? Bit(after, x, y) : 0;
                    n += got != Bit(expected, i, j);
                }
            return n;
        };
        Fit f;
        const int32_t reach = std::max(expected.w, expected.h) + 4;
        for (int32_t oy = corner.y - reach; oy <= corner.y + reach; ++oy)
            for (int32_t ox = corner.x - reach; ox <= corner.x + reach; ++ox)
                if (const int n = wrongAt(ox, oy); n < f.wrong) f.wrong = n, f.at = MPL_Point{ox, oy};
        for (int32_t j = 0; j < after.h; ++j)
            for (int32_t i = 0; i < after.w; ++i)
                if (i < f.at.x || i >= f.at.x + expected.w || j < f.at.y || j >= f.at.y + expected.h)
                    f.moved += Bit(after, i, j) != Bit(before, i, j);
        return f;
    }
    // Pastes what the clipboard holds at the window point, approves the page, and compares.
    void ExpectMergedAtTheDrop(const viwtest::Raster& copied, int32_t x, int32_t y) {
        OBJ_Object* raster = viwtest::FirstRaster(page_);
        const viwtest::Raster before = viwtest::RasterOf(raster);
        ASSERT_GT(before.w, 0);
        int ink = 0;
        for (int32_t j = 0; j < copied.h; ++j)
            for (int32_t i = 0; i < copied.w; ++i) ink += Bit(copied, i, j);
        ASSERT_GT(ink, 0) << "the copy holds no ink";
        ASSERT_LT(ink, copied.w * copied.h) << "the copy holds no paper";
        EEL_OBJECT* paste = Drop(x, y);
        ASSERT_NE(paste, nullptr);
        const MPL_Point at = Corner(paste);
        const int32_t dx = at.x, dy = at.y;
        ASSERT_GE(dx, 0);
        ASSERT_GE(dy, 0);
        ASSERT_LE(dx + copied.w, before.w);
        ASSERT_LE(dy + copied.h, before.h);
        const viwtest::Raster after = Approve();
        ASSERT_EQ(after.w, before.w);
        ASSERT_EQ(after.h, before.h);
        int wrong = 0, moved = 0;
        for (int32_t j = 0; j < copied.h; ++j)
            for (int32_t i = 0; i < copied.w; ++i) wrong += Bit(after, dx + i, dy + j) != Bit(copied, i, j);
        for (int32_t j = 0; j < after.h; ++j)
            for (int32_t i = 0; i < after.w; ++i)
                if (i < dx || i >= dx + copied.w || j < dy || j >= dy + copied.h) moved += Bit(after, i, j) != Bit(before, i, j);
        EXPECT_EQ(wrong, 0) << "of " << copied.w << " x " << copied.h << " copied pixels at " << dx << "," << dy;
        EXPECT_EQ(moved, 0) << "pixels changed outside the paste";
    }
};

TEST_F(ApprovedPaste, OurCopyOfARegion) {
    // The bar's left end.
    const std::string cut = CopyBox(80, 90, 139, 129);
    ASSERT_NE(cut, "");
    const viwtest::Raster copied = viwtest::RasterOfFile(cut, dir_ + "/cut.pbm");
    ASSERT_GT(copied.w, 0);
    // On paper below the bar.
    ExpectMergedAtTheDrop(copied, 200, 170);
}

TEST_F(ApprovedPaste, ABilevelBitmapOfAnotherProgram) {
    // A checker of 8-pixel squares.
    viwtest::Raster expected;
    PutBlock(cb::CF_DIB, BilevelDib(40, 24, [](int32_t x, int32_t y) { return ((x / 8) + (y / 8)) % 2 == 0; }, &expected));
    ExpectMergedAtTheDrop(expected, 200, 170);
}

// A bilevel bitmap another process left, laid one to one, zoomed and turned: the merged
// page holds ImageMagick's sample or turn of the bitmap, where the paste lies, and nothing
// else changes. Where the picture lands is found, not assumed, and checked with it: a
// picture one pixel off fails either way.
struct Laid {
    const char* name;
    int32_t w, h;        // the pixels the paste spans on the page (zoomed), 0 for its own
    int32_t turns;       // quarter turns of its orientation
    const char* magick;  // ImageMagick's operation on the source for the expected picture
    MPL_Point landed;    // where the picture's top left lands, from the paste's first corner
    int32_t angle = 0;   // a turn by an angle about its first corner, in tenths of a degree
};

class LaidPaste : public ApprovedPaste, public ::testing::WithParamInterface<Laid> {};

TEST_P(LaidPaste, MergesAsImageMagickSamplesOrTurnsTheBitmap) {
    const Laid& c = GetParam();
    const int32_t w = kScatterW, h = kScatterH;
    const std::vector<uint8_t> dib = ScatterDib();
    std::vector<std::string> argv{"convert", dir_ + "/source.pbm"};
    const std::string op = c.magick;
    size_t from = 0;
    for (size_t sp; (sp = op.find(' ', from)) != std::string::npos; from = sp + 1) argv.push_back(op.substr(from, sp - from));
    argv.push_back(op.substr(from));
    argv.push_back(dir_ + "/laid.pbm");
    ASSERT_EQ(rastertest::Run(argv), 0);
    const viwtest::Raster expected = viwtest::RasterOfFile(dir_ + "/laid.pbm", dir_ + "/expected.pbm");
    ASSERT_GT(expected.w, 0);

    const viwtest::Raster before = viwtest::RasterOf(viwtest::FirstRaster(page_));
    ASSERT_GT(before.w, 0);
    PutBlock(cb::CF_DIB, dib);
    EEL_OBJECT* paste = Drop(400, 300);
    ASSERT_NE(paste, nullptr);
    const MPL_Point corner = Corner(paste);
    EEL_OBJECT* put = vx::edt::EditData(edit_)->root->u.group.last;
    // The paste spread over sw x sh page pixels, its far edges a page unit inside the last
    // pixel, as the drop leaves a paste laid one to one.
    const auto spread = [&](int32_t sw, int32_t sh) {
        const MPL_Rect pixels{corner.x, corner.x + sw, corner.y, corner.y + sh};
        MPL_Rect work{}, xwork{};
        MPL_COMPtoWORK(&pixels, &work, vx::edt::LayerMap(docwin_, viwtest::FirstRaster(page_)));
        MPL_WORKtoXWORK(&work, &xwork);
        const int32_t ux = int32_t(std::floor(4096.0 * map_->workPerPageX)) + 1,
                      uy = int32_t(std::floor(4096.0 * map_->workPerPageY)) + 1;
        paste->u.paste.rect = EEL_MER{xwork.x1, xwork.x2 - ux, xwork.y1, xwork.y2 - uy};
    };
    if (c.w > 0) {
        spread(c.w, c.h);
        EEL_CalcGroupMer(map_, put);
    }
    if (c.turns != 0) {
        // Turned on its rectangle, as a turn of the selection leaves it: across turns the
        // rectangle takes the turned picture's sides. The turn joins the orientation the drop
        // gave, not replaces it.
        paste->u.paste.orientation = uint8_t(MPL_RotAdd(paste->u.paste.orientation, c.turns));
        if (c.turns & 1) spread(h, w);
        EEL_CalcGroupMer(map_, put);
    }
    if (c.angle != 0) {
        const EEL_POINT first{paste->u.paste.rect.x1, paste->u.paste.rect.y1};
        EEL_RotateObject(edit_, put, &first, c.angle, 0);
        ASSERT_EQ(paste->u.paste.rotation, c.angle);
    }
    const viwtest::Raster after = Approve();
    ASSERT_EQ(after.w, before.w);
    ASSERT_EQ(after.h, before.h);
    const Fit fit = BestFit(before, after, expected, corner);
    const int best = fit.wrong, moved = fit.moved;
    const MPL_Point at = fit.at;
    EXPECT_EQ(best, 0) << "of " << expected.w << " x " << expected.h << " pixels";
    EXPECT_EQ(at.x - corner.x, c.landed.x);
    EXPECT_EQ(at.y - corner.y, c.landed.y);
    EXPECT_EQ(moved, 0) << "pixels changed outside the picture";
}

// A reduction keeps a pixel's ink where any pixel it covers has ink, as a box average that
// only white leaves white. A turned paste merges as ImageMagick turns it, as a screen draws
// the same orientation.
INSTANTIATE_TEST_SUITE_P(
    Ways, LaidPaste,
    ::testing::Values(Laid{"OneToOne", 0, 0, 0, "-sample 100%", {0, 0}}, Laid{"Twice", 80, 48, 0, "-sample 200%", {0, 0}},
                      Laid{"Half", 20, 12, 0, "-filter box -resize 50% -threshold 99%", {0, 0}},
                      Laid{"QuarterTurn", 0, 0, 1, "-rotate -90", {0, 0}}, Laid{"HalfTurn", 0, 0, 2, "-rotate 180", {0, 0}},
                      Laid{"ThreeQuarterTurn", 0, 0, 3, "-rotate 90", {0, 0}},
                      // Turned by an angle about its first corner, it merged as a solid box, and
                      // a quarter turn either way landed a pixel off that corner.
                      Laid{"QuarterAngle", 0, 0, 0, "-rotate -90", {0, -40}, 900},
                      Laid{"HalfAngle", 0, 0, 0, "-rotate 180", {-40, -24}, 1800},
                      Laid{"ThreeQuarterAngle", 0, 0, 0, "-rotate 90", {-24, 0}, 2700}),
    [](const ::testing::TestParamInfo<Laid>& i) { return std::string(i.param.name); });

// A cut and an erased area over the bar: Approve turns the whole area to paper and leaves
// the page outside it as it was.
class ApprovedCover : public ApprovedPaste {
protected:
    MPL_Point Pixel(const EEL_POINT& p) {
        const MPL_Rect at{p.x, p.x, p.y, p.y};
        MPL_Rect work{}, pixel{};
        MPL_XWORKtoWORK(&at, &work);
        MPL_WORKtoCOMP(&work, &pixel, vx::edt::LayerMap(docwin_, viwtest::FirstRaster(page_)));
        return MPL_Point{pixel.x1, pixel.y1};
    }
    // 1 inside the shape by more than the band, 0 outside by more, -1 within it.
    using Side = std::function<int(double, double)>;
    void ExpectPaper(const std::function<void()>& draw, const std::function<Side(EEL_OBJECT*)>& sideOf) {
        const viwtest::Raster before = viwtest::RasterOf(viwtest::FirstRaster(page_));
        ASSERT_GT(before.w, 0);
        EEL_OBJECT* root = vx::edt::EditData(edit_)->root;
        EEL_OBJECT* last = root->u.group.last;
        draw();
        ASSERT_NE(root->u.group.last, last) << "no cover was added";
        EEL_OBJECT* cover = root->u.group.last;
        while (cover && cover->type == EEL_TYPE_GROUP) cover = cover->u.group.first;
        ASSERT_NE(cover, nullptr);
        const Side side = sideOf(cover);
        ASSERT_TRUE(side) << "the cover is of type " << cover->type;
        int ink = 0;
        for (int32_t j = 0; j < before.h; ++j)
            for (int32_t i = 0; i < before.w; ++i) ink += side(i, j) == 1 && Bit(before, i, j);
        ASSERT_GT(ink, 0) << "the shape is not on the bar";
        const viwtest::Raster after = Approve();
        ASSERT_EQ(after.w, before.w);
        ASSERT_EQ(after.h, before.h);
        int left = 0, moved = 0;
        for (int32_t j = 0; j < after.h; ++j)
            for (int32_t i = 0; i < after.w; ++i) {
                const int in = side(i, j);
                if (in == 1) left += Bit(after, i, j);
                else if (in == 0) moved += Bit(after, i, j) != Bit(before, i, j);
            }
        EXPECT_EQ(left, 0) << "ink left of " << ink;
        EXPECT_EQ(moved, 0) << "pixels changed outside the shape";
    }
    void ExpectPaperAfterApprove(int32_t tool, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        ExpectPaper([&] { DragBox(tool, x1, y1, x2, y2); },
                    [&](EEL_OBJECT* e) -> Side {
                        const MPL_Rect box = InPixels(e);
                        return [box](double x, double y) {
                            return x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2 ? 1 : 0;
                        };
                    });
    }
};

// What a cut takes away is what the clipboard holds: the band's every column and row, its
// far edge included, as the page had them.
TEST_F(ApprovedCover, ACutHoldsEveryPixelItRemoves) {
    const viwtest::Raster before = viwtest::RasterOf(viwtest::FirstRaster(page_));
    ASSERT_GT(before.w, 0);
    DragBox(EDT_EDIT_CUT, 70, 80, 119, 124);
    const std::string cut = ClipboardTiff();
    ASSERT_NE(cut, "");
    const MPL_Rect box = InPixels(vx::edt::EditData(edit_)->root->u.group.last);
    const viwtest::Raster copied = viwtest::RasterOfFile(cut, dir_ + "/cut.pbm");
    ASSERT_EQ(copied.w, box.x2 - box.x1 + 1);
    ASSERT_EQ(copied.h, box.y2 - box.y1 + 1);
    int wrong = 0, ink = 0;
    for (int32_t j = 0; j < copied.h; ++j)
        for (int32_t i = 0; i < copied.w; ++i) {
            ink += Bit(copied, i, j);
            wrong += Bit(copied, i, j) != Bit(before, box.x1 + i, box.y1 + j);
        }
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, copied.w * copied.h);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ApprovedCover, ACutBoxBecomesPaper) { ExpectPaperAfterApprove(EDT_EDIT_CUT, 90, 95, 119, 124); }
TEST_F(ApprovedCover, AnErasedBoxBecomesPaper) { ExpectPaperAfterApprove(EDT_TOOL_ERASEAREA, 90, 95, 119, 124); }

// The ellipse and the polygon of a cut and of an erased area: pixels within a pixel and a
// half of the outline may go either way.
class ApprovedShapeCover : public ApprovedCover {
protected:
    void Ellipse(int32_t tool) {
        ExpectPaper(
            [&] {
                EXPECT_EQ(EDT_SelectTool(gui_, edit_, tool), 1);
                area_->element.type = EEL_TYPE_ELLIPSE;
                Send(EDT_LEFT_DOWN, 105, 110);
                Send(EDT_LEFT_MOVE, 112, 117);
                Send(EDT_LEFT_UP, 121, 122);
            },
            [&](EEL_OBJECT* e) -> Side {
                if (e->type != EEL_TYPE_ELLIPSE) return nullptr;
                const MPL_Point c = Pixel(e->u.ellipse.centre), k = Pixel(e->u.ellipse.corner);
                const double cx = c.x + 0.5, cy = c.y + 0.5, rx = std::abs(k.x - c.x) + 0.5, ry = std::abs(k.y - c.y) + 0.5;
                return [=](double x, double y) {
                    const auto within = [&](double grow) {
                        const double u = (x + 0.5 - cx) / (rx + grow), v = (y + 0.5 - cy) / (ry + grow);
                        return u * u + v * v <= 1.0;
                    };
                    return within(-1.5) ? 1 : within(1.5) ? -1 : 0;
                };
            });
    }
    void Polygon(int32_t tool) {
        ExpectPaper(
            [&] {
                EXPECT_EQ(EDT_SelectTool(gui_, edit_, tool), 1);
                area_->element.type = EEL_TYPE_POLYGON;
                for (const auto& p : {std::pair{88, 96}, {126, 100}, {112, 112}, {100, 126}}) Send(EDT_LEFT_DOWN, p.first, p.second);
                Send(EDT_RIGHT_DOWN, 100, 126);
                Send(EDT_RIGHT_UP, 100, 126);
            },
            [&](EEL_OBJECT* e) -> Side {
                if (e->type != EEL_TYPE_POLYGON || e->u.polygon.pointCount < 3) return nullptr;
                std::vector<std::pair<double, double>> q;
                for (uint32_t i = 0; i < e->u.polygon.pointCount; ++i) {
                    const MPL_Point p = Pixel(e->u.polygon.points[i]);
                    q.emplace_back(p.x + 0.5, p.y + 0.5);
                }
                return [q](double x, double y) {
                    x += 0.5, y += 0.5;
                    bool in = false;
                    double near = 1e9;
                    for (size_t i = 0, j = q.size() - 1; i < q.size(); j = i++) {
                        const auto [ax, ay] = q[j];
                        const auto [bx, by] = q[i];
                        if ((ay > y) != (by > y) && x < ax + (y - ay) * (bx - ax) / (by - ay)) in = !in;
                        const double dx = bx - ax, dy = by - ay, l = dx * dx + dy * dy;
                        const double t = l > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / l, 0.0, 1.0) : 0.0;
                        near = std::min(near, std::hypot(x - ax - t * dx, y - ay - t * dy));
                    }
                    return near <= 1.5 ? -1 : in ? 1 : 0;
                };
            });
    }
};

TEST_F(ApprovedShapeCover, ACutEllipseBecomesPaper) { Ellipse(EDT_EDIT_CUT); }
TEST_F(ApprovedShapeCover, AnErasedEllipseBecomesPaper) { Ellipse(EDT_TOOL_ERASEAREA); }
TEST_F(ApprovedShapeCover, ACutPolygonBecomesPaper) { Polygon(EDT_EDIT_CUT); }
TEST_F(ApprovedShapeCover, AnErasedPolygonBecomesPaper) { Polygon(EDT_TOOL_ERASEAREA); }

// The band and the preview: drawn inverting, so that Escape gives the window back exactly;
// the preview appears only once the pointer rests for the lag, at the pointer, and announces
// nothing; the drop announces the one element it placed.
TEST_F(PasteTool, BandAndRestingPreviewLeaveThePixelsAndOnlyTheDropAnnounces) {
    ASSERT_NE(CopyBox(80, 20, 179, 99), "");
    ASSERT_TRUE(TakePastes());
    ClientBinder binder;
    const RestLag lag(300);
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    area_->element.type = EEL_TYPE_PASTE;
    os::window::InvalidateRect(window_, nullptr, false);
    os::window::PumpMessages();
    const viwtest::Pixels before = viwtest::WindowPixels(window_);
    Send(EDT_LEFT_DOWN, 100, 100);
    EXPECT_NE(viwtest::WindowPixels(window_), before) << "no band";
    EXPECT_NE(area_->floatingPreview[5], 0) << "no preview element";
    Send(EDT_LEFT_MOVE, 150, 130);
    EXPECT_EQ(area_->floatingPreview[0], 0) << "shown before the pointer rested";
    os::clock::Advance(400);
    os::window::PumpMessages();
    ASSERT_EQ(area_->floatingPreview[0], 1) << "the rest showed no preview";
    // The preview's paste element has its corner at the pointer.
    auto* preview = reinterpret_cast<EEL_OBJECT*>(area_->floatingPreview[5]);
    EEL_OBJECT* paste = preview->type == EEL_TYPE_GROUP ? preview->u.group.first : preview;
    while (paste && paste->type != EEL_TYPE_PASTE) paste = paste->next;
    ASSERT_NE(paste, nullptr);
    MPL_Point at{area_->currentPoint[0], area_->currentPoint[1]};
    vx::edt::SnapToGrid(&at, map_, view_);
    EXPECT_EQ(paste->u.paste.rect.x1, at.x);
    EXPECT_EQ(paste->u.paste.rect.y1, at.y);
    EXPECT_TRUE(g_placed.empty()) << "a preview is not placed";
    Send(EDT_CHARACTER, 150, 130, 27);
    os::window::PumpMessages();
    EXPECT_EQ(area_->floatingPreview[5], 0);
    EXPECT_EQ(viwtest::WindowPixels(window_), before) << "Escape left band or preview on the window";
    // Pressed again, the drop places one element and says so once.
    Send(EDT_LEFT_DOWN, 100, 100);
    Send(EDT_LEFT_MOVE, 120, 110);
    os::clock::Advance(400);
    os::window::PumpMessages();
    Send(EDT_LEFT_UP, 120, 110);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0].element, vx::edt::EditData(edit_)->root->u.group.last);
    EXPECT_EQ(area_->floatingPreview[5], 0);
}

// A foreign bitmap's colours join the edit layer's table at the press, and the window's
// view of the layer holds them after the drop.
TEST_F(PasteTool, TheContentsColoursJoinTheEditLayersTable) {
    const uint32_t odd = 0x123456;  // blue 0x56, green 0x34, red 0x12
    const int w = 4, h = 2, row = 4;
    std::vector<uint8_t> dib(40 + 16 * 4 + size_t(row) * h, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40), put32(4, w), put32(8, h);
    dib[12] = 1, dib[14] = 4;
    put32(40, 0xFFFFFF);
    put32(44, odd);
    dib[40 + 64] = 0x11;
    PutBlock(cb::CF_DIB, dib);
    ASSERT_TRUE(TakePastes());
    auto own = [&] { return reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, edit_, DOC_VIEW_PALETTE)); };
    ASSERT_NE(own(), nullptr);
    ASSERT_FALSE(SEL_CLOR_IsColourPresent(own(), odd));
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_EDIT_PASTE), 1);
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    area_->element.type = EEL_TYPE_PASTE;
    Send(EDT_LEFT_DOWN, 100, 100);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(own(), odd));
    Send(EDT_LEFT_MOVE, 120, 110);
    Send(EDT_LEFT_UP, 120, 110);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(own(), odd));
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(docwin_, edit_, DOC_VIEW_PALETTE)), odd));
}

} // namespace
} // namespace edttest
