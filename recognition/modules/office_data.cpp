// Small office, interchange and audio formats by their first bytes: Pocket Word, SYLK, DIF,
// dBase tables (a header that agrees with itself and the data) and wave audio.
#include "module_util.h"

namespace recog {
namespace {

// Bytes 0 to 15 must match exactly and bytes 16 to 24 are ignored. The seven bytes from 25 then
// choose between the two formats, and other values there mean no match.
uint32_t PocketWord(StreamSource& s) {
    uint8_t b[32];
    if (s.Length() < 400 || s.Read(b, 32) < 32) return 0;
    static const uint8_t head[11] = {0x15, 0, 0, 1, 1, 6, 0, 0, 0, 0, 0};
    static const uint8_t notes[7] = {0x00, 0xC8, 0x00, 0x64, 0x00, 0x00, 0x00};
    if (memcmp(b, "{\\pwi", 5) != 0 || memcmp(b + 5, head, 11) != 0) return 0;
    static const uint8_t zero[7] = {};
    if (memcmp(b + 25, zero, 7) == 0) return 370;
    if (memcmp(b + 25, notes, 7) == 0) return 378;
    return 0;
}

uint32_t Sylk(StreamSource& s) {
    uint8_t b[6];
    return ReadExact(s, b, 6) && memcmp(b, "ID;P", 4) == 0 ? 357 : 0;
}

uint32_t Dif(StreamSource& s) {
    uint8_t b[16];
    if (!ReadExact(s, b, 16) || memcmp(b, "TABLE", 5) != 0) return 0;
    // The two tests differ in the length of a line end: with two bytes "0,1" stands at 7 and the
    // quote at 12, with one byte at 6 and 10.
    if (memcmp(b + 7, "0,1", 3) == 0 && b[12] == 0x22) return 356;
    if (memcmp(b + 6, "0,1", 3) == 0 && b[10] == 0x22) return 356;
    return 0;
}

uint32_t Dbf(StreamSource& s) {
    uint8_t b[32];
    if (!ReadExact(s, b, 32)) return 0;
    switch (b[0]) {
    case 0x03: case 0x04: case 0x05: case 0x43: case 0x63: case 0x83: case 0x8B: case 0x8E: case 0xB3: case 0xF5: break;
    default: return 0;
    }
    if (b[12] != 0 || b[13] != 0) return 0;
    int month = b[2], day = b[3];
    if (month < 1 || month > 12) return 0;
    // February allows 29 days because the year is not consulted.
    static const int days[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > days[month]) return 0;
    const int64_t length = s.Length();
    // As a signed 16-bit value, a header size above 32767 turns negative and fails the lower
    // bound.
    int16_t header = int16_t(GetU16LittleEndian(b + 8));
    if (header < 32 || header > length) return 0;
    int32_t records = GetU32LittleEndian(b + 4);
    int16_t recordLength = int16_t(GetU16LittleEndian(b + 10));
    // The product in 64 bits: a count the file cannot hold never wraps into one it can.
    if (records < 0 || recordLength < 0 || int64_t(records) * recordLength >= length) return 0;
    uint8_t end = 0;
    // The header must end in 0x0D: for a size of 65 that is byte 64. The minimum of 32 above keeps
    // this position from being negative.
    if (s.Seek(header - 1, kFromStart) != header - 1 || s.Read(&end, 1) != 1 || end != 0x0D) return 0;
    return 355;
}

uint32_t Wave(StreamSource& s) {
    uint8_t b[12];
    if (!ReadExact(s, b, 12) || memcmp(b, "RIFF", 4) != 0 || memcmp(b + 8, "WAVE", 4) != 0) return 0;
    int32_t chunk = GetU32LittleEndian(b + 4);
    // The RIFF size leaves out the first 8 bytes, so in a complete file it is below the length. A
    // value with the top bit set reads as negative and fails.
    return chunk >= 1 && chunk < s.Length() ? 700 : 0;
}

constexpr FamilyRow kOfficeDataRows[] = {{92, Dbf}, {93, Dif}, {94, Sylk}, {95, Wave}, {97, PocketWord}};

} // namespace

RecognitionModule* NewOfficeDataModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                       std::vector<uint32_t>& formats) {
    return FamilyModule(kOfficeDataRows, position, name, ext, formats);
}

} // namespace recog
