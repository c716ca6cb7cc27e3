// The parameter tables and the embedded font list of a native file: written after the
// entity as blocks whose offsets the file-level header names, checked by the layout walker
// and handed to their readers by a reload; none in the 7.4 forms, and a tables writer
// that fails halfway leaves the old target.
#include "save_fixture.h"

#include "vx/later.h"
#include "vx/eel.h"
#include "vx/style.h"

#include <map>

namespace {

using namespace savetest;

// MakeTempStyles takes no arguments, so a test steers it through this global. SetUp puts it back
// to 2 before each test, so a value left by an earlier one does not carry over.
int g_fonts = 0;  // styles the next temporary font list gets; -1: no font list

// Builds the ten lists of a temporary style set. Slot 8 is the font list: with g_fonts 2 it gets
// "face0" and "face1", with 0 it exists but stays empty, and with -1 the slot stays null.
EEL_TEMPSTYLES* MakeTempStyles() {
    auto* l = new EEL_TEMPSTYLES{};
    for (int i = 0; i < 10; ++i) {
        if (i == 8 && g_fonts < 0) continue;
        l->lists[i] = STYLE_Create();
    }
    // With g_fonts at -1 this loop does not run, so the null slot 8 is not handed to STYLE_Append.
    for (int i = 0; i < g_fonts; ++i) {
        char face[16];
        snprintf(face, sizeof face, "face%d", i);
        // The length counts the closing zero byte: "face0" is appended with 6.
        STYLE_Append(static_cast<STYLE_List*>(l->lists[8]), int32_t(strlen(face) + 1), face);
    }
    return l;
}

// Counterpart of MakeTempStyles. The lists go before the struct that holds their pointers, and a
// null slot, as left for "no font list", is passed over.
int32_t FreeTempStyles(EEL_TEMPSTYLES* l) {
    for (void* s : l->lists)
        if (s) STYLE_Destroy(static_cast<STYLE_List*>(s));
    delete l;
    return 0;
}

class NativeBlocksTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        vx::later::Elements e{};
        e.createTempStyles = MakeTempStyles;
        e.destroyTempStyles = FreeTempStyles;
        vx::later::Set(e);
        g_fonts = 2;
        log_ = Out("hub-read.log");
        setenv("VX_HUB_READ_LOG", log_.c_str(), 1);
        unsetenv("VX_HUB_TABLES_FAIL");
    }
    // The environment belongs to the whole process, so a variable left set here would reach the
    // tests that run later in it.
    void TearDown() override {
        vx::later::Reset();
        unsetenv("VX_HUB_READ_LOG");
        unsetenv("VX_HUB_TABLES_FAIL");
        SaveTest::TearDown();
    }
    // The walker's "block" lines of the file, the file decompressed first when it is.
    std::map<int, std::pair<int64_t, int64_t>> Blocks(const std::string& name, bool compressed, std::string* bytes) {
        // The walker and the offsets it prints work on uncompressed bytes, so the plain copy is
        // what it reads and what *bytes returns. The ranges in the result index directly into that
        // string.
        std::string plain = Out(name + ".plain");
        if (compressed)
            EXPECT_EQ(rastertest::Run({"sh", "-c", "gzip -dc '" + Out(name) + "' > '" + plain + "'"}), 0);
        else
            std::filesystem::copy_file(Out(name), plain, std::filesystem::copy_options::overwrite_existing);
        *bytes = ReadBytes(plain);
        int status = -1;
        std::string walk = Peer({"/usr/bin/python3", VX_TEST_SOURCE_DIR "/native_walk.py", plain}, &status);
        EXPECT_EQ(status, 0) << walk;
        std::map<int, std::pair<int64_t, int64_t>> out;
        std::istringstream in(walk);
        for (std::string line; std::getline(in, line);) {
            std::istringstream w(line);
            std::string word;
            int tag = 0;
            int64_t start = 0, end = 0;
            // Lines of another shape fail to parse and are skipped. "block 71 100 113" gives
            // out[71] = {100, 113}; a second line with the same tag would replace the first.
            if (w >> word >> tag >> start >> end && word == "block") out[tag] = {start, end};
        }
        EXPECT_NE(walk.find("\nok\n"), std::string::npos) << walk;
        return out;
    }
    std::string log_;
};

TEST_F(NativeBlocksTest, TablesAndFontListRoundTripThroughTheirOffsets) {
    REQUIRE_PEER("/usr/bin/gzip");
    REQUIRE_PEER("/usr/bin/python3");
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "styled.smf", kNative);
    ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
    EXPECT_TRUE(Temporaries().empty());

    std::string bytes;
    auto blocks = Blocks("styled.smf", true, &bytes);
    // The counts are asserted before the lookups, because operator[] on a missing tag would
    // quietly insert the range 0 to 0.
    ASSERT_EQ(blocks.count(71), 1u);
    ASSERT_EQ(blocks.count(75), 1u);
    auto [fs, fe] = blocks[71];
    auto [ts, te] = blocks[75];
    // The end offset is exclusive: the text is 13 bytes long, so fe - fs must be 13. Its last
    // digit is the number of styles that SetUp asked for.
    EXPECT_EQ(bytes.substr(size_t(fs), size_t(fe - fs)), "VXHUB-FONTS:2");
    EXPECT_EQ(bytes.substr(size_t(ts), size_t(te - ts)), "VXHUB-TABLES");
    EXPECT_LT(te, fs) << "the tables come before the font list";

    VXSTATUS st = -99;
    OBJ_Object* again = Reload("styled.smf", &st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(children(again).size(), 3u) << "the entity is read after the blocks were handed on";
    std::string log = ReadBytes(log_);
    // The log has the range and the bytes that the reader was handed. Comparing them with the
    // walker's offsets makes two independent readings of the header agree.
    EXPECT_NE(log.find("fonts " + std::to_string(fs) + " " + std::to_string(fe) + " VXHUB-FONTS:2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("tables " + std::to_string(ts) + " " + std::to_string(te) + " VXHUB-TABLES\n"),
              std::string::npos)
        << log;
    auto* tables = reinterpret_cast<DOC_StyleRecord*>(get(doc, DOC_PROP_STYLES));
    ASSERT_NE(tables, nullptr);
    EXPECT_NE(tables->lists[6], nullptr);
    EXPECT_NE(tables->lists[7], nullptr);
}

TEST_F(NativeBlocksTest, EmptyOrMissingFontListAndThe74FormsCarryWhatTheyShould) {
    REQUIRE_PEER("/usr/bin/gzip");
    REQUIRE_PEER("/usr/bin/python3");
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    // The two flags tell whether tags 71 and 75 must appear among the walker's blocks for that
    // font count and format.
    struct Case {
        int fonts;
        int32_t format;
        bool fontRefs, tables;
    } cases[] = {
        {0, kNative, true, true},        // a font list without styles: its offsets stay 0
        {-1, kNative, false, true},      // no "Save Embedded Fonts": no tag 70 at all
        {2, 0x11B0000, false, false},    // the 7.4 form carries neither
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        g_fonts = c.fonts;
        std::string name = "case" + std::to_string(n++) + ".smf";
        Target(doc, name, c.format);
        ASSERT_EQ(DOC_SaveDocument(doc, 2, 0), 0);
        std::string bytes;
        // Of the formats used here, kNative alone goes through gzip; the 7.4 form is copied as it
        // is.
        auto blocks = Blocks(name, c.format == kNative, &bytes);
        EXPECT_EQ(blocks.count(71), c.fontRefs ? 1u : 0u);
        // A missing tag would also yield 0 and 0 from operator[], so it is the count above that
        // proves the tag was written.
        if (c.fontRefs) EXPECT_EQ(blocks[71], std::make_pair(int64_t(0), int64_t(0)));
        EXPECT_EQ(blocks.count(75), c.tables ? 1u : 0u);
        EXPECT_EQ(bytes.find("VXHUB-FONTS") == std::string::npos, true);
    }
}

TEST_F(NativeBlocksTest, TablesWriterFailingHalfwayKeepsTheOldTarget) {
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    WriteBytes(Out("old.smf"), "the old file");
    Target(doc, "old.smf", kNative);
    setenv("VX_HUB_TABLES_FAIL", "1", 1);
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 0), -1);
    // Both the content and the absence of temporaries matter: the failure comes after writing has
    // begun, so the save has to drop its partial output without having touched the target.
    EXPECT_EQ(ReadBytes(Out("old.smf")), "the old file");
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_NE(DOC_Validate(doc, 7, 1, 0), 0) << "the document stays modified";
}

TEST_F(NativeBlocksTest, NoTemporaryStyleListGivesMinusOneAndWritesNothing) {
    vx::later::Elements e{};
    // Set gets a new Elements here, so this factory takes the place of the one from SetUp. It
    // returns null, and the save has to give up before a target appears.
    e.createTempStyles = [] { return static_cast<EEL_TEMPSTYLES*>(nullptr); };
    vx::later::Set(e);
    std::vector<Page> pages;
    OBJ_Object* doc = Document(pages);
    ASSERT_NE(doc, nullptr);
    Target(doc, "none.smf", kNative);
    EXPECT_EQ(DOC_SaveDocument(doc, 2, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(Out("none.smf")));
    EXPECT_TRUE(Temporaries().empty());
}

} // namespace
