// Client API rows over document windows of real G4 TIFFs: each group's rows packed at their
// offsets and sent through CallServerFunction, their results checked against the engine's
// own answers or a round trip; and the marshalling's edge cases (counts past the block,
// texts running to its end, no room for an output, results kept off on failure).
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/flr.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

// A call block: header, then fields at their offsets.
struct Blk {
    // The whole block, zero-filled, so a field no test packs reads as 0 or as an empty text.
    // Copying a Blk copies these bytes, which lets a test keep a snapshot from before the call.
    std::vector<uint8_t> v;
    // The header takes bytes 0 to 59 and the fields start at 60, so `size` must be at least 60.
    // The name may fill bytes 20 to 59; snprintf cuts it at 39 characters plus the NUL, so it
    // can't reach the first field.
    Blk(const char* name, uint32_t size) : v(size, 0) {
        Put(0, 0x075DC09E, 4);
        Put(4, size, 4);
        Put(8, 1, 2);
        snprintf(reinterpret_cast<char*>(&v[20]), 40, "%s", name);
    }
    // Writes the low `n` bytes of `x`, lowest first: Put(64, 0x0102, 2) stores 02 then 01. A
    // negative number is passed as uint32_t(-1) and becomes all FF. Nothing checks the range, so
    // `at + n` must stay within the block.
    Blk& Put(size_t at, uint32_t x, int n) {
        for (int i = 0; i < n; ++i) v[at + size_t(i)] = uint8_t(x >> (8 * i));
        return *this;
    }
    Blk& U16(size_t at, uint32_t x) { return Put(at, x, 2); }
    Blk& U32(size_t at, uint32_t x) { return Put(at, x, 4); }
    Blk& F64(size_t at, double x) {
        memcpy(&v[at], &x, 8);
        return *this;
    }
    // Texts one after another from `at`.
    Blk& Text(size_t at, std::initializer_list<std::string> texts) {
        // Each text goes in with its NUL and the next one starts right behind it: {"Owner",
        // "Alice"} at 68 puts Owner in 68 to 73 and Alice in 74 to 79. A receiver finds the second
        // text only by walking past the first.
        for (const auto& t : texts) {
            memcpy(&v[at], t.c_str(), t.size() + 1);
            at += t.size() + 1;
        }
        return *this;
    }
    // Zero-extends, so a signed 16-bit answer must be cast through uint16_t before it is compared:
    // -1 comes back as 65535, not as 0xFFFFFFFF.
    uint32_t G16(size_t at) const { return uint32_t(v[at] | v[at + 1] << 8); }
    uint32_t G32(size_t at) const {
        return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
    }
    double GF64(size_t at) const {
        double x = 0;
        memcpy(&x, &v[at], 8);
        return x;
    }
    // Reads up to the first NUL, so the block must hold one at or after `at`.
    std::string Str(size_t at) const { return reinterpret_cast<const char*>(&v[at]); }
    // Only the bare pointer is passed, so the size word at offset 4 is what tells the callee where
    // the block ends. Results come back in the same bytes and often land on the arguments; read an
    // argument before the call, not after it.
    int32_t Call() { return CallServerFunction(v.data()); }
};

// Gives each test a window on a three-page document and the ids of that window, its page, the
// page's first raster layer and the document. The tests pass these ids in blocks, often handing a
// page id where a layer is wanted to provoke a refusal.
class CapiRows : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // A skip or a failed ASSERT here returns from SetUp, and gtest then doesn't run the test
        // body, so the bodies may rely on every id below being set.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // With item 26 at 0 a raster operation answers a new window; the Despeckle test depends on
        // this start value and later sets it to 1 to see the other behaviour.
        sw_.Set(26, 0);
        tif_ = ThreePages(dir_, "three");
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif_.c_str(), 1, &count, &docwin_), 0);
        OBJ_Object* w = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
        ASSERT_NE(w, nullptr);
        OBJ_Object* page = PageOf(w);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(DOC_LoadAllData(page), 0);
        // The client size is fixed and its messages are pumped before any test asks for zoom or
        // visible area, because those answers depend on the window's size.
        ClientSize(WindowOf(w), 500, 400);
        win::PumpMessages();
        hwnd_ = WindowOf(w);
        page_ = OBJ_GetObjectIDTrace(page, VX_HERE);
        layer_ = OBJ_GetObjectIDTrace(FirstRaster(page), VX_HERE);
        // The document is the root of the object tree that the page belongs to.
        doc_ = OBJ_GetObjectIDTrace(OBJ_GetRootTrace(page, VX_HERE), VX_HERE);
    }
    Switches sw_;
    std::string tif_;
    uint32_t docwin_ = 0, page_ = 0, layer_ = 0, doc_ = 0;
    VXHANDLE hwnd_ = 0;
};

// One row of a group: its block, the answer expected, and what the results must show.
struct Row {
    // Used only in the failure trace; it has no effect on the call.
    const char* group;
    const char* name;
    uint32_t size;
    std::function<void(Blk&)> pack;
    // Either a fixed code or whatever the engine answered when asked directly, so a row also
    // passes when both refuse in the same way.
    int32_t result;
    std::function<void(const Blk&)> check;
};

TEST_F(CapiRows, ARowOfEachGroupUnpacksItsFieldsAndWritesItsResults) {
    // The engine's own answers, asked directly.
    int16_t layerCount = 0;
    ASSERT_EQ(IMPL_GetNumberLayers(docwin_, page_, &layerCount), 0);
    double s = 0;
    int32_t zx = 0, zy = 0;
    // This call and the others whose result is kept rather than asserted may fail for this
    // document. The row must then return the same code, and its check skips the values.
    const int32_t zoomResult = IMPL_GetZoomFactor(docwin_, 0, &s, &zx, &zy);
    int16_t areaUnits = 0;
    int32_t a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    const int32_t areaResult = IMPL_GetVisiblePageArea(docwin_, page_, &areaUnits, &a1, &a2, &a3, &a4);
    double m[4] = {}, vm[4] = {};
    ASSERT_EQ(IMPL_GetObjectMER(&m[0], &m[1], &m[2], &m[3], layer_, 1), 0);
    const int32_t visibleResult = IMPL_GetVisibleObjectMER(&vm[0], &vm[1], &vm[2], &vm[3], docwin_, layer_, 1);
    double limit = 0;
    const int32_t limitResult = IMPL_GetDeskewLimits(layer_, &limit);
    double mm = 0;
    ASSERT_EQ(IUTL_UnitConversion(VN_UNITS_INCH, 2, VN_UNITS_MM, &mm), 0);
    // 80 characters and a NUL. The block uses the same width: the first text is at 64 and the
    // second at 64 + 81 = 145.
    char english[81] = {}, local[81] = {};
    const int32_t languageResult = IMPL_GetLanguage(english, local);
    char tool[1100] = {};
    const int32_t toolResult = IMPL_GetSystemToolAttribute(1, 1, tool);
    uint32_t documentID = 0;
    ASSERT_EQ(IMPL_GetDocumentID(page_, &documentID), 0);
    double scale = 0;
    int16_t calUnits = 0, calSet = 0;
    const int32_t calibrationResult = IMPL_GetPageCalibration(docwin_, page_, &scale, &calUnits, &calSet);

    // The lambdas capture the answers above by reference, so the table must stay in this scope.
    const Row rows[] = {
        {"document windows", "GetDocumentWindows", 100, [](Blk& b) { b.U16(64, 8); }, 0,
         [&](const Blk& b) {
             // An ASSERT inside a lambda leaves only that lambda; the loop still goes on to the
             // next row.
             ASSERT_EQ(b.G16(60), 1u);
             EXPECT_EQ(b.G32(64), docwin_);
         }},
        {"document windows", "GetHWndFromDocwinID", 80, [&](Blk& b) { b.U32(60, docwin_); }, 0,
         [&](const Blk& b) { EXPECT_EQ(b.G32(64), hwnd_); }},
        {"document windows", "GetDocwinIDFromHWnd", 80, [&](Blk& b) { b.U32(64, hwnd_); }, 0,
         [&](const Blk& b) { EXPECT_EQ(b.G32(60), docwin_); }},
        {"documents", "GetDocumentID", 80, [&](Blk& b) { b.U32(60, page_); }, 0,
         [&](const Blk& b) { EXPECT_EQ(b.G32(60), documentID); }},
        {"pages", "GetPageCalibration", 100, [&](Blk& b) { b.U32(72, docwin_).U32(76, page_); }, calibrationResult,
         [&](const Blk& b) {
             if (calibrationResult != 0) return;
             // The window id went in at 72 and the page id at 76. The scale fills 64 to 71 and the
             // two words at 72 and 74 replace the window id, so all arguments must be read before
             // any result is written.
             EXPECT_DOUBLE_EQ(b.GF64(64), scale);
             EXPECT_EQ(b.G16(72), uint32_t(uint16_t(calUnits)));
             EXPECT_EQ(b.G16(74), uint32_t(uint16_t(calSet)));
         }},
        {"layers", "GetLayerIDs", 100, [&](Blk& b) { b.U32(60, page_).U16(64, 8); }, 0,
         [&](const Blk& b) {
             // The count replaces the page id at 60, and the ids start at 64, over the capacity
             // that was sent there. Eight ids would end at 96, inside the 100 bytes.
             EXPECT_EQ(b.G16(60), uint32_t(layerCount));
             EXPECT_EQ(b.G32(64), layer_);
         }},
        {"layers", "GetLayerInfo", 900, [&](Blk& b) { b.U32(60, docwin_).U32(64, layer_); }, 0,
         [](const Blk& b) {
             EXPECT_EQ(b.G32(68), 1200u) << "width in pixels";
             EXPECT_EQ(b.G32(72), 900u) << "height in pixels";
             EXPECT_EQ(b.G32(76), 200u) << "x resolution";
             EXPECT_NE(b.Str(304).find("three.tif"), std::string::npos) << "the file name at 304";
         }},
        {"layers", "GetLayerInfo", 900, [&](Blk& b) { b.U32(60, docwin_).U32(64, page_); }, VN_ERR_INVALID_LAYER,
         [](const Blk& b) { EXPECT_EQ(b.G32(68), 0u) << "nothing written"; }},
        {"views", "GetZoomFactor", 100, [&](Blk& b) { b.U32(72, docwin_); }, zoomResult,
         [&](const Blk& b) {
             if (zoomResult != 0) return;
             EXPECT_DOUBLE_EQ(b.GF64(64), s);
             EXPECT_EQ(int32_t(b.G32(72)), zx);
             EXPECT_EQ(int32_t(b.G32(76)), zy);
         }},
        {"views", "GetVisiblePageArea", 100, [&](Blk& b) { b.U32(60, docwin_).U32(64, page_); }, areaResult,
         [&](const Blk& b) {
             if (areaResult != 0) return;
             // Four 32-bit edges lie at 60, 64, 68 and 72, covering both ids that were sent; the
             // first and last are enough to show a shifted offset.
             EXPECT_EQ(int32_t(b.G32(60)), a1);
             EXPECT_EQ(int32_t(b.G32(72)), a4);
             EXPECT_EQ(b.G16(76), uint32_t(uint16_t(areaUnits)));
         }},
        // One block serves both rows, the word at 74 telling them apart.
        {"views", "GetObjectMER", 100, [&](Blk& b) { b.U32(64, docwin_).U32(68, layer_).U16(72, 1); }, 0,
         [&](const Blk& b) {
             // Four reals at 64, 72, 80 and 88 overwrite the window, the layer, the units and the
             // word at 74 that picks the row's behaviour.
             EXPECT_DOUBLE_EQ(b.GF64(64), m[0]);
             EXPECT_DOUBLE_EQ(b.GF64(88), m[3]);
         }},
        {"views", "GetVisibleObjectMER", 100,
         [&](Blk& b) { b.U32(64, docwin_).U32(68, layer_).U16(72, 1).U16(74, 1); }, visibleResult,
         [&](const Blk& b) {
             if (visibleResult == 0) EXPECT_DOUBLE_EQ(b.GF64(80), vm[2]);
         }},
        {"raster", "GetDeskewLimits", 100, [&](Blk& b) { b.U32(72, layer_); }, limitResult,
         [&](const Blk& b) {
             if (limitResult == 0) EXPECT_DOUBLE_EQ(b.GF64(64), limit);
         }},
        {"units", "UnitConversion", 100,
         [](Blk& b) { b.U32(64, VN_UNITS_INCH).F64(72, 2).U32(80, VN_UNITS_MM); }, 0,
         [&](const Blk& b) { EXPECT_DOUBLE_EQ(b.GF64(64), mm); }},
        {"languages", "GetLanguage", 300, [](Blk&) {}, languageResult,
         [&](const Blk& b) {
             if (languageResult != 0) return;
             EXPECT_EQ(b.Str(64), english);
             EXPECT_EQ(b.Str(145), local);
         }},
        {"tools", "GetSystemToolAttribute", 1200, [](Blk& b) { b.U16(64, 1).U16(66, 1).U16(70, 1000); }, toolResult,
         [&](const Blk& b) {
             if (toolResult == 0) EXPECT_EQ(b.Str(72), tool);
         }},
    };
    // Every row gets a fresh block, so no result leaks into the next one, and EXPECT keeps the
    // loop running after a mismatch.
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.group) + ": " + r.name);
        Blk b(r.name, r.size);
        r.pack(b);
        EXPECT_EQ(b.Call(), r.result);
        r.check(b);
    }
}

TEST_F(CapiRows, SettersAndGettersMeetThroughTheirBlocks) {
    // Layers: a colour set as the engine would set it, read back by the older row.
    const int32_t direct = IMPL_SetLayerRGBColor(docwin_, layer_, 1, 2, 3);
    Blk set("SetLayerRGBColor", 80);
    set.U32(60, docwin_).U32(64, layer_).U16(68, 10).U16(70, 20).U16(72, 30);
    ASSERT_EQ(set.Call(), direct);
    if (direct == 0) {
        Blk get("GetLayerRGBColor", 80);
        get.U32(60, docwin_).U32(64, layer_);
        ASSERT_EQ(get.Call(), 0);
        EXPECT_EQ(get.G16(60), 10u);
        EXPECT_EQ(get.G16(64), 30u);
    }
    Blk bad("SetLayerRGBColor", 80);
    bad.U32(60, docwin_).U32(64, page_);
    EXPECT_EQ(bad.Call(), VN_ERR_INVALID_LAYER);

    // A new layer on the page, counted.
    Blk layer("NewLayer", 80);
    layer.U32(60, page_).U16(64, 2);
    const int32_t made = layer.Call();
    // A refusal is accepted here, and there is then nothing to count.
    if (made == 0) {
        EXPECT_NE(layer.G32(60), 0u);
        Blk n("GetNumberLayers", 80);
        n.U32(60, docwin_).U32(64, page_);
        ASSERT_EQ(n.Call(), 0);
        int16_t direct = 0;
        ASSERT_EQ(IMPL_GetNumberLayers(docwin_, page_, &direct), 0);
        EXPECT_EQ(n.G16(60), uint32_t(direct));
    }

    // Stamps: a watermark row and its stamp twin share their handler.
    Blk text("SetWatermarkString", 200);
    // Written through the watermark name and read back through the stamp name with the same -1 at
    // 72 and 3 at 84, so the text is found only if both rows reach the same store.
    text.U32(72, uint32_t(-1)).U16(84, 3).Text(92, {"CONFIDENTIAL"});
    ASSERT_EQ(text.Call(), 0);
    Blk back("GetStampString", 200);
    // The word at 86 is the room for the text, NUL included. The text comes back from 82, over the
    // words at 84 and 86.
    back.U32(72, uint32_t(-1)).U16(84, 3).U16(86, 100);
    ASSERT_EQ(back.Call(), 0);
    EXPECT_EQ(back.Str(82), "CONFIDENTIAL");
    Blk cut("GetStampString", 200);
    cut.U32(72, uint32_t(-1)).U16(84, 3).U16(86, 5);
    ASSERT_EQ(cut.Call(), VN_WARN_BUFFER_TOO_SMALL);
    // Room for 5 gives four characters and the NUL, along with a warning instead of an error, so
    // here a non-zero result still comes with written output.
    EXPECT_EQ(cut.Str(82), "CONF");
    // The font name from 82 lands on the upper half of the units word.
    Blk font("GetStampFont", 200);
    font.U32(72, uint32_t(-1)).U16(84, 0).U16(86, 60);
    const int32_t fr = font.Call();
    if (fr == 0) {
        char name[64] = {};
        double size = 0;
        int32_t units = 0, colour = 0;
        ASSERT_EQ(IMPL_GetStampFont(-1, 0, sizeof name, name, &size, &units, &colour), 0);
        EXPECT_EQ(font.Str(82), name);
        // The units are a 32-bit value at 80 to 83, but the name starts at 82, so only the low 16
        // bits survive to be compared.
        EXPECT_EQ(font.G16(80), uint32_t(units) & 0xFFFFu);
        EXPECT_DOUBLE_EQ(font.GF64(64), size);
    }

    // Pens: a pen set through its block and read through the other.
    Blk pen("SetVectorPen", 200);
    pen.F64(64, 0.5).F64(72, 2).F64(80, 1).U32(104, 0x0000FF).U16(108, 2).U16(110, 2).U16(112, 7);
    const int32_t pr = pen.Call();
    Blk readPen("GetVectorPen", 200);
    // The word at 112 names the pen in both blocks; the other fields are read at the offsets where
    // the setter packed them.
    readPen.U16(112, 7);
    if (pr == 0) {
        ASSERT_EQ(readPen.Call(), 0);
        EXPECT_EQ(readPen.G32(104), 0x0000FFu);
        EXPECT_EQ(readPen.G16(110), 2u);
        EXPECT_NEAR(readPen.GF64(72), 2.0, 1e-6);
    }

    // User attributes: the data after the id's NUL, and back.
    Blk ua("SetUserAttribute", 200);
    // The 6 at 66 counts the data with its NUL. "Owner" and its NUL take 68 to 73, so the data is
    // read from 74 to 79.
    ua.U32(60, page_).U16(66, 6).Text(68, {"Owner", "Alice"});
    ASSERT_EQ(ua.Call(), 0);
    Blk ub("GetUserAttribute", 200);
    // The word at 64 is the room for the data. The answer puts the length held at 60 and the data
    // from 62, over both that room and the id text at 68.
    ub.U32(60, page_).U16(64, 40).Text(68, {"Owner"});
    ASSERT_EQ(ub.Call(), 0);
    char data[40] = {};
    uint16_t held = 0;
    ASSERT_EQ(IMPL_GetUserAttribute(page_, "Owner", sizeof data, &held, data), 0);
    EXPECT_EQ(ub.G16(60), uint32_t(held));
    EXPECT_EQ(ub.Str(62), "Alice");

    // Pages: a new page next to the current page of a window named by itself, by its
    // document, and by an id that names neither.
    int16_t pages = 0;
    ASSERT_EQ(IMPL_GetNumberPages(doc_, &pages), 0);
    Blk byWindow("NewPage", 80);
    byWindow.U32(60, docwin_);
    ASSERT_EQ(byWindow.Call(), 0);
    EXPECT_NE(byWindow.G32(64), 0u);
    Blk byDocument("NewPage", 80);
    byDocument.U32(60, doc_);
    ASSERT_EQ(byDocument.Call(), 0);
    int16_t after = 0;
    ASSERT_EQ(IMPL_GetNumberPages(doc_, &after), 0);
    // One page from the call by window and one from the call by document; the count was taken
    // before either.
    EXPECT_EQ(after, pages + 2);
    Blk byNothing("NewPage", 80);
    byNothing.U32(60, 0x00FFFFF0u);
    EXPECT_EQ(byNothing.Call(), VN_ERR_INVALID_OBJECT);

    // Location ids: one taken, then given back.
    Blk loc("AllocateLocationID", 80);
    ASSERT_EQ(loc.Call(), 0);
    Blk freed("FreeLocationID", 80);
    freed.U16(60, loc.G16(60));
    EXPECT_EQ(freed.Call(), 0);
}

TEST_F(CapiRows, RasterOperationsAnswerTheirNewWindow) {
    Blk despeckle("Despeckle", 80);
    despeckle.U32(60, docwin_).U16(64, 2);
    ASSERT_EQ(despeckle.Call(), 0);
    // The answer replaces the window id at 60, so `docwin_` is what it must be compared with.
    const uint32_t made = despeckle.G32(60);
    EXPECT_NE(made, docwin_);
    EXPECT_NE(API_DocwinFromID(made), nullptr) << "a window that shows the new page";
    Blk windows("GetDocumentWindows", 100);
    windows.U16(64, 8);
    ASSERT_EQ(windows.Call(), 0);
    EXPECT_EQ(windows.G16(60), 2u);

    // With item 26 set the operation answers the window it was given.
    sw_.Set(26, 1);
    Blk again("Despeckle", 80);
    again.U32(60, docwin_).U16(64, 2);
    ASSERT_EQ(again.Call(), 0);
    EXPECT_EQ(again.G32(60), docwin_);

    Blk crop("CropLayer", 100);
    // The id at 68 is where this row expects a layer.
    crop.U32(60, docwin_).U32(68, page_);
    EXPECT_EQ(crop.Call(), VN_ERR_INVALID_LAYER) << "a page is not a layer";
}

TEST_F(CapiRows, ARasterizedDocumentTravelsInTwoSteps) {
    if (!rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    Blk r("RasterizeFileToMemory", 440);
    // The output is asked for at 400 by 300, which tiffinfo confirms below. The text at 140 has
    // 128 bytes, up to the word at 268.
    r.U32(60, doc_).U32(64, 400).U32(68, 300).U16(84, 32).U16(88, 1).Text(140, {""}).Text(272, {"Arial"});
    r.U16(268, 24).U16(408, 0).U16(404, 2);
    ASSERT_EQ(r.Call(), 0);
    // The first call answers only a size and a handle, written over the document id and the width.
    // The bytes themselves are collected by the second call.
    const uint32_t size = r.G32(60), handle = r.G32(64);
    ASSERT_GT(size, 0u);
    // Exactly the header plus the data: the bytes arrive from 60 onwards, over the size and handle
    // that asked for them.
    Blk fetch("GetDocObjectData", 60 + size);
    fetch.U32(60, size).U32(64, handle);
    ASSERT_EQ(fetch.Call(), 0);
    const std::string file = dir_ + "/raster.tif";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // tiffinfo opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(&fetch.v[60]), size);
    rastertest::Run({"tiffinfo", file}, dir_ + "/info.txt");
    const std::string info = rastertest::ReadBytes(dir_ + "/info.txt");
    EXPECT_NE(info.find("Image Width: 400 Image Length: 300"), std::string::npos) << info;
    // A text past its 128 bytes is refused.
    Blk longText("RasterizeFileToMemory", 440);
    longText.U32(60, doc_).U16(84, 32);
    // Fills 140 to 269, and the zero at 270 still ends the text well inside the block. The refusal
    // therefore comes from the field's 128 bytes, not from the end of the block.
    memset(&longText.v[140], 'x', 130);
    longText.Text(272, {"Arial"});
    EXPECT_EQ(longText.Call(), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(CapiRows, MarshallingEdgesRefuseWithoutWriting) {
    struct Edge {
        const char* why;
        const char* name;
        uint32_t size;
        std::function<void(Blk&)> pack;
        int32_t result;
    };
    // Most cases miss by little: in the SetUserAttribute row "Key" and its NUL end at 72, and 5
    // bytes of data would reach 77 in a block of 76. The huge count tests the sum instead:
    // 0xFFFFFFF0 + 72 in 32 bits wraps to 56, which would look as if it fitted.
    const Edge edges[] = {
        {"a text running to the block's end", "ImportLayer", 72,
         [&](Blk& b) {
             b.U32(60, page_);
             // Fills 68 to 71, the last four bytes of a 72-byte block, so no NUL follows.
             memset(&b.v[68], 'a', 4);
         },
         VN_ERR_INVALID_PARAMETERS},
        {"the second of two texts running to the end", "SaveSymbol", 70,
         [&](Blk& b) {
             b.U32(60, layer_).Text(64, {"a"});
             // The first text and its NUL take 64 and 65; this fills 66 to 69, the rest of the
             // block. The first text is valid, so the refusal must come from checking the second
             // one too.
             memset(&b.v[66], 'b', 4);
         },
         VN_ERR_INVALID_PARAMETERS},
        {"no room for an output text", "GetStandardPaperSizes", 80, [](Blk& b) { b.U16(60, 0); },
         VN_ERR_INVALID_PARAMETERS},
        {"a byte count past the block", "LoadMemoryDocument", 100, [](Blk& b) { b.U32(68, 29); },
         VN_ERR_INVALID_PARAMETERS},
        {"a huge byte count", "LoadMemoryDocument", 100, [](Blk& b) { b.U32(68, 0xFFFFFFF0u); },
         VN_ERR_INVALID_PARAMETERS},
        {"a command count past the block", "SetButtonBarDefinition", 70, [](Blk& b) { b.U16(60, 1).U16(62, 4); },
         VN_ERR_INVALID_PARAMETERS},
        {"a record size past the block", "PlaceHotspotBLOB", 80, [&](Blk& b) { b.U32(60, layer_).U16(64, 15); },
         VN_ERR_INVALID_PARAMETERS},
        {"a description past the block", "PlaceVectorObject", 80, [&](Blk& b) { b.U32(60, layer_).U16(68, 9); },
         VN_ERR_INVALID_PARAMETERS},
        {"user data past the block", "SetUserAttribute", 76,
         [&](Blk& b) { b.U32(60, page_).U16(66, 5).Text(68, {"Key"}); }, VN_ERR_INVALID_PARAMETERS},
        {"a phone number past its field", "FaxDocumentWindow", 200,
         [&](Blk& b) {
             b.U32(60, docwin_);
             // The digits end at 133 and zeros follow up to 200, so the text is terminated inside
             // the block but too long for its own field.
             memset(&b.v[64], '5', 70);
         },
         VN_ERR_INVALID_PARAMETERS},
        {"a bad layer", "GetLayerProperties", 200, [&](Blk& b) { b.U32(60, page_).U16(64, 100).Text(68, {"1"}); },
         VN_ERR_INVALID_LAYER},
        {"a menu intercept without a window", "InterceptMenuAction", 80, [](Blk& b) { b.U16(68, 151).U16(70, 1); },
         VN_ERR_MUST_SET_HWND},
        {"an invented transfer", "GetDocObjectData", 100, [](Blk& b) { b.U32(60, 10).U32(64, 0xABCDu); },
         VN_ERR_INVALID_PARAMETERS},
    };
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.why);
        Blk b(e.name, e.size);
        e.pack(b);
        const Blk sent = b;
        EXPECT_EQ(CallServerFunction(b.v.data()), e.result);
        // Compares every byte, header included, so even a partial result written before the
        // refusal shows up.
        EXPECT_EQ(b.v, sent.v) << "the block keeps what was sent";
    }

    // An id list capped by the block whatever count the client gives.
    Blk ids("GetDocumentWindows", 68);
    // The ids start at 64 in a block of 68, which leaves room for exactly one, whatever the 60000
    // says.
    ids.U16(64, 60000);
    ASSERT_EQ(ids.Call(), 0);
    EXPECT_EQ(ids.G16(60), 1u);
    EXPECT_EQ(ids.G32(64), docwin_);
    // A list longer than the count asked for: the first ids and 2.
    Blk formats("GetFormatList", 200);
    formats.U16(60, 1).U16(62, 2);
    const int32_t fr = formats.Call();
    if (fr == VN_WARN_BUFFER_TOO_SMALL) EXPECT_EQ(formats.G16(60), 2u);
    else EXPECT_EQ(fr, 0);
}

// The rows' data file, every handled row: its arguments packed at their offsets with ids that
// name nothing, numbers of 1, reals of 1.0 and empty texts. No handler may read or write
// outside the block, and a row that fails keeps the client's bytes (the two rows whose
// words are written whatever the answer aside).
struct DataRow {
    // `handler` is "-" for a row without one, which the tests pass over. `in` lists the arguments
    // as "offset type name" entries separated by "; ".
    std::string name, handler, in;
};

std::vector<DataRow> RowsOfTheDataFile() {
    // If the file can't be opened the list is simply empty, and the minimum counts in the tests
    // turn that into a failure.
    std::ifstream in(std::string(VX_TEST_SOURCE_DIR) + "/../../capi/capi_rows.tsv");
    std::vector<DataRow> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            // On the last column `tab` is npos and substr stops at the end of the line. Empty
            // columns are kept, so the column numbers below stay right.
            f.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        // Lines with fewer than five columns are dropped without a message.
        if (f.size() >= 5) rows.push_back({f[0], f[3], f[4]});
    }
    return rows;
}

// Where the row's last numeric field ends (60 for none).
uint32_t FieldsEnd(const std::string& in) {
    uint32_t end = 60;
    for (size_t at = 0; at < in.size();) {
        const size_t next = in.find("; ", at);
        char type[16] = {};
        unsigned offset = 0;
        if (sscanf(in.substr(at, next - at).c_str(), "%u %15s", &offset, type) == 2 && offset >= 60) {
            const std::string t = type;
            // A text counts as one byte, just enough for its NUL, and types not listed count as
            // two. For example, a u32 at 60 and a u16 at 64 give an end of 66.
            const uint32_t width = t == "f64" ? 8 : t == "u32" || t == "s32" ? 4 : t == "text" ? 1 : 2;
            end = std::max(end, offset + width);
        }
        at = next == std::string::npos ? in.size() : next + 2;
    }
    return end;
}

// The ids a field's name asks for; without them every id names nothing.
struct Ids {
    // 0x00FFFF00 stands for an id that names nothing. A `window` of 0 also tells IdFor that no
    // real ids were given.
    uint32_t docwin = 0x00FFFF00u, page = 0x00FFFF00u, layer = 0x00FFFF00u, document = 0x00FFFF00u, window = 0;
    std::string file;   // for a field naming a file; empty texts otherwise
};

uint32_t IdFor(const std::string& field, const Ids& ids) {
    std::string n = field;
    for (char& c : n) c = char(tolower(uint8_t(c)));
    // The order decides when a name matches more than once: one holding both "layer" and "page"
    // gets the layer. A field that only says "obj" gets the page, which is an object too.
    if (n.find("docwin") != std::string::npos) return ids.docwin;
    if (n.find("layer") != std::string::npos) return ids.layer;
    if (n.find("page") != std::string::npos) return ids.page;
    if (n.find("document") != std::string::npos) return ids.document;
    if (n.find("obj") != std::string::npos) return ids.page;
    if (n.find("hwnd") != std::string::npos) return ids.window;
    // A 32-bit field that is not an id gets 1 when real ids are in use. Otherwise it gets
    // 0x00FFFF00, about 16.7 million, so a count or size field asks for far more than the block
    // holds.
    return ids.window ? 1 : 0x00FFFF00u;
}

void PackFields(Blk& b, const std::string& in, const Ids& ids = Ids()) {
    for (size_t at = 0; at < in.size();) {
        const size_t end = in.find("; ", at);
        const std::string field = in.substr(at, end - at);
        at = end == std::string::npos ? in.size() : end + 2;
        char type[16] = {}, name[64] = {};
        unsigned offset = 0;
        // Asks for 8 bytes of room whatever the type, so the widest write stays in bounds. In a
        // tight block the last fields are therefore left at zero: a u32 at 64 in 68 bytes is
        // skipped.
        if (sscanf(field.c_str(), "%u %15s %63s", &offset, type, name) < 2 || offset < 60 || offset + 8 > b.v.size())
            continue;
        const std::string t = type;
        if (t == "u32" || t == "s32") b.U32(offset, IdFor(name, ids));
        else if (t == "u16" || t == "s16") b.U16(offset, 1);
        else if (t == "f64") b.F64(offset, 1.0);
        else if (t == "text" && !ids.file.empty() && offset + ids.file.size() + 1 < b.v.size()) {
            std::string n = name;
            for (char& c : n) c = char(tolower(uint8_t(c)));
            if (n.find("file") != std::string::npos) b.Text(offset, {ids.file});
        }
    }
}

TEST_F(CapiRows, EveryHandledRowOfTheDataFileStaysInsideItsBlock) {
    // Rows that end the engine, reach the network, empty folders or scan.
    const std::set<std::string> skipped = {"EndVexilor", "Terminate", "TerminateInstance", "InternetFileHTTPUpload",
                                           "FlushDownloadDirectory", "StartScan", "ScanToWindows", "ProcessCmdLine",
                                           "CloseAllDocumentWindows", "ShowDialog", "InvokeExternalDialog",
                                           "GenerateCommandReport"};
    // Rows exempt from the unchanged-block check because they write their words even when they
    // fail.
    const std::set<std::string> writeAlways = {"ProcessOperations"};
    const auto rows = RowsOfTheDataFile();
    ASSERT_GT(rows.size(), 400u);
    int ran = 0;
    for (const DataRow& r : rows) {
        if (r.handler == "-" || skipped.count(r.name)) continue;
        // A roomy block, and one that ends with the row's last field.
        for (const uint32_t size : {1024u, FieldsEnd(r.in)}) {
            SCOPED_TRACE(r.name + " in " + std::to_string(size) + " bytes");
            Blk b(r.name.c_str(), size);
            PackFields(b, r.in);
            const Blk sent = b;
            const int32_t result = b.Call();
            ++ran;
            EXPECT_LE(result, 2);
            // Only success and the too-small warning may change the block.
            if (result != 0 && result != VN_WARN_BUFFER_TOO_SMALL && !writeAlways.count(r.name))
                EXPECT_EQ(b.v, sent.v) << "a failed row keeps the client's bytes (" << result << ")";
        }
    }
    // Each row runs twice, so this asks for more than 280 handled rows.
    EXPECT_GT(ran, 560);
}

TEST_F(CapiRows, EveryHandledRowMeetsARealWindowPageAndLayer) {
    // Besides the rows above: rows that take the window, page or document away, print, or
    // wait for a person.
    const std::set<std::string> skipped = {
        "EndVexilor", "Terminate", "TerminateInstance", "InternetFileHTTPUpload", "FlushDownloadDirectory",
        "StartScan", "ScanToWindows", "ProcessCmdLine", "CloseAllDocumentWindows", "ShowDialog", "InvokeExternalDialog",
        "GenerateCommandReport", "CloseDocumentWindow", "UnloadDocument", "UnloadPage", "UnloadPages", "DeleteObject",
        "ReplaceDocument", "FlushWorklist", "PrintDocumentWindow", "PrintAreaDocumentWindow", "FaxDocumentWindow",
        "UnregisterExternalWindow", "HandleExternalWindow", "EditUndo", "EditRedo", "SelectedSetCommand"};
    const std::set<std::string> writeAlways = {"ProcessOperations"};
    // The ids are taken once and shared by the whole loop, so a row that destroys one of these
    // objects would spoil the rows after it; such rows belong in `skipped`.
    Ids ids;
    ids.docwin = docwin_;
    ids.page = page_;
    ids.layer = layer_;
    ids.document = doc_;
    ids.window = hwnd_;
    // Rows that take a file name get this path in the test's own folder.
    ids.file = dir_ + "/row-output";
    int answered = 0, ran = 0;
    for (const DataRow& r : RowsOfTheDataFile()) {
        if (r.handler == "-" || skipped.count(r.name)) continue;
        SCOPED_TRACE(r.name);
        Blk b(r.name.c_str(), 1024);
        PackFields(b, r.in, ids);
        const Blk sent = b;
        const int32_t result = b.Call();
        ++ran;
        answered += result == 0;
        EXPECT_LE(result, 2);
        if (result != 0 && result != VN_WARN_BUFFER_TOO_SMALL && !writeAlways.count(r.name))
            EXPECT_EQ(b.v, sent.v) << "a failed row keeps the client's bytes (" << result << ")";
        // Handles the messages a row leaves behind before the next row runs on the same window.
        win::PumpMessages();
    }
    EXPECT_GT(ran, 250);
    // Without a minimum of successes the test would also pass if every row refused its arguments.
    EXPECT_GT(answered, 60) << "rows that found what they were given";
}

} // namespace
