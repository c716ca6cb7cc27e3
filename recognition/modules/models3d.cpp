// 3D model files: CATIA models by their section chain or header, JT files by their version
// line, Inventor documents by their root class id, memo3D archives by their members, and XGL
// text, plain or zlib-compressed, by its tags.
#include <zlib.h>

#include "container_util.h"

namespace recog {
namespace {

// A section length field: big-endian, at least 1, inside the data.
bool SectionLength(StreamSource& s, int64_t at, int64_t& out) {
    // The offset is a sum of lengths taken from the file, so it is checked against INT32_MAX
    // before the cast for Seek could cut it down to a wrong position.
    if (at < 1 || at >= s.Length() || at > INT32_MAX || s.Seek(int32_t(at), kFromStart) != at) return false;
    uint8_t b[4];
    if (s.Read(b, 4) != 4) return false;
    // The value is signed, so a field with its top bit set turns negative and fails the test below
    // along with zero.
    int32_t v = GetU32BigEndian(b);
    if (v < 1) return false;
    out = v;
    return true;
}

// The section chain of a version 3 or 4 model; sums in 64 bits so no length wraps.
bool SectionChain(StreamSource& s, int version) {
    // Here h is the fixed header, s1 to s3 are the prefixes in front of each section's data, and d
    // is where the length field sits inside a prefix.
    const int64_t h = version == 3 ? 400 : 320, s1 = version == 3 ? 20 : 32, s2 = version == 3 ? 20 : 80,
                  s3 = version == 3 ? 20 : 80, d = version == 3 ? 8 : 0;
    int64_t l1, l2, l3;
    if (!SectionLength(s, h + d, l1) || !SectionLength(s, h + s1 + l1 + d, l2)) return false;
    int64_t e = h + s1 + l1 + s2 + l2;
    // In version 4 the third section starts on a multiple of 80. With l1 = 100 and l2 = 200, e is
    // 320 + 32 + 100 + 80 + 200 = 732 and moves up to 800.
    if (version == 4 && e % 80) e += 80 - e % 80;
    if (!SectionLength(s, e + d, l3)) return false;
    return e + s3 + l3 <= s.Length();
}

// Searches from the current position to the end of the data, so the caller decides where the
// search begins.
bool Solutions(StreamSource& s) {
    constexpr char kText[] = "CATIA SOLUTIONS";
    constexpr int32_t kLen = 15, kKeep = 20;
    std::vector<uint8_t> chunk(4096);
    int32_t n = s.Read(chunk.data(), 4096);
    while (n > 0) {
        if (Contains(chunk.data(), n, kText, kLen)) return true;
        // The last 20 bytes move to the front before the next read, so a 15-character text split
        // between two reads is still found. The two ranges can overlap after a short read, hence
        // memmove.
        int32_t keep = std::min(n, kKeep);
        memmove(chunk.data(), chunk.data() + n - keep, size_t(keep));
        int32_t got = s.Read(chunk.data() + keep, 1004);
        if (got <= 0) return false;
        n = keep + got;
    }
    return false;
}

// The tests run in a fixed order and the first that holds decides. Each one moves the read
// position, so the source goes back to 0 before the next.
uint32_t Catia(StreamSource& s) {
    if (s.Length() < 2048) return 0;
    if (SectionChain(s, 3)) return 602;
    uint8_t b[80];
    s.Seek(0, kFromStart);
    // The second read continues at byte 80 and overwrites b, so the '@' ends the first 80-byte
    // record and the name opens the second.
    if (s.Read(b, 80) == 80 && b[79] == '@' && s.Read(b, 80) == 80 && SameNoCase(b, "CATIA   ", 8) && SectionChain(s, 4))
        return 603;
    s.Seek(0, kFromStart);
    if (s.Read(b, 80) == 80 && b[79] == '@' && Solutions(s)) return 603;
    s.Seek(0, kFromStart);
    if (s.Read(b, 16) == 16 && memcmp(b, "V5_CFV", 6) == 0 && b[6] >= '1' && b[6] <= '9' && b[7] == 0) {
        // The header gives the big-endian position of a second signature. It must lie beyond the
        // 16 bytes just read and inside the data.
        int32_t at = GetU32BigEndian(b + 8);
        if (at > 16 && at < s.Length() && s.Seek(at, kFromStart) == at && s.Read(b, 16) == 16 && memcmp(b, "CATIA_V5", 8) == 0)
            return 604;
    }
    return 0;
}

// Reads without seeking first, so the source must stand at its start.
uint32_t Jt(StreamSource& s) {
    uint8_t b[96];
    if (!ReadExact(s, b, 96) || memcmp(b, "Version ", 8) != 0 || !isdigit(b[8])) return 0;
    for (int i : {9, 10})
        if (b[i] != '.' && !isdigit(b[i])) return 0;
    if (b[11] != ' ' && !isdigit(b[11])) return 0;
    for (int i = b[11] == ' ' ? 12 : 13; i < 80; ++i)
        if (b[i] >= 0x80) return 0;
    if (b[80] > 1) return 0;
    // Byte 80 selects the byte order of the two integers after it: 0 for little-endian, 1 for
    // big-endian.
    auto i32 = [&](int at) { return b[80] == 0 ? GetU32LittleEndian(b + at) : GetU32BigEndian(b + at); };
    int32_t a = i32(81), o = i32(85);
    if (a < 0 || a > 65535 || o < 81 || o >= s.Length()) return 0;
    int64_t major = 0;
    // ScanInt stops at the point, and with a one-digit major number b[10] is the first minor
    // digit. "Version 8.0" gives major 8 and '0', so 666; "Version 8.1" gives 663, as does
    // "Version 10.5" through the default.
    ScanInt(b, 96, 8, major);
    switch (major) {
    case 6: return b[10] == '4' ? 664 : 663;
    case 7: return b[10] == '0' ? 665 : 663;
    case 8: return b[10] == '0' ? 666 : 663;
    default: return 663;
    }
}

// A class id in its 16-byte on-disk layout: the first three fields little-endian.
struct ClassId {
    uint8_t bytes[16];
    // The text must be a full id of 36 characters with its dashes in place, since nothing is
    // validated. "E60F81E1-49B3-11D0-93C3-..." becomes E1 81 0F E6 B3 49 D0 11 93 C3 and so on:
    // the first three fields are reversed, the rest keeps its written order.
    explicit ClassId(const char* text) {
        auto hex = [](const char* p, int n) {
            uint32_t v = 0;
            for (int i = 0; i < n; ++i) v = v * 16 + uint32_t(isdigit(uint8_t(p[i])) ? p[i] - '0' : (tolower(uint8_t(p[i])) - 'a' + 10));
            return v;
        };
        uint32_t a = hex(text, 8);
        uint32_t b = hex(text + 9, 4), c = hex(text + 14, 4);
        for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(a >> (8 * i));
        bytes[4] = uint8_t(b), bytes[5] = uint8_t(b >> 8), bytes[6] = uint8_t(c), bytes[7] = uint8_t(c >> 8);
        const char* rest = text + 19;
        for (int i = 0; i < 8; ++i) {
            if (*rest == '-') ++rest;
            bytes[8 + i] = uint8_t(hex(rest, 2));
            rest += 2;
        }
    }
};

class InventorModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        // The table is built on the first call and kept for later ones.
        static const struct {
            ClassId id;
            uint32_t format;
        } kIds[] = {
            {ClassId("E60F81E1-49B3-11D0-93C3-7E0706000000"), 657}, {ClassId("4D29B490-49B2-11D0-93C3-7E0706000000"), 658},
            {ClassId("BBF9FDF1-52DC-11D0-8C04-0800090BE8EC"), 272}, {ClassId("28EC8354-9024-440F-A8A2-0E0E55D635B0"), 659},
            {ClassId("62FBB030-24C7-11D3-B78D-0060B0F159EF"), 660}, {ClassId("76283A80-50DD-11D3-A7E3-00C04F79D7BC"), 662},
            {ClassId("81B95C5D-8E31-4F65-9790-CCF6ECABD141"), 661},
        };
        uint8_t id[16];
        // The cast is unchecked, so this test may only be given a StorageSource. A failed read of
        // the id counts as no match.
        if (static_cast<StorageSource&>(source).ReadClassId(id) != kOk) return 0;
        for (const auto& row : kIds)
            if (memcmp(row.id.bytes, id, 16) == 0) return Match(result, row.format);
        return 0;
    }
};

class Memo3dModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestArchive(RecognitionSource& source, RecognitionResult& result) override {
        // The bitmap only has to open; its content is not looked at. The decision rests on the
        // start of the second member, which must hold at least 100 bytes.
        if (!OpenMember(source, "image.bmp")) return 0;
        auto m = OpenMember(source, "scenario.xml");
        uint8_t b[100];
        if (!m || m->Read(b, 100) != 100 || !SameNoCase(b, "<DocumentSMG Version", 20)) return 0;
        return Match(result, 656);
    }
};

// Needs the opening WORLD tag at byte 0 and then ten known tags within the n bytes. Closing tags
// count too, so five pairs such as <MESH></MESH> are enough.
bool XglText(const uint8_t* b, int32_t n) {
    static const char* const kTags[] = {"ALPHA", "AMB", "AMBIENT", "BACKCOLOR", "BACKGROUND", "DIFF", "DIFFUSE", "DIRECTION",
                                        "DIRECTIONALLIGHT", "EMISS", "LIGHTING", "MAT", "MESH", "OBJECT", "P", "SHINE", "SPEC", "SPECULAR"};
    if (n < 7 || !SameNoCase(b, "<WORLD>", 7)) return false;
    int32_t count = 0;
    for (int32_t i = 7; i < n; ++i) {
        if (b[i] != '<') continue;
        int32_t at = i + 1;
        if (at < n && b[at] == '/') ++at;
        for (const char* tag : kTags) {
            int32_t len = int32_t(strlen(tag));
            // The '>' must follow the name directly. That keeps "P" from matching a longer name
            // and makes the order of the table irrelevant, but a tag with attributes is not
            // counted.
            if (at + len < n && SameNoCase(b + at, tag, size_t(len)) && b[at + len] == '>') {
                ++count;
                // The loop's own increment then lands on the '>', so no byte of the name is looked
                // at again.
                i = at + len - 1;
                break;
            }
        }
    }
    return count >= 10;
}

uint32_t Xgl(StreamSource& s) {
    if (s.Length() < 100) return 0;
    uint8_t b[1024];
    int32_t n = s.Read(b, 1024);
    if (n < 100) return 0;
    // A zlib stream opens with two bytes that form a big-endian multiple of 31: 0x789C is 30876,
    // or 31 * 996.
    if (b[0] == 0x78 && (0x7800 + b[1]) % 31 == 0) {
        std::vector<uint8_t> out(4096);
        z_stream z{};
        if (inflateInit(&z) == Z_OK) {
            z.next_in = b;
            z.next_out = out.data();
            int rc = Z_OK;
            // One byte in and one out per call, as far as 4 KB.
            while (z.total_out < out.size() && z.total_in < uLong(n)) {
                // Only the counts are renewed here; inflate advances both pointers itself. A byte
                // it has not consumed is offered again on the next round.
                z.avail_in = 1;
                z.avail_out = 1;
                rc = inflate(&z, Z_NO_FLUSH);
                if (rc != Z_OK) break;
            }
            // Running out of input or output space leaves Z_OK, so a cut stream is still judged by
            // the text it gave. Any other error rejects it.
            bool ok = (rc == Z_OK || rc == Z_STREAM_END);
            uLong produced = z.total_out;
            if (inflateEnd(&z) != Z_OK) ok = false;
            if (ok && XglText(out.data(), int32_t(produced))) return 651;
        }
    }
    // Data that took the zlib branch without success ends with 0 here, because its first byte is
    // 0x78 and not '<'.
    return XglText(b, n) ? 650 : 0;
}

constexpr FamilyRow kModels3dRows[] = {{99, Xgl}, {104, Jt}, {109, Catia}};

} // namespace

// The vectors are moved from only when a module is built. For a position outside this family they
// stay intact and the result is null.
RecognitionModule* NewModels3dModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                     std::vector<uint32_t>& formats) {
    if (position == 102) return new Memo3dModule(name, std::move(ext), std::move(formats));
    if (position == 103) return new InventorModule(name, std::move(ext), std::move(formats));
    return FamilyModule(kModels3dRows, position, name, ext, formats);
}

} // namespace recog
