// The clipboard read behind a paste: our own area copy, and bitmaps another process left,
// become a clipboard layer whose paste element holds the raster on the clipboard
// in a "Paste Object" group; unusable blocks leave no layer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "edt_clipblock.h"
#include "edt_clipread.h"
#include "tools_fixture.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

namespace cb = os::clipboard;
namespace clip = vx::edt::clip;

std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class ClipRead : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        if (IsSkipped()) return;
        cb::ResetAll();
    }
    void TearDown() override {
        vx::edt::DestroyClipLayer(docwin_);
        cb::ResetAll();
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
};

// Our own copy of an area reads back from the raster block (it outranks the bitmap), the
// box as a hidden mask in front of the paste element.
TEST_F(ClipRead, OwnAreaCopyReadsBackAsPasteObjectWithItsMask) {
    if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "compare missing";
    ASSERT_EQ(EDT_SelectTool(gui_, edit_, EDT_EDIT_COPY), 1);
    area_->element.type = 3;
    Send(EDT_LEFT_DOWN, 80, 20);
    Send(EDT_LEFT_MOVE, 279, 119);
    Send(EDT_LEFT_UP, 279, 119);
    std::vector<uint8_t> block;
    ASSERT_EQ(clip::TakeClipboard(window_, 0, &block), clip::kReadRaster);
    clip::RasterBlock read;
    ASSERT_EQ(clip::ReadRasterBlock(block.data(), block.size(), &read), 0);
    const std::string cut = dir_ + "/cut.tif";
    {
        std::ofstream f(cut, std::ios::binary);
        f.write(reinterpret_cast<const char*>(block.data() + read.tiffOffset), std::streamsize(read.tiffSize));
    }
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
    // The raster is the cut's own size.
    EXPECT_EQ(std::to_string(cl->size[0]) + " " + std::to_string(cl->size[1]), Shell("identify -format '%w %h' " + cut));
}

// A 4-bit bitmap nine pixels wide another process left, with no pels per metre and no
// image size, reads whole at 200 dpi.
TEST_F(ClipRead, ForeignFourBitBitmapReadsWholeAt200Dpi) {
    if (access("/usr/bin/compare", X_OK) != 0) GTEST_SKIP() << "compare missing";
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
