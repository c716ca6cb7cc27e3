// Microsoft documents: Word, Excel, PowerPoint, Project and Visio storages by their named
// streams and the first fields of those streams; the older Word, Excel and Pocket Excel
// files by their first bytes.
#include "container_util.h"

namespace recog {
namespace {

// Recognises Microsoft documents in two ways: TestStorage opens a named stream of a storage, and
// TestData reads the leading bytes of a plain source. Either way the identity and version fields
// choose a format number, which goes to Match with the result; 0 means that the document was not
// recognised. Both Excel tests accept only the sheet types listed in the first function. The
// factory at the end picks the module by position, and wraps the Pocket Excel test, a plain
// function, so that it can serve as one.
bool SheetType(uint16_t t) {
    switch (t) {
    case 0x0005: case 0x0006: case 0x0010: case 0x0020: case 0x0040: case 0x0100: return true;
    default: return false;
    }
}

class WordModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        auto s = OpenStream(source, "WordDocument");
        uint8_t b[12];
        if (!s || !s.ReadExact(b, 12)) return 0;
        uint16_t w = GetU16LittleEndian(b), f = GetU16LittleEndian(b + 2);
        uint32_t format = 0;
        if (w == 0xA5DC) {
            format = f == 101 ? 305 : f == 104 ? 358 : 0;
        } else if (w == 0xA5EC) {
            uint16_t p = GetU16LittleEndian(b + 4);
            // Versions 105 to 192 are 306 outright; outside them the word at byte 4 decides, so
            // version 193 with 9000 there gives 307.
            if (f >= 105 && f <= 192) format = 306;
            else format = p < 8192 ? 306 : p < 16192 ? 307 : p < 24600 ? 308 : 383;
        } else if (w == 0xA697 || w == 0xA699) {
            format = f <= 104 ? 305 : 0;
        }
        if (!format) return 0;
        // Set only once a format is known, so a failed test leaves the result as it was.
        if (b[11] & 1) result.passwordProtected = 1;
        return Match(result, format);
    }
    int32_t TestData(StreamSource& source, RecognitionResult& result) override {
        uint8_t b[12];
        if (!ReadExact(source, b, 12)) return 0;
        uint16_t w = GetU16LittleEndian(b), f = GetU16LittleEndian(b + 2);
        if ((w == 0xA59B || w == 0xA59C) && f == 33) return Match(result, 359);
        if (w == 0xA5DB && f == 45) return Match(result, 304);
        if (w == 0x37FE) return Match(result, 360);
        return 0;
    }
};

class ExcelModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        auto s = OpenStream(source, "Workbook");
        // Workbook is tried first, so a storage holding both streams is judged by that one.
        if (!s) s = OpenStream(source, "Book");
        uint8_t b[18];
        if (!s || !s.ReadExact(b, 18)) return 0;
        // The length is read as signed, so one of 0x8000 or more fails along with 0 and 1.
        if (b[0] != 0x09 || b[1] != 0x08 || int16_t(GetU16LittleEndian(b + 2)) < 2 || !SheetType(GetU16LittleEndian(b + 6)))
            return 0;
        uint16_t v = GetU16LittleEndian(b + 4);
        int16_t build = int16_t(GetU16LittleEndian(b + 8)), year = int16_t(GetU16LittleEndian(b + 10));
        // Version 0x0500 splits on the year, with three builds counted as 300 whatever their year.
        // For 0x0600 a year below 1997 gives 301; later ones go by byte 17, where 2 gives 303 and
        // 3 gives 384.
        uint32_t format;
        if (v == 0x0500) format = year < 1994 || build == 2412 || build == 3218 || build == 3321 ? 300 : 369;
        else if (v == 0x0600) format = year < 1997 ? 301 : b[17] <= 1 ? 302 : b[17] == 2 ? 303 : 384;
        else return 0; // a BIFF version this module has no number for
        // Rewinds the stream and moves through it; the fields needed above are already in b.
        result.passwordProtected = Protected(*s.get());
        return Match(result, format);
    }
    int32_t TestData(StreamSource& source, RecognitionResult& result) override {
        uint8_t b[20];
        if (!ReadExact(source, b, 20) || b[0] != 0x09) return 0;
        int16_t sv = int16_t(GetU16LittleEndian(b + 4)), r = int16_t(GetU16LittleEndian(b + 8)), n = int16_t(GetU16LittleEndian(b + 10));
        uint16_t t = GetU16LittleEndian(b + 6);
        if (r < 1) return 0;
        if (n >= 81 && n <= 93 && sv >= 0 && SheetType(t)) {
            if (b[1] == 0x00 && b[2] == 0x04 && b[3] == 0x00) return Match(result, 368);
            if (b[1] == 0x02 && b[2] == 0x06 && b[3] == 0x00) return Match(result, 367);
            if (b[1] == 0x04 && b[2] == 0x06 && b[3] == 0x00) return Match(result, 353);
        }
        // The 0x00 form has a 4-byte body, so bytes 8 to 11 lie beyond it, and n may hold any
        // value here. The other two forms need n from 81 to 93.
        if (sv >= 0 && SheetType(t) && b[1] == 0x00 && b[2] == 0x04 && b[3] == 0x00) return Match(result, 368);
        return 0;
    }

private:
    // A FILEPASS record among the first four.
    static int32_t Protected(RecognitionStream& s) {
        if (s.Seek(0, kFromStart) != 0) return 0;
        // The opening record is one of the four, so at most three after it are looked at. Each is
        // passed by its length: the header 09 08 10 00 moves on 16 bytes. Data that ends early
        // counts as unprotected.
        for (int k = 0; k < 4; ++k) {
            uint8_t h[4];
            if (s.Read(h, 4) < 4) return 0;
            // Record codes take two bytes; the second test keeps 0x102F from passing for 0x002F.
            if (h[0] == 0x2F && h[1] != 0x10) return 1;
            if (s.Seek(GetU16LittleEndian(h + 2), kFromCurrent) < 0) return 0;
        }
        return 0;
    }
};

class PowerPointModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        if (!HasStream(source, "PowerPoint Document")) return HasStream(source, "PP40") ? Match(result, 310) : 0;
        // Stays 310 when the Current User stream is absent or its fields do not fit.
        uint32_t format = 310;
        if (auto s = OpenStream(source, "Current User")) {
            uint8_t h[8], a[20];
            if (s.ReadExact(h, 8) && s.ReadExact(a, 20) && U32LE(a) == 20 && U32LE(a + 4) == 0xE391C05Fu &&
                GetU16LittleEndian(a + 12) <= 255) {
                // The length from the 8-byte header is applied from byte 28, behind both reads.
                // With 30 there, a stream of 58 bytes gives 311 and one of 60 gives 312. The first
                // Seek has to come before the one to the end, as it counts from the current
                // position.
                int32_t g = GetU32LittleEndian(h + 4);
                int64_t after = s->Seek(g, kFromCurrent);
                int64_t end = s->Seek(0, kFromEnd);
                format = after == end ? 311 : 312;
            }
        }
        return Match(result, format);
    }
};

class ProjectModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        {
            auto s = OpenStream(source, CompObjName());
            uint8_t b[25];
            if (!s || s->Seek(32, kFromStart) != 32 || !s.ReadExact(b, 25)) return 0;
            // The name has 17 characters and is sought in 24 bytes, so it need not begin exactly
            // at offset 32.
            if (!Contains(b, 24, "Microsoft Project", 17)) return 0;
        }
        // CONTENTS decides when both streams are present.
        if (HasStream(source, "CONTENTS")) return Match(result, 319);
        if (HasStream(source, "Props")) return Match(result, 320);
        return 0;
    }
};

class VisioModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        auto s = OpenStream(source, "VisioDocument");
        uint8_t b[32];
        if (!s || !s.ReadExact(b, 32) || memcmp(b, "Visio (TM) Drawing", 18) != 0) return 0;
        // A byte other than 5 or 6 still gives 309, since the opening text has already matched.
        return Match(result, b[26] == 5 ? 372 : b[26] == 6 ? 373 : 309);
    }
};

uint32_t PocketExcel(StreamSource& s) {
    uint8_t b[20];
    if (s.Length() < 200 || s.Read(b, 20) < 20) return 0;
    if (b[0] != 0x09) return 0;
    if (b[3] != 0x05 && b[3] != 0x06 && b[3] != 0x10 && b[3] != 0x20 && b[3] != 0x40) return 0;
    static const uint8_t v2[4] = {0x00, 0x42, 0xE4, 0x04}, v1[4] = {0x00, 0x31, 0xC8, 0x00};
    // The two bytes after the first and the four from byte 4 on must agree: 09 0F 01 05 00 42 E4
    // 04 gives 371.
    if (b[1] == 0x0F && b[2] == 0x01 && memcmp(b + 4, v2, 4) == 0) return 371;
    if (b[1] == 0x09 && b[2] == 0x00 && memcmp(b + 4, v1, 4) == 0) return 380;
    return 0;
}

} // namespace

RecognitionModule* NewMicrosoftModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                      std::vector<uint32_t>& formats) {
    // A position without a case gives nullptr and leaves ext and formats untouched; a match hands
    // them over by move, so the caller must not count on their contents afterwards.
    switch (position) {
    case 2: return new PowerPointModule(name, std::move(ext), std::move(formats));
    case 3: return new WordModule(name, std::move(ext), std::move(formats));
    case 4: return new ExcelModule(name, std::move(ext), std::move(formats));
    case 5: return new FunctionModule(PocketExcel, name, std::move(ext), std::move(formats));
    case 6: return new VisioModule(name, std::move(ext), std::move(formats));
    case 8: return new ProjectModule(name, std::move(ext), std::move(formats));
    default: return nullptr;
    }
}

} // namespace recog
