// Stamps and the printer members: the engine's stamp, printer, tray and paper entries stand
// behind recording seams (the real ones run where the engine API has them), the print
// settings record and the printers of "printers.ini" are the engine's own.
#include "cfgpane_fixture.h"

#include <cstring>
#include <vector>

#include "os/printer.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"
#include "vx/isl_print.h"

namespace {

using namespace cfgtest;

// Points into the engine's own settings, not at a copy: tests write through it to set up a state
// that the control then reads, and read through it to see what a call stored.
CFG_PrintSettings* PrintRecord() { return static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0)); }

// Nine integer elements and a string one, as a host passes them.
struct OptionArray {
    // Variant elements start as the integer -99, a mark for "not written", except index 8, which
    // holds a string because the file name goes there. Arrays of fewer than nine elements get no
    // string, and for any other element type the storage stays as it was created.
    OptionArray(VARTYPE vt = VT_VARIANT, uint32_t n = 9) {
        array = SafeArrayCreateVector(vt, 0, n);
        if (vt == VT_VARIANT) {
            auto* e = static_cast<Variant*>(array->data);
            for (uint32_t i = 0; i < n; ++i) e[i] = i == 8 ? Variant::Str("") : Variant::I4(-99);
        }
        // The variant and the plain pointer refer to the same array, so what the control writes
        // through v can be read with the index operator.
        v = Variant::OwnArray(array, vt);
    }
    // Valid for VT_VARIANT arrays only, and without a range check: the cast would misread the
    // storage of a VT_BSTR array.
    Variant& operator[](size_t i) const { return static_cast<Variant*>(array->data)[i]; }
    SafeArray* array;
    Variant v;
};

// Fills the record with stored values and expects the public ones. Some are equal, others are
// translated: scale type 4 is read as 3, mode 8 as 4 and hotspots 5 as 2, while the separate
// switches are packed into one number, 16 + 64 + 1 = 81.
TEST_F(ConfigurationTest, PrintOptionsAreReadFromTheRecordThroughReverseTables) {
    CFG_PrintSettings* p = PrintRecord();
    ASSERT_TRUE(p);
    p->bilevel = 3, p->thresholdValue = 128, p->ditherValue = -20, p->scaleType = 4, p->mode = 8;
    p->annotations = 2, p->hotspots = 5, p->merge = 1, p->center = 0, p->banner = 1, p->printToFile = 1;
    std::string longName = "/home/j.doe/scans/a-print-file-name-longer-than-forty-characters.prn";
    snprintf(p->printToFileName, sizeof p->printToFileName, "%s", longName.c_str());
    OptionArray a;
    // Shows that the control converts to the type it finds: 128 must arrive in iVal with the
    // element still VT_I2, whereas the other numbers arrive in lVal.
    a[1] = Variant::I2(0); // the element's own type stays
    ASSERT_EQ(control_->GetPrintOptions(a.v), S_OK);
    const int32_t want[8] = {3, 128, -20, 3, 4, 2, 2, 16 + 64 + 1};
    for (int i = 0; i < 8; ++i) {
        if (i == 1) {
            EXPECT_EQ(a[1].vt, VT_I2);
            EXPECT_EQ(a[1].iVal, 128);
        } else {
            EXPECT_EQ(a[size_t(i)].lVal, want[i]) << "element " << i;
        }
    }
    ASSERT_EQ(a[8].vt, VT_BSTR);
    EXPECT_EQ(BstrToUtf8(a[8].bstrVal), longName) << "the whole name, not another file";

    // A stored value without a public one: S_FALSE, the elements before it written.
    p->mode = 16;
    // A new array, so that -99 again means "not written". Element 3 is filled before the mode is
    // looked up; the lookup of 16 fails and element 4 keeps its mark.
    OptionArray b;
    EXPECT_EQ(control_->GetPrintOptions(b.v), S_FALSE);
    EXPECT_EQ(b[3].lVal, 3);
    EXPECT_EQ(b[4].lVal, -99);
    // The mode is made valid again first, so that the next S_FALSE can be due to the scale type
    // alone.
    p->mode = 1;
    p->scaleType = 32;
    EXPECT_EQ(control_->GetPrintOptions(b.v), S_FALSE);
    // Twenty strings are more than the nine elements needed, so the element type and not the
    // length causes that refusal; the other array has the right type but is one element short.
    OptionArray strings(VT_BSTR, 20), small(VT_VARIANT, 8);
    EXPECT_EQ(control_->GetPrintOptions(strings.v), S_FALSE) << "string storage is never taken for variants";
    EXPECT_EQ(control_->GetPrintOptions(small.v), S_FALSE);
    EXPECT_EQ(control_->GetPrintOptions(Variant::I4(0)), S_FALSE);
}

// Holds the arguments of the latest call. The counter lets a test prove that no further call was
// made, which the arguments alone could not show.
struct PrintCall {
    int16_t v[7] = {};
    int32_t flags = 0, write = -1, version = 0, calls = 0;
    std::string file;
} g_print;

int32_t RecordPrintOptions(int16_t c, int16_t t, int16_t b, int16_t s, int16_t o, int16_t a, int16_t h, int32_t f,
                           const char* name, int32_t w, int32_t version) {
    // Replaces the whole record, with the new count computed from the old one before the
    // assignment. The name becomes a std::string, which needs a non-null pointer, so a null BSTR
    // given to the control has to arrive here as text.
    g_print = {{c, t, b, s, o, a, h}, f, w, version, g_print.calls + 1, name};
    // Two different refusals that the tests can provoke: a third argument above 150 gives -4, a
    // first argument of 9 gives -1.
    return b > 150 ? -4 : (c == 9 ? -1 : 0);
}

// Replaces the engine entry to look at the arguments as they leave the control. Scale type 3
// arrives as 3 although the record stores that choice as 4, so the translation is not made on this
// side of the call.
TEST_F(ConfigurationTest, SetPrintOptionsHandsOverTheFullFormUnmapped) {
    g_print = {};
    Engine().setPrintOptions = RecordPrintOptions;
    ASSERT_EQ(control_->SetPrintOptions(1, 128, 10, 3, 2, 1, 1, 1, Bstr("C:\\out\\page.tif").get(), VARIANT_TRUE), S_OK);
    EXPECT_EQ(g_print.v[3], 3);
    EXPECT_EQ(g_print.v[1], 128);
    EXPECT_EQ(g_print.flags, 1);
    EXPECT_EQ(g_print.write, -1) << "the BOOL as 16 bits";
    EXPECT_EQ(g_print.version, 2);
    EXPECT_EQ(g_print.file, "C:\\out\\page.tif");
    // 151 is the first value above the seam's limit. The -4 comes back as it is, and the null name
    // is accepted.
    EXPECT_EQ(control_->SetPrintOptions(1, 128, 151, 3, 2, 1, 1, 0, nullptr, 0), -4);
    EXPECT_EQ(control_->SetPrintOptions(9, 128, 0, 3, 2, 1, 1, 0, nullptr, 0), -1) << "not mapped to S_FALSE";
    // The print file's extension is replaced in the last component only.
    for (auto [in, out] : {std::pair{"C:\\out\\page.tif", "C:\\out\\page.prn"},
                           std::pair{"/home/j.doe/scans/page.tif", "/home/j.doe/scans/page.prn"},
                           std::pair{"/home/j.doe/scans/page", "/home/j.doe/scans/page.prn"}}) {
        // The seam writes nothing to the record, so the name found there does not depend on the
        // engine entry. In "/home/j.doe/scans/page" the last dot belongs to a folder; cutting
        // there would give "/home/j.prn".
        ASSERT_EQ(control_->SetPrintOptions(1, 128, 10, 3, 2, 1, 1, 1, Bstr(in).get(), VARIANT_FALSE), S_OK);
        EXPECT_STREQ(PrintRecord()->printToFileName, out);
    }
    // Kept to compare with the count after the next call: 300 characters are refused with -100,
    // and an unchanged count proves that the refusal came before the engine was asked.
    const int calls = g_print.calls;
    EXPECT_EQ(control_->SetPrintOptions(1, 1, 1, 1, 1, 1, 1, 1, Bstr(std::string(300, 'f')).get(), 0), -100);
    EXPECT_EQ(g_print.calls, calls) << "a name that would be cut reaches no engine";
}

// The same members without a seam, so the engine's translation into the record and the control's
// translation back have to agree.
TEST_F(ConfigurationTest, PrintOptionsRoundTripThroughTheEngine) {
    if (!EngineHas("IMPL_SetPrintOptions")) GTEST_SKIP() << "the engine API has no print options yet";
    ASSERT_EQ(control_->SetPrintOptions(0, 128, 0, 3, 2, 1, 1, 0, nullptr, 0), S_OK);
    OptionArray a;
    ASSERT_EQ(control_->GetPrintOptions(a.v), S_OK);
    EXPECT_EQ(a[3].lVal, 3);
    // The engine takes scale type 6, but what it then stores has no public value, so the read
    // answers S_FALSE.
    ASSERT_EQ(control_->SetPrintOptions(0, 128, 0, 6, 2, 1, 1, 0, nullptr, 0), S_OK);
    EXPECT_EQ(control_->GetPrintOptions(a.v), S_FALSE);
    // Puts a known scale type in place. The refused call after it asks for 2, so a partly executed
    // call would show as something other than 1.
    ASSERT_EQ(control_->SetPrintOptions(0, 128, 0, 1, 2, 1, 1, 0, nullptr, 0), S_OK);
    EXPECT_EQ(control_->SetPrintOptions(0, 128, 151, 2, 2, 1, 1, 0, nullptr, 0), -4);
    EXPECT_EQ(PrintRecord()->scaleType, 1) << "a refused call changes nothing";
    for (auto [in, out] : {std::pair{"C:\\out\\page.tif", "C:\\out\\page.prn"},
                           std::pair{"/home/j.doe/scans/page.tif", "/home/j.doe/scans/page.prn"}}) {
        ASSERT_EQ(control_->SetPrintOptions(0, 128, 0, 1, 2, 1, 1, 1, Bstr(in).get(), 0), S_OK);
        EXPECT_STREQ(PrintRecord()->printToFileName, out);
    }
}

// What the tray entries answer. The names form a single text separated by commas, in the same
// order as the ids.
struct Trays {
    std::vector<int16_t> ids;
    int32_t current = 0;
    std::string names;
} g_trays;

// The lambdas look at g_trays when they are called, not when they are installed, so a test may
// change the trays afterwards.
void SeamTrays(EngineEntries& e) {
    e.getPrinterTrayCount = [](int32_t* n) { return *n = int32_t(g_trays.ids.size()), 0; };
    e.getPrinterTrayIDs = [](int16_t* ids) {
        // Copies every id without knowing the buffer's size; the caller has to make room for as
        // many as the count entry reports.
        std::copy(g_trays.ids.begin(), g_trays.ids.end(), ids);
        return 0;
    };
    e.getPrinterTrayID = [](int32_t* t) { return *t = g_trays.current, 0; };
    e.getPrinterTrayNames = [](char* b, int32_t size) {
        // snprintf returns the length the whole text needs, so a result below size means that text
        // and terminator fitted; otherwise the entry reports a failure.
        return snprintf(b, size_t(size), "%s", g_trays.names.c_str()) < size ? 0 : -1;
    };
}

TEST_F(ConfigurationTest, TrayOrderPutsTheCurrentTrayFirst) {
    // The current tray, 15, stands second in the engine's list. Order 0 must give 15, and the
    // others follow in engine order: 1 gives 7 and 2 gives 260. Names move with their ids and keep
    // the blank after the comma, hence " Upper".
    g_trays = {{7, 15, 260}, 15, "Auto, Upper, Lower"};
    SeamTrays(Engine());
    const struct {
        int32_t order, id;
        const char* name;
    } rows[] = {{0, 15, " Upper"}, {1, 7, "Auto"}, {2, 260, " Lower"}};
    for (const auto& r : rows) {
        int32_t id = 0;
        ASSERT_EQ(control_->get_PrinterTrayID(r.order, &id), S_OK) << r.order;
        EXPECT_EQ(id, r.id);
        Bstr name;
        ASSERT_EQ(control_->get_PrinterTrayName(r.order, name.put()), S_OK);
        EXPECT_EQ(BstrToUtf8(name.get()), r.name);
    }
    // With three trays the valid orders are 0 to 2, so 3 and -1 lie just outside. The -5 must
    // survive both refusals.
    int32_t id = -5;
    EXPECT_EQ(control_->get_PrinterTrayID(3, &id), S_FALSE);
    EXPECT_EQ(control_->get_PrinterTrayID(-1, &id), S_FALSE);
    EXPECT_EQ(id, -5);
    Bstr none;
    EXPECT_EQ(control_->get_PrinterTrayName(3, none.put()), S_FALSE);
    int32_t count = 0;
    ASSERT_EQ(control_->GetPrinterTrayCount(&count), S_OK);
    EXPECT_EQ(count, 3);
    // When the entry fails, its -1 is still written to the caller's count and the answer is
    // S_FALSE, unlike a refused tray id, which leaves the argument alone.
    Engine().getPrinterTrayCount = [](int32_t*) { return -1; };
    EXPECT_EQ(control_->GetPrinterTrayCount(&count), S_FALSE);
    EXPECT_EQ(count, -1);
}

TEST_F(ConfigurationTest, PrinterNamesThatWouldBeCutAreRefused) {
    // Static, because the seam lambda can use it without a capture. It therefore outlives the test
    // and is cleared before use.
    static std::vector<std::string> seen;
    seen.clear();
    Engine().setPrinterName = [](const char* p, const char* d, const char* v) {
        seen = {p, d, v};
        return 0;
    };
    ASSERT_EQ(control_->SetPrinterName(Bstr("Office").get(), Bstr("PDF Writer").get(), Bstr("FILE:").get()), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{"Office", "PDF Writer", "FILE:"}));
    seen.clear();
    // A printer name of 200 characters is refused with -100, and the empty list shows that the
    // engine entry was not called with a shortened one.
    EXPECT_EQ(control_->SetPrinterName(Bstr(std::string(200, 'p')).get(), Bstr("d").get(), Bstr("v").get()), -100);
    EXPECT_TRUE(seen.empty());
    Engine().getPrinterName = [](int16_t size, char* b) {
        return snprintf(b, size_t(size), "\"Office\",\"PDF Writer\",\"FILE:\"") < size ? 0 : -7002;
    };
    Bstr name;
    ASSERT_EQ(control_->GetPrinterName(name.put()), S_OK);
    EXPECT_EQ(BstrToUtf8(name.get()), "\"Office\",\"PDF Writer\",\"FILE:\"");
    // Having no papers is not an error: the answer is S_OK with a null string.
    Engine().paperCount = [] { return 0; };
    Bstr papers;
    EXPECT_EQ(control_->get_StandardPaperSizes(papers.put()), S_OK);
    EXPECT_TRUE(papers.IsNull());
}

// Stores the banner once, under the top left position, and reads it under both names. Equal
// results show that they lead to the same settings.
TEST_F(ConfigurationTest, BannerOptionsOfTopAndTopLeftAreOnePlace) {
    ASSERT_EQ(control_->SetBannerPrintOptions(vx::cfgpane::VN_POSN_TOP_LEFT, 14, vx::cfgpane::VN_UNITS_POINTS,
                                              Bstr("Arial").get(), Bstr("left banner").get(), VARIANT_FALSE),
              S_OK);
    for (int32_t where : {vx::cfgpane::VN_POSN_TOP, vx::cfgpane::VN_POSN_TOP_LEFT}) {
        OptionArray a(VT_VARIANT, 5);
        // Elements 0, 2 and 3 are given the types in which their results are read below; 1 and 4
        // stay the integers made by the constructor.
        a[0] = Variant::R8(0);
        a[2] = Variant::Str("");
        a[3] = Variant::Str("");
        ASSERT_EQ(control_->GetBannerOptions(where, &a.v), S_OK);
        EXPECT_DOUBLE_EQ(a[0].dblVal, 14);
        EXPECT_EQ(a[1].lVal, vx::cfgpane::VN_UNITS_POINTS);
        EXPECT_EQ(BstrToUtf8(a[2].bstrVal), "Arial");
        EXPECT_EQ(BstrToUtf8(a[3].bstrVal), "left banner");
        EXPECT_EQ(a[4].lVal, 0);
    }
    OptionArray a(VT_VARIANT, 5);
    // 9 is no banner position. The refusal has to come before anything is written, so the first
    // element keeps its -99.
    EXPECT_EQ(control_->GetBannerOptions(9, &a.v), -4);
    EXPECT_EQ(a[0].lVal, -99);
    // One element short of the five that the options fill.
    OptionArray four(VT_VARIANT, 4);
    EXPECT_EQ(control_->GetBannerOptions(1, &four.v), S_FALSE);
}

// Stamps behind a seam that keeps what the engine would.
struct Stamps {
    // Places run from 1 to 8 and are used as the index directly, so element 0 stays empty.
    std::string texts[9];
    std::string font = "Arial";
    double size = 10;
    int32_t units = vx::cfgpane::VN_UNITS_MM, colour = 0;
} g_stamps;

// Gives the stamps a small memory, so that a put can be read back through the control. The first
// argument is ignored, and one font serves all places.
void SeamStamps(EngineEntries& e) {
    e.setStampString = [](int32_t, int16_t place, const char* t) {
        if (place < 1 || place > 8) return -4;
        g_stamps.texts[place] = t;
        return 0;
    };
    e.getStampString = [](int32_t, int16_t place, int16_t size, char* b) {
        if (place < 1 || place > 8) return -4;
        snprintf(b, size_t(size), "%s", g_stamps.texts[place].c_str());
        return 0;
    };
    e.getStampFont = [](int32_t, int16_t, int16_t size, char* name, double* s, int32_t* u, int32_t* c) {
        snprintf(name, size_t(size), "%s", g_stamps.font.c_str());
        *s = g_stamps.size, *u = g_stamps.units, *c = g_stamps.colour;
        return 0;
    };
    // An empty name, size 0, unit 0 and colour -1 each mean "leave as it is". The colour needs -1
    // because 0 is black, a colour one may want to set.
    e.setStampFont = [](int32_t, int16_t, const char* name, double s, int32_t u, int32_t c) {
        if (*name) g_stamps.font = name;
        if (s != 0) g_stamps.size = s;
        if (u != 0) g_stamps.units = u;
        if (c != -1) g_stamps.colour = c;
        return 0;
    };
}

TEST_F(ConfigurationTest, StampPositionsReachTheEnginesPlaces) {
    // The stamps are global and keep what an earlier test stored, so the defaults are restored
    // first.
    g_stamps = {};
    SeamStamps(Engine());
    Ptr<IINIStampPreferences> stamps = As<IINIStampPreferences>(IID_IINIStampPreferences);
    ASSERT_TRUE(stamps);
    // Clears error information left on this thread, so that what GetErrorInfo finds below comes
    // from the refused put.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(stamps->put_StampString(vx::cfgpane::VN_POSN_TOP, Bstr("x").get()), -4);
    Ptr<IErrorInfo> info;
    EXPECT_EQ(GetErrorInfo(0, info.put()), S_OK) << "the stamp members install error information";
    ASSERT_EQ(control_->put_StampString(vx::cfgpane::VN_POSN_TL_TO_BR_DIAGONAL, Bstr("DRAFT").get()), S_OK);
    // The public diagonal position is translated into the engine's place 4 on the way.
    EXPECT_EQ(g_stamps.texts[4], "DRAFT");
    Bstr back;
    ASSERT_EQ(stamps->get_StampString(vx::cfgpane::VN_POSN_TL_TO_BR_DIAGONAL, back.put()), S_OK);
    EXPECT_EQ(BstrToUtf8(back.get()), "DRAFT");
    // A null string clears the stamp. The seam assigns the text to a std::string, so the control
    // must pass an empty text and not a null pointer; an empty stamp then reads back as null.
    ASSERT_EQ(stamps->put_StampString(vx::cfgpane::VN_POSN_TL_TO_BR_DIAGONAL, nullptr), S_OK);
    Bstr empty;
    ASSERT_EQ(stamps->get_StampString(vx::cfgpane::VN_POSN_TL_TO_BR_DIAGONAL, empty.put()), S_OK);
    EXPECT_TRUE(empty.IsNull());
    // The font members write back what they did not change.
    ASSERT_EQ(control_->put_StampFontColor(0xFF0000), S_OK);
    // The second put would expose a member that overwrites the rest of the font: the red set just
    // before and the default size 10 have to survive the change of name.
    ASSERT_EQ(control_->put_StampFontName(Bstr("Courier").get()), S_OK);
    EXPECT_EQ(g_stamps.font, "Courier");
    EXPECT_EQ(g_stamps.colour, 0xFF0000);
    EXPECT_DOUBLE_EQ(g_stamps.size, 10);
}

class PrinterFileTest : public ConfigurationTest {
protected:
    // The engine starts again over a "printers.ini" with one A4 printer.
    void SetUp() override {
        ConfigurationTest::SetUp();
        // Released before the printer list is replaced, so the control used by the tests is
        // created after the reset and over the new file.
        control_.reset();
        std::ofstream(dir_ + "/windows/printers.ini") << "[Office]\nDriver=PDF Writer\nPort=FILE:\nDefault=1\n"
                                                         "Papers=9,A4,2100,2970;1,Letter,2159,2794\nOrientation=1\n"
                                                         "PaperSize=9\n";
        os::printer::Reset();
        control_ = MakeConfiguration();
        ASSERT_TRUE(control_);
    }
    // The control goes before the reset, and the reset before the base fixture is taken down, so
    // later tests do not start with this fixture's printer list.
    void TearDown() override {
        control_.reset();
        os::printer::Reset();
        ConfigurationTest::TearDown();
    }
};

TEST_F(PrinterFileTest, StampFontSizeInPercentOfTheCurrentPrintersPaper) {
    g_stamps = {};
    SeamStamps(Engine());
    // A percentage needs a paper to refer to, and the paper is looked up at the current printer,
    // so one has to be chosen first.
    ASSERT_EQ(ISL_SetPrinterName("Office", "PDF Writer", "FILE:"), 0);
    auto* dm = static_cast<CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0));
    ASSERT_TRUE(dm);
    // Paper 9 is the A4 entry of the "printers.ini" written above, 2100 by 2970 tenths of a
    // millimetre.
    dm->paperSize = 9;
    dm->orientation = 1;
    double size = 0;
    ASSERT_EQ(control_->get_StampFontSize(vx::cfgpane::VN_UNITS_PERCENT, &size), S_OK);
    // The stored size is 10 mm, or 100 tenths of a millimetre; on a height of 2970 that is 100 /
    // 2970 * 100, about 3.37 percent.
    EXPECT_NEAR(size, 10.0 / 2970 * 1000, 1e-9);
    // Now the stored size is itself a percentage: asked for in percent it comes back unchanged,
    // and in millimetres it is 5 percent of 297, which is 14.85.
    g_stamps.size = 5, g_stamps.units = vx::cfgpane::VN_UNITS_PERCENT;
    ASSERT_EQ(control_->get_StampFontSize(vx::cfgpane::VN_UNITS_PERCENT, &size), S_OK);
    EXPECT_NEAR(size, 5, 1e-9);
    ASSERT_EQ(control_->get_StampFontSize(vx::cfgpane::VN_UNITS_MM, &size), S_OK);
    EXPECT_NEAR(size, 14.85, 1e-9);
    dm->orientation = 2; // landscape: the shorter side
    ASSERT_EQ(control_->get_StampFontSize(vx::cfgpane::VN_UNITS_MM, &size), S_OK);
    // Across the 2100 side, 5 percent is 105 tenths of a millimetre, so 10.5 mm.
    EXPECT_NEAR(size, 5 * 0.01 * 2100 * 0.1, 1e-9);
    // The printer's list has no paper 77. Without a height the conversion cannot be made and the
    // answer is S_FALSE.
    dm->paperSize = 77;
    EXPECT_EQ(control_->get_StampFontSize(vx::cfgpane::VN_UNITS_MM, &size), S_FALSE);
}

} // namespace

namespace {

using namespace cfgtest;

// Repeats the main stamp checks without seams, which shows that the engine follows the rules the
// seams imitate: place 4 for the diagonal, and "leave as it is" values for the font.
TEST_F(PrinterFileTest, StampsThroughTheEngine) {
    if (!EngineHas("IMPL_SetStampString")) GTEST_SKIP() << "the engine API has no stamps yet";
    Ptr<IINIStampPreferences> stamps = As<IINIStampPreferences>(IID_IINIStampPreferences);
    EXPECT_EQ(stamps->put_StampString(vx::cfgpane::VN_POSN_TOP, Bstr("x").get()), -4);
    ASSERT_EQ(stamps->put_StampString(vx::cfgpane::VN_POSN_TL_TO_BR_DIAGONAL, Bstr("DRAFT").get()), S_OK);
    char text[64] = {};
    // Asks the engine directly instead of reading back through the control, so a wrong place used
    // by both put and get could not go unnoticed.
    ASSERT_EQ(IMPL_GetStampString(-1, 4, sizeof text, text), 0);
    EXPECT_STREQ(text, "DRAFT");

    ASSERT_EQ(stamps->SetStampFont(Bstr("Arial").get(), 10, vx::cfgpane::VN_UNITS_MM, 0x0000FF), S_OK);
    // Size 0, unit 0 and colour -1 ask for no change; the values read below must be those of the
    // call before.
    ASSERT_EQ(stamps->SetStampFont(Bstr("Courier").get(), 0, 0, -1), S_OK) << "only the name changes";
    Bstr font;
    double size = 0;
    int32_t units = 0, colour = 0;
    ASSERT_EQ(stamps->GetStampFont(font.put(), &size, &units, &colour), S_OK);
    EXPECT_EQ(BstrToUtf8(font.get()), "Courier");
    EXPECT_DOUBLE_EQ(size, 10);
    EXPECT_EQ(units, vx::cfgpane::VN_UNITS_MM);
    EXPECT_EQ(colour, 0x0000FF);

    ASSERT_EQ(ISL_SetPrinterName("Office", "PDF Writer", "FILE:"), 0);
    auto* dm = static_cast<CFG_DeviceModeSettings*>(CFG_GetDefaults(CFG_DEVICE_MODE, 0));
    ASSERT_TRUE(dm);
    dm->paperSize = 9;
    dm->orientation = 1;
    // The font is still 10 mm high, so on upright A4 the result is again about 3.37 percent, this
    // time from a size that the engine itself stored.
    ASSERT_EQ(control_->get_StampFontSize(vx::cfgpane::VN_UNITS_PERCENT, &size), S_OK);
    EXPECT_NEAR(size, 10.0 / 2970 * 1000, 1e-9);
}

} // namespace
