// TIFF: multi-page files, and single images by byte order, fill order, colour model,
// compression and strip or tile layout.
#include <cstring>
#include <memory>
#include <set>

#include "../server/recog.h"

namespace recog {
namespace {

constexpr int32_t kIfdRead = 512;

// One directory as read: only entries lying wholly within the bytes read are searched.
struct Ifd {
    uint8_t bytes[kIfdRead];
    int32_t got = 0;
    int32_t entries = 0;
    bool little = false;

    uint16_t U16(int32_t at) const {
        return little ? GetU16LittleEndian(bytes + at) : GetU16BigEndian(bytes + at);
    }
    int32_t U32(int32_t at) const {
        return little ? GetU32LittleEndian(bytes + at) : GetU32BigEndian(bytes + at);
    }
    // Offset of the first entry with the tag, or -1.
    int32_t Find(uint16_t tag) const {
        for (int32_t i = 0; i < entries; ++i) {
            int32_t at = 2 + 12 * i;
            if (at + 12 > got) break;
            if (U16(at) == tag) return at;
        }
        return -1;
    }
    bool Has(uint16_t tag) const { return Find(tag) >= 0; }
    int32_t Value(uint16_t tag) const {
        int32_t at = Find(tag);
        if (at < 0) return 0;
        switch (U16(at + 2)) {
        case 3: return U16(at + 8);
        case 8: return int16_t(U16(at + 8));
        case 4:
        case 9: return U32(at + 8);
        default: return 0;
        }
    }
    int32_t Count(uint16_t tag) const {
        int32_t at = Find(tag);
        return at < 0 ? 0 : U32(at + 4);
    }
};

// Reads the directory at an offset; false when nothing could be read there.
bool ReadIfd(StreamSource& source, int32_t offset, bool little, Ifd& ifd) {
    if (source.Seek(offset, kFromStart) != offset) return false;
    ifd.little = little;
    ifd.got = source.Read(ifd.bytes, kIfdRead);
    if (ifd.got < 2) return false;
    ifd.entries = int16_t(ifd.U16(0));
    return true;
}

class TiffModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;

    int32_t TestData(StreamSource& source, RecognitionResult& result) override {
        uint8_t head[8];
        if (source.Length() < 8 || source.Read(head, 8) < 8) return 0;
        bool little = memcmp(head, "II*\0", 4) == 0;
        if (!little && memcmp(head, "MM\0*", 4) != 0) return 0;
        if (MultiPage(source)) return Match(result, little ? 95 : 94);
        uint32_t format = Classify(source);
        return format ? Match(result, format) : 0;
    }

private:
    static bool MultiPage(StreamSource& source) {
        uint8_t head[8];
        source.Seek(0, kFromStart);
        if (source.Read(head, 8) < 8) return false;
        bool little = head[0] == 0x49 && head[1] == 0x49;
        int32_t offset = little ? GetU32LittleEndian(head + 4) : GetU32BigEndian(head + 4);
        int64_t length = source.Length();
        int32_t pages = 0, width = 0;
        // A chain that leads back to a directory already walked ends like the chain's end.
        std::set<int32_t> walked;
        auto ifd = std::make_unique<Ifd>();
        while (offset > 0) {
            if (offset >= length || pages >= 2 || !walked.insert(offset).second) break;
            if (!ReadIfd(source, offset, little, *ifd)) break;
            int32_t n = ifd->entries;
            if (n < 1 || n * 12 > kIfdRead) break;
            int32_t thisWidth = ifd->Has(256) ? ifd->Value(256) : 0;
            bool counted;
            if (ifd->Has(254)) {
                int32_t v = ifd->Value(254);
                counted = (v & 5) == 0 || (width != 0 && int64_t(thisWidth) > (2 * int64_t(width)) / 3);
            } else if (ifd->Has(255)) {
                int32_t v = ifd->Value(255);
                counted = v == 1 || v == 3 || (v == 2 && pages >= 1);
            } else {
                counted = true;
            }
            if (counted) ++pages;
            if (pages < 2) width = thisWidth;
            int32_t next = 2 + 12 * n;
            if (next >= kIfdRead || next + 4 > ifd->got) break;
            offset = ifd->U32(next);
        }
        return pages >= 2;
    }

    // Indexes of the four columns: big-endian fill MSB, big-endian fill LSB, little-endian
    // fill MSB, little-endian fill LSB.
    using Row = uint32_t[4];

    static uint32_t Classify(StreamSource& source) {
        uint8_t head[8];
        source.Seek(0, kFromStart);
        if (source.Read(head, 8) < 8) return 0;
        bool little = head[0] == 0x49 && head[1] == 0x49;
        int32_t offset = little ? GetU32LittleEndian(head + 4) : GetU32BigEndian(head + 4);
        if (offset < 0 || offset >= source.Length()) return 0;
        auto ifd = std::make_unique<Ifd>();
        if (!ReadIfd(source, offset, little, *ifd)) return 0;
        if (ifd->entries < 1 || ifd->entries > 255) return 0;
        bool fillLsb = ifd->Has(266) && ifd->Value(266) == 2;
        bool cmyk = ifd->Has(262) && ifd->Value(262) == 5;
        int32_t compression = ifd->Has(259) ? ifd->Value(259) : 0;
        bool strips = ifd->Has(273) && ifd->Count(273) >= 2;
        bool tiles = ifd->Has(324) && ifd->Count(324) >= 2;
        int column = (little ? 2 : 0) + (fillLsb ? 1 : 0);

        static const Row kRawStripedCmyk = {71, 69, 118, 116}, kRawTiledCmyk = {72, 70, 119, 117},
                         kRawCmyk = {67, 68, 114, 115}, kRawStriped = {76, 77, 137, 88},
                         kRawTiled = {78, 79, 138, 108}, kRaw = {73, 74, 120, 86},
                         kG3Tiled = {81, 140, 139, 80}, kG3TwoD = {82, 91, 121, 130}, kG3 = {83, 84, 122, 123},
                         kG4Striped = {61, 62, 75, 109}, kG4Tiled = {63, 64, 110, 111}, kG4 = {65, 66, 113, 112},
                         kLzwCmyk = {98, 96, 135, 133}, kLzw = {99, 97, 136, 134}, kJpeg = {92, 93, 131, 132},
                         kPackbits = {87, 141, 126, 127}, kNrle = {89, 90, 129, 128}, kPlain = {60, 60, 59, 59};
        const Row* row = &kPlain;
        switch (compression) {
        case 1:
            if (cmyk) {
                if (strips) row = &kRawStripedCmyk;
                else if (ifd->Has(273) && ifd->Count(273) <= 1 && tiles) row = &kRawTiledCmyk;
                else row = &kRawCmyk;
            } else {
                row = strips ? &kRawStriped : tiles ? &kRawTiled : &kRaw;
            }
            break;
        case 2: row = &kG3Tiled; break;
        case 3: row = ifd->Has(292) && (ifd->Value(292) & 1) ? &kG3TwoD : &kG3; break;
        case 4: row = strips ? &kG4Striped : tiles ? &kG4Tiled : &kG4; break;
        case 5: row = cmyk ? &kLzwCmyk : &kLzw; break;
        case 6:
            if (ifd->Has(513) && ifd->Value(513) != 0) row = &kJpeg;
            break;
        case 32773: row = &kPackbits; break;
        case 34671: row = &kNrle; break;
        default: break;
        }
        return (*row)[column];
    }
};

} // namespace

RecognitionModule* NewTiffModule(const char* name, std::vector<std::string> ext, std::vector<uint32_t> formats) {
    return new TiffModule(name, std::move(ext), std::move(formats));
}

} // namespace recog
