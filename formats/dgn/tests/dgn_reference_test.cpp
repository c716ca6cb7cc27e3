// Reference attachments of a master design and the open of a design.
#include "dgnparse.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stores a 16-bit word low byte first. Both off and off + 1 must lie inside the vector, since
// nothing is grown here.
void putWord(std::vector<uint8_t>& b, size_t off, uint16_t w) {
    b[off] = static_cast<uint8_t>(w);
    b[off + 1] = static_cast<uint8_t>(w >> 8);
}

// Builds one attachment element of 496 bytes. The word at offset 2 counts the words after the
// first two: 496 / 2 - 2 = 246. The spec has its length at 36 and its characters from 38, so a
// spec over 65 characters would run into the attachment number in byte 103. The defaults give type
// 5 on level 9; one test also passes type 66 on level 5.
std::vector<uint8_t> attachment(const std::string& spec, int number, uint16_t enable = 0, int type = 5, int level = 9) {
    std::vector<uint8_t> e(494 + 2, 0);
    e[0] = static_cast<uint8_t>(level);
    e[1] = static_cast<uint8_t>(type);
    putWord(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    putWord(e, 36, static_cast<uint16_t>(spec.size()));
    memcpy(e.data() + 38, spec.data(), spec.size());
    e[103] = static_cast<uint8_t>(number);
    putWord(e, 360, enable);
    return e;
}

// Lays out a whole design: a 1536-byte header element (1536 / 2 - 2 = 766 words to follow), the
// given elements back to back, then two 0xFF bytes as the end mark. The two top bits of the first
// byte make it 3D.
std::vector<uint8_t> design(bool threeD, const std::vector<std::vector<uint8_t>>& elements) {
    std::vector<uint8_t> d(1536, 0);
    d[0] = 8 | (threeD ? 0xC0 : 0);
    d[1] = 9;
    putWord(d, 2, 766);
    for (const auto& e : elements) d.insert(d.end(), e.begin(), e.end());
    d.push_back(0xFF);
    d.push_back(0xFF);
    return d;
}

// The pretend disk, keyed by full path. The locate and open callbacks share it through a
// shared_ptr, so it lives as long as either of them.
struct Files {
    std::map<std::string, std::vector<uint8_t>> present;  // found and readable
    std::vector<std::string> unreadable;                 // found, cannot open
};

TEST(DgnReferences, AttachmentsByNumberNameAndDimension) {
    auto files = std::make_shared<Files>();
    // A 52-byte 2D line: 36 bytes of header, then two points of two 32-bit coordinates.
    std::vector<uint8_t> line(36 + 16, 0);
    line[0] = 1;
    line[1] = 3;
    putWord(line, 2, static_cast<uint16_t>(line.size() / 2 - 2));
    files->present["/d/ref2d.dgn"] = design(false, {line});
    files->present["/d/ref3d.dgn"] = design(true, {line});
    files->present["/d/inner.dgn"] = design(false, {});
    files->unreadable.push_back("/d/locked.dgn");

    const std::vector<std::vector<uint8_t>> atts = {
        attachment("ref2d.dgn", 1),
        attachment("other.dgn", 1),           // its number is taken: ignored
        attachment("nothing.dgn", 0),         // number 0: ignored
        attachment("MASTER.DGN", 3),          // the master itself
        attachment("gone.dgn", 4),            // cannot be found
        attachment("locked.dgn", 5),          // found, will not open
        attachment("ref3d.dgn", 6),           // 3D into a 2D master
        attachment("DISK:[d]inner.dgn", 7, 0, 66, 5),  // the device dropped, then after "]"
    };
    std::vector<uint8_t> master = design(false, atts);
    DgnMemoryInput in(master.data(), master.size());
    DgnFileContext c;
    c.masterName = "/d/master.dgn";
    c.master = &in;
    // A locked file is reported as found, so that its failure comes from open and not from the
    // search.
    c.locate = [files](const std::string& name, std::string* path) {
        std::string p = "/d/" + name;
        if (files->present.count(p) || std::find(files->unreadable.begin(), files->unreadable.end(), p) != files->unreadable.end()) {
            *path = p;
            return true;
        }
        return false;
    };
    c.open = [files](const std::string& path) -> std::unique_ptr<DgnInput> {
        auto it = files->present.find(path);
        if (it == files->present.end()) return nullptr;
        return std::make_unique<DgnMemoryInput>(it->second.data(), it->second.size());
    };
    ASSERT_EQ(dgn_OpenDesign(&c), 0);
    const DgnReader& r = *c.reader;
    // The slot is the attachment number less one. In these rows fileIndex is the number itself for
    // a loaded reference, 0 for the master and -1 where no file was taken. The 3D file loses its
    // slot but keeps its spec, and slot 1 stays untouched because no attachment has number 2.
    const struct {
        int slot;
        bool inUse, loaded;
        int32_t fileIndex;
        const char* spec;
    } want[] = {
        {0, true, true, 1, "ref2d.dgn"},
        {2, true, false, 0, "MASTER.DGN"},
        {3, true, false, -1, "gone.dgn"},
        {4, true, false, -1, "locked.dgn"},
        {5, false, false, -1, "ref3d.dgn"},
        {6, true, true, 7, "DISK:[d]inner.dgn"},
        {1, false, false, -1, ""},
    };
    for (const auto& w : want) {
        const DgnReference& ref = r.refs[w.slot];
        EXPECT_EQ(ref.inUse, w.inUse) << w.slot;
        EXPECT_EQ(ref.loaded, w.loaded) << w.slot;
        EXPECT_EQ(ref.fileIndex, w.fileIndex) << w.slot;
        EXPECT_EQ(ref.spec, w.spec) << w.slot;
    }
    EXPECT_EQ(r.unresolved, (std::vector<std::string>{"gone.dgn"}));
    // Paths are listed once located, even if the file then fails to open or has the wrong
    // dimension. The master is missing here and from unresolved: it is matched by name, ignoring
    // case and directory.
    EXPECT_EQ(r.resolved, (std::vector<std::string>{"/d/ref2d.dgn", "/d/locked.dgn", "/d/ref3d.dgn", "/d/inner.dgn"}));
    // Only the file that was found but would not open raises an error; the missing one and the 3D
    // one do not.
    EXPECT_EQ(r.errors, (std::vector<int32_t>{kDgnErrRefNotOpened}));
    // The reference's elements are in memory under its index.
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    int count = 0;
    while (dgn_NextRaw(r, 1, &block, &pos, &raw, &size)) ++count;
    EXPECT_EQ(count, 2);  // its header and its line
}

TEST(DgnReferences, EnableWordGivesTheOverrides) {
    // Bits of the result: 0 colour, 1 style, 2 weight.
    const struct {
        uint16_t word, overrides;
    } cases[] = {
        {0x8000, 7}, {0x80FF, 7},  // below -0x7F00 as a signed word: all three
        {0x0000, 1}, {0x0001, 0},  // a clear bit 0 gives the colour
        {0x0010, 3}, {0x0011, 2},  // bit 4 alone: style
        {0x8100, 5}, {0x8101, 4},  // bit 15 alone: weight
        {0x8110, 7}, {0x8111, 6},  // both: style and weight
    };
    // Traced for the limit: 0x80FF is -32513, just below -0x7F00 (-32512), and gives 7, while
    // 0x8100 is exactly -32512 and is read bit by bit, giving 1 + 4 = 5.
    for (const auto& c : cases) EXPECT_EQ(dgn_EnableOverrides(c.word), c.overrides) << std::hex << c.word;
}

// Stores a 32-bit value high word first, each word low byte first: 32400000 is 0x01EE6280 and
// becomes EE 01 80 62.
void putLong(std::vector<uint8_t>& b, size_t off, int32_t v) {
    putWord(b, off, static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
    putWord(b, off + 2, static_cast<uint16_t>(v));
}

// Builds a zeroed element on level 1 with its length word filled in. The size must be even, as the
// length is counted in words.
std::vector<uint8_t> plain(int type, size_t bytes) {
    std::vector<uint8_t> e(bytes, 0);
    e[0] = 1;
    e[1] = static_cast<uint8_t>(type);
    putWord(e, 2, static_cast<uint16_t>(bytes / 2 - 2));
    return e;
}

// A 2D reference in a 3D master: its elements are read by the 2D layouts and come out in the
// 3D ones.
TEST(DgnReferences, TwoDimensionalElementsInAThreeDimensionalDesign) {
    std::vector<uint8_t> cell = plain(2, 92);
    // Matrix terms are scaled so that 2147483647 means 1.0. The term at 76 stays zero.
    putLong(cell, 68, 2147483647);  // t11
    putLong(cell, 72, 1073741824);  // t12
    putLong(cell, 80, 2147483647);  // t22
    putLong(cell, 84, 50);
    putLong(cell, 88, 60);
    std::vector<uint8_t> text = plain(17, 64);
    // The angle is in units of 1/360000 degree, so this is a quarter turn.
    putLong(text, 46, 90 * 360000);
    putLong(text, 50, 7);
    putLong(text, 54, 8);
    // The character count sits in byte 58 and the text starts at 60; the last two bytes of the 64
    // stay zero.
    text[58] = 2;
    text[60] = 'o';
    text[61] = 'k';
    std::vector<uint8_t> line = plain(3, 52);
    putLong(line, 36, 1);
    putLong(line, 40, 2);
    putLong(line, 44, 3);
    putLong(line, 48, 4);
    std::vector<uint8_t> ref = design(false, {cell, text, line});
    std::vector<uint8_t> master = design(true, {attachment("flat.dgn", 1)});
    DgnMemoryInput in(master.data(), master.size());
    DgnFileContext c;
    c.masterName = "master.dgn";
    c.master = &in;
    c.locate = [](const std::string& name, std::string* path) {
        *path = name;
        return name == "flat.dgn";
    };
    // Captures ref by reference, so ref must outlive every call to open.
    c.open = [&ref](const std::string&) -> std::unique_ptr<DgnInput> {
        return std::make_unique<DgnMemoryInput>(ref.data(), ref.size());
    };
    ASSERT_EQ(dgn_OpenDesign(&c), 0);
    DgnReader& r = *c.reader;
    ASSERT_TRUE(r.threeD);
    ASSERT_TRUE(r.refs[0].loaded);
    // dgn_ParseElement is given no file index, so currentFile has to name the reference before its
    // elements are parsed.
    r.currentFile = r.refs[0].fileIndex;
    std::vector<DgnElement> got;
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    while (dgn_NextRaw(r, r.currentFile, &block, &pos, &raw, &size)) {
        got.emplace_back();
        // The pointer to the new element holds for this call only, as the next emplace_back may
        // move the vector's storage.
        dgn_ParseElement(&r, raw, size, &got.back());
    }
    // The reference's own header comes first, so the cell, text and line are at 1, 2 and 3.
    ASSERT_EQ(got.size(), 4u);
    const DgnElement& ce = got[1];
    // The 2 by 2 matrix fills the upper left of a 3 by 3 one stored by rows, with 1.0 added for z.
    // The second term is about 0.5.
    const double m[9] = {1.0, 1073741824 / 2147483647.0, 0, 0, 1.0, 0, 0, 0, 1.0};
    for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(ce.matrix[i], m[i]) << i;
    EXPECT_EQ(ce.origin.x, 50);
    EXPECT_EQ(ce.origin.z, 0);
    const DgnElement& te = got[2];
    EXPECT_EQ(te.text, "ok");
    EXPECT_EQ(te.origin.x, 7);
    // A quarter turn about z, scalar part first: both terms are about 0.7071.
    EXPECT_NEAR(te.quaternion[0], cos(M_PI / 4), 1e-12);
    EXPECT_NEAR(te.quaternion[3], sin(M_PI / 4), 1e-12);
    const DgnElement& le = got[3];
    ASSERT_EQ(le.points.size(), 2u);
    EXPECT_EQ(le.points[1].x, 3);
    EXPECT_EQ(le.points[1].y, 4);
    EXPECT_EQ(le.points[1].z, 0);
}

// Each call lacks one more thing the open needs: the context, then the master input, then the
// master's name.
TEST(DgnReferences, OpenWithoutAFileOrName) {
    DgnFileContext c;
    EXPECT_EQ(dgn_OpenDesign(nullptr), kDgnErrNotDone);
    EXPECT_EQ(dgn_OpenDesign(&c), kDgnErrNotDone);
    DgnMemoryInput in(nullptr, 0);
    c.master = &in;
    EXPECT_EQ(dgn_OpenDesign(&c), kDgnErrNotDone);
}

}  // namespace
