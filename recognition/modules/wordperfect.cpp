// The WordPerfect family by the WPC file prefix, at the start of the data or of the
// "PerfectOffice_MAIN" stream; QuattroPro notebooks by their first record; Lotus 1-2-3
// worksheets by their BOF record.
#include "container_util.h"

namespace recog {
namespace {

bool WpcPrefix(const uint8_t* b) { return b[0] == 0xFF && memcmp(b + 1, "WPC", 3) == 0 && b[8] == 1 && b[9] == 0x0A; }

uint32_t WordPerfectVersion(uint8_t major, uint8_t minor) {
    if (major == 0 && minor == 0) return 314;
    if (major == 0 && minor == 1) return 375;
    if (major == 2 && minor <= 3) return minor == 0 ? 315 : minor == 1 ? 377 : minor == 2 ? 316 : 376;
    return 374;
}

class WordPerfectModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestData(StreamSource& s, RecognitionResult& result) override {
        uint8_t b[16];
        if (s.Length() < 512 || s.Read(b, 16) < 16) return 0;
        return Prefix(b, result);
    }
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        auto s = OpenStream(source, "PerfectOffice_MAIN");
        uint8_t b[16];
        if (!s || !s.ReadExact(b, 16)) return 0;
        return Prefix(b, result);
    }

private:
    int32_t Prefix(const uint8_t* b, RecognitionResult& result) {
        if (!WpcPrefix(b)) return 0;
        if (GetU16LittleEndian(b + 12) != 0) result.passwordProtected = 1;
        return Match(result, WordPerfectVersion(b[10], b[11]));
    }
};

const uint8_t kQpHead[4] = {0x00, 0x00, 0x02, 0x00}, kQpTail[4] = {0x4C, 0x00, 0x02, 0x00};

class QuattroProModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestData(StreamSource& s, RecognitionResult& result) override {
        uint8_t b[24];
        static const uint8_t v6[4] = {0x02, 0x10, 0xC9, 0x00};
        if (!ReadExact(s, b, 24) || !Record(b, v6)) return 0;
        return Flagged(b, result, 321);
    }
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        uint8_t b[24];
        if (auto s = OpenStream(source, "NativeContent_MAIN")) {
            static const uint8_t h[4] = {0x01, 0x00, 0x0E, 0x00}, t[4] = {0x03, 0x00, 0x02, 0x00};
            if (s.ReadExact(b, 24) && memcmp(b, h, 4) == 0 && memcmp(b + 4, "QPW9", 4) == 0 && memcmp(b + 18, t, 4) == 0)
                return Flagged(b, result, 323);
        }
        if (auto s = OpenStream(source, "PerfectOffice_MAIN")) {
            static const uint8_t v7[4] = {0x07, 0x10, 0xC9, 0x00};
            if (s.ReadExact(b, 24) && Record(b, v7)) return Flagged(b, result, 322);
        }
        return 0;
    }

private:
    static bool Record(const uint8_t* b, const uint8_t* version) {
        return memcmp(b, kQpHead, 4) == 0 && memcmp(b + 4, version, 4) == 0 && b[8] == 0x02 && b[9] == 0x00 &&
               memcmp(b + 12, kQpTail, 4) == 0;
    }
    int32_t Flagged(const uint8_t* b, RecognitionResult& result, uint32_t format) {
        result.passwordProtected = (b[22] & 0x0F) != 0;
        return Match(result, format);
    }
};

class CorelPresentationModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;
    int32_t TestData(StreamSource& s, RecognitionResult& result) override {
        uint8_t b[26];
        if (!ReadExact(s, b, 26) || b[0] != 0xFF || memcmp(b + 1, "WPC", 3) != 0) return 0;
        if (b[8] != 0x01 || b[9] != 0x16 || b[10] != 2 || b[11] != 0) return 0;
        return Flagged(b, result, 330);
    }
    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        auto s = OpenStream(source, "PerfectOffice_MAIN");
        uint8_t b[26];
        if (!s || !s.ReadExact(b, 26) || b[0] != 0xFF || memcmp(b + 1, "WPC", 3) != 0) return 0;
        bool ok = (b[8] == 0x0F && b[10] == 2 && b[11] == 0 && (b[9] == 0x0F || b[9] == 0x10 || b[9] == 0x16)) ||
                  (b[8] == 0x01 && b[9] == 0x16 && b[10] == 2 && b[11] == 0);
        return ok ? Flagged(b, result, 331) : 0;
    }

private:
    int32_t Flagged(const uint8_t* b, RecognitionResult& result, uint32_t format) {
        result.passwordProtected = GetU16LittleEndian(b + 12) != 0;
        return Match(result, format);
    }
};

uint32_t Lotus(StreamSource& s) {
    uint8_t b[16];
    if (!ReadExact(s, b, 16)) return 0;
    static const uint8_t dos[4] = {0x00, 0x00, 0x02, 0x00}, later[4] = {0x00, 0x00, 0x1A, 0x00};
    static const uint8_t dosTail[3] = {0x04, 0x06, 0x00}, laterTail[7] = {0x10, 0x04, 0, 0, 0, 0, 0};
    if (memcmp(b, dos, 4) == 0 && memcmp(b + 5, dosTail, 3) == 0) {
        if (b[4] == 0x04) return 324;
        if (b[4] == 0x06) return 325;
    }
    if (memcmp(b, later, 4) != 0 || memcmp(b + 5, laterTail, 7) != 0) return 0;
    if (b[12] == 0x02 && b[13] == 0x00) {
        switch (b[4]) {
        case 0x00: return 326;
        case 0x02: return 327;
        case 0x03: return 328;
        case 0x05: return 329;
        default: return 0;
        }
    }
    if (b[12] == 0x0C && b[13] == 0x00 && b[14] == 0x02 && b[4] == 0x00) return 379;
    return 0;
}

} // namespace

RecognitionModule* NewWordPerfectModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                        std::vector<uint32_t>& formats) {
    switch (position) {
    case 7: return new WordPerfectModule(name, std::move(ext), std::move(formats));
    case 15: return new QuattroProModule(name, std::move(ext), std::move(formats));
    case 19: return new FunctionModule(Lotus, name, std::move(ext), std::move(formats));
    case 21: return new CorelPresentationModule(name, std::move(ext), std::move(formats));
    default: return nullptr;
    }
}

} // namespace recog
