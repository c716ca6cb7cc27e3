// The raster clipboard's blocks: packed bitmaps checked against python3's struct and PIL,
// the raster block against tiffinfo and ImageMagick, and the clipboard's order and faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "edt_clipblock.h"
#include "os/clipboard.h"
#include "os/gmem.h"
#include "os/window.h"

namespace {

namespace clip = vx::edt::clip;
namespace cb = os::clipboard;
namespace gm = os::gmem;
namespace fs = std::filesystem;

// HavePil spells out this same path in its own command, so the two must change together, or the
// check would vouch for a different interpreter than the one the tests run.
const char* kPython = "/usr/bin/python3";

// The import runs in a real interpreter, so a missing python3 and a missing PIL both give a
// non-zero status and the caller skips.
bool HavePil() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }
// The name is pasted into a shell command unquoted, so pass a plain program name only.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A file that cannot be opened reads as an empty vector, not as an error, so callers notice it
// through a later size or content check.
std::vector<uint8_t> Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
// Replaces whatever the file held before, which lets the packed bitmap cases reuse one script
// name.
void Spit(const fs::path& p, const std::vector<uint8_t>& v) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size()));
}
// Collects standard output only and drops the exit status. Callers that need the error stream too
// add 2>&1 to the command, and a command that cannot be started gives an empty string.
std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Gives each test a scratch directory named by the process id, so that test programs running side
// by side do not overwrite each other's files. It is removed with its contents after every test,
// so a failed run leaves nothing to look at.
class ClipBlocks : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("clipblock-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A row of 200 pixels takes 600 bytes, already a multiple of four, so no padding enters the sizes:
// 600 * 100 gives the 60000 in the header. 96 dots per inch is 96 / 0.0254 = 3779.5 per metre,
// stored rounded as 3780, and must come back as 96.
TEST_F(ClipBlocks, AreaBitmapHeaderIsWhatAReaderExpects) {
    std::vector<uint8_t> bgr(200 * 100 * 3);
    // The pattern makes the row order visible: the first row begins with 0, while row 99 begins at
    // byte 59400 with 59400 * 7 mod 256 = 56. A bitmap stored top-down would therefore fail the
    // check of byte 40.
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = uint8_t(i * 7);
    const std::vector<uint8_t> dib = clip::MakeDib24(200, 100, bgr.data(), 600, 96, 96);
    ASSERT_EQ(dib.size(), 40u + 600u * 100u);
    Spit(dir_ / "a.dib", dib);
    const std::string got = Output(std::string(kPython) + " -c \"import struct;d=open('" + (dir_ / "a.dib").string() +
                                "','rb').read();print(struct.unpack('<IiiHHIIiiII',d[:40]))\"");
    EXPECT_EQ(got, "(40, 200, 100, 1, 24, 0, 60000, 3780, 3780, 0, 0)\n");
    // Rows lie bottom-up: the first stored row is the picture's last.
    EXPECT_EQ(dib[40], bgr[99 * 600]);
    clip::DibImage img;
    ASSERT_EQ(clip::ReadDib(dib.data(), dib.size(), &img), 0);
    EXPECT_EQ(img.dpiX, 96);
    EXPECT_EQ(img.bits, 24);
    // A 24-bit bitmap is taken over as stored: the reader keeps the bottom-up order and the row
    // stride, so its pixels equal all that follows the header.
    EXPECT_EQ(img.pixels, std::vector<uint8_t>(dib.begin() + 40, dib.end()));
}

// Builds a packed bitmap with python3's struct and decodes it with PIL, so that our
// reading is held against a peer's.
struct DibCase {
    const char* name;
    const char* python;  // sets `d`, the packed bitmap
    // Depths of 1, 8 and 24 stay as they are, 4 widens to 8, and 16 and 32 become 24.
    int32_t bits;        // what the reader gives
    // The height is positive even where the header holds a negative one for top-down rows.
    int32_t width, height;
    // The stride of the result, not of the source, padded to four bytes: 9 pixels at 8 bits take
    // 12, and 5 pixels at 24 bits take 15, padded to 16.
    uint64_t rowBytes;
    // 3780 per metre reads as 96; a header with zero resolution reads as 200.
    int32_t dpi;
    int tolerance;       // per channel, for widened 5-bit channels
};

// Python text put in front of every case. hdr packs the 40-byte header, with 96 dpi and a colour
// count of 0, meaning a full palette, unless told otherwise. pal steps its three channels by
// different amounts (entry 1 is 37, 91, 53), so swapped channels show up as wrong colours.
const char* kDibPrelude =
    "import struct,sys,io\n"
    "def hdr(w,h,bpp,comp=0,size=0,ppm=3780,used=0,hsize=40):\n"
    "  return struct.pack('<IiiHHIIiiII',hsize,w,h,1,bpp,comp,size,ppm,ppm,used,0)\n"
    "def pal(n): return b''.join(struct.pack('<BBBB',(i*37)%256,(i*91)%256,(i*53)%256,0) for i in range(n))\n";

TEST_F(ClipBlocks, PackedBitmapsReadAsPilReadsThem) {
    if (!HavePil()) GTEST_SKIP() << "PIL is not installed";
    // Each case aims at one layout rule. The 9-pixel 4-bit row needs 5 bytes and is padded to 8;
    // 5-6-5 has three masks between header and pixels; top-down has height -3; the two-colour case
    // has a palette of only 8 bytes, so a reader that assumed 256 entries would look for pixels
    // past the end; the 32-bit case carries a fourth byte, 99, that must be dropped.
    const DibCase cases[] = {
        {"4 bpp, 9 wide", "rows=b''.join(bytes([(r*16+c)%256 for c in range(5)])+b'\\0\\0\\0' for r in range(3))\n"
                          "d=hdr(9,3,4)+pal(16)+rows\n",
         8, 9, 3, 12, 96, 0},
        {"16 bpp 5-6-5", "px=[0xF800,0x07E0,0x001F,0xFFFF,0x1234]\n"
                         "rows=b''.join(struct.pack('<5H',*px)+b'\\0\\0' for r in range(2))\n"
                         "d=hdr(5,2,16,3)+struct.pack('<III',0xF800,0x07E0,0x001F)+rows\n",
         24, 5, 2, 16, 96, 7},
        {"16 bpp 5-5-5", "px=[0x7C00,0x03E0,0x001F,0x7FFF]\n"
                         "rows=b''.join(struct.pack('<4H',*px) for r in range(2))\n"
                         "d=hdr(4,2,16)+rows\n",
         24, 4, 2, 12, 96, 7},
        {"top-down 24 bpp", "rows=b''.join(bytes([r*40+c for c in range(9)])+b'\\0\\0\\0' for r in range(3))\n"
                            "d=hdr(3,-3,24)+rows\n",
         24, 3, 3, 12, 96, 0},
        {"no resolution, no image size", "rows=b''.join(bytes([r,c,7]) for r in range(2) for c in range(1))\n"
                                         "rows=bytes([1,2,3,0,4,5,6,0])\n"
                                         "d=hdr(1,2,24,0,0,0)+rows\n",
         24, 1, 2, 4, 200, 0},
        {"8 bpp, two colours used", "d=hdr(4,1,8,used=2)+pal(2)+bytes([0,1,1,0])\n", 8, 4, 1, 4, 96, 0},
        {"32 bpp", "d=hdr(2,1,32)+bytes([10,20,30,99,40,50,60,99])\n", 24, 2, 1, 8, 96, 0},
        {"1 bpp", "d=hdr(10,2,1)+pal(2)+bytes([0xA5,0xC0,0,0,0x0F,0x40,0,0])\n", 1, 10, 2, 4, 96, 0},
    };
    int n = 0;
    for (const DibCase& c : cases) {
        const fs::path dibPath = dir_ / ("c" + std::to_string(n) + ".dib");
        // The counter moves on here, after both paths have used it, so a case's two files share a
        // number.
        const fs::path rgbPath = dir_ / ("c" + std::to_string(n++) + ".rgb");
        // PIL opens files, not packed bitmaps, so the script puts a 14-byte file header in front
        // for PIL alone. The block saved for our reader stays without it.
        const std::string script = std::string(kDibPrelude) + c.python +
                                   "open(sys.argv[1],'wb').write(d)\n"
                                   "from PIL import Image\n"
                                   "fh=b'BM'+struct.pack('<IHHI',14+len(d),0,0,0)\n"
                                   "im=Image.open(io.BytesIO(fh+d)).convert('RGB')\n"
                                   "open(sys.argv[2],'wb').write(im.tobytes())\n";
        Spit(dir_ / "make.py", std::vector<uint8_t>(script.begin(), script.end()));
        ASSERT_EQ(std::system((std::string(kPython) + " " + (dir_ / "make.py").string() + " " + dibPath.string() +
                               " " + rgbPath.string())
                                  .c_str()),
                  0)
            << c.name;
        const std::vector<uint8_t> dib = Slurp(dibPath), rgb = Slurp(rgbPath);
        clip::DibImage img;
        ASSERT_EQ(clip::ReadDib(dib.data(), dib.size(), &img), 0) << c.name;
        EXPECT_EQ(img.bits, c.bits) << c.name;
        EXPECT_EQ(img.width, c.width) << c.name;
        EXPECT_EQ(img.height, c.height) << c.name;
        EXPECT_EQ(img.RowBytes(), c.rowBytes) << c.name;
        EXPECT_EQ(img.dpiX, c.dpi) << c.name;
        EXPECT_EQ(img.dpiY, c.dpi) << c.name;
        // A palette shorter than 256 entries is filled up to 256 with white, so that any 8-bit
        // pixel value can index it. The 8-bit results here come from 16 and 2 entries, which
        // leaves entry 255 to the filling.
        if (img.bits == 8) {
            ASSERT_EQ(img.palette.size(), 256u) << c.name;
            EXPECT_EQ(img.palette[255], 0xFFFFFFu) << c.name;
        }
        // Checked before the loops, which index the decoded picture without a bounds test of their
        // own.
        ASSERT_EQ(rgb.size(), size_t(c.width) * size_t(c.height) * 3) << c.name;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                // PIL's rows run top-down and ours bottom-up, so picture row 0 of a 3-row bitmap
                // is stored row 2. This holds for the top-down source as well, since the reader
                // turns it over.
                const uint8_t* row = img.pixels.data() + size_t(c.height - 1 - y) * img.RowBytes();
                uint8_t b, g, r;
                if (img.bits == 24) {
                    b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                } else {
                    // One-bit pixels run from the high bit down. Pixel 9 lies in byte 1 at shift
                    // 6, so a row of 0xA5, 0xC0 gives it index 1.
                    const uint32_t index = img.bits == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
                    // A palette entry holds blue in its low byte, then green, then red.
                    const uint32_t e = img.palette[index];
                    b = uint8_t(e), g = uint8_t(e >> 8), r = uint8_t(e >> 16);
                }
                // PIL gives red, green, blue, whereas our 24-bit rows hold blue first; the
                // comparisons below pair them by channel.
                const uint8_t* want = &rgb[(size_t(y) * c.width + x) * 3];
                EXPECT_LE(std::abs(int(r) - want[0]), c.tolerance) << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(int(g) - want[1]), c.tolerance) << c.name << " at " << x << "," << y;
                EXPECT_LE(std::abs(int(b) - want[2]), c.tolerance) << c.name << " at " << x << "," << y;
            }
    }
}

// Pins exactly what the comparison with PIL lets vary by 7: a full 5-bit channel becomes 31 << 3 =
// 0xF8, not 0xFF.
TEST(ClipBlockFaults, FiveSixFiveChannelsAreShiftedByThree) {
    // Header, three 4-byte masks, then one row of two 16-bit pixels, which needs no padding.
    std::vector<uint8_t> d(40 + 12 + 4, 0);
    const uint8_t h[] = {40, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 3, 0, 0, 0};
    std::copy(std::begin(h), std::end(h), d.begin());
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) d[40 + 4 * i + k] = uint8_t(masks[i] >> (8 * k));
    d[52] = 0x1F, d[53] = 0x00;  // blue 31
    d[54] = 0x00, d[55] = 0xF8;  // red 31
    clip::DibImage img;
    ASSERT_EQ(clip::ReadDib(d.data(), d.size(), &img), 0);
    // Only the two pixels are compared: 6 bytes of a row padded to 8.
    EXPECT_EQ(std::vector<uint8_t>(img.pixels.begin(), img.pixels.begin() + 6),
              (std::vector<uint8_t>{0xF8, 0, 0, 0, 0, 0xF8}));
}

TEST(ClipBlockFaults, BadBitmapsAreRefused) {
    // A sound 8-bit, 4 x 2 bitmap with a 256-entry palette, then faults made in it.
    auto sound = [] {
        // The block is sized exactly, 256 palette entries of 4 bytes and two rows of 4 bytes, so
        // losing a single byte already makes it too short.
        std::vector<uint8_t> d(40 + 1024 + 8, 0);
        // The header bytes not listed stay zero: no compression, and a colour count of 0, which
        // stands for all 256 entries.
        const uint8_t h[] = {40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 8, 0};
        std::copy(std::begin(h), std::end(h), d.begin());
        return d;
    };
    auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
    };
    clip::DibImage img;
    {
        auto d = sound();
        // The unchanged block must read first; otherwise the refusals below could come from
        // something other than the fault made.
        ASSERT_EQ(clip::ReadDib(d.data(), d.size(), &img), 0);
    }
    // The faults write straight into the header's little-endian fields: size at 0, width at 4,
    // height at 8, planes at 12, depth at 14, compression at 16, colours used at 32. The colour
    // count becomes 0x0101 = 257, one more than 8 bits can index. The most negative height is
    // 0x80000000, which has no positive counterpart in 32 bits, so it cannot simply be negated as
    // a top-down height.
    struct Fault {
        const char* name;
        void (*make)(std::vector<uint8_t>&);
    } faults[] = {
        {"short by one pixel byte", [](std::vector<uint8_t>& d) { d.pop_back(); }},
        {"header only", [](std::vector<uint8_t>& d) { d.resize(40); }},
        {"shorter than a header", [](std::vector<uint8_t>& d) { d.resize(39); }},
        {"header size beyond the block", [](std::vector<uint8_t>& d) { d[3] = 0x7F; }},
        {"absurd height", [](std::vector<uint8_t>& d) { d[8] = 0xFF, d[9] = 0xFF, d[10] = 0xFF, d[11] = 0x7F; }},
        {"absurd width", [](std::vector<uint8_t>& d) { d[4] = 0xFF, d[5] = 0xFF, d[6] = 0xFF, d[7] = 0x7F; }},
        {"most negative height", [](std::vector<uint8_t>& d) { d[8] = 0, d[9] = 0, d[10] = 0, d[11] = 0x80; }},
        {"colour count above the depth's", [](std::vector<uint8_t>& d) { d[32] = 0x01, d[33] = 0x01; }},
        {"run-length rows", [](std::vector<uint8_t>& d) { d[16] = 1; }},
        {"bit fields on 8 bits", [](std::vector<uint8_t>& d) { d[16] = 3; }},
        {"12 bits", [](std::vector<uint8_t>& d) { d[14] = 12; }},
        {"two planes", [](std::vector<uint8_t>& d) { d[12] = 2; }},
    };
    // Every fault starts from a fresh copy, so faults do not add up.
    for (const Fault& f : faults) {
        auto d = sound();
        f.make(d);
        EXPECT_EQ(clip::ReadDib(d.data(), d.size(), &img), clip::kBadBlock) << f.name;
    }
    // Bit fields whose masks do not fit the block.
    std::vector<uint8_t> d(46, 0);
    // 16 bits with compression 3 calls for 12 bytes of masks after the header, but the block has
    // only 6.
    const uint8_t h[] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 3};
    std::copy(std::begin(h), std::end(h), d.begin());
    EXPECT_EQ(clip::ReadDib(d.data(), d.size(), &img), clip::kBadBlock);
    put32(d, 4, 0);
    EXPECT_EQ(clip::ReadDib(d.data(), d.size(), &img), clip::kBadBlock) << "no width";
}

// A polygon area with the attribute words of a filled box.
clip::Shape Pentagon() {
    EEL_OBJECT e{};
    // These points die with this function. The shape returned holds its own flat list of x, y
    // values, which is why callers can go on using it.
    EEL_POINT pts[5] = {{10, 10}, {30, 10}, {35, 20}, {20, 30}, {5, 20}};
    e.type = 9;
    e.attribute = 3;
    e.u.polygon.points = pts;
    e.u.polygon.pointCount = 5;
    // The order is x1, x2, y1, y2: the points span 5 to 35 across and 10 to 30 down.
    e.u.polygon.mer = MPL_Rect{5, 35, 10, 30};
    e.u.polygon.area.lineColour = 0x112233;
    e.u.polygon.area.fillColour = 0x445566;
    e.u.polygon.area.width.value = 2.5;
    e.u.polygon.penNumber = 7;
    e.u.polygon.dashScale = 1.25;
    clip::Shape s;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(clip::ShapeFromElement(&e, &s));
    return s;
}

// Takes one polygon through the whole path: element to shape, shape and file to block, block back
// to shape and element. The bytes between are checked by python3, so a writer and a reader that
// shared the same mistake would still be caught.
TEST_F(ClipBlocks, RasterBlockCarriesShapePointsAndTiff) {
    if (!Have("convert") || !Have("tiffinfo")) GTEST_SKIP() << "ImageMagick or libtiff-tools missing";
    const fs::path tif = dir_ / "area.tif";
    ASSERT_EQ(std::system(("convert -size 40x20 xc:white -fill black -draw 'rectangle 3,3 20,12' -monochrome "
                           "-compress Group4 -endian LSB " + tif.string())
                              .c_str()),
              0);
    const std::vector<uint8_t> tiff = Slurp(tif);
    clip::Shape s = Pentagon();
    const std::vector<uint8_t> block = clip::WriteRasterBlock(s, tiff.data(), tiff.size());
    // A record of 488 bytes, five points of 8 bytes each, then the file unchanged.
    ASSERT_EQ(block.size(), 488u + 40u + tiff.size());
    // The record's fields at their fixed places, in Intel order, the pointer word zero.
    Spit(dir_ / "block", block);
    // The colours print in decimal: 0x112233 is 1122867 and 0x445566 is 4478310. The point count
    // stands at 120, and everything from 124 to the end of the record must be zero.
    EXPECT_EQ(Output(std::string(kPython) + " -c \"import struct;d=open('" + (dir_ / "block").string() +
                  "','rb').read();print(struct.unpack_from('<I',d,0),struct.unpack_from('<H',d,20),"
                  "struct.unpack_from('<I',d,24),struct.unpack_from('<4i',d,28),struct.unpack_from('<II',d,64),"
                  "struct.unpack_from('<d',d,56),struct.unpack_from('<I',d,120),d[124:488]==bytes(364),"
                  "struct.unpack_from('<10i',d,488))\""),
              "(9,) (3,) (0,) (5, 35, 10, 30) (1122867, 4478310) (2.5,) (5,) True "
              "(10, 10, 30, 10, 35, 20, 20, 30, 5, 20)\n");
    clip::RasterBlock r;
    ASSERT_EQ(clip::ReadRasterBlock(block.data(), block.size(), &r), 0);
    EXPECT_EQ(r.shape.points, s.points);
    EXPECT_EQ(r.tiffOffset, 488u + 40u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + long(r.tiffOffset), block.end()), tiff);
    EEL_OBJECT back{};
    std::vector<EEL_POINT> pts;
    ASSERT_TRUE(clip::ShapeToElement(r.shape, &back, &pts));
    EXPECT_EQ(back.u.polygon.pointCount, 5u);
    EXPECT_EQ(back.u.polygon.area.fillColour, 0x445566u);
    EXPECT_EQ(back.u.polygon.penNumber, 7);
    EXPECT_EQ(back.u.polygon.dashScale, 1.25);
    EXPECT_EQ(back.u.polygon.mer.x2, 35);

    // The orientation of a quarter-turned view goes into the embedded file.
    std::vector<uint8_t> file(block.begin() + long(r.tiffOffset), block.end());
    // The patch changes an orientation entry that is already there, so the file needs tag 274
    // before the call.
    if (Output("tiffinfo " + tif.string() + " 2>&1").find("Orientation") == std::string::npos) {
        // ImageMagick wrote no orientation tag; add one so there is a value to set.
        ASSERT_EQ(std::system(("tiffset -s 274 1 " + tif.string()).c_str()), 0);
        // The tag was added to the file on disk, not to the bytes taken from the block, so they
        // are read again.
        file = Slurp(tif);
    }
    // One quarter turn without the flag gives 6, which tiffinfo words as row 0 at the right-hand
    // side and column 0 at the top. With the flag set, the values asked for below are the mirrored
    // orientations, 5 and 4.
    ASSERT_EQ(clip::PatchTiffOrientation(file.data(), file.size(), clip::TiffOrientation(1, false)), 0);
    Spit(dir_ / "turned.tif", file);
    const std::string info = Output("tiffinfo " + (dir_ / "turned.tif").string() + " 2>&1");
    EXPECT_NE(info.find("Orientation: row 0 rhs, col 0 top"), std::string::npos) << info;
    EXPECT_EQ(clip::TiffOrientation(1, true), 5);
    EXPECT_EQ(clip::TiffOrientation(3, false), 8);
    EXPECT_EQ(clip::TiffOrientation(2, true), 4);
}

// The block is 488 + 40 + 26 = 554 bytes, small enough to follow each fault by hand. The same
// little file then serves to check that the orientation patch respects the file's bounds and both
// byte orders.
TEST(ClipBlockFaults, BadRasterBlocksAreRefused) {
    // A minimal sound TIFF: header, one directory with one entry (orientation).
    std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    clip::Shape s = Pentagon();
    const std::vector<uint8_t> sound = clip::WriteRasterBlock(s, tiff.data(), tiff.size());
    clip::RasterBlock r;
    ASSERT_EQ(clip::ReadRasterBlock(sound.data(), sound.size(), &r), 0);
    auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
    };
    // Where the embedded file starts, after the record and five points; the faults in the file
    // count from here.
    const size_t t = 488 + 40;
    // std::function is needed because some of these lambdas capture, which a plain function
    // pointer cannot hold.
    struct Fault {
        const char* name;
        // A count of 0x10000000 points comes to 2^31 bytes, beyond a signed 32-bit size. The count
        // just beyond is (554 - 488) / 8 + 1 = 9 points, 72 bytes where 66 are left. A directory
        // at 0x00010008 would look right to code keeping only the low 16 bits, and one at
        // 0xFFFFFFF0 wraps to a small number when a length is added in 32 bits. Three entries need
        // 46 bytes of a 26-byte file.
        std::function<void(std::vector<uint8_t>&)> make;
    } faults[] = {
        {"shorter than the record", [](std::vector<uint8_t>& d) { d.resize(487); }},
        {"point count beyond the block", [&](std::vector<uint8_t>& d) { put32(d, 120, 0x10000000); }},
        {"point count just beyond", [&](std::vector<uint8_t>& d) { put32(d, 120, uint32_t((d.size() - 488) / 8 + 1)); }},
        {"no file", [&](std::vector<uint8_t>& d) { d.resize(t); }},
        {"not a TIFF", [&](std::vector<uint8_t>& d) { d[t] = 'X'; }},
        {"directory beyond the file", [&](std::vector<uint8_t>& d) { put32(d, t + 4, 0x00010008); }},
        {"directory offset past 16 bits", [&](std::vector<uint8_t>& d) { put32(d, t + 4, 0xFFFFFFF0u); }},
        {"entries beyond the file", [&](std::vector<uint8_t>& d) { d[t + 8] = 3; }},
    };
    for (const Fault& f : faults) {
        auto d = sound;
        f.make(d);
        EXPECT_EQ(clip::ReadRasterBlock(d.data(), d.size(), &r), clip::kBadBlock) << f.name;
    }
    // The orientation patch keeps to the file too.
    auto bad = tiff;
    // Moves the directory to byte 30, past the end of the 26-byte file.
    bad[4] = 30;
    EXPECT_EQ(clip::PatchTiffOrientation(bad.data(), bad.size(), 6), clip::kBadBlock);
    EXPECT_EQ(clip::PatchTiffOrientation(tiff.data(), tiff.size(), 6), 0);
    // The entry begins at byte 10, after the 8-byte header and the 2-byte count, and its value
    // lies 8 bytes into it.
    EXPECT_EQ(tiff[18], 6);
    // In Motorola order the 16-bit value at 18 has its low byte at 19. This file ends with its one
    // entry, without the offset of a next directory, and is still patched.
    std::vector<uint8_t> motorola = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(clip::PatchTiffOrientation(motorola.data(), motorola.size(), 8), 0);
    EXPECT_EQ(motorola[19], 8);
}

// Normalising moves the shape's bounding box to the origin and turns it. The triangle's box is 20
// wide and 10 high, so a rotation of 1 takes (x, y) to (y, 20 - x): the first corner (0, 0) goes
// to (0, 20). With reading 1 the two quarter turns change places, so 1 with 1 gives the same
// points as 3 with 0.
TEST(ClipBlockShapes, NormalisingFollowsTheViewRotation) {
    struct Case {
        int32_t rotation, reading;
        std::vector<int32_t> want;
    } cases[] = {
        {0, 0, {0, 0, 20, 0, 20, 10}},
        {1, 0, {0, 20, 0, 0, 10, 0}},
        {1, 1, {10, 0, 10, 20, 0, 20}},
        {2, 0, {20, 10, 0, 10, 0, 0}},
        {3, 0, {10, 0, 10, 20, 0, 20}},
        {3, 1, {0, 20, 0, 0, 10, 0}},
    };
    for (const Case& c : cases) {
        clip::Shape s;
        s.kind = 9;
        s.points = {10, 10, 30, 10, 30, 20};
        clip::Normalise(&s, c.rotation, c.reading);
        EXPECT_EQ(s.points, c.want) << c.rotation << " " << c.reading;
    }
    // An ellipse is kept as centre and corner, with half sizes 30 and 10 here. Its box starts at
    // (70, 40), so the centre is (30, 10) within it and turns to (10, 60 - 30). The corner is not
    // turned as a point, which would give (20, 0); it stays on the far side of the centre with the
    // half sizes exchanged: (10 + 10, 30 + 30).
    clip::Shape e;
    e.kind = 6;
    e.centre[0] = 100, e.centre[1] = 50, e.corner[0] = 130, e.corner[1] = 60;
    clip::Normalise(&e, 1, 0);
    EXPECT_EQ(e.centre[0], 10);
    EXPECT_EQ(e.centre[1], 30);
    EXPECT_EQ(e.corner[0], 20);
    EXPECT_EQ(e.corner[1], 60);
}

// Supplies a window to own the clipboard, and resets the clipboard before and after, so that what
// one test leaves on it does not reach the next.
class ClipboardPut : public ::testing::Test {
protected:
    void SetUp() override {
        cb::ResetAll();
        os::window::RegisterClass("ClipFrame", nullptr);
        frame_ = os::window::CreateWindow("ClipFrame", "clipboard frame", 0, 0, {});
        ASSERT_NE(frame_, 0u);
    }
    void TearDown() override {
        cb::ResetAll();
        os::window::DestroyWindow(frame_);
    }
    // Builds new memory blocks at each call, because a put takes them over, whether it succeeds or
    // not. The lengths 4, 3 and 2 tell the blocks apart when read back, and the text entry has no
    // memory, so it must be passed over.
    std::vector<clip::Put> Blocks() {
        const uint8_t bytes[] = {1, 2, 3, 4};
        return {{cb::CF_DIB, gm::FromBytes(gm::GMEM_MOVEABLE, bytes, 4)},
                {cb::CF_TEXT, 0},
                {clip::RasterFormat(), gm::FromBytes(gm::GMEM_MOVEABLE, bytes, 3)},
                {cb::CF_ENHMETAFILE, gm::FromBytes(gm::GMEM_MOVEABLE, bytes, 2)}};
    }
    os::window::HWND frame_ = 0;
};

TEST_F(ClipboardPut, FormatsGoOnInOrderAndTheBestIsReadBack) {
    const auto blocks = Blocks();
    ASSERT_EQ(clip::PutOnClipboard(frame_, blocks.data(), blocks.size()), 0);
    // Formats can only be enumerated while the clipboard is open.
    ASSERT_TRUE(cb::OpenClipboard(frame_));
    std::vector<uint32_t> order;
    // Each call continues from the format before it, in the order they were put on. The loop stops
    // at three, so a further format would go unnoticed here.
    for (uint32_t f = cb::EnumClipboardFormats(0); f && order.size() < 3; f = cb::EnumClipboardFormats(f))
        order.push_back(f);
    cb::CloseClipboard();
    EXPECT_EQ(order, (std::vector<uint32_t>{cb::CF_DIB, clip::RasterFormat(), cb::CF_ENHMETAFILE}));
    std::vector<uint8_t> got;
    // The elements format is asked for but was never put on, so the raster block is the best left.
    // It wins over the bitmap although that went on first, and its three bytes prove which was
    // read.
    EXPECT_EQ(clip::TakeClipboard(frame_, cb::RegisterClipboardFormat("elements"), &got), clip::kReadRaster);
    EXPECT_EQ(got, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ClipboardPut, FailuresPutNothingAndLeakNothing) {
    // Counted before any block is made, so returning to this number means the failed put released
    // every block handed to it.
    const size_t before = gm::BlockCount();
    for (cb::Operation op : {cb::Operation::Open, cb::Operation::Empty}) {
        const auto blocks = Blocks();
        cb::FailNext(op);
        EXPECT_EQ(clip::PutOnClipboard(frame_, blocks.data(), blocks.size()), -1);
        EXPECT_EQ(gm::BlockCount(), before);
        // When emptying fails, the clipboard has already been opened, so the put must close it on
        // the way out.
        EXPECT_EQ(cb::GetOpenClipboardWindow(), 0u);
        std::vector<uint8_t> got;
        EXPECT_EQ(clip::TakeClipboard(frame_, 0, &got), 0);
    }
    // A failing close is also reported as -1. Memory is not counted in this case, because blocks
    // already set belong to the clipboard.
    const auto blocks = Blocks();
    cb::FailNext(cb::Operation::Close);
    EXPECT_EQ(clip::PutOnClipboard(frame_, blocks.data(), blocks.size()), -1);
}

} // namespace
