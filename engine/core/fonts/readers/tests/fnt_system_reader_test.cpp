// The system reader over a fixed folder of faces, checked against fontconfig's and
// fontTools' reading of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "fonts/readers/fnt_reader.h"
#include "os/font.h"
#include "vx/cfg.h"

using namespace vx::fnt;

namespace {

// A name in the temporary folder that the font code could have written. Other test
// programs running beside this one come and go there too, their "fntsys-" folders among them.
bool WrittenFontName(const std::string& n) {
    // The length test comes before the subtraction, since size() is unsigned and a name shorter
    // than the suffix would otherwise give a huge start position.
    auto ends = [&](const char* e) { return n.size() >= strlen(e) && n.compare(n.size() - strlen(e), strlen(e), e) == 0; };
    // This has to come before the search for "fnt", because the folder prefix itself contains it:
    // "fntsys-4121" would otherwise count as a written font, and so would the folder of a test run
    // going on at the same time.
    if (n.rfind("fntsys-", 0) == 0) return false;
    return n.find("fnt") != std::string::npos || ends(".ttf") || ends(".otf") || ends(".ttc");
}


// The tests take entries by position, so the order is fixed: 0 is the face that is renamed and
// measured, 1 the one whose code page bits are read, 2 the bold face for the width table, 3 the
// Japanese one. The two .pfb files supply the family that is not TrueType, and one test counts on
// it having exactly two styles.
const char* kFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb",
    "/usr/share/fonts/X11/Type1/NimbusSans-Bold.pfb",
};

// Gives back standard output only and drops the exit status. A command that cannot start and one
// that prints nothing both give an empty string, so callers test for that or append "&& echo ok"
// to learn of success.
std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The trailing line ends are gone by now, which lets callers compare with "ok" or "0" directly
    // and split lists without a last empty item.
    return out;
}

// The folder of links is made once for the suite, while the reader is created anew for each test.
// The system settings are changed through a pointer, so a test's change would outlive it if
// TearDown did not put the old value back.
class SystemReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps runs going on side by side apart, and the prefix is the one
        // WrittenFontName passes over.
        dir_ = "/tmp/fntsys-" + std::to_string(getpid());
        mkdir(dir_.c_str(), 0755);
        for (const char* f : kFiles) {
            if (access(f, R_OK) != 0) {
                // The loop goes on after a missing file, so this holds the last one missing. Any
                // name here makes SetUp skip every test, as the expectations need the whole set.
                missing_ = f;
                continue;
            }
            // Every path in kFiles has a slash, so strrchr finds one, and the step past it leaves
            // the bare file name for the link.
            std::string name = strrchr(f, '/') + 1;
            symlink(f, (dir_ + "/" + name).c_str());
        }
        // From here the font code looks in this folder alone, which makes the expected families
        // independent of what else the machine has installed.
        os::font::SetFontFolders({dir_});
    }
    static void TearDownTestSuite() {
        // Removing the folder removes the links and leaves the installed font files they point to.
        system(("rm -rf '" + dir_ + "'").c_str());
        os::font::ResetFontFolders();
    }
    // A skip or a failed assertion here keeps the test body from running, but gtest still calls
    // TearDown. The members therefore start as null and are tested there before use.
    void SetUp() override {
        if (!missing_.empty()) GTEST_SKIP() << "missing " << missing_;
        ops_ = SystemReaderOps();
        reader_ = ops_->create(nullptr);
        ASSERT_NE(reader_, nullptr);
        sys_ = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys_, nullptr);
        // Read before any test changes it; TearDown writes it back.
        keep_ = sys_->useWindowsFonts;
    }
    void TearDown() override {
        if (sys_) sys_->useWindowsFonts = keep_;
        if (reader_) ops_->destroy(reader_);
    }
    // Turns a lookup into text, so that a miss shows up as "(none)" in a failed comparison instead
    // of a null pointer being made into a string.
    std::string Found(const char* name, uint8_t charset) {
        void* r = ops_->findFont(reader_, name, charset);
        return r ? ops_->faceName(reader_, r) : "(none)";
    }
    // Static because SetUpTestSuite fills them before any fixture object exists.
    static std::string dir_, missing_;
    const FontReaderOps* ops_ = nullptr;
    void* reader_ = nullptr;
    CFG_SystemSettings* sys_ = nullptr;
    int32_t keep_ = 1;
};
std::string SystemReader::dir_, SystemReader::missing_;

// One callback of the enumeration. A face that covers several character sets gives several of
// these, with the same name and a different charset.
struct Listing {
    std::string face;
    int charset;
    uint32_t type;
};

// The last argument carries the address of the caller's vector. Returning 1 goes on with the
// enumeration, as in the Windows font callbacks; the callbacks passed to the reader's own
// functions in these tests return 0 for that.
int Collect(const os::font::EnumLogFontExA* e, const os::font::NewTextMetricExA*, uint32_t type, intptr_t c) {
    reinterpret_cast<std::vector<Listing>*>(c)->push_back({e->logFont.faceName, e->logFont.charSet, type});
    return 1;
}

TEST_F(SystemReader, FamiliesAndSetsFollowTheCodePageRanges) {
    std::vector<Listing> all;
    os::font::LogFontA lf;
    // 1 is DEFAULT_CHARSET, which asks for faces of every set rather than of one.
    lf.charSet = 1;
    os::font::EnumFontFamiliesExA(0, &lf, Collect, reinterpret_cast<intptr_t>(&all), 0);
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    std::string bits = Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
                           "print(TTFont('" + std::string(kFiles[1]) + "')['OS/2'].ulCodePageRange1)\"");
    ASSERT_FALSE(bits.empty()) << "fontTools did not read the face";
    const uint32_t range = uint32_t(std::stoul(bits));
    // Pairs a bit of the OS/2 code page field with its Windows character set. A range of 5 has
    // bits 0 and 2 set and so wants sets 0 and 204. Bit 6, Arabic, is not in the table, so nothing
    // is expected of it.
    const std::pair<int, int> kBits[] = {{0, 0}, {1, 238}, {2, 204}, {3, 161}, {4, 162}, {5, 177}, {7, 186}, {8, 163}};
    std::set<int> want, got;
    for (auto [bit, cs] : kBits)
        if (range & (1u << bit)) want.insert(cs);
    for (const Listing& l : all)
        if (l.face == "Liberation Sans") got.insert(l.charset);
    // Checked in one direction only: the system may list further sets for the face without failing
    // the test.
    for (int cs : want) EXPECT_TRUE(got.count(cs)) << "Liberation Sans lacks set " << cs;
    std::set<int> arial;
    for (const Listing& l : all)
        if (l.face == "Arial") {
            // No file in the folder is called Arial, yet the name must be listed, as TrueType and
            // with at least the Western and Cyrillic sets. The lookup tests below build on that.
            arial.insert(l.charset);
            EXPECT_EQ(l.type, uint32_t(os::font::TRUETYPE_FONTTYPE));
        }
    EXPECT_TRUE(arial.count(0) && arial.count(204));
    bool nimbus = false;
    for (const Listing& l : all)
        if (l.face == "Nimbus Sans") {
            nimbus = true;
            // The type is a set of bits, so the test is that the TrueType bit is clear, not that
            // the whole value is zero.
            EXPECT_EQ(l.type & os::font::TRUETYPE_FONTTYPE, 0u);
        }
    EXPECT_TRUE(nimbus);
}

TEST_F(SystemReader, FindsByDisplayNameAndNationalSuffix) {
    EXPECT_EQ(Found("Arial", 0), "Arial <Western>");
    EXPECT_EQ(Found("Arial", 204), "Arial <Cyrillic>");
    // Set 1 leaves the choice open, and the Western entry is the one that must answer.
    EXPECT_EQ(Found("Arial", 1), "Arial <Western>");
    // A national suffix outweighs the charset argument: set 0 is asked for, but "CE" leads to the
    // Central European entry. The same holds for "Cyr" and for a display name that carries its set
    // in angle brackets.
    EXPECT_EQ(Found("Arial CE", 0), "Arial <Central European>");
    EXPECT_EQ(Found("Arial Cyr", 0), "Arial <Cyrillic>");
    EXPECT_EQ(Found("Arial <Greek>", 0), "Arial <Greek>");
    EXPECT_EQ(Found("No Such Face", 0), "(none)");
    // Ninety characters are far more than the 32 bytes a Windows face name holds, so an overlong
    // name must end as a plain miss.
    EXPECT_EQ(Found(std::string(90, 'x').c_str(), 0), "(none)");
    EXPECT_EQ(ops_->isEmpty(reader_), 0);
}

TEST_F(SystemReader, OtherThanTrueTypeOnlyWhenTheSettingAllows) {
    // The setting is changed on a reader that already exists, so each lookup has to follow its
    // present value: 1 leaves only TrueType faces, 0 lets the others take part.
    sys_->useWindowsFonts = 1;
    EXPECT_EQ(Found("Nimbus Sans", 0), "(none)");
    sys_->useWindowsFonts = 0;
    EXPECT_EQ(Found("Nimbus Sans", 0), "Nimbus Sans <Western>");
    int listed = 0;
    // Without captures the lambda converts to a plain function pointer, so the counter travels
    // through the context argument. Only faces without the TrueType bit are counted.
    auto count = [](const void*, uint32_t type, void* c) {
        if (!(type & os::font::TRUETYPE_FONTTYPE)) ++*static_cast<int*>(c);
        return 0;
    };
    ops_->enumFamilies(reader_, count, &listed);
    EXPECT_GT(listed, 0);
    // By now the reader has listed the other faces once. Turning the setting back must hide them
    // again, so the counter is reset and has to stay at zero.
    sys_->useWindowsFonts = 1;
    listed = 0;
    ops_->enumFamilies(reader_, count, &listed);
    EXPECT_EQ(listed, 0);
}

// Every family keeps the styles the system lists for it; a family that is not TrueType is
// also found by the full name of the style listed last.
TEST_F(SystemReader, OtherFamiliesAreFoundByTheirFirstStylesFullName) {
    std::vector<std::string> styles;
    os::font::LogFontA one;
    one.charSet = 0;
    snprintf(one.faceName, sizeof one.faceName, "Nimbus Sans");
    // With a face name given, the enumeration reports the styles of that one family, and the two
    // Nimbus files must come out as two full names.
    os::font::EnumFontFamiliesExA(
        0, &one,
        [](const os::font::EnumLogFontExA* e, const os::font::NewTextMetricExA*, uint32_t, intptr_t c) {
            reinterpret_cast<std::vector<std::string>*>(c)->push_back(e->fullName);
            return 1;
        },
        reinterpret_cast<intptr_t>(&styles), 0);
    ASSERT_EQ(styles.size(), 2u);
    const std::string first = styles.back(), other = styles.front();
    // If both styles had the same full name, the checks below could not tell which of them names
    // the family.
    ASSERT_NE(first, other);
    sys_->useWindowsFonts = 1;
    EXPECT_EQ(Found(first.c_str(), 0), "(none)");
    EXPECT_EQ(ops_->findFamilyExact(reader_, first.c_str()), nullptr);
    sys_->useWindowsFonts = 0;
    std::string lower = first;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold. The lowered name then shows that the lookup ignores case.
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Found(lower.c_str(), 0), "Nimbus Sans <Western>");
    void* exact = ops_->findFamilyExact(reader_, first.c_str());
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(std::string(ops_->faceName(reader_, exact)), "Nimbus Sans <Western>");
    // Only the first style names the family; a TrueType family is not found by a style.
    if (other != "Nimbus Sans") EXPECT_EQ(Found(other.c_str(), 0), "(none)");
    EXPECT_EQ(Found("Liberation Sans Bold", 0), "(none)");
}

TEST_F(SystemReader, DefaultsAndExactFamilies) {
    // The expected family name comes from fontconfig's reading of the file, so the test does not
    // fix the name itself.
    std::string family = Shell("fc-query -f '%{family[0]}' '" + std::string(kFiles[3]) + "'");
    if (family.empty()) GTEST_SKIP() << "no fc-query";
    void* jp = ops_->defaultFont(reader_, 128);
    ASSERT_NE(jp, nullptr);
    EXPECT_EQ(std::string(ops_->faceName(reader_, jp)), family + " <Japanese>");
    // No face in the folder serves set 136, traditional Chinese. The answer must then be null and
    // not some other face in its place.
    EXPECT_EQ(ops_->defaultFont(reader_, 136), nullptr);
    // A family listed for more than one set is no exact family; another than TrueType is,
    // when the setting lets it take part.
    EXPECT_EQ(ops_->findFamilyExact(reader_, "Arial"), nullptr);
    EXPECT_EQ(ops_->findFamilyExact(reader_, family.c_str()), nullptr);
    sys_->useWindowsFonts = 0;
    // Lower case on purpose: an exact lookup has to match the whole name but not its case, and the
    // record found still gives the name in its own spelling.
    void* exact = ops_->findFamilyExact(reader_, "nimbus sans");
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(std::string(ops_->faceName(reader_, exact)), "Nimbus Sans <Western>");
    std::vector<std::string> scripts;
    ops_->enumLanguageGroups(reader_,
                             [](int32_t, const char* s, void* c) {
                                 static_cast<std::vector<std::string>*>(c)->push_back(s);
                                 return 0;
                             },
                             &scripts);
    // Only the presence of these two groups is checked, so more groups or another order do not
    // matter.
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "Japanese"), scripts.end());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "Cyrillic"), scripts.end());
}

// An exact lookup answers the same whether or not the families were listed first, and a name
// no face can carry is refused without opening a face (an embedded font's own name).
TEST_F(SystemReader, ExactLookupAnswersAsTheListingWithoutOpeningFaces) {
    // Each row runs once against a reader that has listed its families and once against a new one.
    // "Liberation" is no full family name, but family names begin with it, so faces have to be
    // opened to decide; "DejaVu Sans_Emb_F3" goes on past a real family name, and no name begins
    // with it, so none may be opened.
    struct Case {
        const char* name;
        int32_t windowsOnly;
        bool opensNone;   // no family or style name begins with it
    } const kCases[] = {
        {"ABCDEE+Calibri_Emb_F1", 1, true}, {"Liberation Sans", 1, false}, {"liberation sans", 1, false},
        {"Liberation", 1, false},           {"Nimbus Sans", 0, false},     {"nimbus sans bold", 0, false},
        {"Nimbus Sans", 1, false},          {"Arial", 1, false},           {"DejaVu Sans_Emb_F3", 0, true},
        {"Zz Unheard", 0, true},            {"", 1, false},
    };
    for (const Case& c : kCases) {
        sys_->useWindowsFonts = c.windowsOnly;
        void* listed = ops_->create(nullptr);
        ASSERT_NE(listed, nullptr);
        ops_->isEmpty(listed);   // lists the families
        // The expected answer is taken from the listed reader rather than written into the table,
        // which makes the test one of agreement between the two ways.
        void* want = ops_->findFamilyExact(listed, c.name);
        const std::string wantName = want ? ops_->faceName(listed, want) : "(none)";
        // Faces scanned afresh are closed until used.
        os::font::SetFontFolders({dir_});
        // Made after the rescan and before the counter is read, so the difference measured below
        // belongs to the exact lookup alone.
        void* fresh = ops_->create(nullptr);
        ASSERT_NE(fresh, nullptr);
        const int64_t opened = os::font::FontFilesOpened();
        void* got = ops_->findFamilyExact(fresh, c.name);
        EXPECT_EQ(got ? std::string(ops_->faceName(fresh, got)) : "(none)", wantName) << c.name;
        // The other branch demands that the counter rises, which shows that it does move when
        // faces are read and gives the equality here its meaning.
        if (c.opensNone) EXPECT_EQ(os::font::FontFilesOpened(), opened) << c.name;
        else EXPECT_GT(os::font::FontFilesOpened(), opened) << c.name;
        ops_->destroy(fresh);
        ops_->destroy(listed);
    }
}

} // namespace

namespace {

// Lists dot files too, and gives an empty set for a folder that cannot be read. The set is
// compared before and after a test to find new files.
std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> out;
    std::string names = Shell("ls -A '" + folder + "' 2>/dev/null");
    size_t at = 0;
    while (at < names.size()) {
        size_t end = names.find('\n', at);
        // Shell has cut the last line end, so the final name has none after it. For "a\nb" the
        // first pass takes "a" and goes on at 2; the second finds no line end, takes "b" up to 3
        // and leaves at 4.
        if (end == std::string::npos) end = names.size();
        out.insert(names.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A file that cannot be opened gives an empty vector; the callers catch that by requiring more
// than 1000 bytes.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

TEST_F(SystemReader, EmbeddedDataStayInThisProcess) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    // A face no one has installed: DejaVu Sans renamed by fontTools.
    std::string probe = dir_ + "-probe.ttf";
    // Name records 1, 4 and 16 are the family, full and typographic family names, and 6 is the
    // PostScript name. With all of them replaced, a lookup of the new name cannot hit the
    // installed original. "ok" is printed only if the script ended without an error.
    std::string rc = Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f=TTFont('" +
                           std::string(kFiles[0]) + "'); [r.__setattr__('string','VxEmbeddedProbe') "
                           "for r in f['name'].names if r.nameID in (1,4,16)]; "
                           "[r.__setattr__('string','VxEmbeddedProbe') for r in f['name'].names if r.nameID==6]; "
                           "f.save('" + probe + "')\" && echo ok");
    ASSERT_EQ(rc, "ok");
    std::vector<uint8_t> bytes = ReadBytes(probe);
    // From here the face exists only in the bytes in memory, and the folder snapshot below is
    // taken without it.
    unlink(probe.c_str());
    ASSERT_GT(bytes.size(), 1000u);
    // An empty TMPDIR counts as unset, as otherwise an empty folder name would be listed.
    const char* tmp = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    std::set<std::string> before = FolderNames(tmp);

    FontInfoRow row{};
    row.data.kind = kPsTType;
    row.embedded = bytes.data();
    row.embeddedLength = uint32_t(bytes.size());
    // The name must be unknown first; only then does finding it later prove that the installation
    // brought it in.
    EXPECT_EQ(ops_->findFont(reader_, "VxEmbeddedProbe", 0), nullptr);
    void* f = ops_->installEmbedded(reader_, &row, "VxEmbeddedProbe_Emb_12", 0);
    ASSERT_NE(f, nullptr);
    // The record carries the name inside the face, not the "_Emb_12" name it was requested under.
    EXPECT_EQ(std::string(ops_->faceName(reader_, f)), "VxEmbeddedProbe <Western>");
    // The row started zeroed, so this bit was set by the installation.
    EXPECT_NE(row.descFlags & (1u << 18), 0u);
    // Another process sees no new face, and no file was written.
    EXPECT_EQ(Shell("fc-list : family | grep -c VxEmbeddedProbe"), "0");
    std::set<std::string> after = FolderNames(tmp);
    // New files of other programs are let through; only a name that is both new and like a font
    // file fails.
    for (const std::string& n : after) EXPECT_TRUE(before.count(n) || !WrittenFontName(n)) << n;
    EXPECT_EQ(ops_->findFont(reader_, "VxEmbeddedProbe", 0), f);
    // Families added for a document are not offered in the family list.
    bool listed = false;
    ops_->enumFamilies(reader_,
                       [](const void* lf, uint32_t, void* c) {
                           // The callback gets the description as raw bytes behind an untyped
                           // pointer, so it is decoded before the name is compared.
                           os::font::LogFontA l = os::font::ReadLogFont(static_cast<const uint8_t*>(lf));
                           if (strcmp(l.faceName, "VxEmbeddedProbe") == 0) *static_cast<bool*>(c) = true;
                           return 0;
                       },
                       &listed);
    EXPECT_FALSE(listed);
    row.embedded = nullptr;   // the bytes belong to the test
}

TEST_F(SystemReader, GarbageEmbeddedDataFindNothing) {
    std::vector<uint8_t> junk(4096, 0x5A);
    // The length is given outright because the literal contains zero bytes, at which a string copy
    // would stop.
    memcpy(junk.data(), "\x00\x01\x00\x00\x00\x0F", 6);
    FontInfoRow row{};
    row.data.kind = kPsTType;
    row.embedded = junk.data();
    row.embeddedLength = uint32_t(junk.size());
    EXPECT_EQ(ops_->installEmbedded(reader_, &row, "Junk", 0), nullptr);
    // Tried once: the next request looks the face up without the data.
    EXPECT_EQ(ops_->installEmbedded(reader_, &row, "Junk", 0), nullptr);
    row.embedded = nullptr;
}

// Collects what enumMetrics reports. A tag that comes more than once keeps its latest data in the
// map, which is why the one width table the test needs is copied out separately.
struct Tags {
    std::map<int32_t, std::vector<uint8_t>> last;
    std::vector<int16_t> widths;   // of the 0 to 255 group
};

int32_t Take(void* c, int32_t tag, const void* data, int32_t length) {
    auto* t = static_cast<Tags*>(c);
    // The data are copied, so nothing depends on the caller's buffer after the return. Null data
    // give an empty vector whatever the length says.
    std::vector<uint8_t> v(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + (data ? length : 0));
    // 512 bytes are 256 widths of two bytes each. Data of another length under the same tag go
    // into the map only.
    if (tag == 80 && length == 512) {
        t->widths.resize(256);
        memcpy(t->widths.data(), v.data(), 512);
    }
    t->last[tag] = v;
    return 0;
}

int16_t Tag16(const Tags& t, int32_t tag) {
    auto it = t.last.find(tag);
    if (it == t.last.end() || it->second.size() < 2) return 0;
    // Low byte first, and the cast restores the sign: bytes 9C FF make 0xFF9C, which is -100. A
    // tag that is absent or too short has already given 0.
    return int16_t(it->second[0] | (it->second[1] << 8));
}

TEST_F(SystemReader, MetricsWidthsAreTheFacesAdvances) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    void* r = ops_->findFont(reader_, "DejaVu Sans", 0);
    ASSERT_NE(r, nullptr);
    Tags t;
    ASSERT_EQ(ops_->enumMetrics(reader_, r, Take, &t), 0);
    ASSERT_EQ(t.widths.size(), 256u);
    EXPECT_EQ(t.last.count(11), 1u);
    // The values are in hundredths: 1164 and 164 would give an em of 10.0.
    const double em = (Tag16(t, 67) - Tag16(t, 71)) / 100.0;
    std::string adv = Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f=TTFont('" +
                            std::string(kFiles[0]) + "'); c=f.getBestCmap(); h=f['hmtx']; "
                            "print(f['head'].unitsPerEm, *[h[c[ord(x)]][0] for x in 'AOg@ W'])\"");
    std::vector<double> v;
    size_t at = 0;
    while (at < adv.size()) {
        size_t end = adv.find(' ', at);
        if (end == std::string::npos) end = adv.size();
        v.push_back(std::stod(adv.substr(at, end - at)));
        at = end + 1;
    }
    // One number for the units per em and one for each of the six characters. A short count means
    // the script failed.
    ASSERT_EQ(v.size(), 7u);
    const char* chars = "AOg@ W";
    for (int i = 0; i < 6; ++i) {
        // Scales from font units to the em found above: an advance of 1024 in a face of 2048
        // units, at an em of 10, should be 5.0. The tolerance of 1.0 leaves room for rounding to
        // whole units.
        double want = v[size_t(i) + 1] * em / v[0];
        EXPECT_NEAR(t.widths[uint8_t(chars[i])] / 100.0, want, 1.0) << chars[i];
    }
}

} // namespace

namespace {

// The bold width table of a system font: one inch high at weight 700, over the first group
// of the size the requested height takes, equal to the bold face's advances.
TEST_F(SystemReader, BoldWidthTableIsTheBoldFacesAdvancesAtOneInch) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    // The folder holds only the links, so there is no such file in it; the pool must come up all
    // the same and offer the system's fonts.
    snprintf(spec.name, sizeof spec.name, "none-pool.fdb");
    FontPool* pool = FNT_PoolCreate(&spec);
    ASSERT_NE(pool, nullptr);
    FontInfoTable* info = PoolInfo(pool);
    ASSERT_NE(info, nullptr);
    void* record = FindFont(pool->resources, "Liberation Sans", 0);
    ASSERT_NE(record, nullptr);
    int32_t row = RecordRow(pool->resources, record);
    ASSERT_GE(row, 0);
    // The measured case has to come last. The earlier ones expect the row to have no table yet,
    // and the code after the loop reads the table that the last one leaves there.
    struct Case {
        const char* face;
        uint8_t charset;
        bool measured;
    } const kCases[] = {{"Courier New", 0, false}, {"Arial Bold", 0, false}, {"Liberation Sans", 128, false},
                        {"Liberation Sans", 0, true}};
    for (const Case& c : kCases) {
        FontSpec s{};
        snprintf(s.faceName, sizeof s.faceName, "%s", c.face);
        s.height = 12.0f;
        s.charset = c.charset;
        // Success is returned for the requests without a table too, so the return value does not
        // tell whether widths were measured; only the pointer does.
        ASSERT_EQ(AdjustSpec(info, row, &s, 1, record), 0) << c.face;
        EXPECT_EQ(info->rows[row].gdiWidths != nullptr, c.measured) << c.face << " " << int(c.charset);
    }
    const int32_t* w = info->rows[row].gdiWidths;
    ASSERT_NE(w, nullptr);
    const SizeRecord* size = SizeForHeight(info->rows[row].sizes, info->rows[row].data.sizeCount, 12.0);
    ASSERT_TRUE(size && size->groups);
    // The table begins at the group's first code and not at 0. If that is 32, the width of "A",
    // code 65, stands at index 33.
    const int32_t first = size->groups->first, inch = info->pixelsPerInch;
    ASSERT_GT(inch, 0);
    std::string adv = Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f=TTFont('" +
                            std::string(kFiles[2]) + "'); c=f.getBestCmap(); h=f['hmtx']; "
                            "print(f['head'].unitsPerEm, *[h[c[ord(x)]][0] for x in 'AOgW'])\"");
    std::vector<double> v;
    for (size_t at = 0; at < adv.size();) {
        size_t end = adv.find(' ', at);
        if (end == std::string::npos) end = adv.size();
        v.push_back(std::stod(adv.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(v.size(), 5u);
    const char* chars = "AOgW";
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(w[uint8_t(chars[i]) - first], v[size_t(i) + 1] * inch / v[0], 1.0) << chars[i];
    // The widths and sizes compared above are reached through the pool, so it can go only after
    // the last comparison.
    FNT_PoolDestroy(pool);
}

} // namespace

#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/com.h"
#include "fonts/tests/fnt_canvas_testutil.h"

namespace {

namespace gdi = os::gdi;

using Canvas = fnttest::MonoCanvas<200, 60>;

size_t Count(const std::vector<bool>& v) { return size_t(std::count(v.begin(), v.end(), true)); }

// The matrix is in 16.16 fixed point, where 65536 is 1.0. A shear of -0.1 becomes -6553.6 and is
// rounded to -6554, where a plain cast would cut it to -6553.
GlyphMatrix Sheared(double shear) {
    GlyphMatrix m{65536, int32_t(std::lround(shear * 65536)), 0, 65536};
    return m;
}

// How each binding draws, and that GDI text and filled outlines of the same word agree but
// for edge pixels.
TEST_F(SystemReader, BindingsChooseGdiTextOrPolygonsAndBothDrawTheWord) {
    void* r = ops_->findFont(reader_, "Liberation Sans", 0);
    ASSERT_NE(r, nullptr);
    FontSpec spec{};
    spec.weight = 400;
    // The odd angle is 15 degrees in radians. An upright face and one slanted by just that much
    // are drawn as text at height 24; a shear of -0.1, or an upright face only 5.9 high, goes to
    // polygons.
    struct Case {
        double shear, height;
        bool polygon;
    } const kCases[] = {{0, 24, false}, {std::tan(-0.26179938778333334), 24, false}, {-0.1, 24, true}, {0, 5.9, true}};
    Canvas canvas;
    for (const Case& c : kCases) {
        GlyphMatrix m = Sheared(c.shear);
        void* b = ops_->bindDevice(reader_, r, &spec, c.height, &m, &canvas.gui, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SystemBindingDrawsPolygons(b), c.polygon) << c.shear << " " << c.height;
        EXPECT_EQ(ops_->releaseDevice(reader_, b, &canvas.gui), 0);
    }
    // "Raster" once as GDI text and once as filled outlines (outline drawing asked).
    std::vector<bool> ink[2];
    for (int mode = 0; mode < 2; ++mode) {
        canvas.Clear();
        FontSpec s = spec;
        if (mode == 1) s.flags |= 2;
        GlyphMatrix m = Sheared(0);
        void* b = ops_->bindDevice(reader_, r, &s, 32, &m, &canvas.gui, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(SystemBindingDrawsPolygons(b), mode == 1);
        // The letters are set at fixed steps of 26, not by their widths, so both modes place them
        // alike and only the shapes can differ. They start at 4, 30, 56, 82, 108 and 134, which
        // fits the canvas width of 200.
        int x = 4;
        for (char ch : std::string("Raster")) {
            EXPECT_EQ(ops_->drawGlyph(reader_, b, nullptr, &canvas.gui, x, 40, 0, uint8_t(ch), 1, nullptr), 0) << ch;
            x += 26;
        }
        // Code 0 has no drawing and must be reported as -1.
        EXPECT_EQ(ops_->drawGlyph(reader_, b, nullptr, &canvas.gui, x, 40, 0, 0, 1, nullptr), -1);
        ops_->releaseDevice(reader_, b, &canvas.gui);
        ink[mode] = canvas.InkMap();
    }
    // The two differ on edges: but for a few pixels of thin joins (3 % of the ink), a pixel
    // inked by one lies next to ink of the other.
    ASSERT_GT(Count(ink[0]), 300u);
    // Counts the pixels of either picture that have no ink of the other in the three by three
    // square around them. The square is clamped at the canvas edges so that the index stays inside
    // the map.
    size_t inner = 0;
    for (int a = 0; a < 2; ++a)
        for (int y = 0; y < Canvas::kH; ++y)
            for (int x = 0; x < Canvas::kW; ++x) {
                if (!ink[a][size_t(y * Canvas::kW + x)]) continue;
                bool near = false;
                for (int v = std::max(0, y - 1); v <= std::min(Canvas::kH - 1, y + 1); ++v)
                    for (int u = std::max(0, x - 1); u <= std::min(Canvas::kW - 1, x + 1); ++u)
                        near = near || ink[1 - a][size_t(v * Canvas::kW + u)];
                inner += !near;
            }
    EXPECT_LE(inner, Count(ink[0]) * 3 / 100) << Count(ink[0]) << " " << Count(ink[1]);
    // The neighbour test alone would accept a drawing one pixel too bold all round; comparing the
    // amounts of ink within a fifth rules that out.
    EXPECT_NEAR(double(Count(ink[1])), double(Count(ink[0])), Count(ink[0]) * 0.2);
    // With FNT_DUMP set, the pictures are printed over each other: "#" for ink in both, "g" for
    // GDI text only, "p" for polygons only.
    if (getenv("FNT_DUMP"))
        for (int y = 0; y < Canvas::kH; ++y) {
            for (int x = 0; x < Canvas::kW; ++x) {
                size_t i = size_t(y * Canvas::kW + x);
                putchar(ink[0][i] && ink[1][i] ? '#' : ink[0][i] ? 'g' : ink[1][i] ? 'p' : '.');
            }
            putchar('\n');
        }
    // Code 1 is the "fi" pair.
    std::vector<bool> fi[2];
    for (int way = 0; way < 2; ++way) {
        canvas.Clear();
        GlyphMatrix m = Sheared(0);
        void* b = ops_->bindDevice(reader_, r, &spec, 32, &m, &canvas.gui, nullptr);
        if (way == 0) EXPECT_EQ(ops_->drawGlyph(reader_, b, nullptr, &canvas.gui, 10, 40, 0, 1, 1, nullptr), 0);
        else EXPECT_EQ(ops_->drawString(reader_, b, &canvas.gui, 10, 40, "fi", 2, 0, nullptr), 0);
        ops_->releaseDevice(reader_, b, &canvas.gui);
        fi[way] = canvas.InkMap();
    }
    EXPECT_GT(Count(fi[0]), 50u);
    // Both ways start at the same point with the same binding settings, so the pictures must be
    // equal pixel for pixel, with no allowance for edges as above.
    EXPECT_EQ(fi[0], fi[1]);
}

// Outlines come flattened, moved and with the library's downward y: an "O" is two contours
// whose points lie above the baseline.
TEST_F(SystemReader, GlyphOutlinesAreFlattenedBelowTheOrigin) {
    void* r = ops_->findFont(reader_, "DejaVu Sans", 0);
    ASSERT_NE(r, nullptr);
    // A point takes two entries, x and then y, so this is room for 16384 points. The contour count
    // goes in as 64, the size of the second array, and comes back as the number found.
    std::vector<int32_t> points(2 * 16384), counts(64);
    int32_t total = 0, contours = 64;
    // Points in 1/4096 pixel, as the flattening gives them.
    ASSERT_EQ(ops_->glyphOutline(reader_, r, nullptr, 100, 200 * 4096, 40.0, 'O', 0, points.data(), &total, counts.data(),
                                 &contours, nullptr, 0),
              0);
    EXPECT_EQ(contours, 2);
    ASSERT_GT(total, 16);
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    // The y values stand at the odd indices. As y grows downward, the smallest is the top of the
    // letter.
    for (int32_t i = 0; i < total; ++i) top = std::min(top, points[2 * i + 1]), bottom = std::max(bottom, points[2 * i + 1]);
    // The origin is at pixel 200. A round letter dips slightly under the baseline, so one pixel
    // below it is allowed.
    EXPECT_LE(bottom, 201 * 4096);
    EXPECT_NEAR(200 - top / 4096.0, 30, 2);   // the cap height of a 40-pixel "O"
    // Set to something other than 0 beforehand, so that the zero expected for a space must have
    // been written by the call.
    total = 4096, contours = 64;
    ASSERT_EQ(ops_->glyphOutline(reader_, r, nullptr, 0, 0, 40.0, ' ', 0, points.data(), &total, counts.data(),
                                 &contours, nullptr, 0),
              0);
    EXPECT_EQ(total, 0);
}

} // namespace

namespace {

// A font of the embedding service: its bytes go through a memory storage to the virtual
// "t2embed.dll", which registers them for this process only; the description is completed
// from the face and the face draws.
TEST_F(SystemReader, EmbeddingServiceFontsStayInThisProcessAndDraw) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no python3";
    std::string probe = dir_ + "-t2.ttf";
    std::string rc = Shell("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f=TTFont('" +
                           std::string(kFiles[0]) + "'); [r.__setattr__('string','VxServiceProbe') "
                           "for r in f['name'].names if r.nameID in (1,4,6,16)]; f.save('" + probe +
                           "')\" && echo ok");
    ASSERT_EQ(rc, "ok");
    std::vector<uint8_t> bytes = ReadBytes(probe);
    unlink(probe.c_str());
    ASSERT_GT(bytes.size(), 1000u);
    const char* tmp = getenv("TMPDIR") && *getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    std::set<std::string> before = FolderNames(tmp);
    FontDescription d{};
    snprintf(d.faceName, sizeof d.faceName, "VxServiceProbe");
    d.kind = kT2Embed;
    d.flags = 1u << 10;
    // Only lent for the call: the vector keeps the bytes, and the description must have let go of
    // them afterwards.
    d.embedded = bytes.data();
    d.embeddedLength = uint32_t(bytes.size());
    EXPECT_EQ(ops_->findFont(reader_, "VxServiceProbe", 0), nullptr);
    ASSERT_EQ(ops_->defineEmbedded(reader_, &d), 0);
    EXPECT_EQ(d.embedded, nullptr);
    // Bit 10 was set on the way in; both it and bit 11 must be clear once the font is defined.
    EXPECT_EQ(d.flags & (3u << 10), 0u);
    // The description started zeroed, so a height and widths in it can only have been filled in by
    // the call. That "W" is wider than "i" shows real widths and not one value for all.
    EXPECT_GT(d.height, 900);
    EXPECT_GT(d.widths[int('W')], d.widths[int('i')]);
    // grep -c prints a count even when nothing matches, hence "0" and not an empty string.
    EXPECT_EQ(Shell("fc-list : family | grep -c VxServiceProbe"), "0");
    std::set<std::string> after = FolderNames(tmp);
    for (const std::string& n : after) EXPECT_TRUE(before.count(n) || !WrittenFontName(n)) << n;
    void* r = ops_->findFont(reader_, "VxServiceProbe", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(ops_->faceName(reader_, r)), "VxServiceProbe <Western>");
    Canvas canvas;
    FontSpec spec{};
    spec.weight = 400;
    GlyphMatrix m = Sheared(0);
    void* b = ops_->bindDevice(reader_, r, &spec, 32, &m, &canvas.gui, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ops_->drawGlyph(reader_, b, nullptr, &canvas.gui, 10, 40, 0, 'W', 1, nullptr), 0);
    ops_->releaseDevice(reader_, b, &canvas.gui);
    EXPECT_GT(Count(canvas.InkMap()), 50u);
    // Data the service cannot read are refused.
    FontDescription bad = d;
    uint8_t junk[64] = {1, 2, 3};
    bad.embedded = junk;
    bad.embeddedLength = sizeof junk;
    EXPECT_EQ(ops_->defineEmbedded(reader_, &bad), -1);
}

} // namespace

// A lookup before the families are listed reads only the families its name can match, and
// answers as a reader that listed them all first; the record it gives is the one the list
// holds afterwards.
TEST_F(SystemReader, LookupsBeforeTheListingAnswerAsTheListing) {
    // The names vary in case, suffix and bracketed set, and some are meant to miss, as a lookup
    // that reads only part of the families must agree on misses as well.
    const struct {
        const char* name;
        uint8_t charset;
    } kCases[] = {{"Arial", 0},           {"arial", 204},         {"Arial", 1},          {"Arial CE", 0},
                  {"Arial <Greek>", 0},   {"Liberation Sans", 0}, {"LIBERATION SANS", 161}, {"DejaVu Sans", 0},
                  {"Nimbus Sans", 0},     {"No Such Face", 0},    {"Arial", 77},         {"IPAGothic", 128},
                  {"Arial <Western> <Western>", 0}, {"", 0}};
    void* listed = ops_->create(nullptr);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(ops_->isEmpty(listed), 0);   // lists every family
    std::vector<void*> early;
    for (const auto& c : kCases) {
        void* a = ops_->findFont(reader_, c.name, c.charset);
        void* b = ops_->findFont(listed, c.name, c.charset);
        // Names are compared and not pointers, since each reader has its own records.
        EXPECT_EQ(a ? std::string(ops_->faceName(reader_, a)) : "(none)",
                  b ? std::string(ops_->faceName(listed, b)) : "(none)") << c.name << " " << int(c.charset);
        // Asking again must give the very same record, not a second one for the same face.
        EXPECT_EQ(ops_->findFont(reader_, c.name, c.charset), a) << c.name;
        early.push_back(a);
    }
    // Every family listed now: the same records answer.
    int32_t families = 0;
    ops_->enumFamilies(reader_, [](const void*, uint32_t, void* c) -> int32_t { return ++*static_cast<int32_t*>(c), 0; },
                       &families);
    EXPECT_GT(families, 0);
    for (size_t i = 0; i < std::size(kCases); ++i)
        EXPECT_EQ(ops_->findFont(reader_, kCases[i].name, kCases[i].charset), early[i]) << kCases[i].name;
    ops_->destroy(listed);
}

// Listing the families opens the face nearest to regular of each; the other styles of a
// family that is not TrueType are opened only once such faces take part (their first style
// names the family), and then as many files as a listing that lets them take part from the start.
TEST_F(SystemReader, OtherStylesAreOpenedOnlyWhenFacesOtherThanTrueTypeTakePart) {
    // Returns how many files one lookup opened. The reader is passed by address and made on first
    // use, so a later call with the same pointer goes on with what that reader has already opened.
    const auto opening = [&](int32_t windowsOnly, const char* name, void** reader) {
        sys_->useWindowsFonts = windowsOnly;
        if (!*reader) {
            os::font::SetFontFolders({dir_});
            *reader = ops_->create(nullptr);
        }
        // Read after the reader is made, so that only the lookup is counted.
        const int64_t before = os::font::FontFilesOpened();
        void* f = ops_->findFont(*reader, name, 0);
        EXPECT_EQ(f ? std::string(ops_->faceName(*reader, f)) : "(none)", std::string(name) + " <Western>");
        return os::font::FontFilesOpened() - before;
    };
    void *lazy = nullptr, *whole = nullptr;
    const int64_t trueTypeOnly = opening(1, "Liberation Sans", &lazy);
    const int64_t later = opening(0, "Nimbus Sans", &lazy);
    // The new reader comes with a rescan, so its faces are closed again and its count starts
    // afresh. The two steps of the first reader must add up to this single one: no file is opened
    // twice and none is left out.
    const int64_t fromTheStart = opening(0, "Nimbus Sans", &whole);
    EXPECT_GT(later, 0);
    EXPECT_EQ(trueTypeOnly + later, fromTheStart);
    ops_->destroy(lazy);
    ops_->destroy(whole);
}
