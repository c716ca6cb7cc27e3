// TIFF annotation data built here from the tag's layout: each mark type's elements, colours,
// the note's order, highlights, text layout and stamps, the frame, and data whose sizes,
// counts and offsets lie.
#include "tiffannot.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Emits the value low byte first whatever the byte order of the machine running the test. The char
// cast keeps the low eight bits of each shifted value, so 0x0000FF becomes FF 00 00 00.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
}

// The tag's data: the 8-byte header, then records.
struct Block {
    // Eight zero bytes stand for the header. The builder methods append to this string and return
    // the block, so chained calls give records in call order, and a default Block is a header with
    // nothing after it.
    std::string bytes = std::string(8, '\0');
    // The defaults make a straight line (type 3), so a test sets just the fields it checks. One
    // Mark can be changed and passed to mark() again, because mark() copies the values out into
    // bytes.
    struct Mark {
        uint32_t type = 3;
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        uint32_t colour1 = 0x0000FF, colour2 = 0x00FF00;   // written byte 0 first; red is byte 2
        uint32_t highlight = 0, lineSize = 2;
        int32_t fontHeight = 12, weight = 400;
        uint8_t italic = 0, underline = 0, strike = 0;
        std::string face = "DejaVu Sans";
        // Used both as the size the record announces and as the length its body is padded or cut
        // to, so the two agree even for an unusual size such as 200.
        uint32_t size = 164;
    };
    // Builds the body at fixed offsets. The ten leading words take 40 bytes, then zero fill moves
    // the font height to offset 48, the weight to 64 and the face name to 76. Changing the order
    // or dropping a resize shifts every field after it.
    Block& mark(const Mark& m) {
        std::string a;
        Put32(a, m.type);
        Put32(a, uint32_t(m.left));
        Put32(a, uint32_t(m.top));
        Put32(a, uint32_t(m.right));
        Put32(a, uint32_t(m.bottom));
        Put32(a, m.colour1);
        Put32(a, m.colour2);
        Put32(a, m.highlight);
        // A zero word at offset 32, which keeps the line size at offset 36.
        Put32(a, 0);
        Put32(a, m.lineSize);
        a.resize(48, '\0');
        Put32(a, uint32_t(m.fontHeight));
        a.resize(64, '\0');
        Put32(a, uint32_t(m.weight));
        a += char(m.italic);
        a += char(m.underline);
        a += char(m.strike);
        a.resize(76, '\0');
        a += m.face;
        // The face is the last field, so this fill also ends the name. At 164 bytes there is room
        // for 88 from offset 76, and a face of 88 characters or more would leave no closing zero.
        a.resize(m.size, '\0');
        Put32(bytes, 5);
        Put32(bytes, m.size);
        bytes += a;
        return *this;
    }
    // Two sizes are written. The outer one counts the eight-byte name and the inner length word,
    // the inner one just the data: two points make 24 bytes of data, so the outer size is 36 and
    // the inner 24.
    Block& named(uint32_t type, const char* name, const std::string& data) {
        Put32(bytes, type);
        Put32(bytes, 12 + uint32_t(data.size()));
        std::string n(name);
        // The name field is exactly eight bytes. Both names used here fill it, so no closing zero
        // follows them; a longer name would be cut and a shorter one filled with zeros.
        n.resize(8, '\0');
        bytes += n;
        Put32(bytes, uint32_t(data.size()));
        bytes += data;
        return *this;
    }
    // The default count of ~0u means the real number of points. Another value is written as given,
    // which lets a test announce more points than the data holds.
    Block& points(const std::vector<std::pair<int32_t, int32_t>>& pts, uint32_t count = ~0u) {
        std::string d;
        Put32(d, 0);
        Put32(d, count == ~0u ? uint32_t(pts.size()) : count);
        for (auto [x, y] : pts) {
            Put32(d, uint32_t(x));
            Put32(d, uint32_t(y));
        }
        return named(6, "OiAnoDat", d);
    }
    // The length word leaves out the closing zero that follows the text. For "note" it says 4
    // while the data is 21 bytes long: four words, four characters and the zero.
    Block& text(const std::string& t, int32_t orientation = 0) {
        std::string d;
        Put32(d, uint32_t(orientation));
        Put32(d, 0);
        Put32(d, 0);
        Put32(d, uint32_t(t.size()));
        d += t;
        d += '\0';
        return named(6, "OiAnText", d);
    }
};

// Gives a test a layer of its own with an edit descriptor and a view map, which Read needs: the
// elements are made under the descriptor's root and the map is handed to the reader.
class TiffAnnot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        layer_ = DOC_CreateLayer("Tiff Annotation Layer", nullptr, DOC_LOADED, 0, 3, 0);
        ASSERT_NE(layer_, nullptr);
        ASSERT_NE(EEL_CreateEdtDesc(layer_, 0, VX_HERE), nullptr);
        map_ = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP));
        ASSERT_NE(map_, nullptr);
        // Set explicitly, so results that go through the map do not depend on the values a new
        // layer starts with.
        MPL_SetElemMap(200, 200, 0, 0, map_);
    }
    void TearDown() override {
        // SetUp can stop at a failed assertion before the layer exists, and TearDown still runs
        // then.
        if (layer_) OBJ_DestroyObjectTrace(layer_, VX_HERE);
    }
    // Takes the block in through the core's stub or straight through tiffannot::ReadBlock, then
    // lists what hangs under the root. The pointers belong to the layer, so they last until
    // TearDown. The list holds whatever the root has, including elements from an earlier Read on
    // the same layer.
    std::vector<EEL_OBJECT*> Read(const Block& b, bool throughStub = false) {
        if (throughStub) {
            EXPECT_EQ(EFL_ReadTiffAnnot(layer_, map_, reinterpret_cast<const uint8_t*>(b.bytes.data()),
                                        uint32_t(b.bytes.size()), uint32_t(0)),
                      0);
        } else {
            auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA));
            EEL_EDTDESC* d = EEL_GetEdtDesc(data);
            tiffannot::ReadBlock(layer_, map_, d->root, reinterpret_cast<OBJ_Object*>(DOC_Get(layer_, DOC_GET_DESCRIPTOR, 0, 0)),
                                 reinterpret_cast<const uint8_t*>(b.bytes.data()), uint32_t(b.bytes.size()));
        }
        std::vector<EEL_OBJECT*> out;
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer_, DOC_PROP_EDIT_DATA));
        for (EEL_OBJECT* e = EEL_GetEdtDesc(data)->root->u.group.first; e; e = e->next) out.push_back(e);
        return out;
    }
    std::string log_;
    size_t logStart_ = 0;
    OBJ_Object* layer_ = nullptr;
    MPL_Map* map_ = nullptr;
};

// Marks carry whole coordinates and elements fixed-point ones with 12 fraction bits, so a mark's
// 10 is 40960 in an element.
constexpr int32_t U = 4096;

TEST_F(TiffAnnot, HeaderOnlyMakesNothing) {
    EXPECT_TRUE(Read(Block{}, true).empty()) << "without a mark there is no frame to add";
}

TEST_F(TiffAnnot, AStraightLineJoinsTheFirstTwoPointsOfItsList) {
    Block b;
    Block::Mark m;
    m.type = 3, m.left = 10, m.top = 20, m.right = 50, m.bottom = 70;
    // Points are offsets from the mark's left and top: (1, 2) on a corner of (10, 20) gives (11,
    // 22), and (30, 40) gives (40, 60). The last two points must leave no trace.
    b.mark(m).points({{1, 2}, {30, 40}, {5, 5}, {9, 9}});
    const std::vector<EEL_OBJECT*> e = Read(b, true);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(EGF_GetObjectClass(e[0]), EEL_CLASS_POLYGON) << "the frame comes first";
    // The frame is the element with the MSK flag set; it spans the marks and precedes them in the
    // root.
    EXPECT_EQ(EEL_FLAG_MSK(e[0]->flags), 1u);
    EXPECT_EQ(e[0]->u.polygon.points[0].x, 10 * U);
    // Point 0 is the frame's left top and point 2 the corner diagonally opposite, here right 50
    // and bottom 70.
    EXPECT_EQ(e[0]->u.polygon.points[2].y, 70 * U);
    ASSERT_EQ(EGF_GetObjectClass(e[1]), EEL_CLASS_LINE);
    EXPECT_EQ(e[1]->u.line.start.x, 11 * U);
    EXPECT_EQ(e[1]->u.line.start.y, 22 * U);
    EXPECT_EQ(e[1]->u.line.end.x, 40 * U);
    EXPECT_EQ(e[1]->u.line.end.y, 60 * U);
    EXPECT_EQ(e[1]->u.line.line.colour, 0x0000FFu);
    EXPECT_DOUBLE_EQ(e[1]->u.line.line.width.value, 2.0);
}

TEST_F(TiffAnnot, ANoteIsTwoShadowsARectangleAndTextInColourTwo) {
    Block b;
    Block::Mark m;
    m.type = 10, m.left = 100, m.top = 100, m.right = 400, m.bottom = 200, m.colour1 = 0x00FFFF, m.colour2 = 0x123456;
    b.mark(m).text("note");
    const std::vector<EEL_OBJECT*> e = Read(b);
    // Five elements: the frame, two shadow lines, the rectangle and the text, in drawing order, so
    // the rectangle lies over the shadows and the text over the rectangle.
    ASSERT_EQ(e.size(), 5u);
    ASSERT_EQ(EGF_GetObjectClass(e[1]), EEL_CLASS_LINE);
    // The shadow stands one past the right edge (400 + 1), starts six below the top (100 + 6) and
    // ends two below the bottom (200 + 2). The horizontal one starts six right of the left edge at
    // the same 202.
    EXPECT_EQ(e[1]->u.line.start.x, 401 * U);
    EXPECT_EQ(e[1]->u.line.start.y, 106 * U);
    EXPECT_EQ(e[1]->u.line.end.y, 202 * U) << "the vertical shadow first";
    // The shadow's width has unit 1 and a fixed value, so the mark's line size of 2 does not reach
    // it.
    EXPECT_EQ(e[1]->u.line.line.width.unit, 1u);
    EXPECT_DOUBLE_EQ(e[1]->u.line.line.width.value, 0.02);
    ASSERT_EQ(EGF_GetObjectClass(e[2]), EEL_CLASS_LINE);
    EXPECT_EQ(e[2]->u.line.start.x, 106 * U);
    EXPECT_EQ(e[2]->u.line.start.y, 202 * U);
    ASSERT_EQ(EGF_GetObjectClass(e[3]), EEL_CLASS_POLYGON);
    EXPECT_EQ(e[3]->u.polygon.area.lineColour, 0x123456u) << "the outline in colour 2";
    EXPECT_EQ(e[3]->u.polygon.area.fillColour, 0x00FFFFu);
    ASSERT_EQ(EGF_GetObjectClass(e[4]), EEL_CLASS_TEXT);
    EXPECT_EQ(e[4]->u.text.parms.colour, 0x123456u);
    // The laid-out text gains a space in front, as the layout checks further down show too.
    EXPECT_STREQ(e[4]->u.text.text, " note");
    EXPECT_EQ(e[4]->u.text.anchor.x, 100 * U);
}

TEST_F(TiffAnnot, BlackAndWhiteBecomeOneColourAndHighlightsFillStyleThree) {
    struct Case {
        uint32_t colour, expected, highlight, fill;
    };
    // Black and white both come out as 0xFFFFFF, while 0x332211 passes unchanged. The fill style
    // follows the highlight word alone: 1 gives 3 and 0 gives 1.
    const Case cases[] = {{0x000000, 0xFFFFFF, 1, 3}, {0xFFFFFF, 0xFFFFFF, 0, 1}, {0x332211, 0x332211, 1, 3}};
    for (const Case& c : cases) {
        // Each case needs an empty layer, since Read returns everything under the root and the
        // size check expects just the frame and one rectangle.
        TearDown();
        SetUp();
        Block b;
        Block::Mark m;
        m.type = 6, m.left = 1, m.top = 1, m.right = 9, m.bottom = 9, m.colour1 = c.colour, m.highlight = c.highlight;
        m.lineSize = 3;
        b.mark(m);
        const std::vector<EEL_OBJECT*> e = Read(b);
        ASSERT_EQ(e.size(), 2u);
        const EEL_POLYGON& g = e[1]->u.polygon;
        EXPECT_EQ(g.area.lineColour, c.expected) << std::hex << c.colour;
        EXPECT_EQ(g.area.fillColour, c.expected);
        // The fill style sits in the low four bits of the flags, so the other bits are masked off.
        EXPECT_EQ(g.area.areaFlags & 0xFu, c.fill);
        // A line size of 3 arrives as 3.01 on a rectangle, whereas the straight line above keeps
        // its 2 exactly.
        EXPECT_DOUBLE_EQ(g.area.width.value, 3.01);
    }
}

TEST_F(TiffAnnot, TextsStampsAndTheirLayout) {
    Block b;
    Block::Mark m;
    // The first text has a box 2000 wide, so nothing has to give. The stamp reuses the same mark
    // with a box of 40 and a height of 60, which its words cannot fit.
    m.type = 7, m.left = 0, m.top = 0, m.right = 2000, m.bottom = 100;
    b.mark(m).text("");
    m.type = 9, m.right = 40, m.fontHeight = 60;
    b.mark(m).text("A STAMP TOO WIDE FOR ITS BOX");
    const std::vector<EEL_OBJECT*> e = Read(b);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_STREQ(e[1]->u.text.text, " ") << "an empty text is one space";
    ASSERT_EQ(EGF_GetObjectClass(e[2]), EEL_CLASS_TEXT);
    EXPECT_LT(e[2]->u.text.parms.height.value, 60.0) << "the stamp shrank";
    EXPECT_GE(e[2]->u.text.parms.height.value, 0.0);
    // The layout on a width of ten a character.
    auto width = [](const char*, size_t n) { return 10.0 * double(n); };
    // At ten a character four fit in 45 and five do not. The first line holds four letters beside
    // its leading space, the later ones three letters plus theirs.
    EXPECT_EQ(tiffannot::LayOutText("abcdefghij", 45, 10, nullptr, width), " abcd\r\n efg\r\n hij")
        << "a word wider than the box breaks before the first character past it";
    // A break between words is written \n\r and one inside a word \r\n, so the two can be told
    // apart in the result. Two words with their space would need 50 of the 45.
    EXPECT_EQ(tiffannot::LayOutText("aa bb cc", 45, 10, nullptr, width), " aa\n\r bb\n\r cc");
    EXPECT_EQ(tiffannot::LayOutText("ab\r\ncd", 1000, 10, nullptr, width), " ab\r\n cd");
    // A box narrower than one character: the scan ends, within twice the text plus 40.
    const std::string wide(500, 'W');
    // Each character is 10 wide against a box of 5, so no break can ever make one fit. The bound
    // for 500 characters is 1041.
    const std::string laid = tiffannot::LayOutText(wide, 5, 10, nullptr, width);
    EXPECT_LE(laid.size(), 2 * wide.size() + 40 + 1);
}

TEST_F(TiffAnnot, MarksOnOneLeftEdgeGetAFrameFiftyThousandUnitsWide) {
    Block b;
    Block::Mark m;
    // Left equals right in both marks, so the frame would have no width. The marks bring no points
    // and make no element of their own, which leaves the frame alone in the list.
    m.type = 3, m.left = 70, m.right = 70, m.top = 10, m.bottom = 90;
    b.mark(m);
    m.top = 100, m.bottom = 120;
    b.mark(m);
    const std::vector<EEL_OBJECT*> e = Read(b);
    ASSERT_EQ(e.size(), 1u);
    const EEL_POINT* p = e[0]->u.polygon.points;
    EXPECT_EQ(p[0].x, 70 * U);
    // 70 * 4096 is 286720, so the right edge lands on 336720. The vertical extent needs no such
    // help: it runs from the smaller top, 10, to the larger bottom, 120.
    EXPECT_EQ(p[2].x, 70 * U + 50000);
    EXPECT_EQ(p[3].x, 70 * U + 50000);
    EXPECT_EQ(p[1].y, 120 * U);
    EXPECT_EQ(p[0].y, 10 * U);
}

TEST_F(TiffAnnot, SizesCountsAndOffsetsAreHeldToTheData) {
    Block b;
    Block::Mark m;
    m.type = 4, m.left = 5, m.top = 5, m.right = 50, m.bottom = 50, m.size = 200;   // read to 164, passed by its size
    b.mark(m).points({{0, 0}, {1, 1}, {2, 2}}, 30000);   // a count past its data keeps what is there
    Put32(b.bytes, 77);
    Put32(b.bytes, 4);
    b.bytes += "skip";   // a record of another kind is passed over by its size
    b.points({{3, 3}, {4, 4}});
    Block cut = b;
    cut.named(6, "OiAnText", std::string(100, 'x'));
    // The last record announces 112 bytes after its type and size, and 62 are left after the cut.
    cut.bytes.resize(cut.bytes.size() - 50);   // a block longer than the data is not read
    const std::vector<EEL_OBJECT*> e = Read(cut);
    // The frame and two polylines. The second points record has no mark of its own and is drawn
    // with the last mark read, although a skipped record lies between them.
    ASSERT_EQ(e.size(), 3u);
    ASSERT_EQ(EGF_GetObjectClass(e[1]), EEL_CLASS_POLYLINE);
    EXPECT_EQ(e[1]->u.polyline.pointCount, 3u);
    // The third point is (2, 2) on a corner of (5, 5), so x is 7 whole units.
    EXPECT_EQ(e[1]->u.polyline.points[2].x, 2 * U + 5 * U);
    ASSERT_EQ(EGF_GetObjectClass(e[2]), EEL_CLASS_POLYLINE);
    EXPECT_EQ(e[2]->u.polyline.pointCount, 2u);
}

// A TIFF written by PIL with the block in its tag 32932, as tiffinfo sees it, opened by the
// engine host: the annotation layer is drawn over the page.
TEST_F(TiffAnnot, ATiffWithAnnotationsPaintsItsMarksInTheHost) {
    if (!fs::exists(VX_ENGINE_DIR "/vxhost") || !fs::exists("/usr/bin/tiffinfo")) GTEST_SKIP() << "no host or tiffinfo";
    const std::string dir = efltest::CaseDir("tiffannot");
    ASSERT_FALSE(dir.empty());
    Block b;
    Block::Mark m;
    m.type = 6, m.left = 20, m.top = 20, m.right = 120, m.bottom = 60, m.colour1 = 0x0000FF;
    b.mark(m);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // script that reads them runs.
    std::ofstream(dir + "/block.bin", std::ios::binary) << b.bytes;
    const std::string script = "import sys\nfrom PIL import Image, TiffImagePlugin\n"
                               "im = Image.new('RGB', (200, 100), 'white')\n"
                               "info = TiffImagePlugin.ImageFileDirectory_v2()\n"
                               "info.tagtype[32932] = 7\n"
                               "info[32932] = open(sys.argv[1], 'rb').read()\n"
                               "im.save(sys.argv[2], tiffinfo=info, dpi=(100, 100))\n";
    std::ofstream(dir + "/make.py") << script;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + dir + "/make.py' '" + dir + "/block.bin' '" + dir + "/page.tif'").c_str()), 0);
    // The shell returns the status of the pipeline's last command, so this is 0 when grep finds
    // the tag number in the output.
    ASSERT_EQ(std::system(("/usr/bin/tiffinfo '" + dir + "/page.tif' 2>&1 | grep -q 32932").c_str()), 0)
        << "tiffinfo sees the tag";
    const std::string appdata = dir + "/host", windows = dir + "/host-windows";
    fs::create_directories(appdata + "/Quorel");
    fs::create_directories(windows);
    // The host reads this settings file from the directory named in the command below, which
    // switches annotation display on without touching the user's own settings.
    std::ofstream(appdata + "/Quorel/image.ini") << "[File]\nTIFF Show Annotations=1\n";
    // The settings and temporary directories are the case's own, and the emptied display variables
    // and disabled bus address keep the host apart from a running desktop session.
    const std::string cmd = "env VX_APPDATA_DIR='" + appdata + "' VX_WINDOWS_DIR='" + windows + "' TMPDIR='" + dir +
                            "' DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= DBUS_SESSION_BUS_ADDRESS=disabled: " VX_ENGINE_DIR
                            "/vxhost --png '" + dir + "/page.png' --size 400x200 -- '" + dir + "/page.tif' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // The filled rectangle's blue shows on the white page.
    const std::string probe = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGB'); "
                              "sys.exit(0 if any(p[2] > 200 and p[0] < 80 and p[1] < 80 for p in im.getdata()) else 1)\" '" +
                              dir + "/page.png'";
    // The probe exits with 0 when at least one pixel is strongly blue and weak in red and green.
    // The rectangle is the sole blue thing on a white page.
    EXPECT_EQ(std::system(probe.c_str()), 0) << dir;
}

} // namespace
