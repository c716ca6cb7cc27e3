// The read of whole drawings that the test generator writes in every version, byte order,
// layout and precision: the records each view hands its draw slots, scale and automatic
// scaling, the version and unit rules of the header, and the error log.
#include "cdr_test_env.h"

#include "os/folders.h"
#include "vx/efl.h"
#include "vx/isl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace {

using cdrtest::Dump;
using cdrtest::Layer;
using cdrtest::Make;

// Holds the recording table hook for one scope. The constructor empties the shared dump first, so
// a loop that makes a new Hooked per drawing compares that drawing's records alone, and the
// destructor takes the hook out even when an ASSERT leaves the test early.
struct Hooked {
    Hooked() {
        Dump().clear();
        cdr_SetTableHook(cdrtest::RecordingTable);
    }
    ~Hooked() { cdr_SetTableHook(nullptr); }
};

// Each form is compared with the dump that the generator hands back through want for that same
// form, so a slip in byte order, layout or precision shows as differing records. Both scale
// settings are 0, which leaves the scale to the drawing's own unit.
TEST(CdrRead, EveryLayoutGivesTheGeneratorsRecords) {
    cdrtest::FileSettings settings;
    ASSERT_NE(settings.f, nullptr);
    settings.f->cadraInputAutoScale = 0;
    settings.f->cadraInputScale = 0.0;
    const char* forms[] = {
        "--version 8",  "--version 8 --switch",  "--version 8 --motorola", "--version 8 --switch --motorola --f64",
        "--version 8 --f64", "--version 10", "--version 10 --motorola --f64", "--version 10 --f64",
        "--version 11", "--version 11 --motorola", "--version 11 --f64 --views 3", "--version 11 --motorola --f64",
    };
    for (const char* form : forms) {
        std::string want;
        const std::string path = Make("d.cad", form, &want);
        ASSERT_FALSE(path.empty()) << form;
        Layer l(path);
        ASSERT_NE(l.layer, nullptr);
        Hooked hook;
        EXPECT_EQ(l.Read(), 0) << form;
        EXPECT_TRUE(cdrtest::SameDump(want, Dump())) << form << "\n" << Dump();
    }
}

TEST(CdrRead, TheDxfTwinHoldsTheSameGeometry) {
    std::string want;
    const std::string path = Make("twin.cad", "--version 11 --dxf '" + cdrtest::SharedDir() + "/twin.dxf'", &want);
    ASSERT_FALSE(path.empty());
    // The shell takes the double-quoted part as one Python program, whose own strings therefore
    // use single quotes. With -c the twin's path is sys.argv[1].
    const std::string count = "/usr/bin/python3 -c \"import sys, ezdxf; m = ezdxf.readfile(sys.argv[1]).modelspace(); "
                              "print(' '.join(str(len(m.query(t))) for t in ('LINE', 'ARC', 'LWPOLYLINE', 'TEXT', 'POINT')))\" '" +
                              cdrtest::SharedDir() + "/twin.dxf'";
    FILE* p = popen(count.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {};
    // popen succeeds once the shell starts, so a missing interpreter or module shows only here, as
    // output without a line.
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    pclose(p);
    int lines = 0, arcs = 0, polylines = 0, texts = 0, points = 0;
    std::istringstream in(want);
    std::string l;
    int entity = 0;
    while (std::getline(in, l)) {
        // A P line belongs to the last E line before it, so the entity's type is kept for the
        // marker cases below.
        if (l.rfind("E ", 0) == 0) entity = std::stoi(l.substr(2));
        // rfind with position 0 tests the start of the line only, and the blank after the number
        // keeps "P 1 " from matching a "P 10 " line.
        lines += l.rfind("P 2 ", 0) == 0;
        arcs += l.rfind("P 4 ", 0) == 0;
        polylines += l.rfind("P 8 ", 0) == 0;
        texts += l.rfind("P 5 ", 0) == 0;
        points += l.rfind("P 1 ", 0) == 0;
        if (l.rfind("P 10 ", 0) != 0) continue;
        // A marker point is the twin's drawing of its marker: a cross of two lines, an arrow's
        // stem and head, a triangle, a symbol's outline; other placements are points.
        if (entity == 26) lines += 2;
        else if (entity == 27) ++lines, ++polylines;
        else if (entity == 29 || entity == 18) ++polylines;
        else ++points;
    }
    // The order is that of the query in the Python program: LINE, ARC, LWPOLYLINE, TEXT, POINT.
    // fgets keeps the line's end, hence the "\n".
    EXPECT_EQ(std::string(line), std::to_string(lines) + " " + std::to_string(arcs) + " " + std::to_string(polylines) +
                                     " " + std::to_string(texts) + " " + std::to_string(points) + "\n");
}

// A fault inside the pass (an allocation that throws) shows message 2708 and the read still
// gives what it read.
int32_t Throw(CdrReader*) { throw std::bad_alloc(); }
// Only the draw slot of entity type 5 throws, so the other entities of the drawing still go
// through their usual slots.
void ThrowingTable(CdrReader*, CdrHandlerTable* t) { t->slot[kSlotEntityDraw + cdr_EntitySlot(5)].read = Throw; }

// The read must return 0 although a slot threw, and the block count must be back at its value from
// before the read, so whatever the pass held at the throw has been released. The log is cut at its
// length before the read, which keeps entries of earlier tests from matching.
TEST(CdrRead, AFaultInsideThePassShowsMessage2708) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    const std::string path = Make("f.cad", "--version 10");
    const size_t logStart = cdrtest::ReadAll(cdrtest::LogPath()).size();
    cdr_SetTableHook(ThrowingTable);
    Layer l(path);
    const int64_t live = cdr_LiveBlocks();
    EXPECT_EQ(l.Read(), 0);
    cdr_SetTableHook(nullptr);
    EXPECT_EQ(cdr_LiveBlocks(), live);
    const std::string log = cdrtest::ReadAll(cdrtest::LogPath()).substr(logStart);
    EXPECT_NE(log.find("cdrparse #411"), std::string::npos) << log;
}

TEST(CdrRead, TheFigureIndexIsBuiltOnceUntilTheLibraryCloses) {
    CdrReader r{};
    r.table = cdr_BuildHandlerTable(11);
    r.s.entity.type = 28;
    // An earlier test in the same process may have built the index. Closing first makes the 0
    // below hold in whatever order the tests run.
    iCDR_CloseLib();
    EXPECT_EQ(cdr_FigureIndexBuilt(), 0);
    cdr_ReadEntity(&r);
    EXPECT_EQ(cdr_FigureIndexBuilt(), 1);
    cdr_ReadEntity(&r);
    EXPECT_EQ(cdr_FigureIndexBuilt(), 1);
    EXPECT_EQ(iCDR_CloseLib(), 0);
    EXPECT_EQ(cdr_FigureIndexBuilt(), 0);
    // This reader was set up by hand and not by a file read, so its primitives and its table have
    // to be released by hand too.
    cdr_ClearPrimitives(&r);
    cdr_Free(r.table);
}

// cdr_VersionOf only takes the number from the text: "V9.1" gives 9 and "V12.0" gives 12, and
// turning them down is left to the read. "XV10.5" gives 10, so the V need not come first, while
// "V11" without a point gives 0.
TEST(CdrRead, VersionsOtherThan8To11AreRefused) {
    struct Case {
        const char* text;
        int32_t version;
    } cases[] = {{"V8.0", 8}, {"V11.2", 11}, {"V11", 0}, {"V9.1", 9}, {"XV10.5", 10}, {"V12.0", 12}, {"", 0}};
    for (const Case& c : cases) {
        uint8_t text[8] = {};
        memcpy(text, c.text, strlen(c.text));
        EXPECT_EQ(cdr_VersionOf(text), c.version) << c.text;
    }
    // A drawing whose text says V9 is refused with message 1320, and the layer stays empty.
    const std::string path = Make("v9.cad", "--version 10");
    ASSERT_FALSE(path.empty());
    std::string bytes = cdrtest::ReadAll(path);
    // Four bytes replace four, so the offsets stored in the drawing still point where they did.
    bytes.replace(0, 4, "V9.0");
    std::ofstream(path, std::ios::binary) << bytes;
    const size_t logStart = cdrtest::ReadAll(cdrtest::LogPath()).size();
    Layer l(path);
    EXPECT_EQ(l.Read(), -1);
    const std::string log = cdrtest::ReadAll(cdrtest::LogPath()).substr(logStart);
    EXPECT_NE(log.find("Error 1320 -- cdrfile #181"), std::string::npos) << log;
    EXPECT_EQ(l.Edit()->root->u.group.first, nullptr);
}

// The cases sit at the edges of the bands, and a factor in no band gives 0: 0.98 and 1.02 both
// give 1, but 1.0201 gives 0. The bands cannot be completed by symmetry, since 25.38 gives 3 and
// 25.42 gives 0.
TEST(CdrRead, UnitCodesFollowTheInclusiveBounds) {
    struct Case {
        double u;
        int32_t code;
    } cases[] = {{1.02, 1},  {1.0201, 0}, {0.98, 1},   {0.0833, 5}, {2.54, 2}, {25.4, 3},
                 {25.42, 0}, {25.38, 3},  {0.0633, 5}, {0.1034, 0}, {2.5601, 0}};
    for (const Case& c : cases) EXPECT_EQ(cdr_UnitCode(c.u), c.code) << c.u;
}

// What a read leaves in its reader, caught by a draw slot.
struct Seen {
    // These start values cannot pass for a result: a scale of 0 or an autoScale of -1 after a read
    // means that no draw slot stored anything.
    int32_t scale = 0, baseScale = 0;
    float textSize[3] = {};
    double endMark = 0;
    int32_t autoScale = -1;
};
Seen& Caught() {
    static Seen s;
    return s;
}
// Runs during the pass, so it sees the automatic scaling setting as it stands while entities are
// drawn, not as it is after the read. Each call overwrites the last, and the values of the last
// entity drawn remain.
int32_t Catch(CdrReader* r) {
    Caught().scale = r->s.scale;
    Caught().baseScale = r->s.baseScale;
    memcpy(Caught().textSize, r->s.hdr.textSize, sizeof Caught().textSize);
    Caught().endMark = r->s.hdr.endMarkSize;
    auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    Caught().autoScale = f ? f->cadraInputAutoScale : -1;
    return 0;
}
// Fills the whole range of entity draw slots, up to but not including the first primitive draw
// slot, so it does not matter which entity types a drawing holds.
void CatchingTable(CdrReader*, CdrHandlerTable* t) {
    for (int i = kSlotEntityDraw; i < kSlotPrimDraw; ++i) t->slot[i].read = Catch;
}

// Clears the caught values before the read, so that a drawing whose slots never ran cannot pass
// with the values of the one before.
Seen ReadCaught(const std::string& path) {
    Caught() = Seen{};
    cdr_SetTableHook(CatchingTable);
    Layer l(path);
    EXPECT_EQ(l.Read(), 0) << path;
    cdr_SetTableHook(nullptr);
    return Caught();
}

// The scale is 4915200 times the input scale, divided by the unit factor, with an input scale of 0
// counting as 1. So 2.0 and 1.0 give 9830400, and 1.0 and 2.54 give 4915200 / 2.54 = 1935118.1,
// kept as 1935118. The last case adds --spread to its unit text to make the views narrower, away
// from automatic scaling.
TEST(CdrRead, ScaleFollowsTheUnitAndTheInputScale) {
    cdrtest::FileSettings settings;
    ASSERT_NE(settings.f, nullptr);
    settings.f->cadraInputAutoScale = 0;
    struct Case {
        double inputScale;
        const char* unit;
        int32_t scale;
    } cases[] = {{2.0, "1.0", 9830400}, {0.0, "1.0", 4915200}, {1.0, "2.54", 1935118}, {0.0, "0.0833 --spread 0.1", 59006002}};
    for (const Case& c : cases) {
        settings.f->cadraInputScale = c.inputScale;
        const std::string path = Make("s.cad", std::string("--version 11 --unit ") + c.unit);
        const Seen s = ReadCaught(path);
        EXPECT_EQ(s.scale, c.scale) << c.inputScale << " " << c.unit;
        // Equal values mean that no fitting to the page took place; a fitted drawing keeps its
        // base scale and changes only scale.
        EXPECT_EQ(s.baseScale, c.scale);
    }
}

TEST(CdrRead, AUnitFactorThatIsNoPositiveNumberRefusesTheDrawing) {
    // 1e-300 is positive but refused as well: 4915200 / 1e-300 is about 4.9e306, far beyond the
    // int32_t that holds the scale.
    for (const char* unit : {"0", "-1", "nan", "inf", "1e-300"}) {
        const std::string path = Make("u.cad", std::string("--version 10 --unit ") + unit);
        ASSERT_FALSE(path.empty()) << unit;
        Layer l(path);
        EXPECT_EQ(l.Read(), -1) << unit;
    }
}

// Only the first two sizes have a default; the third keeps its 0.00005. Both scale settings are 0
// because text sizes grow with a fitted scale, which would hide the plain defaults.
TEST(CdrRead, TextSizesBelowATenThousandthTakeTheirDefaults) {
    const std::string path = Make("t.cad", "--version 10 --text1 0.00005 --text2 0.00005 --text3 0.00005");
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    settings.f->cadraInputScale = 0;
    const Seen s = ReadCaught(path);
    EXPECT_FLOAT_EQ(s.textSize[0], 0.156f);
    EXPECT_FLOAT_EQ(s.textSize[1], 0.25f);
    EXPECT_FLOAT_EQ(s.textSize[2], 0.00005f);
    EXPECT_EQ(s.endMark, 0.312);  // the generator's end-mark size is 0
}

TEST(CdrRead, ViewsWiderThan430UnitsScaleThemselvesAndTheSettingComesBack) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    settings.f->cadraInputScale = 0;
    // 100 units wide: the scale stays; 1,000 units: it is fitted to the page.
    const Seen narrow = ReadCaught(Make("n.cad", "--version 11 --spread 1"));
    EXPECT_EQ(narrow.scale, 4915200);
    const Seen wide = ReadCaught(Make("w.cad", "--version 11 --spread 10"));
    EXPECT_EQ(wide.baseScale, 4915200);
    EXPECT_NE(wide.scale, 4915200);
    EXPECT_GT(wide.scale, 0);
    EXPECT_EQ(wide.autoScale, 0);  // on only while the views were measured
    EXPECT_EQ(settings.f->cadraInputAutoScale, 0);
    // The text size follows the fitted scale by the same factor: 0.2 would become 0.1 at a scale
    // of 2457600.
    EXPECT_FLOAT_EQ(wide.textSize[1], float(0.2 * wide.scale / 4915200.0));
    // The same drawing with automatic scaling chosen gets the same scale.
    settings.f->cadraInputAutoScale = 1;
    // Starting from 1 shows that the read leaves the user's value in place, and does not simply
    // end with 0.
    EXPECT_EQ(ReadCaught(Make("w.cad", "--version 11 --spread 10")).scale, wide.scale);
    EXPECT_EQ(settings.f->cadraInputAutoScale, 1);
}

std::string& Logged() {
    static std::string s;
    return s;
}
void Note(int32_t code, const char* text) { Logged() += std::to_string(code) + " " + text + "\n"; }

TEST(CdrRead, AnUnknownEntityTypeIsLoggedOnceWithItsCount) {
    const std::string path = Make("x.cad", "--version 10 --kind unknown --motorola --views 1");
    const size_t logStart = cdrtest::ReadAll(cdrtest::LogPath()).size();
    Layer l(path);
    Logged().clear();
    cdr_SetLogHook(Note);
    EXPECT_EQ(l.Read(), 0);
    cdr_SetLogHook(nullptr);
    // The hook is called for each unknown entity, before repeats are merged: the drawing has two
    // of them, so the same line comes twice here and once in the hub's log.
    EXPECT_EQ(Logged(), "948 Entities of type 13 (0xD)\n948 Entities of type 13 (0xD)\n");
    // The hub's log counts the repeat: one entry under the file's heading (its text is the
    // language files' message 948, which the system does not carry).
    const std::string log = cdrtest::ReadAll(cdrtest::LogPath()).substr(logStart);
    const size_t at = log.find("Load of file x.cad");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string entry = "[string not available]";
    const size_t first = log.find(entry, at);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(entry, first + 1), std::string::npos) << log;
}

// A language file of our own wording for the messages whose texts the engine's language files
// hold: the log then shows the count and text of 948 and the version argument of 1320.
TEST(CdrRead, WithTheMessageTextsTheLogShowsTheCountAndTheVersion) {
    const std::string dir = cdrtest::SharedDir() + "/lang";
    std::filesystem::create_directories(dir);
    std::string lang("|>$$'Q\x01", 7);
    // Appends one record: the id and the text's length, each as two bytes with the low one first,
    // then the text without a terminator. Id 948 with its 20 characters starts B4 03 14 00.
    auto add = [&](uint16_t id, const std::string& text) {
        lang += char(id & 0xFF), lang += char(id >> 8), lang += char(text.size() & 0xFF), lang += char(text.size() >> 8), lang += text;
    };
    add(0xFFFF, "ENU"), add(0xFFFE, "English"), add(0xFFFD, "English (US)"), add(0xFFF9, std::string(1, '\0'));
    add(0xFFF6, std::string{char(1033 & 0xFF), char(1033 >> 8)});
    // The placeholders must stand in this order, the repeat count and then the entry's text, to
    // give the "2 x unsupported: ..." expected below.
    add(948, "%d x unsupported: %s");
    add(1320, "Drawing refused: %s");
    std::ofstream(dir + "/langenu.lng", std::ios::binary) << lang;
    const std::string unknown = Make("x.cad", "--version 10 --kind unknown --motorola --views 1");
    {
        // The hub's library binds from the engine folder on its first use: before the folder
        // is the language file's.
        Layer l(unknown);
        EXPECT_EQ(l.Read(), 0);
    }
    os::folders::SetEngine(dir);
    MSG_InitStringSubsystem();
    ASSERT_EQ(MSG_AddStringFamily(0, dir.c_str(), "lang*.lng"), 0);
    ASSERT_EQ(MSG_LoadLanguage("English (US)", MSG_LANG_ENGLISHNAME), 1);
    // Taken after the first read, whose entries were written without these texts and must stay out
    // of the part searched.
    const size_t logStart = cdrtest::ReadAll(cdrtest::LogPath()).size();
    {
        Layer l(unknown);
        EXPECT_EQ(l.Read(), 0);
    }
    std::string bytes = cdrtest::ReadAll(Make("v9.cad", "--version 10"));
    bytes.replace(0, 4, "V9.0");
    std::ofstream(cdrtest::SharedDir() + "/v9.cad", std::ios::binary) << bytes;
    {
        Layer l(cdrtest::SharedDir() + "/v9.cad");
        EXPECT_EQ(l.Read(), -1);
    }
    const std::string log = cdrtest::ReadAll(cdrtest::LogPath()).substr(logStart);
    // Other tests in the process share the string subsystem and the engine folder, and the
    // unknown-type test above expects the text of 948 to be unavailable. Both are therefore set
    // again once the log has been read.
    MSG_InitStringSubsystem();
    os::folders::SetEngine("");
    EXPECT_NE(log.find("2 x unsupported: Entities of type 13 (0xD)"), std::string::npos) << log;
    EXPECT_NE(log.find("Drawing refused: CADRA Version 9"), std::string::npos) << log;
}

TEST(CdrRead, TheLibraryEntriesAreBoundThroughTheCoresStubs) {
    cdrtest::FileSettings settings;
    settings.f->cadraInputAutoScale = 0;
    const std::string path = Make("b.cad", "--version 11");
    Layer l(path);
    int32_t zero = 0;
    // This test calls the read entry itself instead of Layer::Read, so it also puts the handle at
    // the file's start itself.
    FLR_Seek(l.handle, 0, &zero, FLR_SEEK_SET);
    void* info = nullptr;
    EXPECT_EQ(CDR_ReadFile(l.layer, &info, l.handle), 0);
    EXPECT_EQ(CDR_CloseLib(), 0);
}

}  // namespace
