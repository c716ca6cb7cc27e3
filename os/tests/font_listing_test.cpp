// The family listing over every installed face: the tables it reads itself equal FreeType's
// answers face by face, its metrics equal those of a font made from each listed record, it
// opens no face through FreeType, and names resolve to the faces they always have.
#include "font_support.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

using namespace fonttest;
using os::font::FaceTables;

struct Installed {
    std::string path;
    int index = 0;
    std::string format;
};

// Every face fontconfig lists under the default font folder.
std::vector<Installed> InstalledFaces() {
    std::vector<Installed> out;
    const std::string list = RunProgram("/usr/bin/fc-list", {"--format", "%{file}|%{index}|%{fontformat}\\n"});
    std::set<std::string> seen;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        const std::string line = list.substr(at, end - at);
        at = end + 1;
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos || !seen.insert(line).second) continue;
        if (line.rfind("/usr/share/fonts/", 0) != 0) continue;
        out.push_back({line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1)});
    }
    return out;
}

bool Read(const std::string& bytes, int index, FaceTables* out) {
    return os::font::ReadFaceTables(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), index, out);
}

// The folders a process starts with, for the length of a test.
struct AllFolders {
    AllFolders() { os::font::ResetFontFolders(); }
    ~AllFolders() { os::font::SetFontFolders({"/usr/share/fonts/truetype", "/usr/share/fonts/opentype"}); }
};

TEST(FontListing, TablesReadFromTheFilesAreFreeTypesForEveryInstalledFace) {
    const std::vector<Installed> faces = InstalledFaces();
    if (faces.empty()) GTEST_SKIP() << "fc-list lists no faces";
    int read = 0;
    for (const Installed& f : faces) {
        const std::string bytes = vxtest::ReadAll(f.path);
        FaceTables ours, theirs;
        const bool answered =
            Read(bytes, f.index, &ours);
        ASSERT_TRUE(os::font::FreeTypeFaceTables(f.path, f.index, &theirs)) << f.path;
        // The faces of the packages every installation here carries are read without FreeType.
        const bool common = f.path.find("/dejavu/") != std::string::npos ||
                            f.path.find("/liberation") != std::string::npos ||
                            f.path.find("urw-base35") != std::string::npos;
        if (common) EXPECT_TRUE(answered) << f.path;
        if (!answered) continue;
        ++read;
        if (ours.reach == FaceTables::kEmOnly) {
            EXPECT_EQ(f.format, "Type 1") << f.path;
            EXPECT_EQ(ours.unitsPerEm, theirs.unitsPerEm) << f.path;
            EXPECT_EQ(ours.os2, theirs.os2) << f.path;
            continue;
        }
        ASSERT_EQ(ours.reach, FaceTables::kComplete) << f.path;
        // The reader leaves to FreeType the faces whose metrics would use its own face values.
        theirs.faceAscender = theirs.faceDescender = theirs.faceMaxAdvance = theirs.xAdvance = 0;
        EXPECT_TRUE(ours == theirs) << f.path << " em " << ours.unitsPerEm << "/" << theirs.unitsPerEm << " os2 "
                                    << ours.os2Version << "/" << theirs.os2Version << " maps " << ours.unicodeMap
                                    << ours.symbolMap << "/" << theirs.unicodeMap << theirs.symbolMap;
    }
    EXPECT_GT(read, 0);
}

// Damaged and cut copies of a face are either refused or read as FreeType reads the same bytes.
TEST(FontListing, DamagedTablesAreRefusedOrReadAsFreeTypeReadsThem) {
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "DejaVu fonts missing";
    const std::string whole = vxtest::ReadAll(path);
    ASSERT_GT(whole.size(), 1000u);
    auto u32 = [&](const std::string& s, size_t at) {
        return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
               uint8_t(s[at + 3]);
    };
    auto tableAt = [&](const char* tag) -> size_t {
        const size_t n = size_t(uint8_t(whole[4])) << 8 | uint8_t(whole[5]);
        for (size_t i = 0; i < n; ++i)
            if (whole.compare(12 + i * 16, 4, tag) == 0) return 12 + i * 16;
        return 0;
    };
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (24 - 8 * k));
    };
    // A copy whose character-map records (at their offsets in it) are changed by `change`.
    auto withCmapRecords = [&](const std::function<void(std::string&, size_t)>& change) {
        std::string s = whole;
        const size_t cmap = u32(s, tableAt("cmap") + 8);
        const size_t n = size_t(uint8_t(s[cmap + 2])) << 8 | uint8_t(s[cmap + 3]);
        for (size_t i = 0; i < n; ++i) change(s, cmap + 4 + i * 8);
        return s;
    };
    // The face in a collection of one, its table offsets moved by `shift`.
    auto collectionOf = [&](uint32_t shift) {
        std::string s = whole;
        const size_t n = size_t(uint8_t(s[4])) << 8 | uint8_t(s[5]);
        for (size_t i = 0; i < n; ++i) put32(s, 12 + i * 16 + 8, u32(s, 12 + i * 16 + 8) + shift);
        return std::string("ttcf\0\1\0\0\0\0\0\1\0\0\0\x10", 16) + s;
    };
    struct Case {
        const char* what;
        std::function<std::string()> make;
        int read;   // 0: left to FreeType, 1: read, 2: either
    } const kCases[] = {
        {"whole", [&] { return whole; }, 1},
        {"cut to its directory", [&] { return whole.substr(0, 12 + 16 * 4); }, 0},
        {"cut to 11 bytes", [&] { return whole.substr(0, 11); }, 0},
        {"empty", [&] { return std::string(); }, 0},
        {"OS/2 past the end", [&] { std::string s = whole; put32(s, tableAt("OS/2") + 8, uint32_t(s.size() - 10)); return s; }, 0},
        {"OS/2 too short", [&] { std::string s = whole; put32(s, tableAt("OS/2") + 12, 60); return s; }, 0},
        {"head offset wraps", [&] { std::string s = whole; put32(s, tableAt("head") + 8, 0xFFFFFFF0u); return s; }, 0},
        {"no tables", [&] { std::string s = whole; s[4] = s[5] = 0; return s; }, 0},
        {"65535 tables", [&] { std::string s = whole; s[4] = s[5] = char(0xFF); return s; }, 0},
        {"cmap record offsets past the table", [&] {
             return withCmapRecords([&](std::string& s, size_t r) { put32(s, r + 4, 0x7FFFFFF0u); });
         }, 0},
        {"no Windows Unicode map", [&] {
             return withCmapRecords([&](std::string& s, size_t r) {
                 if (s[r + 1] == 3) s[r + 3] = 7;   // an encoding FreeType does not name
             });
         }, 1},
        {"a collection whose offsets miss the tables", [&] { return collectionOf(0); }, 2},
        {"a collection of one", [&] { return collectionOf(16); }, 1},
    };
    for (const Case& c : kCases) {
        const std::string bytes = c.make();
        FaceTables ours;
        const bool answered =
            Read(bytes, 0, &ours);
        if (c.read != 2) EXPECT_EQ(answered, c.read == 1) << c.what;
        if (!answered) continue;
        vxtest::TempDir tmp;
        const std::string file = tmp / "face.ttf";
        vxtest::WriteAll(file, bytes);
        FaceTables theirs;
        ASSERT_TRUE(os::font::FreeTypeFaceTables(file, 0, &theirs)) << c.what;
        theirs.faceAscender = theirs.faceDescender = theirs.faceMaxAdvance = theirs.xAdvance = 0;
        EXPECT_TRUE(ours == theirs) << c.what << " maps " << ours.unicodeMap << ours.symbolMap << "/" << theirs.unicodeMap << theirs.symbolMap << " em " << theirs.unitsPerEm;
    }
    FaceTables t;
    EXPECT_FALSE(Read(collectionOf(16), 1, &t));
    EXPECT_FALSE(Read(whole, 1, &t));
    EXPECT_FALSE(Read(whole, 0x10000, &t));
}

// Type 1 programs: the em from a plain matrix of the clear text; anything else is FreeType's.
TEST(FontListing, Type1EmsComeFromPlainMatricesOnly) {
    struct Case {
        const char* what;
        std::string text;
        bool answered;
    } const kCases[] = {
        {"plain", "%!PS-AdobeFont-1.0: X\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\ncurrentfile eexec\n", true},
        {"braces, negative", "%!FontType1\n/FontType 1 def /FontMatrix{0.001 0 0 -0.001 0 0}def currentfile eexec", true},
        {"another scale", "%!PS-AdobeFont-1.0\n/FontType 1 def\n/FontMatrix [0.0005 0 0 0.0005 0 0] def\ncurrentfile eexec\n", false},
        {"matrix after eexec", "%!PS-AdobeFont-1.0\n/FontType 1 def\ncurrentfile eexec /FontMatrix [0.001 0 0 0.001 0 0]", false},
        {"two matrices", "%!PS\n/FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] /FontMatrix [1 0 0 1 0 0] eexec", false},
        {"five numbers", "%!PS\n/FontType 1 def /FontMatrix [0.001 0 0 0.001 0] eexec", false},
        {"unclosed", "%!PS\n/FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0", false},
        {"type 3", "%!PS\n/FontType 3 def /FontMatrix [0.001 0 0 0.001 0 0] eexec", false},
        {"no type", "%!PS\n/FontMatrix [0.001 0 0 0.001 0 0] eexec", false},
        {"not PostScript", "/FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] eexec", false},
        {"long number", "%!PS\n/FontType 1 def /FontMatrix [0.001 0 0 0.00100000000000000000000000000000000000000000000000 0 0] eexec", false},
    };
    for (const Case& c : kCases) {
        FaceTables t;
        EXPECT_EQ(Read(c.text, 0, &t), c.answered)
            << c.what;
        if (c.answered) {
            EXPECT_EQ(t.reach, FaceTables::kEmOnly) << c.what;
            EXPECT_EQ(t.unitsPerEm, 1000u) << c.what;
        }
    }
    // PFB: the clear text is the first segment, its length checked against the data.
    const std::string text = kCases[0].text;
    std::string pfb = "\x80\x01";
    for (int k = 0; k < 4; ++k) pfb += char(uint32_t(text.size()) >> (8 * k));
    pfb += text;
    FaceTables t;
    EXPECT_TRUE(Read(pfb, 0, &t));
    const std::string cut = pfb.substr(0, pfb.size() - 1);
    EXPECT_FALSE(Read(cut, 0, &t));
    EXPECT_FALSE(Read(pfb, 1, &t));
}

struct Listed {
    os::font::EnumLogFontExA elf;
    os::font::NewTextMetricExA ntm;
    uint32_t type;
};
int Keep(const os::font::EnumLogFontExA* e, const os::font::NewTextMetricExA* n, uint32_t type, intptr_t c) {
    reinterpret_cast<std::vector<Listed>*>(c)->push_back({*e, *n, type});
    return 1;
}
std::vector<Listed> List(const char* face, uint8_t charSet) {
    std::vector<Listed> out;
    os::font::LogFontA lf;
    lf.charSet = charSet;
    snprintf(lf.faceName, sizeof lf.faceName, "%s", face);
    os::font::EnumFontFamiliesExA(0, &lf, Keep, reinterpret_cast<intptr_t>(&out), 0);
    return out;
}

// Every field of text metrics, comparable whatever the padding holds.
std::vector<int64_t> Fields(const os::font::TextMetricA& t) {
    return {t.height,      t.ascent,       t.descent,      t.internalLeading,  t.externalLeading, t.aveCharWidth,
            t.maxCharWidth, t.weight,      t.overhang,     t.digitizedAspectX, t.digitizedAspectY, t.firstChar,
            t.lastChar,    t.defaultChar,  t.breakChar,    t.italic,           t.underlined,      t.struckOut,
            t.pitchAndFamily, t.charSet};
}

bool EveryInstalledFaceRead() {
    for (const Installed& f : InstalledFaces()) {
        const std::string bytes = vxtest::ReadAll(f.path);
        FaceTables t;
        if (!Read(bytes, f.index, &t))
            return false;
    }
    return true;
}

// Each listed record measures as a font made from it measures through FreeType, and listing
// every family with its styles opens no face.
TEST(FontListing, ListedMetricsAreThoseOfFontsMadeFromTheRecords) {
    AllFolders folders;
    const bool allRead = EveryInstalledFaceRead();
    const int64_t loaded = os::font::FontFacesLoaded();
    std::vector<Listed> all = List("", 1);
    ASSERT_FALSE(all.empty());
    std::vector<Listed> styles;
    std::set<std::string> asked;
    for (const Listed& l : all)
        if (asked.insert(l.elf.logFont.faceName).second)
            for (const Listed& s : List(l.elf.logFont.faceName, 1)) styles.push_back(s);
    const int64_t opened = os::font::FontFacesLoaded() - loaded;
    all.insert(all.end(), styles.begin(), styles.end());
    // Faces of other formats than sfnt that records resolve to are measured through FreeType.
    std::set<std::string> others;
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    for (const Listed& l : all) {
        os::font::LogFontA lf = l.elf.logFont;   // as the listing measured it
        lf.width = 0;
        lf.outPrecision = lf.clipPrecision = lf.quality = lf.pitchAndFamily = 0;
        os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
        os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, f);
        os::font::TextMetricA tm;
        ASSERT_TRUE(os::font::GetTextMetricsA(dc, &tm)) << lf.faceName;
        tm.charSet = l.ntm.tm.charSet;   // the listing gives the set it lists
        EXPECT_EQ(Fields(tm), Fields(l.ntm.tm)) << l.elf.fullName << " set " << int(lf.charSet);
        EXPECT_EQ(l.ntm.cellHeight, uint32_t(tm.height));
        EXPECT_EQ(l.ntm.avgWidth, uint32_t(tm.aveCharWidth));
        EXPECT_EQ(l.elf.logFont.width, tm.aveCharWidth);
        if (!(tm.pitchAndFamily & os::font::TMPF_TRUETYPE)) {
            std::string path;
            os::font::GetFontFile(f, &path, nullptr, nullptr);
            others.insert(path);
        }
        os::gdi::SelectObject(dc, old);
        os::gdi::DeleteObject(f);
    }
    if (allRead) EXPECT_LE(opened, int64_t(others.size()));
    os::gdi::DeleteDC(dc);
}

// A record as text: every field the listing fills.
std::string Text(const Listed& l) {
    uint8_t lf[os::font::kLogFontBytes];
    os::font::WriteLogFont(l.elf.logFont, lf);
    std::string out(reinterpret_cast<const char*>(lf), sizeof lf);
    out += std::string(l.elf.fullName) + "|" + l.elf.style + "|" + l.elf.script + "|";
    for (int64_t v : Fields(l.ntm.tm)) out += std::to_string(v) + ",";
    for (uint32_t v : {l.ntm.flags, l.ntm.sizeEM, l.ntm.cellHeight, l.ntm.avgWidth, l.ntm.signature.usb[0],
                       l.ntm.signature.usb[1], l.ntm.signature.usb[2], l.ntm.signature.usb[3],
                       l.ntm.signature.csb[0], l.ntm.signature.csb[1], l.type})
        out += std::to_string(v) + ",";
    return out;
}

// Listing families other than TrueType unmeasured and measuring them afterwards gives the
// records of the whole listing, in its order.
TEST(FontListing, FamiliesListedUnmeasuredMeasureAsTheWholeListing) {
    AllFolders folders;
    const std::vector<Listed> whole = List("", 1);
    std::vector<Listed> later;
    os::font::LogFontA all;
    all.charSet = 1;
    os::font::EnumFontFamiliesExA(0, &all, Keep, reinterpret_cast<intptr_t>(&later), os::font::ENUM_MEASURE_TRUETYPE_ONLY);
    int unmeasured = 0;
    std::vector<std::string> measured;
    for (Listed& l : later) {
        if (l.ntm.later == 0) {
            EXPECT_TRUE(l.type & os::font::TRUETYPE_FONTTYPE) << l.elf.fullName;
        } else {
            ++unmeasured;
            EXPECT_FALSE(l.type & os::font::TRUETYPE_FONTTYPE) << l.elf.fullName;
            EXPECT_EQ(l.elf.logFont.width, 0);
            const uint32_t type = l.type;
            if (!os::font::DescribeListedFamily(l.ntm.later, &l.elf, &l.ntm)) continue;
            l.type = type;
        }
        measured.push_back(Text(l));
    }
    std::vector<std::string> expected;
    for (const Listed& l : whole) expected.push_back(Text(l));
    EXPECT_EQ(measured, expected);
    EXPECT_GT(unmeasured, 0);
    os::font::EnumLogFontExA elf;
    os::font::NewTextMetricExA ntm;
    EXPECT_FALSE(os::font::DescribeListedFamily(0, &elf, &ntm));
    EXPECT_FALSE(os::font::DescribeListedFamily(~0u, &elf, &ntm));
}

// One family's records as the listing of every family gives them, in its order and at its
// place, for every family and alias name; only that family's faces are read.
TEST(FontListing, OneFamilyListsAsTheWholeListingAndReadsOnlyItsFaces) {
    AllFolders folders;
    const uint32_t kOnly = os::font::ENUM_MEASURE_TRUETYPE_ONLY;
    std::vector<Listed> whole;
    os::font::LogFontA all;
    all.charSet = 1;
    os::font::EnumFontFamiliesExA(0, &all, Keep, reinterpret_cast<intptr_t>(&whole), kOnly);
    ASSERT_FALSE(whole.empty());
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::vector<std::string> order;   // family names by their first record
    std::map<std::string, std::vector<std::string>> recordsOf;
    for (const Listed& l : whole) {
        const std::string key = lower(l.elf.logFont.faceName);
        if (!recordsOf.count(key)) order.push_back(l.elf.logFont.faceName);
        Listed m = l;
        m.ntm.later = 0;   // tokens differ from listing to listing
        recordsOf[key].push_back(Text(m));
    }
    for (size_t i = 0; i < order.size(); ++i) {
        for (const std::string& asked : {order[i], lower(order[i])}) {
            std::vector<Listed> one;
            int place = -2;
            os::font::EnumFontFamilyRecordsA(asked.c_str(), Keep, reinterpret_cast<intptr_t>(&one), kOnly, &place);
            std::vector<std::string> got;
            for (Listed l : one) {
                l.ntm.later = 0;
                got.push_back(Text(l));
            }
            EXPECT_EQ(got, recordsOf[lower(order[i])]) << asked;
            // Families whose records are all left out keep their places: the order only grows.
            EXPECT_GE(place, int(i)) << asked;
        }
    }
    int place = 7;
    std::vector<Listed> none;
    EXPECT_EQ(os::font::EnumFontFamilyRecordsA("No Such Family", Keep, reinterpret_cast<intptr_t>(&none), kOnly, &place), 1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(place, -1);

    // Fresh faces (the folders set again): one family reads its own faces' files, not all.
    if (!std::filesystem::exists("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"))
        GTEST_SKIP() << "Liberation faces missing";
    os::font::ResetFontFolders();
    os::font::MayBeginListedName("A");   // the folders' scan, counted apart
    std::vector<Listed> arial;
    int64_t before = os::font::FontFilesOpened();
    os::font::EnumFontFamilyRecordsA("Arial", Keep, reinterpret_cast<intptr_t>(&arial), kOnly, &place);
    const int64_t one = os::font::FontFilesOpened() - before;
    EXPECT_FALSE(arial.empty());
    os::font::ResetFontFolders();
    os::font::MayBeginListedName("A");
    std::vector<Listed> again;
    before = os::font::FontFilesOpened();
    os::font::EnumFontFamiliesExA(0, &all, Keep, reinterpret_cast<intptr_t>(&again), kOnly);
    const int64_t every = os::font::FontFilesOpened() - before;
    EXPECT_LE(one, 2) << "of " << every;
    EXPECT_GT(every, 4 * one);
}

// Who listed part of the families hears of a change of the faces before it happens.
TEST(FontListing, ChangesOfTheFacesAreToldBeforeTheyHappen) {
    AllFolders folders;
    struct Seen {
        int calls = 0;
        size_t faces = 0;
    } seen;
    auto hook = [](void* c) {
        auto* s = static_cast<Seen*>(c);
        ++s->calls;
        std::vector<Listed> l;
        os::font::LogFontA all;
        all.charSet = 1;
        os::font::EnumFontFamiliesExA(0, &all, Keep, reinterpret_cast<intptr_t>(&l), 0);
        s->faces = l.size();
    };
    const size_t installed = List("", 1).size();
    os::font::AddFacesChangingHook(hook, &seen);
    os::font::SetFontFolders({});
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.faces, installed);   // listed on the faces before the change
    os::font::ResetFontFolders();
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.faces, 0u);
    os::font::RemoveFacesChangingHook(hook, &seen);
    os::font::SetFontFolders({});
    EXPECT_EQ(seen.calls, 2);
}

// Names onto the faces they resolve to, and how the listing gives their families.
TEST(FontListing, NamesResolveToTheirFacesAndFamiliesListAsBefore) {
    AllFolders folders;
    if (!std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf") ||
        !std::filesystem::exists("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"))
        GTEST_SKIP() << "URW or Liberation faces missing";
    const std::vector<Listed> all = List("", 1);
    struct Case {
        const char* face;
        int32_t weight;
        bool italic;
        uint8_t charSet, pitchAndFamily;
        const char* file;      // the face chosen
        bool trueType;         // the family's listing: the face nearest to regular of its name
        uint32_t sizeEM;       // 0: the name lists no family
    } const kCases[] = {
        {"Arial", 400, false, 0, 0, "LiberationSans-Regular.ttf", true, 2048},
        {"Arial", 700, true, 0, 0, "LiberationSans-BoldItalic.ttf", true, 2048},
        {"Helvetica", 400, false, 0, 0, "NimbusSans-Regular.otf", false, 1000},
        {"Nimbus Sans", 700, false, 0, 0, "NimbusSans-Bold.otf", false, 1000},
        {"Times", 400, true, 0, 0, "NimbusRoman-Italic.otf", false, 1000},
        {"Courier", 400, false, 0, 0, "NimbusMonoPS-Regular.otf", false, 1000},
        {"Symbol", 400, false, 2, 0, "StandardSymbolsPS.otf", false, 1000},
        {"Wingdings", 400, false, 2, 0, "D050000L.otf", false, 1000},
        {"Tahoma", 400, false, 0, 0, "DejaVuSans.ttf", true, 2048},
        {"DejaVu Sans Mono", 700, false, 0, 0, "DejaVuSansMono-Bold.ttf", true, 2048},
        {"No Such Face", 400, false, 0, 0x12, "LiberationSerif-Regular.ttf", false, 0},
        {"No Such Face", 400, false, 0, 0x31, "LiberationMono-Regular.ttf", false, 0},
    };
    for (const Case& c : kCases) {
        os::font::LogFontA lf = Record(c.face, -20, c.weight, c.italic, c.charSet, c.pitchAndFamily);
        os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
        std::string path;
        EXPECT_TRUE(os::font::GetFontFile(f, &path, nullptr, nullptr));
        EXPECT_EQ(std::filesystem::path(path).filename().string(), c.file) << c.face;
        os::gdi::DeleteObject(f);
        int families = 0;
        for (const Listed& l : all) {
            if (strcmp(l.elf.logFont.faceName, c.face) != 0) continue;
            ++families;
            EXPECT_EQ((l.type & os::font::TRUETYPE_FONTTYPE) != 0, c.trueType) << c.face << " " << l.elf.script;
            EXPECT_EQ(l.ntm.sizeEM, c.sizeEM) << c.face << " " << l.elf.script;
        }
        EXPECT_EQ(families > 0, c.sizeEM != 0) << c.face;
    }
}

} // namespace
