// Elements whose lengths and counts do not hold: each is cut to what it carries, and a length
// no element can have ends the file's elements.
#include "dgnparse.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

// An element of `type` on `level` with `body` bytes after the 36-byte header; words to follow
// as given, or from the size when negative.
std::vector<uint8_t> element(int type, int level, std::vector<uint8_t> body, int wordsToFollow = -1) {
    std::vector<uint8_t> e(36, 0);
    e.insert(e.end(), body.begin(), body.end());
    if (e.size() % 2) e.push_back(0);
    // The count leaves out the first two words, those holding level, type and the count itself. A
    // 16-byte body makes 52 bytes, or 26 words, and so 24 to follow. Bytes added after this call
    // need the count written again.
    const int wtf = wordsToFollow >= 0 ? wordsToFollow : static_cast<int>(e.size() / 2 - 2);
    e[0] = static_cast<uint8_t>(level);
    e[1] = static_cast<uint8_t>(type);
    e[2] = static_cast<uint8_t>(wtf);
    e[3] = static_cast<uint8_t>(wtf >> 8);
    return e;
}

// Writes the low byte first. The vector must already reach off + 2, as nothing is extended here.
void putWord(std::vector<uint8_t>& b, size_t off, uint16_t w) {
    b[off] = static_cast<uint8_t>(w);
    b[off + 1] = static_cast<uint8_t>(w >> 8);
}

// Writes the high word first, with each word's own bytes low first: 0x00010002 is stored as 01 00
// 02 00. Line, shape, text and arc fields use this order, while dimensions, tags and multi-lines
// use putNative.
void putLong(std::vector<uint8_t>& b, size_t off, int32_t v) {
    putWord(b, off, static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
    putWord(b, off + 2, static_cast<uint16_t>(v));
}

struct Design {
    std::vector<uint8_t> bytes;
    // Returns the object itself so that a test can chain its elements in file order.
    Design& add(const std::vector<uint8_t>& e) {
        bytes.insert(bytes.end(), e.begin(), e.end());
        return *this;
    }
    // Adds the word 0xFFFF that closes a design. Elements added after it stay in the bytes but
    // must not be read.
    Design& end() {
        bytes.push_back(0xFF);
        bytes.push_back(0xFF);
        return *this;
    }
};

// Loads the bytes as file 0, runs the control scan and then parses each raw element into a fresh
// DgnElement. The scan comes first because it fills the reader's tables and settings from the
// whole file. The input object dies on return while callers go on using the reader, so the reader
// may not depend on it.
std::vector<DgnElement> parseAll(DgnReader* r, const std::vector<uint8_t>& bytes) {
    DgnMemoryInput in(bytes.data(), bytes.size());
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a vector.
    EXPECT_EQ(dgn_LoadFile(r, 0, &in), 0);
    dgn_ScanControl(r);
    std::vector<DgnElement> out;
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    while (dgn_NextRaw(*r, 0, &block, &pos, &raw, &size)) {
        out.emplace_back();
        dgn_ParseElement(r, raw, size, &out.back());
    }
    return out;
}

// A full-size header: 1536 bytes are 768 words, so 766 follow the first two.
std::vector<uint8_t> header766() { return element(9, 8, std::vector<uint8_t>(1536 - 36, 0)); }

// Each case gives the number of elements that must survive and the reason the walk ended. Elements
// before the bad length stay usable. The third case asks for 404 bytes where 40 are left, and in
// the end-of-design case the line after the closing word must not be counted.
TEST(DgnHostileFiles, LengthsThatNoElementHasEndTheFile) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t elements;
        int32_t endCode;
    } cases[] = {
        {"65,535 words to follow in a 40-byte file", element(3, 1, std::vector<uint8_t>(4, 0), 65535), 0,
         kDgnEndInvalidLength},
        {"767 words to follow after a good line",
         Design().add(element(3, 1, std::vector<uint8_t>(16, 0))).add(element(4, 1, std::vector<uint8_t>(1500, 0), 767)).bytes,
         1, kDgnEndInvalidLength},
        {"an element running past the file's end",
         Design().add(element(3, 1, std::vector<uint8_t>(16, 0))).add(element(3, 1, std::vector<uint8_t>(4, 0), 200)).bytes, 1,
         kDgnEndInvalidLength},
        {"a file ending inside a header", std::vector<uint8_t>{0x01, 0x03, 0x10}, 0, kDgnEndOfFile},
        {"the end-of-design word", Design().add(element(3, 1, std::vector<uint8_t>(16, 0))).end().add(element(3, 1, std::vector<uint8_t>(16, 0))).bytes,
         1, kDgnEndOfDesign},
        {"an empty file", {}, 0, kDgnEndOfFile},
    };
    for (const auto& c : cases) {
        DgnReader r;
        std::vector<DgnElement> all = parseAll(&r, c.bytes);
        EXPECT_EQ(all.size(), c.elements) << c.name;
        EXPECT_EQ(r.files[0].endCode, c.endCode) << c.name;
        // The counter starts at 11 and moves by 10 for each element, so one parsed element leaves
        // it at 21.
        EXPECT_EQ(r.elementCounter, static_cast<int32_t>(11 + 10 * c.elements)) << c.name;
    }
}

TEST(DgnHostileFiles, CountsAreCutToWhatTheElementHolds) {
    // 60,000 vertices declared, room for 3.
    std::vector<uint8_t> ls = element(4, 2, std::vector<uint8_t>(2 + 3 * 8, 0));
    // Vertices start at byte 38 and take 8 bytes each. The element is 62 bytes long, so (62 - 38)
    // / 8 = 3 fit. pointCount keeps the declared 60,000, and loops over the points must therefore
    // use points.size().
    putWord(ls, 36, 60000);
    for (int i = 0; i < 3; ++i) putLong(ls, 38 + 8 * i, 1000 * (i + 1));
    // 255 characters declared in a 62-byte text with room for two of them.
    std::vector<uint8_t> tx = element(17, 3, std::vector<uint8_t>(26, 0));
    tx[58] = 255;
    // Byte 58 is the character count and byte 59 the field count. With the characters from byte 60
    // filling the element to its end, the 200 declared fields have no bytes left and the list must
    // stay empty.
    tx[59] = 200;
    memcpy(tx.data() + 60, "AB", 2);
    // A text whose fields follow its characters.
    std::vector<uint8_t> tf = element(17, 3, std::vector<uint8_t>(24 + 3 + 6, 0));
    tf[58] = 3;
    tf[59] = 2;
    memcpy(tf.data() + 60, "xyz", 3);
    // Fields begin right after the characters, at 60 + 3 = 63, without alignment. Two fields of
    // three bytes cover 63 to 68, of which the last two stay zero.
    tf[63] = 1;
    tf[64] = 2;
    tf[65] = 3;
    tf[66] = 4;
    // A line cut short after its first point.
    std::vector<uint8_t> ln = element(3, 1, std::vector<uint8_t>(8, 0));
    putLong(ln, 36, 7);
    putLong(ln, 40, -9);
    DgnReader r;
    std::vector<DgnElement> all = parseAll(&r, Design().add(ls).add(tx).add(tf).add(ln).end().bytes);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].pointCount, 60000);
    ASSERT_EQ(all[0].points.size(), 3u);
    EXPECT_EQ(all[0].points[2].x, 3000);
    EXPECT_EQ(all[1].charCount, 255);
    EXPECT_EQ(all[1].text, "AB");
    EXPECT_TRUE(all[1].fields.empty());
    EXPECT_EQ(all[2].text, "xyz");
    EXPECT_EQ(all[2].fields, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0}));
    ASSERT_EQ(all[3].points.size(), 2u);
    EXPECT_EQ(all[3].points[0].x, 7);
    EXPECT_EQ(all[3].points[0].y, -9);
    // The second point has no bytes in the element. It must read as zero and not take the bytes of
    // whatever follows.
    EXPECT_EQ(all[3].points[1].x, 0);
}

TEST(DgnHostileFiles, LinkagesStayInsideTheElement) {
    std::vector<uint8_t> ln = element(3, 1, std::vector<uint8_t>(16 + 8 + 6 + 4, 0));
    ln[33] = 0x08;        // attribute data present
    // The word at 30 counts words from byte 32, so 10 means 32 + 2 * 10 = 52.
    putWord(ln, 30, 10);  // attributes at byte 52
    putWord(ln, 52, 0x0001);  // a database linkage, 4 words
    // The low byte counts the words after the linkage's first, so this one is 4 words long and the
    // next starts at 60 + 8 = 68. The database linkage before it has no 0x10 in its high byte and
    // fills 52 to 59. It is stepped over and not listed.
    putWord(ln, 60, 0x1003);  // user data, 3 words: id 32047, association id 77
    putWord(ln, 62, 32047);
    putWord(ln, 64, 77);
    putWord(ln, 68, 0x10FF);  // claims 255 words: past the element
    // A shape with the attribute bit but no room for linkages.
    std::vector<uint8_t> sh = element(6, 1, std::vector<uint8_t>(2 + 8, 0));
    sh[33] = 0x08;
    // Attributes would start at 32 + 80 = 112 in an element of 46 bytes, so the bit alone must not
    // lead to a read there.
    putWord(sh, 30, 40);
    putWord(sh, 36, 1);
    DgnReader r;
    std::vector<DgnElement> all = parseAll(&r, Design().add(ln).add(sh).end().bytes);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[0].linkages.size(), 1u);
    EXPECT_EQ(all[0].linkages[0].userId, 32047);
    EXPECT_EQ(all[0].linkages[0].value, 77);
    EXPECT_TRUE(all[1].linkages.empty());
}

TEST(DgnControlScan, HeaderColourTableAndLineStyleNames) {
    // A colour table, a header of the right length, and 130 line style names.
    std::vector<uint8_t> ct = element(5, 1, std::vector<uint8_t>(2 + 768 + 66, 0));
    ASSERT_EQ(ct.size(), 872u);
    // Entry i lies at 38 + 3 * i. Only the red byte is set, so entry 200 must come back with red
    // 200.
    for (int i = 0; i < 256; ++i) ct[38 + 3 * i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> hd = header766();
    putLong(hd, 1112, 10);
    putLong(hd, 1116, 1000);
    // Each unit name is two characters. The master name keeps its trailing blank as "m ", while a
    // name of two blanks becomes empty.
    hd[1120] = 'm';
    hd[1121] = ' ';
    hd[1122] = ' ';
    hd[1123] = ' ';
    putLong(hd, 46 + 118 + 30, 500);   // view 1's z extent
    // View records are 118 bytes long and start at byte 46. An active z of 900 beyond the extent
    // of 500 is replaced by the middle of the extent, 250.
    putLong(hd, 46 + 118 + 114, 900);  // its active z, beyond it
    std::vector<uint8_t> names;
    // Each entry is a four-byte number followed by a name closed with a zero byte. The table must
    // stop at 128 of the 130 names, and the first name, 2 + 30 characters long, must be cut to 24.
    for (int i = 0; i < 130; ++i) {
        names.push_back(static_cast<uint8_t>(1 + i % 200));
        names.insert(names.end(), {0, 0, 0});
        std::string n = "s" + std::to_string(i) + (i == 0 ? std::string(30, 'x') : std::string());
        names.insert(names.end(), n.begin(), n.end());
        names.push_back(0);
    }
    names.push_back(0);
    std::vector<uint8_t> lt = element(66, 23, std::vector<uint8_t>(4, 0));
    lt.insert(lt.end(), names.begin(), names.end());
    if (lt.size() % 2) lt.push_back(0);
    ASSERT_LE(lt.size(), 1536u);
    // The names were added after element() wrote the length, so it is set again. Without this the
    // element would end after its first 40 bytes.
    putWord(lt, 2, static_cast<uint16_t>(lt.size() / 2 - 2));
    DgnReader r;
    parseAll(&r, Design().add(hd).add(ct).add(lt).end().bytes);
    EXPECT_TRUE(r.fileColourTable);
    EXPECT_EQ(r.colours[200][0], 200);
    EXPECT_EQ(r.subPerMaster, 10);
    EXPECT_EQ(r.uorPerSub, 1000);
    EXPECT_EQ(r.masterUnit, "m ");
    EXPECT_EQ(r.subUnit, "");
    EXPECT_EQ(r.views[1].activeZ, 250u);
    ASSERT_EQ(r.lineStyles.size(), 128u);
    EXPECT_EQ(r.lineStyles[0].name.size(), 24u);
    EXPECT_EQ(r.lineStyles[127].name, "s127");

    // A header of the wrong length stops the scan: the colour table after it is not taken and
    // the default table stands, but the file still loads.
    std::vector<uint8_t> shortHeader = element(9, 8, std::vector<uint8_t>(100, 0));
    DgnReader s;
    // Both elements still parse, which shows that ending the control scan does not end the walk
    // over the elements.
    std::vector<DgnElement> all = parseAll(&s, Design().add(shortHeader).add(ct).end().bytes);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_FALSE(s.fileColourTable);
    uint8_t def[256][3];
    dgn_DefaultColours(def);
    EXPECT_EQ(memcmp(s.colours, def, sizeof def), 0);
}

TEST(DgnControlScan, DefaultColourTable) {
    uint8_t t[256][3];
    dgn_DefaultColours(t);
    // Packs an entry as 0xRRGGBB so that a failure prints a readable colour.
    auto rgb = [&](int i) { return static_cast<uint32_t>(t[i][0] << 16 | t[i][1] << 8 | t[i][2]); };
    EXPECT_EQ(rgb(0), 0x000000u);
    EXPECT_EQ(rgb(1), 0xFFFFFFu);
    EXPECT_EQ(rgb(7), 0xFF7F00u);
    EXPECT_EQ(rgb(15), 0xB0B0B0u);
    EXPECT_EQ(rgb(16), 0x00F0F0u);
    EXPECT_EQ(rgb(23), 0xF07A00u);
    EXPECT_EQ(rgb(24), 0x00F0F0u);
    // From entry 16 on the table runs in rows of 16, so this is row 14, column 1. Row 0 has 0xF0 =
    // 240 as its full value, and a fall of 15 a row gives 240 - 210 = 30. The orange green part
    // goes from 0x7A = 122 by 5 a row to 52.
    EXPECT_EQ(rgb(16 + 16 * 14 + 1), 0x1E1E1Eu);  // v = 30
    EXPECT_EQ(rgb(16 + 16 * 14 + 7), 0x1E3400u);  // o = 52
    // The last place of row 14 does not follow the row's pattern and has a grey of its own.
    EXPECT_EQ(rgb(255), 0xC0C0C0u);
}

// Writes the low word first, so all four bytes run from low to high: 0x00010002 becomes 02 00 01
// 00. Mixing this up with putLong swaps the halves of the value.
void putNative(std::vector<uint8_t>& b, size_t off, int32_t v) {
    putWord(b, off, static_cast<uint16_t>(v));
    putWord(b, off + 2, static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
}

// A dimension of `points` declared points with room for `room` records, then `tail`.
std::vector<uint8_t> dimension(int points, int room, const std::vector<uint8_t>& tail, uint16_t blocks) {
    // The fixed part ends at byte 136 and each point record takes 20 bytes. `room` sets the real
    // size and `points` just the declared count, which lets a test make the two disagree. The tail
    // lands at 136 + 20 * room.
    std::vector<uint8_t> body(136 - 36 + 20 * static_cast<size_t>(room), 0);
    body.insert(body.end(), tail.begin(), tail.end());
    std::vector<uint8_t> e = element(33, 4, body);
    putWord(e, 46, 1 << 8);  // kind 1
    // The count belongs in the high byte of this word, which is byte 49.
    putWord(e, 48, static_cast<uint16_t>(points << 8));
    putWord(e, 50, blocks);
    putNative(e, 60, 120);   // text height
    putWord(e, 108, 0x80);   // tolerance shown: three text flags
    for (int i = 0; i < room; ++i) {
        // The values differ by record so that a result shows where it was read: record i has x =
        // 100 * (i + 1), and 7 * i at offset 12.
        putNative(e, 136 + 20 * static_cast<size_t>(i), 100 * (i + 1));
        putNative(e, 136 + 20 * static_cast<size_t>(i) + 12, 7 * i);
    }
    return e;
}

TEST(DgnHostileFiles, DimensionPointsAndBlocksStayInsideTheElement) {
    // 127 points declared, room for 60, then a block of an unknown type.
    std::vector<uint8_t> many = dimension(127, 60, {0x04, 0x77, 0, 0, 0, 0, 0, 0}, 3);
    // 3 points, a known block and the second point's two texts.
    std::vector<uint8_t> tail = {0x02, 0x03, 0x34, 0x12, 'u', 'p', 0, 'l', 'o', 0};
    std::vector<uint8_t> texts = dimension(3, 3, tail, 1);
    putWord(texts, 136 + 20 + 18, 0x80);            // the justification code
    // Texts are numbered three to a point, so the point at index 2 owns texts 6 to 8. Its two
    // flags take the two strings in order, "up" for 6 and "lo" for 7, and slot 8 stays empty.
    putWord(texts, 136 + 40 + 18, 0x0300);          // the third point's two text flags
    // 20 points declared, room for 2.
    std::vector<uint8_t> cut = dimension(20, 2, {}, 5);
    DgnReader r;
    std::vector<DgnElement> all = parseAll(&r, Design().add(many).add(texts).add(cut).end().bytes);
    ASSERT_EQ(all.size(), 3u);
    const auto& m = all[0].dim;
    EXPECT_EQ(m.declaredPoints, 127);
    // Two limits apply. 60 records fit in the element, yet no more than 50 are kept, and the last
    // of those has x = 100 * 50 = 5000. declaredPoints still reports 127.
    EXPECT_EQ(m.points, 50);
    EXPECT_EQ(m.xyz[49].x, 5000);
    EXPECT_FALSE(m.blockPresent[4]);
    EXPECT_EQ(m.stackOffset, 240);  // 0: the text lift plus twice the text height
    EXPECT_EQ(m.centreSize, 1000);
    EXPECT_EQ(m.textSize[1], 20000);
    const auto& t = all[1].dim;
    EXPECT_EQ(t.points, 3);
    EXPECT_TRUE(t.blockPresent[3]);
    EXPECT_EQ(t.blockWords[3][1], 0x1234);
    EXPECT_EQ(t.texts[3], "");
    EXPECT_EQ(t.texts[6], "up");
    EXPECT_EQ(t.texts[7], "lo");
    EXPECT_EQ(t.texts[8], "");
    // The offset is that of the record at index 1, where dimension() stored 7 * 1.
    EXPECT_EQ(t.textOffset, 7);
    EXPECT_EQ(t.justification, 6);
    EXPECT_EQ(all[2].dim.declaredPoints, 20);
    // Here the element is the tighter limit: two records fit, and the five blocks declared after
    // them find no bytes.
    EXPECT_EQ(all[2].dim.points, 2);
}

// One element parsed into again and again, as the reader does, keeps nothing of the one before:
// option blocks read for one dimension are gone for the next, which has other blocks or none.
TEST(DgnHostileFiles, AReusedElementKeepsNoOptionBlockOfTheOneBefore) {
    const std::vector<uint8_t> none = dimension(2, 2, {}, 0);
    // Blocks 3 (prefix), 4 (suffix) and 11, then block 3 alone.
    const std::vector<uint8_t> three = dimension(2, 2, {0x02, 0x03, 0x34, 0x12, 0x02, 0x04, 0x78, 0x56, 0x04, 0x0B, 1, 2, 3, 4, 5, 6}, 3);
    const std::vector<uint8_t> one = dimension(2, 2, {0x02, 0x03, 0x21, 0x43}, 1);
    DgnReader r;
    // The order covers both ways a block can linger: `three` before `none`, where all must vanish,
    // and `three` before `one`, where block 3 is replaced while 4 and 11 must go.
    const std::vector<uint8_t> bytes = Design().add(three).add(none).add(three).add(one).add(none).end().bytes;
    const std::vector<DgnElement> fresh = parseAll(&r, bytes);
    ASSERT_EQ(fresh.size(), 5u);
    EXPECT_EQ(fresh[0].dim.blockWords[4][1], 0x5678);
    EXPECT_EQ(fresh[0].dim.blockWords[11][1], 0x0201);
    EXPECT_EQ(fresh[3].dim.blockWords[3][1], 0x4321);
    // A second reader is used so that both walks start from the same state and differ just in
    // whether the element is reused.
    DgnReader again;
    DgnMemoryInput in(bytes.data(), bytes.size());
    ASSERT_EQ(dgn_LoadFile(&again, 0, &in), 0);
    dgn_ScanControl(&again);
    // Declared outside the loop on purpose. parseAll makes a new element each time and so gives
    // the reference to compare with.
    DgnElement e;
    size_t block = 0, pos = 0, size = 0, k = 0;
    const uint8_t* raw = nullptr;
    while (dgn_NextRaw(again, 0, &block, &pos, &raw, &size) && k < fresh.size()) {
        dgn_ParseElement(&again, raw, size, &e);
        // The whole array is compared, including words of blocks that are not present, so clearing
        // the presence flags alone would not pass.
        EXPECT_EQ(memcmp(e.dim.blockWords, fresh[k].dim.blockWords, sizeof e.dim.blockWords), 0) << "element " << k;
        EXPECT_EQ(memcmp(e.dim.blockPresent, fresh[k].dim.blockPresent, sizeof e.dim.blockPresent), 0) << "element " << k;
        ++k;
    }
    EXPECT_EQ(k, fresh.size());
}

}  // namespace

namespace {

// Builds a tag whose value starts at byte 154, while `declared` goes into the length byte at 150
// unchecked against the value's size. The two possible origins hold different numbers, (11, 22)
// and (33, 44), so a wrong choice shows in x.
std::vector<uint8_t> tag(int kind, int valueType, const std::vector<uint8_t>& value, uint8_t declared) {
    std::vector<uint8_t> e = element(37, 6, std::vector<uint8_t>(154 - 36 + value.size(), 0));
    putWord(e, 42, static_cast<uint16_t>(kind));
    putNative(e, 44, 11);  // kind 0 and 8 take their origin here
    putNative(e, 48, 22);
    putNative(e, 56, 33);
    putNative(e, 60, 44);
    e[74] = static_cast<uint8_t>(valueType);
    putNative(e, 112, 900);
    e[144] = 3;
    e[145] = 7;
    e[150] = declared;
    std::copy(value.begin(), value.end(), e.begin() + 154);
    return e;
}

// Value types 1, 3 and 4 are text, integer and double, and the numbers must come out as text: 39
// 30 00 00 is 0x3039, or 12345. The stored justification is 7 throughout, so an expected 1 means
// it was overridden. Just the first pass runs here, which is why kind 1 tags keep x = 33 whatever
// target number stands at byte 44.
TEST(DgnTags, ValuesOriginsAndJustification) {
    uint8_t vax[8];
    dgn_DoubleToVax(2.5, vax);
    const struct {
        const char* name;
        std::vector<uint8_t> element;
        const char* text;
        int32_t x;
        uint8_t justification;
    } cases[] = {
        {"text", tag(1, 1, {'a', 'b', 'c', 0}, 3), "abc", 33, 1},
        {"text longer than the element", tag(1, 1, {'a', 'b'}, 200), "ab", 33, 1},
        {"integer", tag(1, 3, {0x39, 0x30, 0, 0}, 4), "12345", 33, 1},
        {"double", tag(1, 4, std::vector<uint8_t>(vax, vax + 8), 8), "2.5", 33, 1},
        {"kind 0 at 44", tag(0, 1, {'z', 0}, 1), "z", 11, 1},
        {"kind 11 keeps its justification", tag(11, 1, {'q', 0}, 1), "q", 33, 7},
        {"kind 13 has no characters", tag(13, 1, {'n', 0}, 1), "", 33, 1},
        {"kind 15 has no characters", tag(15, 1, {'n', 0}, 1), "", 33, 1},
        {"an integer cut off", tag(1, 3, {0x39, 0x30}, 4), "", 33, 1},
    };
    for (const auto& c : cases) {
        DgnReader r;
        std::vector<DgnElement> all = parseAll(&r, Design().add(c.element).end().bytes);
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0].text, c.text) << c.name;
        EXPECT_EQ(all[0].origin.x, c.x) << c.name;
        EXPECT_EQ(all[0].justification, c.justification) << c.name;
        EXPECT_EQ(all[0].heightMultiplier, 900) << c.name;
        EXPECT_EQ(all[0].font, 3) << c.name;
    }
}

}  // namespace

namespace {

// The lines are endless and not segments: in the vertical and sloped case they meet at y = 8,
// beyond the second line's end at (2, 4). Slopes are whole numbers, so 15/10 and 14/10 both become
// 1 and count as parallel. Near 2^31 a difference reaches 4294967294, which needs more than 32
// bits.
TEST(DgnAssociations, TwoLineIntersectionsInIntegers) {
    const struct {
        const char* name;
        int32_t a[4], b[4];
        bool meet;
        int32_t x, y;
    } cases[] = {
        {"vertical and horizontal", {5, 0, 5, 10}, {0, 3, 10, 3}, true, 5, 3},
        {"horizontal and vertical", {0, 3, 10, 3}, {5, 0, 5, 10}, true, 5, 3},
        {"vertical and sloped", {4, 0, 4, 9}, {0, 0, 2, 4}, true, 4, 8},
        {"sloped and vertical", {0, 0, 2, 4}, {4, 0, 4, 9}, true, 4, 8},
        {"two slopes", {0, 0, 10, 20}, {0, 30, 10, 0}, true, 6, 12},
        {"equal slopes", {0, 0, 10, 10}, {0, 5, 10, 15}, false, 0, 0},
        {"equal after truncation", {0, 0, 10, 15}, {0, 5, 10, 19}, false, 0, 0},
        {"both vertical", {1, 0, 1, 5}, {2, 0, 2, 5}, false, 0, 0},
        {"near 2^31 with equal slopes", {INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX},
         {INT32_MIN + 1, INT32_MIN + 3, INT32_MAX - 2, INT32_MAX}, false, 0, 0},
        {"near 2^31 meeting", {INT32_MAX - 10, 0, INT32_MAX - 10, 100}, {0, 50, INT32_MAX, 50}, true, INT32_MAX - 10, 50},
    };
    for (const auto& c : cases) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(dgn_IntersectLines(c.a, c.b, &x, &y), c.meet) << c.name;
        // Without a meeting the output values carry no meaning and are not compared.
        if (c.meet) {
            EXPECT_EQ(x, c.x) << c.name;
            EXPECT_EQ(y, c.y) << c.name;
        }
    }
}

}  // namespace

namespace {

std::vector<uint8_t> withAssociationId(std::vector<uint8_t> e, uint16_t id) {
    // Places the attributes at the element's present end: for a 52-byte line (52 - 32) / 2 = 10.
    // This must be worked out before the linkage is added.
    putWord(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
    e[33] |= 0x08;
    // The first word 0x1003 marks user data with three words to follow. The next is 0x7D2F =
    // 32047, the id of an association linkage, and then comes the element's own id.
    const std::vector<uint8_t> l = {0x03, 0x10, 0x2F, 0x7D, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0};
    e.insert(e.end(), l.begin(), l.end());
    putWord(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
    return e;
}

// An associated point record: target id, vertex index, option, sub-type, association type.
void associatePoint(std::vector<uint8_t>& dim, int point, uint16_t id, uint16_t index, uint16_t option, uint16_t sub,
                    uint8_t type) {
    const size_t p = 136 + 20 * static_cast<size_t>(point);
    // The first 12 bytes held the coordinates written by dimension(). They are cleared because the
    // association key takes their place, and old digits would be read as part of it.
    std::fill(dim.begin() + static_cast<long>(p), dim.begin() + static_cast<long>(p) + 12, 0);
    putWord(dim, p, id);
    putWord(dim, p + 4, index);
    putWord(dim, p + 6, option);
    putWord(dim, p + 8, sub);
    dim[p + 11] = type;
    // The 1 in this word marks the record as an association. Without it the key would be taken for
    // plain coordinates.
    putWord(dim, p + 18, 1);
}

// Parses the file twice with one reader. The first pass collects the associations, and the second,
// with pass set to 2, fills in the points. This is how a dimension can refer to an element that
// comes after it. The elements of the first pass are dropped, since their associated points are
// not settled yet.
std::vector<DgnElement> twoPasses(const std::vector<uint8_t>& bytes, size_t slots) {
    DgnReader r;
    parseAll(&r, bytes);  // pass 1
    r.pass = 2;
    std::vector<DgnElement> out;
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    while (dgn_NextRaw(r, 0, &block, &pos, &raw, &size)) {
        out.emplace_back();
        dgn_ParseElement(&r, raw, size, &out.back());
    }
    // There is one slot for each associated point or tag, not for each target: two points on the
    // same multi-line make two slots. The second pass must add none.
    EXPECT_EQ(r.slots.size(), slots);  // only what registered, once each
    return out;
}

TEST(DgnAssociations, DimensionsAndTagsFindTheirTargets) {
    std::vector<uint8_t> ln = element(3, 1, std::vector<uint8_t>(16, 0));
    putLong(ln, 36, 10);
    putLong(ln, 40, 20);
    putLong(ln, 44, 30);
    putLong(ln, 48, 40);
    ln = withAssociationId(ln, 5);
    std::vector<uint8_t> sh = element(6, 1, std::vector<uint8_t>(2 + 4 * 8, 0));
    putWord(sh, 36, 4);
    const int32_t xy[8] = {0, 0, 100, 0, 100, 100, 0, 100};
    for (int i = 0; i < 8; ++i) putLong(sh, 38 + 4 * static_cast<size_t>(i), xy[i]);
    sh = withAssociationId(sh, 6);
    // The dimension comes before the shape it points at.
    std::vector<uint8_t> dim = dimension(3, 3, {}, 0);
    associatePoint(dim, 0, 5, 1, 0, 0, 1);  // the line's end
    // Vertices count from 0, so 2 and 3 are (100, 100) and (0, 100), with their middle at (50,
    // 100).
    associatePoint(dim, 1, 6, 2, 1, 2, 1);  // the midpoint of the shape's vertices 2 and 3
    std::vector<uint8_t> lost = dimension(2, 2, {}, 0);
    associatePoint(lost, 0, 99, 0, 0, 0, 1);  // nothing carries id 99
    std::vector<uint8_t> tg = tag(1, 1, {'t', 0}, 1);
    // Kind 1 tags hold their target's id in the low word at byte 44, over the 11 that tag() put
    // there. The stored origin (33, 44) then acts as an offset from the line's start (10, 20).
    putWord(tg, 44, 5);  // target: the line, moved by its start
    std::vector<uint8_t> orphan = tag(1, 1, {'o', 0}, 1);
    putWord(orphan, 44, 77);
    // Five slots: two for the first dimension, one for the lost one and one for each tag.
    std::vector<DgnElement> all = twoPasses(Design().add(ln).add(dim).add(sh).add(lost).add(tg).add(orphan).end().bytes, 5);
    ASSERT_EQ(all.size(), 6u);
    const auto& d = all[1].dim;
    EXPECT_EQ(d.xyz[0].x, 30);
    EXPECT_EQ(d.xyz[0].y, 40);
    EXPECT_EQ(d.xyz[1].x, 50);
    EXPECT_EQ(d.xyz[1].y, 100);
    EXPECT_EQ(d.xyz[2].x, 300);  // as stored
    EXPECT_FALSE(d.notDrawn);
    // A target that cannot be found is not an error of the file: the dimension is marked as not
    // drawn, and the orphan tag below as deleted, while both stay in the list.
    EXPECT_TRUE(all[3].dim.notDrawn);
    EXPECT_EQ(all[4].origin.x, 33 + 10);
    EXPECT_EQ(all[4].origin.y, 44 + 20);
    EXPECT_EQ(all[4].h.deleted, 0);
    EXPECT_EQ(all[5].h.deleted, 1);
}

}  // namespace

namespace {

TEST(DgnHostileFiles, MultiLineCountsStayInsideTheElement) {
    // Two profiles, 200 points declared with room for 3, one point claiming 9 breaks.
    std::vector<uint8_t> ml = element(36, 3, std::vector<uint8_t>(108 - 36 + 2 * 8 + 3 * 16 + 12, 0));
    // Byte 55 is the profile count and byte 56 the point count. Profiles take 8 bytes from 108, so
    // the points start at 108 + 2 * 8 = 124.
    ml[55] = 2;
    ml[56] = 200;
    putWord(ml, 60, 1);
    putWord(ml, 72, 0x0F0F);  // start cap symbology: bit 3 is dropped
    putNative(ml, 108, -250);
    putNative(ml, 116, 250);
    putNative(ml, 124, 1000);
    // The break count sits at offset 14 of the first point's record. The nine breaks would come
    // after 200 points that the element does not hold, so none may be read.
    ml[124 + 14] = 9;
    DgnReader r;
    std::vector<DgnElement> all = parseAll(&r, Design().add(ml).end().bytes);
    ASSERT_EQ(all.size(), 1u);
    const auto& m = all[0].ml;
    EXPECT_TRUE(m.closed);
    EXPECT_EQ(m.capSymbology[0], 0x0F07);
    ASSERT_EQ(m.profiles.size(), 2u);
    EXPECT_EQ(m.profiles[0].offset, -250);
    EXPECT_EQ(m.profiles[1].offset, 250);
    EXPECT_EQ(m.pointCount, 200);
    // Each point record is 16 bytes: the element holds three and then no room for breaks.
    EXPECT_EQ(m.points.size(), 3u);
    EXPECT_EQ(m.points[0].x, 1000);
    EXPECT_TRUE(m.breaks.empty());
}

TEST(DgnHostileFiles, TheDriverContextKeepsRawElementsWithRoomForAttributes) {
    std::vector<uint8_t> ln = element(3, 1, std::vector<uint8_t>(16, 0));
    ln = withAssociationId(ln, 5);
    std::vector<uint8_t> cramped = element(6, 1, std::vector<uint8_t>(10, 0));
    cramped[33] = 0x08;
    putWord(cramped, 30, 40);  // attributes would start past the element
    DgnReader r;
    std::vector<uint8_t> bytes = Design().add(ln).add(cramped).end().bytes;
    DgnMemoryInput in(bytes.data(), bytes.size());
    ASSERT_EQ(dgn_LoadFile(&r, 0, &in), 0);
    size_t block = 0, pos = 0, size = 0;
    const uint8_t* raw = nullptr;
    std::vector<DgnDriverContext> seen;
    DgnElement e;
    while (dgn_NextRaw(r, 0, &block, &pos, &raw, &size)) {
        // The context's address is used before the next emplace_back, which may move the vector's
        // contents.
        seen.emplace_back();
        dgn_ParseElement(&r, raw, size, &e, &seen.back());
        // The context points at the reader's own bytes and copies nothing, so it is valid no
        // longer than they are.
        EXPECT_EQ(seen.back().raw, raw);
    }
    ASSERT_EQ(seen.size(), 2u);
    // The line's linkage lies inside the element, so its raw bytes are worth keeping for the
    // driver. The second element has its attribute bit set but a start of 112 in 46 bytes, so
    // keepRaw must be false even though raw is set.
    EXPECT_TRUE(seen[0].keepRaw);
    EXPECT_EQ(seen[0].lineStyle, 5);  // the first linkage's value
    EXPECT_FALSE(seen[1].keepRaw);
}

}  // namespace

namespace {

std::vector<uint8_t> vaxBytes(double v) {
    uint8_t b[8];
    dgn_DoubleToVax(v, b);
    return std::vector<uint8_t>(b, b + 8);
}

// The kind decides which optional doubles are stored: all have a spacing, some an angle, and the
// crossed ones a second spacing and angle. The rest follows without gaps, so a wrong choice shifts
// the colour and the kept values by 8 or 16 bytes and they fail too. The last kind stands for an
// unknown one and is read with a single angle.
TEST(DgnLinkages, PatternsByKind) {
    const struct {
        uint16_t kind;
        bool angle, cross;
    } cases[] = {{2947, true, false}, {7041, false, false}, {8065, false, false}, {7055, true, true}, {5007, true, true},
                 {1234, true, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> d = {static_cast<uint8_t>(c.kind), static_cast<uint8_t>(c.kind >> 8), 9, 0};
        auto add = [&](const std::vector<uint8_t>& v) { d.insert(d.end(), v.begin(), v.end()); };
        add(vaxBytes(250.0));
        if (c.angle) add(vaxBytes(0.5));
        if (c.cross) {
            add(vaxBytes(125.0));
            add(vaxBytes(1.25));
        }
        add({0x00, 0x2A});  // pattern colour 42
        add(std::vector<uint8_t>(14, 0));
        add(vaxBytes(3.0));
        add({1, 0, 2, 0, 3, 0});
        std::vector<uint8_t> e = element(6, 1, std::vector<uint8_t>(2, 0));
        putWord(e, 30, static_cast<uint16_t>((e.size() - 32) / 2));
        e[33] |= 0x08;
        // Counts the user id word and the data, but not the linkage's first word. Kind 7041 has 42
        // bytes of data, so 1 + 21 = 22.
        const uint16_t words = static_cast<uint16_t>(1 + d.size() / 2);
        e.push_back(static_cast<uint8_t>(words));
        e.push_back(0x10);
        e.push_back(0x28);
        e.push_back(0x7D);
        e.insert(e.end(), d.begin(), d.end());
        putWord(e, 2, static_cast<uint16_t>(e.size() / 2 - 2));
        DgnReader r;
        std::vector<DgnElement> all = parseAll(&r, Design().add(e).end().bytes);
        ASSERT_EQ(all.size(), 1u);
        ASSERT_EQ(all[0].linkages.size(), 1u) << c.kind;
        const DgnPattern& p = all[0].linkages[0].pattern;
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.kept, 9);
        EXPECT_EQ(p.spacing, 250.0) << c.kind;
        EXPECT_EQ(p.angle, c.angle ? 0.5 : 0.0) << c.kind;
        EXPECT_EQ(p.spacing2, c.cross ? 125.0 : 0.0) << c.kind;
        EXPECT_EQ(p.angle2, c.cross ? 1.25 : 0.0) << c.kind;
        // The bytes 00 2A form the word 0x2A00, whose high byte is the colour.
        EXPECT_EQ(p.symbology >> 8, 42) << c.kind;
        EXPECT_EQ(p.keptDouble, 3.0) << c.kind;
        EXPECT_EQ(p.keptWords[2], 3) << c.kind;
    }
}

}  // namespace

namespace {

TEST(DgnAssociations, PointsOnAnArcByAngle) {
    std::vector<uint8_t> arc = element(16, 1, std::vector<uint8_t>(80 - 36, 0));
    // Angles are stored in units of 1/360000 degree, so this is a sweep of 90 degrees.
    putLong(arc, 40, 90 * 360000);
    const std::vector<uint8_t> axis = vaxBytes(500.0), ox = vaxBytes(1000.0), oy = vaxBytes(2000.0);
    std::copy(axis.begin(), axis.end(), arc.begin() + 44);
    std::copy(axis.begin(), axis.end(), arc.begin() + 52);
    putLong(arc, 60, 90 * 360000);  // rotation
    std::copy(ox.begin(), ox.end(), arc.begin() + 64);
    std::copy(oy.begin(), oy.end(), arc.begin() + 72);
    arc = withAssociationId(arc, 8);
    std::vector<uint8_t> dim = dimension(2, 2, {}, 0);
    associatePoint(dim, 0, 8, 0, 0, 0, 3);
    // Type 3 reads a long at offset 4, over the index and option that associatePoint left at zero.
    // 90 + 90 = 180 degrees on a radius of 500 about (1000, 2000) is (500, 2000).
    putNative(dim, 136 + 4, 90 * 360000);  // the angle key: with the rotation, 180 degrees
    std::vector<DgnElement> all = twoPasses(Design().add(dim).add(arc).end().bytes, 1);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].dim.xyz[0].x, 500);
    EXPECT_EQ(all[0].dim.xyz[0].y, 2000);
    EXPECT_FALSE(all[0].dim.notDrawn);
}

}  // namespace

namespace {

// Association type 2: the meeting of two lines found by their ids (the second in the word at
// 4); lines of equal slope meet nowhere and the dimension is not drawn.
TEST(DgnAssociations, TwoLinesMeetAtTheirIntersection) {
    auto lineWithId = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t id) {
        std::vector<uint8_t> ln = element(3, 1, std::vector<uint8_t>(16, 0));
        putLong(ln, 36, x1);
        putLong(ln, 40, y1);
        putLong(ln, 44, x2);
        putLong(ln, 48, y2);
        return withAssociationId(ln, id);
    };
    std::vector<uint8_t> dim = dimension(2, 2, {}, 0);
    associatePoint(dim, 0, 11, 12, 0, 0, 2);  // lines 11 and 12, which follow
    associatePoint(dim, 1, 13, 14, 0, 0, 2);  // lines 13 and 14, parallel
    // Four lines are named, yet two slots are expected, as each associated point takes one for its
    // pair of lines.
    std::vector<DgnElement> all = twoPasses(Design()
                                                .add(dim)
                                                .add(lineWithId(0, 0, 10, 20, 11))
                                                .add(lineWithId(0, 30, 10, 0, 12))
                                                .add(lineWithId(0, 0, 10, 10, 13))
                                                .add(lineWithId(0, 5, 10, 15, 14))
                                                .end()
                                                .bytes,
                                            2);
    ASSERT_EQ(all.size(), 5u);
    // The same lines as in the integer test: y = 2x and y = 30 - 3x meet at (6, 12).
    EXPECT_EQ(all[0].dim.xyz[0].x, 6);
    EXPECT_EQ(all[0].dim.xyz[0].y, 12);
    // The failed point keeps the zero that associatePoint wrote. The first point was found, but
    // one failure is enough to keep the whole dimension from being drawn.
    EXPECT_EQ(all[0].dim.xyz[1].x, 0);
    EXPECT_TRUE(all[0].dim.notDrawn);
}

}  // namespace

namespace {

// Association type 4: a point of a multi-line's offset line (key 8), or the middle of one of
// its segments moved along the first offset line's segment by the distance key (key 0).
TEST(DgnAssociations, MultiLinePointsFromTheirOffsetLines) {
    std::vector<uint8_t> ml = element(36, 1, std::vector<uint8_t>(108 + 2 * 8 + 3 * 16 + 12 - 36, 0));
    uint8_t vax[8];
    dgn_DoubleToVax(90.0, vax);
    std::copy(vax, vax + 8, ml.begin() + 36);
    // Both cap angles are 90 degrees, which gives square ends: the offset lines start at x = 0,
    // level with the first work point.
    std::copy(vax, vax + 8, ml.begin() + 44);
    ml[55] = 2;
    ml[56] = 3;
    putNative(ml, 108, 100);
    putNative(ml, 116, -100);
    // The path turns left at (1000, 0). The offset of 100 lies inside the turn with its corner at
    // (900, 100), and the one of -100 outside with its corner at (1100, -100).
    const int32_t work[3][2] = {{0, 0}, {1000, 0}, {1000, 1000}};
    for (size_t j = 0; j < 3; ++j) {
        putNative(ml, 124 + 16 * j, work[j][0]);
        putNative(ml, 128 + 16 * j, work[j][1]);
    }
    ml = withAssociationId(ml, 21);
    std::vector<uint8_t> dim = dimension(2, 2, {}, 0);
    // The sub-type packs three numbers: the offset line in the high byte, the key in the next four
    // bits and the point or segment in the low four. Here that is 256 + 128 + 1 = 385.
    associatePoint(dim, 0, 21, 0, 0, 1 << 8 | 8 << 4 | 1, 4);  // offset line 1, point 1
    associatePoint(dim, 1, 21, 0, 0, 0 << 8 | 0 << 4 | 0, 4);  // line 0, segment 0, no distance
    std::vector<DgnElement> all = twoPasses(Design().add(ml).add(dim).end().bytes, 2);
    ASSERT_EQ(all.size(), 2u);
    ASSERT_EQ(all[0].ml.offsets.size(), 2u);
    EXPECT_EQ(all[1].dim.xyz[0].x, 1100);  // offset line 1's corner at (1100, -100)
    EXPECT_EQ(all[1].dim.xyz[0].y, -100);
    // The middle is taken on the offset line, whose first segment is 900 long, so x is 450 and not
    // the 500 of the work line.
    EXPECT_EQ(all[1].dim.xyz[1].x, 450);   // between (0, 100) and (900, 100)
    EXPECT_EQ(all[1].dim.xyz[1].y, 100);
    EXPECT_FALSE(all[1].dim.notDrawn);
}

}  // namespace
