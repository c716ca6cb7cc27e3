/*
 * Checks the bitmap module by building small pictures in memory and comparing their layout, pixels
 * and written files with worked values or with what ImageMagick and Python, run as child
 * processes, make of them. Picture fills a pattern at each depth through SetPixel; Pixel and Shown
 * read it back as colours, so pictures of different alignment or palette can be compared.
 * PeerPixels and OurPixels bring a dumped file and its source into the same upright order. The
 * screen format is shared by the whole process, so the test that changes it sets it again at its
 * end.
 */
#include <gtest/gtest.h>

#include "vx/rmm.h"
#include "vx/sel_bmap.h"

#include "os/bitmap.h"
#include "testsupport/kill_points.h"
#include "testsupport/temp_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; it hands the child our environment.
extern char** environ;

namespace {

// Runs a program (no shell) and gives its standard output (or error); exit code in *code.
std::string RunProgram(std::vector<std::string> args, int* code = nullptr, int stream = 1) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The pipe's write end becomes the child's stream 1 or 2, whichever the caller wants to read.
    posix_spawn_file_actions_adddup2(&fa, fd[1], stream);
    posix_spawn_file_actions_addclose(&fa, fd[0]);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which is taken by value and so stays alive and
    // writable until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // Our copy of the write end must be closed before reading, or read would never report the end
    // of the output.
    close(fd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while (rc == 0 && (n = read(fd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    // Waits only after the output is drained: a child blocked on a full pipe would never exit.
    if (rc == 0) waitpid(pid, &status, 0);
    // -1 stands for a program that was not started or did not exit normally.
    if (code) *code = rc == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

bool HaveImageMagick() { return access("/usr/bin/convert", X_OK) == 0 && access("/usr/bin/compare", X_OK) == 0; }

// The same name gives the same path each time, so a new dump overwrites the last one.
std::string TempFile(const std::string& name) {
    const char* base = getenv("VX_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "bmap_peer";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Pixel value at (x, y) in the memory rows of any depth up to 8, or the 24-bit colour.
uint32_t Pixel(const SEL_BMAP* b, int x, int y) {
    // y counts rows in memory, whatever rowOrder says. rowBytes includes the padding, and the cast
    // keeps the product from overflowing an int.
    const uint8_t* r = b->pixels + static_cast<size_t>(y) * b->rowBytes;
    int bits = b->colours->bits;
    // 24-bit pixels lie in memory as blue, green, red.
    if (bits == 24) return (r[3 * x + 2] << 16) | (r[3 * x + 1] << 8) | r[3 * x];
    int per = 8 / bits;
    // The leftmost pixel sits in the highest bits. For x = 10 at 1 bit, that is byte 1 shifted
    // right by 8 - 1 - 2 = 5.
    return (r[x / per] >> (8 - bits - (x % per) * bits)) & ((1 << bits) - 1);
}
// The inverse of Pixel. v is not masked, so it must fit the depth or it would spill into
// neighbouring pixels.
void SetPixel(SEL_BMAP* b, int x, int y, uint32_t v) {
    uint8_t* r = b->pixels + static_cast<size_t>(y) * b->rowBytes;
    int bits = b->colours->bits;
    if (bits == 24) {
        r[3 * x] = static_cast<uint8_t>(v);
        r[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        r[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        return;
    }
    int per = 8 / bits, shift = 8 - bits - (x % per) * bits;
    // Clears the pixel's bits before setting them, which leaves the other pixels of the byte
    // alone.
    r[x / per] = static_cast<uint8_t>((r[x / per] & ~(((1 << bits) - 1) << shift)) | (v << shift));
}
// The colour a pixel shows, 0x00RRGGBB.
uint32_t Shown(const SEL_BMAP* b, int x, int y) {
    // Looks palette values up, so pictures with opposite 1-bit palettes still compare by what they
    // show.
    uint32_t v = Pixel(b, x, y);
    if (b->colours->bits == 24) return v;
    const SEL_CLOR_Entry& e = b->colours->entries[v];
    return (e.red << 16) | (e.green << 8) | e.blue;
}

// A 37 x 13 test picture: 1-bit, an 8-bit palette of 7 colours, or 24-bit.
SEL_BMAP* Picture(int colours, int alignment, int kind = 0) {
    // A width of 37 fills no whole number of 16-bit or 32-bit units at 1 or 8 bits, so those
    // alignments produce padding: 1-bit rows take 5, 6 or 8 bytes.
    SEL_BMAP* b = SEL_BMAP_Alloc(37, 13, alignment, kind, 0, colours);
    if (!b) return nullptr;
    if (colours == 256) {
        const uint32_t pal[7] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF, 0x123456};
        // Seven different colours take the entries 0 to 6, the values that the pattern modulo 7
        // below uses.
        for (uint32_t c : pal) SEL_CLOR_AddUniqueColour(b->colours, c);
    }
    // The 1-bit pattern has a solid row 0, so a flip shows. The 24-bit channels peak at 36 * 7 =
    // 252, 12 * 19 = 228 and 48 * 5 = 240 and stay within a byte.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 37; ++x) {
            if (colours == 2) SetPixel(b, x, y, (x + y) % 3 == 0 || y == 0 ? 1 : 0);
            else if (colours == 256) SetPixel(b, x, y, static_cast<uint32_t>((x * 3 + y) % 7));
            else SetPixel(b, x, y, static_cast<uint32_t>((x * 7) << 16 | (y * 19) << 8 | ((x + y) * 5)));
        }
    return b;
}

// The peer's pixels of a file, as 0x00RRGGBB, upright.
std::vector<uint32_t> PeerPixels(const std::string& file) {
    // The rgb: format is bare triples without a header, top row first.
    std::string raw = RunProgram({"/usr/bin/convert", file, "-depth", "8", "rgb:-"});
    std::vector<uint32_t> px;
    // The casts to uint8_t matter: a plain char of 0xFF may be negative and would set the higher
    // bits too.
    for (size_t i = 0; i + 2 < raw.size(); i += 3)
        px.push_back((static_cast<uint8_t>(raw[i]) << 16) | (static_cast<uint8_t>(raw[i + 1]) << 8) |
                     static_cast<uint8_t>(raw[i + 2]));
    return px;
}

std::vector<uint32_t> OurPixels(const SEL_BMAP* b) {
    std::vector<uint32_t> px;
    // A bottom-up picture shows its last memory row first: for 13 rows, y = 0 reads row 12.
    bool bottomUp = b->rowOrder == SEL_BMAP_ROWS_BOTTOM_UP;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) px.push_back(Shown(b, x, bottomUp ? b->height - 1 - y : y));
    return px;
}

// The AE metric counts differing pixels, and null: discards the difference picture. No output at
// all gives -1, which the tests don't take for equality.
int64_t DifferentPixels(const std::string& a, const std::string& b) {
    // compare writes the count to standard error.
    std::string n = RunProgram({"/usr/bin/compare", "-metric", "AE", a, b, "null:"}, nullptr, 2);
    return n.empty() ? -1 : std::atoll(n.c_str());
}

} // namespace

TEST(Bitmaps, LayoutAndAttributes) {
    // 100 one-bit pixels need 13 bytes, padded to 16 at 32-bit alignment; ten rows make 160. The
    // allocation is expected to be four bytes larger than the image.
    SEL_BMAP* b = SEL_BMAP_Alloc(100, 10, 32, 1, 0, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_ROW_BYTES), 16);
    EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_IMAGE_BYTES), 160);
    EXPECT_EQ(b->allocatedBytes, 164u);
    EXPECT_EQ(b->colours->entries[0].red, 255) << "kind word 1: value 0 is white";
    EXPECT_EQ(b->colours->entries[1].red, 0);
    SEL_BMAP_Free(b);

    // 37 pixels need 5, 37 or 111 bytes at 1, 8 and 24 bits; each is then rounded up to the
    // alignment, such as 111 to 112.
    struct Case {
        int width, colours, alignment;
        uint32_t rowBytes;
    } cases[] = {{37, 2, 8, 5}, {37, 2, 16, 6}, {37, 2, 32, 8}, {37, 256, 8, 37}, {37, 256, 16, 38},
                 {37, 256, 32, 40}, {37, 1 << 24, 8, 111}, {37, 1 << 24, 32, 112}};
    for (const Case& c : cases) {
        b = SEL_BMAP_Alloc(c.width, 3, c.alignment, 0, 0, c.colours);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->rowBytes, c.rowBytes) << c.colours << "/" << c.alignment;
        SEL_BMAP_Free(b);
    }
    // Rows wider than 65,535 bytes keep their size.
    b = SEL_BMAP_Alloc(30000, 2, 32, 0, 0, 1 << 24);
    // 30000 * 3 = 90000 is already a multiple of four, so no padding is added.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_ROW_BYTES), 90000);
    EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_IMAGE_BYTES), 180000);
    SEL_BMAP_Free(b);
    // Refused are alignments 0 and 12, a negative width, and a size whose product goes far beyond
    // 32 bits.
    EXPECT_EQ(SEL_BMAP_Alloc(10, 10, 0, 0, 0, 2), nullptr);
    EXPECT_EQ(SEL_BMAP_Alloc(10, 10, 12, 0, 0, 2), nullptr);
    EXPECT_EQ(SEL_BMAP_Alloc(-1, 10, 32, 0, 0, 2), nullptr);
    EXPECT_EQ(SEL_BMAP_Alloc(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 256), nullptr);

    b = SEL_BMAP_Alloc(37, 13, 32, 0, 0, 256);
    // 24 bits would need rows of 112 bytes where the block was laid out for 40. One bit fits, and
    // going back to 8 fits again.
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, 24), -1);
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, 1), 0);
    EXPECT_EQ(b->rowBytes, 8u);
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_BITS, 8), 0);
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, 8), 0);
    EXPECT_EQ(b->rowBytes, 37u);
    EXPECT_EQ(b->imageBytes, 37u * 13);
    // A refused value must leave the old one in force.
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_ALIGNMENT, 0), -1);
    EXPECT_EQ(b->rowAlignment, 8);
    // Fourteen rows of 37 bytes come to 518, less than the 520 laid out at first, yet the height
    // is refused. Lowering it to 5 is accepted and leaves imageBytes at 481.
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_HEIGHT, 14), -1);
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_HEIGHT, 5), 0);
    EXPECT_EQ(b->imageBytes, 37u * 13) << "height alone";
    // An 8-bit map has at most 256 entries.
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_COLOURS_USED, 257), -1);
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_MODE, 77), 0);
    EXPECT_EQ(SEL_BMAP_GetAttrib(b, SEL_BMAP_ATTR_MODE), 77);
    EXPECT_EQ(SEL_BMAP_SetAttrib(b, SEL_BMAP_ATTR_PLANES, 2), -1);
    // Reading an unknown attribute gives 0, not an error.
    EXPECT_EQ(SEL_BMAP_GetAttrib(b, 99), 0);
    // A deeper map than the pixel block holds is refused; an equal one is taken as a copy.
    SEL_CLOR* deep = SEL_CLOR_Alloc(1 << 24);
    EXPECT_EQ(SEL_BMAP_SetColours(deep, b), -1);
    SEL_CLOR* same = SEL_CLOR_Alloc(256);
    SEL_CLOR_SetDefault(same, 1);
    EXPECT_EQ(SEL_BMAP_SetColours(same, b), 0);
    EXPECT_NE(b->colours, same);
    EXPECT_EQ(b->colours->coloursUsed, 16);
    // The bitmap took neither map over, so both are still the test's to free.
    SEL_CLOR_Free(deep);
    SEL_CLOR_Free(same);
    SEL_BMAP_Free(b);
    EXPECT_EQ(SEL_BMAP_Free(nullptr), 0);
}

TEST(Bitmaps, InPlaceOperations) {
    // At 8-bit alignment a row is exactly 3 bytes, so y * 3 is its first pixel. With five rows the
    // middle one must keep its value, 2.
    SEL_BMAP* b = SEL_BMAP_Alloc(3, 5, 8, 0, 0, 256);
    for (int y = 0; y < 5; ++y) b->pixels[y * 3] = static_cast<uint8_t>(y);
    ASSERT_EQ(SEL_BMAP_FlipVertical(b), 1);
    for (int y = 0; y < 5; ++y) EXPECT_EQ(b->pixels[y * 3], 4 - y);
    SEL_BMAP_Free(b);

    // Without an entry table the pixel bytes are inverted: 255 - x.
    b = SEL_BMAP_Alloc(2, 1, 8, 0, 0, 1 << 24);
    const uint8_t px[6] = {0, 1, 2, 128, 254, 255};
    memcpy(b->pixels, px, 6);
    SEL_BMAP_InvertColourMap(b);
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 6), (std::vector<uint8_t>{255, 254, 253, 127, 1, 0}));
    // Swaps the outer bytes of each pixel, starting from the inverted values: 255 254 253 becomes
    // 253 254 255.
    SEL_BMAP_CvtRGBToBGR(b);
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 6), (std::vector<uint8_t>{253, 254, 255, 0, 1, 127}));
    SEL_BMAP_Free(b);

    // Compaction: only used entries stay, in index order; padding bytes are no pixels.
    b = SEL_BMAP_Alloc(3, 2, 32, 0, 0, 256);
    for (uint32_t c : {0x111111u, 0x222222u, 0x333333u, 0x444444u, 0x555555u}) SEL_CLOR_AddUniqueColour(b->colours, c);
    // The fourth byte of each row is padding. The pixels use only 2 and 4, which become 0 and 1;
    // the padding 1 must neither keep entry 1 alive nor change.
    const uint8_t rows[8] = {4, 2, 4, 0, 2, 2, 4, 1};
    memcpy(b->pixels, rows, 8);
    SEL_CompactPaletteAndBitmapWIN(b);
    EXPECT_EQ(b->colours->coloursUsed, 2);
    EXPECT_EQ(b->colours->entries[0].red, 0x33);
    EXPECT_EQ(b->colours->entries[1].red, 0x55);
    EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + 8), (std::vector<uint8_t>{1, 0, 1, 0, 0, 0, 1, 1}));
    SEL_BMAP_Free(b);

    SEL_CLOR_Entry e[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    SEL_CLOR_Entry* c = SEL_BMAP_CopyRGB(e, 2);
    ASSERT_NE(c, nullptr);
    // Compares whole entries, so the flag must be copied along with the three colours.
    EXPECT_EQ(memcmp(c, e, sizeof e), 0);
    RMM_Free(c);
    EXPECT_EQ(SEL_BMAP_CopyRGB(nullptr, 2), nullptr);

    // Equalisation spreads a dark grey picture over the whole ramp.
    b = SEL_BMAP_Alloc(4, 1, 8, 0, 0, 256);
    // The map starts with no used entries, so the count is set before the grey ramp is laid over
    // it.
    b->colours->coloursUsed = 256;
    SEL_CLOR_SetContinuosColours(b->colours, 0, 0xFFFFFF, 1);
    const uint8_t dark[4] = {10, 20, 30, 40};
    // The grey values come from a separate array, not from b's own pixels. On the plain ramp entry
    // 40 would be about 40, so a red above 150 shows that the range was stretched.
    SEL_BMAP_HistogramEqualization(b, dark, 4, 256);
    EXPECT_EQ(b->colours->greyKind, 0);
    EXPECT_LT(b->colours->entries[10].red, b->colours->entries[20].red);
    EXPECT_GT(b->colours->entries[40].red, 150);
    // A single grey level has no range to spread, and the call must still answer 0.
    const uint8_t flat[4] = {7, 7, 7, 7};
    EXPECT_EQ(SEL_BMAP_HistogramEqualization(b, flat, 4, 512), 0);
    SEL_BMAP_Free(b);
}

TEST(Bitmaps, HeaderAndPlatformBitmaps) {
    SEL_BMAP* b = Picture(256, 16);
    b->rowOrder = SEL_BMAP_ROWS_BOTTOM_UP;
    uint8_t* info = SEL_GetBitInfoWIN(b);
    ASSERT_NE(info, nullptr);
    // The block has its full fixed size although only seven entries are used.
    EXPECT_EQ(RMM_Size(info), static_cast<size_t>(SEL_BITINFO_SIZE));
    os::bitmap::BitmapInfoHeader h;
    ASSERT_TRUE(os::bitmap::ReadInfoHeader(info, 40, &h));
    EXPECT_EQ(h.width, 37);
    EXPECT_EQ(h.height, 13);
    EXPECT_EQ(h.bitCount, 8);
    // The picture's own rows are 38 bytes at 16-bit alignment, but the header counts rows padded
    // to four bytes: 40 * 13.
    EXPECT_EQ(h.sizeImage, 40u * 13);
    EXPECT_EQ(h.xPelsPerMeter, 3780);
    EXPECT_EQ(h.clrUsed, 7u);
    // Entries of four bytes follow the 40-byte header, so byte 46 is the red of entry 1, which
    // Picture made 0xFF0000.
    EXPECT_EQ(info[40 + 4 * 1 + 2], 0xFF) << "entry 1 red, in blue-green-red order";
    RMM_Free(info);
    b->rowOrder = SEL_BMAP_ROWS_TOP_DOWN;

    // To a platform bitmap and back through a memory context: the same picture.
    for (int colours : {2, 256, 1 << 24})
        for (int alignment : {8, 16, 32})
            for (int kind : {0, 1}) {
                SEL_BMAP* src = Picture(colours, alignment, kind);
                VXHANDLE bm = SEL_BMAPtoWIN(0, src);
                ASSERT_NE(bm, 0u);
                VXHANDLE dc = os::bitmap::CreateCompatibleDC(0);
                VXHANDLE old = os::bitmap::SelectObject(dc, bm);
                // Takes the picture from the bitmap selected into the context, which is why bm is
                // selected first.
                SEL_BMAP* back = SEL_BMAP_FromGUI(&dc);
                ASSERT_NE(back, nullptr);
                // The way back gives 32-bit alignment whatever the source had, so the comparison
                // goes by shown colour and not by bytes.
                EXPECT_EQ(back->rowAlignment, 32);
                for (int y = 0; y < 13; ++y)
                    for (int x = 0; x < 37; ++x)
                        ASSERT_EQ(Shown(back, x, y), Shown(src, x, y)) << colours << "/" << alignment << " " << x << "," << y;
                // The old bitmap is selected back first, because a bitmap should not be deleted
                // while a context holds it.
                os::bitmap::SelectObject(dc, old);
                os::bitmap::DeleteDC(dc);
                os::bitmap::DeleteObject(bm);
                SEL_BMAP_Free(back);
                SEL_BMAP_Free(src);
            }
    SEL_BMAP_Free(b);
    VXHANDLE none = 0;
    EXPECT_EQ(SEL_BMAP_FromGUI(&none), nullptr);

    // The device palette: none on a true-colour screen gives the 3-3-2 cube.
    int gui = 0;
    // The top three bits of a 3-3-2 index are red: 0xA0 is red level 5 and 0x80 level 4, expected
    // here as 191 and 128.
    SEL_CLOR* cube = SEL_GetPaletteFromGUI(&gui, 256);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->coloursUsed, 256);
    EXPECT_EQ(cube->entries[255].red, 255);
    EXPECT_EQ(cube->entries[255].blue, 255);
    EXPECT_EQ(cube->entries[0xA0].red, 191);
    EXPECT_EQ(cube->entries[0x80].red, 128);
    SEL_CLOR_Free(cube);
    os::bitmap::PaletteEntry sys[4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
    // Makes the screen an 8-bit device with four palette entries; asking for three must give the
    // first three, marked as system colours.
    os::bitmap::SetScreenFormat(8, sys, 4);
    SEL_CLOR* dev = SEL_GetPaletteFromGUI(&gui, 3);
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->coloursUsed, 3);
    EXPECT_EQ(dev->entries[2].red, 7);
    EXPECT_EQ(dev->entries[2].flag, SEL_CLOR_SYSTEM_COLOUR);
    SEL_CLOR_Free(dev);
    // Leaves a true-colour screen without a palette for the tests that run later in this process.
    os::bitmap::SetScreenFormat(32, nullptr, 0);
}

// The dump read by the peer: size, depth and every pixel, upright, for each depth,
// alignment and row order.
TEST(Bitmaps, DumpReadByThePeer) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    for (int colours : {2, 256, 1 << 24})
        for (int alignment : {8, 16, 32})
            for (int order : {SEL_BMAP_ROWS_TOP_DOWN, SEL_BMAP_ROWS_BOTTOM_UP}) {
                SCOPED_TRACE(std::to_string(colours) + "/" + std::to_string(alignment) + "/" + std::to_string(order));
                // Bottom-up pictures also take kind 1, so the dump is checked with both 1-bit
                // palettes.
                SEL_BMAP* b = Picture(colours, alignment, order == SEL_BMAP_ROWS_BOTTOM_UP);
                // Changes only how the rows are read, not the rows themselves; the same memory now
                // shows upside down, and OurPixels follows that.
                b->rowOrder = order;
                std::string file = TempFile("dump.bmp");
                ASSERT_EQ(SEL_BMAP_Dump(file.c_str(), b), VX_OK);
                int depth = colours == 2 ? 1 : colours == 256 ? 8 : 24;
                std::string id = RunProgram({"/usr/bin/identify", "-format", "%w %h %z %r", file});
                // %z is the depth of a channel, so a 24-bit file reports 8 here; the bit count of
                // the file itself is read below.
                std::string want = colours == 2 ? "37 13 1 PseudoClass" : colours == 256 ? "37 13 8 PseudoClass"
                                                                                           : "37 13 8 DirectClass";
                // Only the start is compared, because %r may print the colour space after the
                // class.
                EXPECT_EQ(id.substr(0, want.size()), want) << id;
                // Reads the bit count at offset 28 and checks the file size stored at offset 2
                // against the real length.
                std::string ident = RunProgram({"/usr/bin/python3", "-c",
                                         "import struct,sys; d=open(sys.argv[1],'rb').read(); "
                                         "print(struct.unpack('<H', d[28:30])[0], len(d) == struct.unpack('<I', d[2:6])[0])",
                                         file});
                EXPECT_EQ(ident, std::to_string(depth) + " True\n");
                EXPECT_EQ(PeerPixels(file), OurPixels(b));
                SEL_BMAP_Free(b);
            }
    // A null bitmap must fail too, with whatever error; a missing folder must give
    // VX_ERR_NOTFOUND.
    EXPECT_NE(SEL_BMAP_Dump("/nonexistent-folder/x.bmp", nullptr), VX_OK);
    SEL_BMAP* b = Picture(2, 32);
    EXPECT_EQ(SEL_BMAP_Dump("/nonexistent-folder/x.bmp", b), VX_ERR_NOTFOUND);
    SEL_BMAP_Free(b);
}

// A file that can't be opened gives an empty string, which the kill test below counts as neither
// the old dump nor the new one.
std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A dump killed at eight points of its writing leaves the old file whole or the new one
// complete, and the next dump leaves nothing else in the folder.
TEST(Bitmaps, ADumpKilledAtEightPointsLeavesTheOldFileOrTheNewOne) {
    // A folder of its own, so that the listing at the end of each round shows only what the dumps
    // left.
    const std::string dir = vxtest::MakeTempDir("bmapkill");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/dump.bmp", old = "the old dump, kept whole";
    SEL_BMAP* b = Picture(1 << 24, 32);
    std::ofstream(file, std::ios::binary) << old;
    std::vector<vxtest::FileCall> calls;
    // A first run without a kill records the file calls and leaves the complete dump that later
    // rounds are compared with.
    ASSERT_TRUE(vxtest::RunTraced([&] { SEL_BMAP_Dump(file.c_str(), b); }, 0, &calls));
    const std::string dumped = FileBytes(file);
    ASSERT_GT(dumped.size(), 54u);
    const std::vector<size_t> points = vxtest::EightPoints(calls);
    EXPECT_GE(points.size(), 6u);
    for (size_t point : points) {
        SCOPED_TRACE(point);
        // The round before ended with a complete dump, so the old text is put back to tell the two
        // outcomes apart.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << old;
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced([&] { SEL_BMAP_Dump(file.c_str(), b); }, point, nullptr, &killed));
        // Without a real kill the check below would pass and prove nothing.
        EXPECT_TRUE(killed);
        const std::string now = FileBytes(file);
        EXPECT_TRUE(now == old || now == dumped) << "a part of a dump: " << now.size() << " bytes";
        // This dump runs unharmed over whatever the killed one left behind, and must both succeed
        // and clear it away.
        ASSERT_EQ(SEL_BMAP_Dump(file.c_str(), b), VX_OK);
        EXPECT_EQ(FileBytes(file), dumped);
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
        EXPECT_EQ(names, std::set<std::string>{"dump.bmp"});
    }
    SEL_BMAP_Free(b);
    std::error_code ec;
    // The form with an error code doesn't throw, so a failed clean-up can't fail the test.
    std::filesystem::remove_all(dir, ec);
}

// Flip, inversion and compaction against the peer's -flip and -negate.
TEST(Bitmaps, OperationsMatchThePeer) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
    std::string orig = TempFile("orig.bmp"), ours = TempFile("ours.bmp"), peer = TempFile("peer.bmp");
    // A full grey ramp, on which inverting brightness equals inverting each channel, so it can be
    // held against -negate. The mask wraps sums up to 36 * 7 + 12 * 13 = 408.
    auto grey = [] {
        SEL_BMAP* g = SEL_BMAP_Alloc(37, 13, 16, 0, 0, 256);
        g->colours->coloursUsed = 256;
        SEL_CLOR_SetContinuosColours(g->colours, 0, 0xFFFFFF, 1);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 37; ++x) SetPixel(g, x, y, static_cast<uint32_t>((x * 7 + y * 13) & 255));
        return g;
    };
    // The order matters: index 2, the colour palette, is treated apart below.
    std::vector<SEL_BMAP*> pictures = {Picture(2, 8), Picture(2, 16, 1), Picture(256, 8), Picture(1 << 24, 16), grey()};
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        SEL_BMAP* b = pictures[i];
        // The unflipped picture is saved first, so that the peer starts from the same source as
        // our flip.
        ASSERT_EQ(SEL_BMAP_Dump(orig.c_str(), b), VX_OK);
        ASSERT_EQ(SEL_BMAP_FlipVertical(b), 1);
        ASSERT_EQ(SEL_BMAP_Dump(ours.c_str(), b), VX_OK);
        RunProgram({"/usr/bin/convert", orig, "-flip", "BMP3:" + peer});
        EXPECT_EQ(DifferentPixels(ours, peer), 0);
        if (i != 2) {   // colour palettes invert their brightness, not each channel
            // b is already flipped, so the peer is asked for both steps from the original.
            SEL_BMAP_InvertColourMap(b);
            ASSERT_EQ(SEL_BMAP_Dump(ours.c_str(), b), VX_OK);
            RunProgram({"/usr/bin/convert", orig, "-flip", "-negate", "BMP3:" + peer});
            EXPECT_EQ(DifferentPixels(ours, peer), 0);
        } else {
            SEL_CLOR_AddUniqueColour(b->colours, 0x999999);   // unused
            // Saves the flipped picture again with its eighth, unused colour; compaction must drop
            // that entry, keep the seven in use and change no visible pixel.
            ASSERT_EQ(SEL_BMAP_Dump(orig.c_str(), b), VX_OK);
            SEL_CompactPaletteAndBitmapWIN(b);
            EXPECT_EQ(b->colours->coloursUsed, 7);
            ASSERT_EQ(SEL_BMAP_Dump(ours.c_str(), b), VX_OK);
            EXPECT_EQ(DifferentPixels(ours, orig), 0);
        }
        SEL_BMAP_Free(b);
    }
}
