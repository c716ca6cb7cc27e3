// Star Office documents in their three containers: storages whose CompObj stream names the
// application and version, zip archives whose "mimetype" member or manifest names the
// document kind, and the StarView metafile and StarCalc 1.0 data files.
#include "container_util.h"

namespace recog {
namespace {

struct Marker {
    const char* text;
    size_t length;
    uint32_t format;
};
#define MARK(t, f) {t, sizeof(t) - 1, f}
#define MARK00(t, f) {t "\0\0", sizeof(t) + 1, f}

struct SubTest {
    const char* stream;
    std::vector<Marker> markers;
};

const std::vector<SubTest>& SubTests() {
    static const std::vector<SubTest> tests = {
        {"StarMathDocument", {MARK00("StarMath", 332), MARK("StarMathDocument 4.0", 333), MARK("StarMath 5.0", 334)}},
        {"StarWriterDocument",
         {MARK("StarWriter/Global 4.0", 335), MARK("StarWriter/Global 5.0", 336), MARK("StarWriter 3.0", 337),
          MARK("StarWriter 4.0", 338), MARK("StarWriter 5.0", 339)}},
        {"StarCalcDocument", {MARK("StarCalcDocument", 340), MARK("StarCalc 4.0", 341), MARK("StarCalc 5.0", 342)}},
        {"StarDrawDocument3",
         {MARK("StarDrawDocument 4.0", 344), MARK("StarImpress 5.0", 346), MARK00("StarDrawDocument", 343),
          MARK("StarDraw 5.0", 345)}},
        {"StarChartDocument",
         {MARK00("StarChartDocument", 347), MARK("StarChartDocument 4.0", 348), MARK("StarChart 5.0", 349)}},
        {"FrameSetDocument", {}},
    };
    return tests;
}

struct MediaType {
    const char* text;
    uint32_t format;
};
constexpr MediaType kMediaTypes[] = {
    {"application/vnd.sun.xml.writer", 387}, {"application/vnd.sun.xml.calc", 388},
    {"application/vnd.sun.xml.draw", 389},   {"application/vnd.sun.xml.impress", 390},
    {"application/vnd.sun.xml.chart", 391},  {"application/vnd.sun.xml.math", 385},
    {"application/vnd.sun.xml.writer.global", 386},
};

uint32_t MediaNumber(const char* text, size_t n) {
    for (const MediaType& m : kMediaTypes)
        if (strlen(m.text) == n && SameNoCase(reinterpret_cast<const uint8_t*>(text), m.text, n)) return m.format;
    return 0;
}

class StarOfficeModule : public RecognitionModule {
public:
    using RecognitionModule::RecognitionModule;

    int32_t TestData(StreamSource& s, RecognitionResult& result) override {
        uint8_t b[32];
        if (ReadExact(s, b, 20)) {
            if (memcmp(b, "SVGDI", 5) == 0 && GetU32LittleEndian(b + 9) >= 1 && GetU32LittleEndian(b + 13) >= 1)
                return Match(result, 352);
            if (memcmp(b, "VCLMTF", 6) == 0) return Match(result, 352);
        }
        s.Seek(0, kFromStart);
        if (!ReadExact(s, b, 32)) return 0;
        if (memcmp(b, "Blaise-Tabelle", 14) == 0 && b[14] == 0x0A && b[15] == 0x0D && b[16] == 0 &&
            (b[30] == 'e' || b[30] == 'f') && b[31] == 0)
            return Match(result, 354);
        return 0;
    }

    int32_t TestStorage(RecognitionSource& source, RecognitionResult& result) override {
        uint8_t b[200];
        int32_t n;
        {
            auto s = OpenStream(source, CompObjName());
            if (!s || s->Seek(32, kFromStart) != 32) return 0;
            n = s->Read(b, 200);
            if (n < 2) return 0;
        }
        for (const SubTest& t : SubTests()) {
            if (!HasStream(source, t.stream)) continue;
            if (t.markers.empty()) return Match(result, 350);
            for (const Marker& m : t.markers)
                if (Contains(b, n, m.text, m.length)) return Match(result, m.format);
        }
        return 0;
    }

    int32_t TestArchive(RecognitionSource& source, RecognitionResult& result) override {
        if (auto m = OpenMember(source, "mimetype")) {
            char text[50];
            int32_t n = m->Read(text, 50);
            if (n >= 26 && n <= 49)
                if (uint32_t f = MediaNumber(text, size_t(n))) return Match(result, f);
        }
        auto m = OpenMember(source, "meta-inf/manifest.xml");
        if (!m) return 0;
        char line[256];
        while (m->ReadLine(line, sizeof line)) {
            const char* app = strcasestr(line, "application");
            if (!app) continue;
            const char* quote = strchr(app, '"');
            if (!quote) continue;
            if (uint32_t f = MediaNumber(app, size_t(quote - app))) return Match(result, f);
        }
        return 0;
    }
};

} // namespace

RecognitionModule* NewStarOfficeModule(int32_t position, const char* name, std::vector<std::string>& ext,
                                       std::vector<uint32_t>& formats) {
    return position == 22 ? new StarOfficeModule(name, std::move(ext), std::move(formats)) : nullptr;
}

} // namespace recog
