// Area cut and copy through tool messages: the clipboard's bitmap read with python3's struct,
// the metafile played beside it, and a cut whose clipboard cannot be opened adds nothing.
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "edt_clipblock.h"
#include "edt_clipread.h"
#include "edt_cutcopy.h"
#include "tools_fixture.h"
#include "os/clipboard.h"
#include "os/bitmap.h"
#include "os/gmem.h"
#include "os/metafile.h"
#include "os/module.h"
#include "vx/flr.h"
#include "vx/egf_gui.h"
#include "vx/eel.h"
#include "vx/egf_draw.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

namespace cb = os::clipboard;

class CutCopy : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        if (IsSkipped()) return;
        ResetClipboard();
    }
    void TearDown() override {
        ResetClipboard();
        ToolsTest::TearDown();
    }
    // The region commands with their area setting at box.
    void Select(int32_t tool) {
        ASSERT_EQ(EDT_SelectTool(gui_, edit_, tool), 1);
        area_->element.type = 3;
    }
    void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Send(EDT_LEFT_DOWN, x0, y0);
        Send(EDT_LEFT_MOVE, x1, y1);
        Send(EDT_LEFT_UP, x1, y1);
    }
    // A box drawn with the box tool, the tool then put down.
    void DrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Select(EDT_TOOL_BOX);
        Drag(x0, y0, x1, y1);
        EDT_DeselectTool(gui_, edit_);
    }
    int Elements() {
        int n = 0;
        for (EEL_OBJECT* e = vx::edt::EditData(edit_)->root->u.group.first; e; e = e->next) ++n;
        return n;
    }
    std::vector<uint32_t> Formats() {
        std::vector<uint32_t> out;
        if (!cb::OpenClipboard(window_)) return out;
        for (uint32_t f = cb::EnumClipboardFormats(0); f; f = cb::EnumClipboardFormats(f)) out.push_back(f);
        cb::CloseClipboard();
        return out;
    }
    // The bytes of one format's block, empty when there is none.
    std::vector<uint8_t> Block(uint32_t format) {
        std::vector<uint8_t> out;
        if (!cb::OpenClipboard(window_)) return out;
        const uint8_t* p = nullptr;
        size_t n = 0;
        if (os::gmem::Read(cb::GetClipboardData(format), &p, &n)) out.assign(p, p + n);
        cb::CloseClipboard();
        return out;
    }
};

TEST_F(CutCopy, CopiedBoxLeavesTheScreenBitmap) {
    Select(EDT_EDIT_COPY);
    Drag(20, 20, 219, 119);
    const std::vector<uint8_t> dib = Block(cb::CF_DIB);
    ASSERT_FALSE(dib.empty());
    const std::string path = dir_ + "/cutcopy.dib";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(dib.data()), std::streamsize(dib.size()));
    }
    const std::string cmd = "/usr/bin/python3 -c \"import struct;d=open('" + path +
                            "','rb').read();h=struct.unpack('<IiiHHIIiiII',d[:40]);"
                            "print(h[0],h[1],h[2],h[4],h[7],h[8],len(d)==40+h[6])\"";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    EXPECT_EQ(out, "40 200 100 24 3780 3780 True\n");
    EXPECT_EQ(Elements(), 0) << "a copy adds nothing";
    EXPECT_TRUE(vx::edt::ClipboardHasData());
    // The bitmap is the first format set.
    const std::vector<uint32_t> formats = Formats();
    ASSERT_FALSE(formats.empty());
    EXPECT_EQ(formats[0], uint32_t(cb::CF_DIB));
}

// The metafile comes last, names us, has a frame of the area's size in 0.01 mm, and played
// at one to one gives the same pixels as the bitmap beside it.
TEST_F(CutCopy, CopiedBoxLeavesAMetafileOfTheSamePixels) {
    namespace bm = os::bitmap;
    namespace mf = os::metafile;
    Select(EDT_EDIT_COPY);
    Drag(80, 20, 279, 119);
    const std::vector<uint32_t> formats = Formats();
    ASSERT_GE(formats.size(), 2u);
    EXPECT_EQ(formats[0], uint32_t(cb::CF_DIB));
    auto firstOf = [&](uint32_t f) { return std::find(formats.begin(), formats.end(), f) - formats.begin(); };
    EXPECT_LT(firstOf(cb::CF_DIB), firstOf(cb::CF_ENHMETAFILE));
    const std::vector<uint8_t> emf = Block(cb::CF_ENHMETAFILE), dib = Block(cb::CF_DIB);
    ASSERT_FALSE(emf.empty());
    ASSERT_GT(dib.size(), 40u);
    const mf::HENHMETAFILE m = mf::SetEnhMetaFileBits(uint32_t(emf.size()), emf.data());
    ASSERT_NE(m, 0u);
    mf::EnhMetaHeader h;
    ASSERT_NE(mf::GetEnhMetaFileHeader(m, sizeof h, &h), 0u);
    ASSERT_GE(emf.size(), size_t(h.descriptionOffset) + 16);
    std::u16string description;
    for (uint32_t i = 0; i < h.descriptionChars && emf[h.descriptionOffset + 2 * i]; ++i)
        description += char16_t(emf[h.descriptionOffset + 2 * i]);
    EXPECT_EQ(description, u"VEXILOR");
    const bm::HDC screen = bm::GetDC(0);
    const int64_t wantW = int64_t(200) * bm::GetDeviceCaps(screen, os::gdi::HORZSIZE) * 100 /
                          bm::GetDeviceCaps(screen, os::gdi::HORZRES);
    EXPECT_EQ(h.frame.right - h.frame.left, wantW);
    // Played into a top-down 24-bit section the size of the area.
    bm::BitmapInfoHeader ih;
    ih.width = 200;
    ih.height = -100;
    ih.bitCount = 24;
    void* bits = nullptr;
    const bm::HBITMAP section = bm::CreateDIBSection(screen, &ih, nullptr, bm::DIB_RGB_COLORS, &bits);
    const bm::HDC mem = bm::CreateCompatibleDC(screen);
    ASSERT_TRUE(section && mem && bits);
    const os::Handle old = bm::SelectObject(mem, section);
    std::memset(bits, 0x7F, size_t(bm::DibRowBytes(200, 24)) * 100);
    const os::gdi::Rect to{0, 0, 200, 100};
    EXPECT_TRUE(mf::PlayEnhMetaFile(mem, m, &to));
    const size_t row = bm::DibRowBytes(200, 24);
    size_t differing = 0;
    for (int y = 0; y < 100; ++y)
        for (size_t x = 0; x < 200 * 3; ++x)
            differing += static_cast<uint8_t*>(bits)[size_t(y) * row + x] != dib[40 + size_t(99 - y) * row + x];
    EXPECT_EQ(differing, 0u);
    bm::SelectObject(mem, old);
    bm::DeleteDC(mem);
    bm::DeleteObject(section);
    bm::ReleaseDC(0, screen);
    mf::DeleteEnhMetaFile(m);
}

std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

// The raster block holds the box as a four-point polygon from 0 and a TIFF that libtiff
// reads: the page merged at the raster's resolution with the edit layer's box drawn in the
// area, which equals ImageMagick's crop of the page everywhere but under that box.
TEST_F(CutCopy, CopiedBoxLeavesTheRasterBlockOfThePageUnderIt) {
    if (access("/usr/bin/tiffinfo", X_OK) != 0 || access("/usr/bin/compare", X_OK) != 0)
        GTEST_SKIP() << "tiffinfo or compare missing";
    namespace clip = vx::edt::clip;
    // The page shown as the window fits it, its maps set.
    VIW_DisplayComponent(docwin_);
    os::window::PumpMessages();
    const MPL_Map* raster = vx::edt::LayerMap(docwin_, vx::edt::FirstLayer(page_));
    ASSERT_NE(raster, nullptr);
    // Window pixels to the raster's pixels, ordered.
    auto pixels = [&](const MPL_WinRect& win) {
        MPL_Rect disp{}, page{}, comp{};
        EXPECT_EQ(MPL_WINtoDISP(&win, &disp), 0);
        EXPECT_EQ(MPL_DISPtoPAGE(&disp, &page, raster), 0);
        EXPECT_EQ(MPL_PAGEtoCOMP(&page, &comp, raster), 0);
        return MPL_Rect{std::min(comp.x1, comp.x2), std::max(comp.x1, comp.x2), std::min(comp.y1, comp.y2),
                        std::max(comp.y1, comp.y2)};
    };
    // The merge draws the edit layer through the element library.
    vx::later::Elements e = vx::later::Get().elements;
    e.drawLayer = EEL_DrwLayer;
    vx::later::Set(e);
    DrawBox(130, 60, 180, 100);
    ASSERT_EQ(Elements(), 1);
    Select(EDT_EDIT_COPY);
    Drag(90, 20, 229, 139);
    const std::vector<uint32_t> formats = Formats();
    auto at = [&](uint32_t f) { return std::find(formats.begin(), formats.end(), f) - formats.begin(); };
    ASSERT_LT(at(clip::RasterFormat()), std::ptrdiff_t(formats.size()));
    EXPECT_LT(at(cb::CF_DIB), at(clip::RasterFormat()));
    EXPECT_LT(at(clip::RasterFormat()), at(cb::CF_ENHMETAFILE));
    std::vector<uint8_t> block;
    ASSERT_EQ(clip::TakeClipboard(window_, 0, &block), clip::kReadRaster);
    ASSERT_GT(block.size(), clip::kShapeSize + 32);
    auto word = [&](size_t at) {
        return int32_t(uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
                       uint32_t(block[at + 3]) << 24);
    };
    EXPECT_EQ(word(0), 3);
    ASSERT_EQ(word(120), 4);
    int32_t minX = INT32_MAX, minY = INT32_MAX;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, word(clip::kShapeSize + 8 * size_t(i)));
        minY = std::min(minY, word(clip::kShapeSize + 8 * size_t(i) + 4));
    }
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(minY, 0);
    clip::RasterBlock read;
    ASSERT_EQ(clip::ReadRasterBlock(block.data(), block.size(), &read), 0);
    EXPECT_EQ(read.tiffOffset, clip::kShapeSize + 32);
    const std::string tif = dir_ + "/area.tif";
    {
        std::ofstream f(tif, std::ios::binary);
        f.write(reinterpret_cast<const char*>(block.data() + read.tiffOffset), std::streamsize(read.tiffSize));
    }
    EXPECT_EQ(std::system(("tiffinfo -D " + tif + " >/dev/null 2>&1").c_str()), 0) << Output("tiffinfo " + tif + " 2>&1");
    EXPECT_EQ(block[read.tiffOffset], 'I');
    const MPL_Rect area = pixels(MPL_WinRect{90, 20, 230, 140});
    const std::string size = Output("identify -format '%w %h' " + tif);
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2) << size;
    EXPECT_NEAR(w, area.x2 - area.x1, 2);
    EXPECT_NEAR(h, area.y2 - area.y1, 2);
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(area.x1) + "+" +
                             std::to_string(area.y1);
    const std::string cropped = dir_ + "/crop.tif";
    ASSERT_EQ(std::system(("convert " + dir_ + "/fax.tif -crop " + crop + " +repage " + cropped).c_str()), 0);
    EXPECT_NE(Output("compare -metric AE " + tif + " " + cropped + " null: 2>&1"), "0") << "the box is not merged";
    // Blanked under the box (its frame and a few pixels around it), the two are the same.
    const MPL_Rect box = pixels(MPL_WinRect{130, 60, 181, 101});
    const std::string blank = " -fill white -draw 'rectangle " + std::to_string(box.x1 - area.x1 - 12) + "," +
                              std::to_string(box.y1 - area.y1 - 12) + " " + std::to_string(box.x2 - area.x1 + 12) +
                              "," + std::to_string(box.y2 - area.y1 + 12) + "' ";
    ASSERT_EQ(std::system(("convert " + tif + blank + dir_ + "/a.png && convert " + cropped + blank + dir_ + "/b.png")
                              .c_str()),
              0);
    EXPECT_EQ(Output("compare -metric AE " + dir_ + "/a.png " + dir_ + "/b.png null: 2>&1"), "0") << crop << blank;
}

TEST_F(CutCopy, ACutAddsItsCoverOnlyWhenTheClipboardTookTheData) {
    Select(EDT_EDIT_CUT);
    const std::string log = dir_ + "/cutcopy.log";
    std::remove(log.c_str());
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_LOG), 0);
    cb::FailNext(cb::Operation::Open);
    Drag(30, 30, 120, 90);
    MSG_Logout();
    MSG_Login(nullptr, MSG_MODE_QUIET);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Failed to open the Clipboard."), std::string::npos) << text;
    EXPECT_EQ(Elements(), 0);
    EXPECT_TRUE(Formats().empty());
    EXPECT_FALSE(vx::edt::ClipboardHasData());
    Select(EDT_EDIT_CUT);
    Drag(30, 30, 120, 90);
    ASSERT_EQ(Elements(), 1);
    EEL_OBJECT* cover = vx::edt::EditData(edit_)->root->u.group.last;
    EXPECT_EQ(cover->type, 3u);
    EXPECT_EQ(EEL_FLAG_STA(cover->flags), 1u);
    EXPECT_FALSE(Formats().empty());
}

} // namespace
} // namespace edttest

#include "edt_region.h"

namespace edttest {
namespace {

using RegionCommands = CutCopy;

TEST_F(RegionCommands, CutRegionCoversItWithOneUndoItemAndATinyOneCutsNothing) {
    const MPL_WinRect tiny{40, 40, 40, 90};
    EXPECT_EQ(iEDT_CutRegion(docwin_, page_, &tiny), 0);
    EXPECT_EQ(Elements(), 0);
    EXPECT_TRUE(Formats().empty());
    const MPL_WinRect rect{40, 40, 140, 100};
    EXPECT_EQ(iEDT_CutRegion(docwin_, page_, &rect), 0);
    ASSERT_EQ(Elements(), 1);
    EXPECT_EQ(vx::edt::EditData(edit_)->root->u.group.last->type, 65u);
    EXPECT_FALSE(Formats().empty());
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_UNDO), 0);
    EXPECT_EQ(EEL_FLAG_DEL(vx::edt::EditData(edit_)->root->u.group.last->flags), 1u);
    // A copy leaves the layer as it was.
    EXPECT_EQ(iEDT_CopyRegion(docwin_, page_, &rect), 0);
    EXPECT_EQ(Elements(), 1);
}

TEST_F(RegionCommands, SelectAndDeselectTakeTheElementsInside) {
    Select(EDT_TOOL_BOX);
    area_->element.type = 3;
    Drag(50, 50, 80, 80);
    ASSERT_EQ(Elements(), 1);
    EEL_OBJECT* e = vx::edt::EditData(edit_)->root->u.group.last;
    // Regions around the element's frame and beside it, in window pixels.
    MPL_Rect frame{};
    ASSERT_NE(EEL_GetObjectMerInDSP(e, &frame, vx::edt::LayerMap(docwin_, edit_)), -1);
    MPL_WinRect f{};
    ASSERT_EQ(MPL_DISPtoWIN(&frame, &f), 0);
    const MPL_WinRect around{f.left - 5, f.top - 5, f.right + 5, f.bottom + 5};
    const MPL_WinRect elsewhere{f.right + 10, f.top, f.right + 40, f.bottom};
    EXPECT_EQ(iEDT_SelectObjectsInRegion(docwin_, page_, &elsewhere), 0);
    EXPECT_EQ(EEL_FLAG_SEL(e->flags), 0u);
    EXPECT_EQ(iEDT_SelectObjectsInRegion(docwin_, page_, &around), 0);
    EXPECT_EQ(EEL_FLAG_SEL(e->flags), 1u);
    EXPECT_EQ(iEDT_DeselectObjectsInRegion(docwin_, page_, &around), 0);
    EXPECT_EQ(EEL_FLAG_SEL(e->flags), 0u);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    EXPECT_EQ(iEDT_SelectObjectsInRegion(docwin_, page_, &around), -1);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit_));
}

// ---- selection cut and copy ----

std::string g_written;
extern "C" int32_t WriteSelection(OBJ_Object* layer, OBJ_Object* handle, const char* name, const char* second) {
    g_written = std::string(name) + "|" + second;
    if (!EEL_ObjectsSelected(layer)) return -1;
    return FLR_Write(handle, "SYMBOL", 6) == 6 ? 0 : -1;
}

// The selection under the select tool: a copy puts the pictures of its frame and, once a
// vector hub writes one, its symbol in our element format (after the text, before the raster
// block), and changes nothing; a cut deletes the elements in one undo step, and nothing when
// the clipboard could not take the data.
TEST_F(CutCopy, TheSelectionGoesOnTheClipboardAndACutDeletesItOnlyOnceItIsThere) {
    DrawBox(40, 40, 120, 90);
    ASSERT_EQ(Elements(), 1);
    EEL_OBJECT* box = vx::edt::EditData(edit_)->root->u.group.last;
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_GROUP_SELECT), 1);
    EEL_SelectAll(vx::edt::LayerView(docwin_, edit_));
    // Our element format is registered under the product's name.
    const std::string product = MSG_GetProductName() ? MSG_GetProductName() : "";
    if (product.empty()) MSG_SetProductName("Raster Tovane");
    namespace clip = vx::edt::clip;
    auto has = [&](const std::vector<uint32_t>& f, uint32_t x) { return std::find(f.begin(), f.end(), x) != f.end(); };

    // Without a vector hub (the engine folder's library kept out of its row).
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(0, 0);
    ASSERT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_COPY), 0);
    std::vector<uint32_t> formats = Formats();
    EXPECT_TRUE(has(formats, cb::CF_DIB));
    EXPECT_TRUE(has(formats, clip::RasterFormat()));
    EXPECT_TRUE(has(formats, cb::CF_ENHMETAFILE));
    const uint32_t own = EGF_GetProprietaryClipboardFormat();
    ASSERT_NE(own, 0u);
    EXPECT_FALSE(has(formats, own)) << "no vector hub, yet an element block";
    EXPECT_FALSE(EEL_FLAG_DEL(box->flags));
    EXPECT_EQ(VIW_GetCurrentGroupTool(docwin_), EDT_GROUP_SELECT);

    // A vector hub under its own library id writes the symbol.
    static constexpr const char* kHub = "VX_eflcut.dll";
    os::module::SetSystemEntry(kHub, "iEFL_WriteSelectedObjectsAsSymbol", (void*)&WriteSelection);
    os::module::SetSystemModule(kHub, true);
    const os::Handle hub = os::module::LoadLibrary(kHub);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(0, hub);
    {
        ASSERT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_COPY), 0);
        formats = Formats();
        const auto at = [&](uint32_t f) { return std::find(formats.begin(), formats.end(), f) - formats.begin(); };
        ASSERT_TRUE(has(formats, own));
        EXPECT_LT(at(cb::CF_DIB), at(own));
        EXPECT_LT(at(own), at(clip::RasterFormat()));
        const std::vector<uint8_t> block = Block(own);
        EXPECT_EQ(std::string(block.begin(), block.end()), "SYMBOL");
        EXPECT_EQ(g_written, "clipboard symbol|temp");
    }

    cb::FailNext(cb::Operation::Open);
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_CUT), 0);
    EXPECT_FALSE(EEL_FLAG_DEL(box->flags)) << "cut without the clipboard";
    EEL_SelectAll(vx::edt::LayerView(docwin_, edit_));
    ASSERT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_CUT), 0);
    EXPECT_TRUE(EEL_FLAG_DEL(box->flags));
    EXPECT_TRUE(vx::edt::ClipboardHasData());
    EXPECT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_UNDO), 0);
    EXPECT_FALSE(EEL_FLAG_DEL(box->flags));

    vx::imh::ClearTable();
    os::module::FreeLibrary(hub);
    os::module::SetSystemModule(kHub, false);
    MSG_SetProductName(product.c_str());
}

// Copied elements paste back as elements: the vector hub writes them in our element format,
// the paste reads that block into the clipboard layer and drops a copy at the pointer; a block
// of that format that does not read leaves the copy's raster picture to paste instead.
TEST_F(CutCopy, CopiedElementsPasteBackAsElements) {
    DrawBox(40, 40, 120, 90);
    ASSERT_EQ(Elements(), 1);
    DrawBox(130, 40, 180, 70);
    ASSERT_EQ(Elements(), 2);
    const uint32_t boxType = vx::edt::EditData(edit_)->root->u.group.last->type;
    const std::string product = MSG_GetProductName() ? MSG_GetProductName() : "";
    if (product.empty()) MSG_SetProductName("Raster Tovane");
    vx::imh::ResetStubModules();  // the engine folder's vector hub
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_GROUP_SELECT), 1);
    EEL_SelectAll(vx::edt::LayerView(docwin_, edit_));
    ASSERT_EQ(EDT_ToolCommand(docwin_, page_, EDT_EDIT_COPY), 0);
    const uint32_t own = EGF_GetProprietaryClipboardFormat();
    ASSERT_NE(own, 0u);
    if (Block(own).empty()) {
        MSG_SetProductName(product.c_str());
        GTEST_SKIP() << "no vector hub in the engine folder";
    }
    EEL_DeselectAll(vx::edt::LayerView(docwin_, edit_));

    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    vx::edt::ClipLayer cl;
    ASSERT_TRUE(vx::edt::FindClipLayer(docwin_, &cl));
    EXPECT_EQ(uint32_t(cl.kind), own);
    EXPECT_LT(cl.rect.x1, cl.rect.x2);
    const std::vector<uint8_t> raster = Block(vx::edt::clip::RasterFormat());
    ASSERT_FALSE(raster.empty());
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_EDIT_COPY), 1);
    area_->element.type = EEL_TYPE_PASTE;
    Send(EDT_LEFT_DOWN, 150, 100);
    Send(EDT_LEFT_MOVE, 160, 110);
    Send(EDT_LEFT_UP, 160, 110);
    EXPECT_FALSE(vx::edt::FindClipLayer(docwin_, &cl));
    ASSERT_EQ(Elements(), 3);
    EEL_OBJECT* put = vx::edt::EditData(edit_)->root->u.group.last;
    ASSERT_EQ(put->type, uint32_t(EEL_TYPE_GROUP)) << "both boxes together";
    int boxes = 0;
    for (EEL_OBJECT* e = put->u.group.first; e; e = e->next) boxes += e->type == boxType;
    EXPECT_EQ(boxes, 2) << "the elements themselves, not a picture of them";

    // A block of our format the hub cannot read: the raster picture is pasted.
    ASSERT_TRUE(cb::OpenClipboard(window_));
    cb::EmptyClipboard();
    const char junk[] = "SYMBOL";
    cb::SetClipboardData(own, os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, junk, sizeof junk));
    cb::SetClipboardData(vx::edt::clip::RasterFormat(),
                         os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, raster.data(), raster.size()));
    cb::CloseClipboard();
    ASSERT_EQ(EDT_GetClipboardData(docwin_), 1);
    ASSERT_TRUE(vx::edt::FindClipLayer(docwin_, &cl));
    EXPECT_EQ(cl.kind, vx::edt::clip::kReadRaster);
    MSG_SetProductName(product.c_str());
}

} // namespace
} // namespace edttest
