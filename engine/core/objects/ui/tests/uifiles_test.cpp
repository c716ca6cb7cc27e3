// Outside files of the UI layer, written by ui_files.py: help files with their context
// map, binary mask files and pen map files.
#include <cmath>
#include <cstring>
#include <string>

#include "objects/ui/com_internal.h"
#include "testsupport/cfgtest.h"
#include "os/bitmap.h"
#include "os/help.h"
#include "os/journal.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"

namespace {

// Has the Python script write one file of the given kind and case, and is true when the script
// exits with 0. The paths are quoted because they may hold spaces.
bool MakeFile(const std::string& kind, const std::string& c, const std::string& out) {
    std::string cmd = std::string("/usr/bin/python3 '") + VX_TEST_SOURCE_DIR + "/ui_files.py' " + kind + " " + c +
                      " '" + out + "'";
    return system(cmd.c_str()) == 0;
}

// Carries the test's folder to EngineFolder, which receives nothing but a buffer and its size.
struct HelpFolder {
    std::string folder;
} g_helpFolder;

int32_t EngineFolder(char* b, int32_t n) {
    snprintf(b, size_t(n), "%s", g_helpFolder.folder.c_str());
    return 0;
}
// Names a file that no test here creates; the help tests write image.hlp and expect that one to be
// opened.
int32_t LanguageHelp(char* b, int32_t n) {
    snprintf(b, size_t(n), "%s", "deutsch.hlp");
    return 0;
}

// Common ground for the help, mask and pen tests: the settings fixture, two replaced services and
// a harmless program as help viewer.
class UiFiles : public cfgtest::Settings {
protected:
    void SetUp() override {
        cfgtest::Settings::SetUp();
        // The skip returns from SetUp at once, and the test body is then not run.
        if (!cfgtest::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
        g_helpFolder.folder = dir_ + "/engine";
        vx::comui::ComServices s{};
        s.engineFolder = EngineFolder;
        s.languageHelpFile = LanguageHelp;
        vx::comui::SetComServices(s, &saved_);
        vx::comui::ResetHelpState();
        os::journal::Clear();
        // A real process is started and journaled, but no help window appears.
        os::help::SetViewer("/bin/true");
    }
    void TearDown() override {
        os::help::SetViewer("");
        // The remembered help state is dropped before the services it was made with are replaced.
        vx::comui::ResetHelpState();
        vx::comui::SetComServices(saved_, nullptr);
        cfgtest::Settings::TearDown();
    }
    // Writes over the same image.hlp for whatever case is asked. The reload is needed because the
    // id list is kept between calls and would still describe the previous file.
    std::string Help(const std::string& c) {
        std::string path = dir_ + "/engine/image.hlp";
        EXPECT_TRUE(MakeFile("help", c, path));
        COM_ReloadHelpIDList();
        return path;
    }
    vx::comui::ComServices saved_{};
};

TEST_F(UiFiles, HelpIdsFromTheContextMap) {
    Help("full");
    EXPECT_EQ(COM_HelpIDExists(10), 1);
    EXPECT_EQ(COM_HelpIDExists(4000), 1);
    EXPECT_EQ(COM_HelpIDExists(77), 1);
    EXPECT_EQ(COM_HelpIDExists(11), 0);
    EXPECT_EQ(COM_HelpIDExists(4096), 0);
    EXPECT_EQ(COM_HelpIDExists(-1), 0);

    EXPECT_EQ(COM_CallHelp(7, COM_HELP_CONTEXT, 10), 0);
    auto help = os::journal::Of("help");
    ASSERT_EQ(help.size(), 1u);
    // The journal line holds the file, the command number and the context id.
    EXPECT_NE(help[0].text.find("/engine/image.hlp 1 10"), std::string::npos) << help[0].text;
    auto spawn = os::journal::Of("spawn");
    ASSERT_EQ(spawn.size(), 1u);
    EXPECT_NE(spawn[0].text.find("/bin/true"), std::string::npos);
    EXPECT_TRUE(os::journal::Of("messagebox").empty());

    // Quitting closes help and forgets the name; a second quit does not call it.
    EXPECT_EQ(COM_CallHelp(7, COM_HELP_QUIT, 0), 0);
    // The quit is itself a help call in the journal, so the count goes from one to two; it stays
    // at two below.
    EXPECT_EQ(os::journal::Of("help").size(), 2u);
    EXPECT_EQ(COM_CallHelp(7, COM_HELP_QUIT, 0), 0);
    EXPECT_EQ(os::journal::Of("help").size(), 2u);
}

TEST_F(UiFiles, WithoutTheMapTheMessageIsShownInstead) {
    for (const char* c : {"nomap", "longname", "trunc530", "trunc100", "trunc7", "trunc0"}) {
        SCOPED_TRACE(c);
        Help(c);
        // Cleared for each case, so that the single message box counted below belongs to this one.
        os::journal::Clear();
        EXPECT_EQ(COM_HelpIDExists(10), 0);
        // The call still returns 0: showing the message in place of help counts as handled.
        EXPECT_EQ(COM_CallHelp(7, COM_HELP_CONTEXT, 10), 0);
        EXPECT_TRUE(os::journal::Of("help").empty());
        EXPECT_TRUE(os::journal::Of("spawn").empty()) << "the viewer must not start";
        EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);
    }
    // An id outside the table ends the map: the ids before it stay known.
    Help("outside");
    EXPECT_EQ(COM_HelpIDExists(77), 1);
    // No help file at all.
    std::filesystem::remove(dir_ + "/engine/image.hlp");
    // Without this reload the ids of the removed file would still be known.
    COM_ReloadHelpIDList();
    EXPECT_EQ(COM_HelpIDExists(10), 0);
}

// Stands in for the cursor on screen. The start value 55 is the cursor from before help mode,
// which the test looks for again at the end.
struct Cursors {
    VXHANDLE current = 55;
    int32_t exts = 0;
} g_cursors;
// The made-up handle shows which slot was loaded: slot 100 gives 1100. Like SetCursorTo it returns
// the cursor it replaced.
VXHANDLE LoadSlot(int32_t slot) {
    VXHANDLE previous = g_cursors.current;
    g_cursors.current = VXHANDLE(1000 + slot);
    return previous;
}
VXHANDLE SetCursorTo(VXHANDLE c) {
    VXHANDLE previous = g_cursors.current;
    g_cursors.current = c;
    return previous;
}
int32_t SetExts() { return g_cursors.exts; }

TEST_F(UiFiles, HelpModeDialogIdsAndHitCodes) {
    vx::comui::ComServices s{};
    s.engineFolder = EngineFolder;
    s.languageHelpFile = LanguageHelp;
    s.loadAndSetCursor = LoadSlot;
    s.setCursor = SetCursorTo;
    s.setExts = SetExts;
    // Nothing is saved here: saved_ already holds the table from before SetUp, and TearDown
    // restores that one.
    vx::comui::SetComServices(s, nullptr);
    // The record is global, so it is put back to its start values before use.
    g_cursors = Cursors{};

    // The first argument is the mode, which also comes back as the result; the second asks for the
    // help cursor.
    EXPECT_EQ(COM_SetHelpMode(1, 0), 1);
    EXPECT_EQ(COM_GetHelpMode(), 1);
    EXPECT_EQ(g_cursors.current, 55u) << "help mode without the cursor";
    COM_SetHelpMode(1, 1);
    EXPECT_EQ(g_cursors.current, 1100u);
    // Entering twice must not remember the help cursor as the old one. If it did, leaving would
    // bring back 1100 instead of 55.
    COM_SetHelpMode(1, 1);
    EXPECT_EQ(COM_SetHelpMode(0, 0), 0);
    EXPECT_EQ(g_cursors.current, 55u) << "the cursor from before help mode comes back";
    EXPECT_EQ(COM_SetQueryCursor(), 55u);
    g_cursors.exts = 1;
    // With the setting at 1 the id moves up by 32, from 1102 to 1134; with 0, checked further
    // down, it stays as given.
    EXPECT_EQ(COM_SetDialogId(1102), 1134);
    g_cursors.exts = 0;
    struct Hit {
        int32_t hit, id;
    };
    // Codes 10 and 17 share the id 1007, while 18, just past them, has none. A code without a help
    // id gives -1.
    for (Hit h : {Hit{2, 1000}, Hit{3, 1004}, Hit{4, 1001}, Hit{5, -1}, Hit{6, 1005}, Hit{7, 1006}, Hit{8, 1002},
                  Hit{9, 1003}, Hit{10, 1007}, Hit{17, 1007}, Hit{18, -1}, Hit{0, -1}})
        EXPECT_EQ(COM_MapNCtoHelp(h.hit), h.id) << h.hit;
    EXPECT_EQ(COM_SetDialogId(1102), 1102);
    EXPECT_EQ(COM_GetDialogId(), 1102);
}

// ---- Mask tables -------------------------------------------------------------------------

class Masks : public UiFiles {
protected:
    // Loaded tables belong to the library and outlast the test, so they are unloaded one by one.
    // The array listing them belongs to the caller and is freed on its own.
    void TearDown() override {
        OBJ_Object** all = nullptr;
        int32_t n = 0;
        if (CFG_GetAvailableMaskTables(&all, &n) == 0) {
            for (int32_t i = 0; i < n; ++i) CFG_UnloadMaskTable(all[i]);
            RMM_Free(all);
        }
        UiFiles::TearDown();
    }
    // Passes on the loader's status, so tests can check failures as well. The caller frees the
    // array of tables.
    int32_t Load(const std::string& c, OBJ_Object*** tables, int32_t* count) {
        std::string path = dir_ + "/" + c + ".msk";
        EXPECT_TRUE(MakeFile("mask", c, path));
        return CFG_LoadMaskFile(tables, count, path.c_str());
    }
};

TEST_F(Masks, ChainsAndLookups) {
    OBJ_Object** t = nullptr;
    int32_t n = -1;
    ASSERT_EQ(Load("two", &t, &n), 0);
    // One file may hold a chain of tables, and the loader returns them in one array.
    ASSERT_EQ(n, 2);
    CFG_MaskHeader h;
    ASSERT_EQ(CFG_GetMaskTableLabel(&h, t[1]), 0);
    EXPECT_STREQ(h.label, "Print");

    // Nearest colour: 200, 10, 10 is closest to the entry for 250, 0, 0.
    uint8_t r, g, b;
    // The type is 1 for a colour entry, 2 for a brush and 0 when no entry applies.
    EXPECT_EQ(CFG_GetMaskType(t[0], 200, 10, 10), 1);
    CFG_GetMaskRGB(t[0], 200, 10, 10, &r, &g, &b);
    // Widened to int so that a failure prints numbers instead of characters.
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({1, 2, 3}));
    CFG_GetMaskRGB(t[0], 10, 10, 200, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({4, 5, 6}));
    // Asked twice: the cached answer is the same.
    CFG_GetMaskRGB(t[0], 200, 10, 10, &r, &g, &b);
    EXPECT_EQ(r, 1);

    // Falling back to the last entry (a brush).
    EXPECT_EQ(CFG_GetMaskType(t[1], 1, 2, 3), 2);
    // Frees the array alone; the two tables stay loaded until TearDown.
    RMM_Free(t);
}

TEST_F(Masks, ExactMatchesBlackAndWhiteAndBrushes) {
    OBJ_Object** t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Load("exact", &t, &n), 0);
    ASSERT_EQ(n, 1);
    OBJ_Object* m = t[0];
    // The table outlives the array it was returned in, so its pointer is kept and the array can
    // go.
    RMM_Free(t);
    EXPECT_EQ(CFG_GetMaskType(m, 200, 10, 10), 0) << "no flags: an unmatched colour has no entry";
    uint8_t r, g, b;
    CFG_GetMaskRGB(m, 200, 10, 10, &r, &g, &b);
    // A colour without an entry passes through unchanged.
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({200, 10, 10}));
    // Black is looked up as white; the white entry draws black, which comes back as white.
    EXPECT_EQ(CFG_GetMaskType(m, 0, 0, 0), 1);
    CFG_GetMaskRGB(m, 0, 0, 0, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 255, 255}));
    // White itself finds no entry, which shows that the match above came from black being looked
    // up as white.
    EXPECT_EQ(CFG_GetMaskType(m, 255, 255, 255), 0);

    EXPECT_EQ(CFG_GetMaskBrush(nullptr, m, 250, 0, 0, 0), 0u) << "a solid entry gives no brush";
    // The brush comes back as a bitmap handle that the caller has to delete.
    VXHANDLE brush = CFG_GetMaskBrush(nullptr, m, 9, 9, 9, 0);
    ASSERT_NE(brush, 0u);
    os::bitmap::BitmapObject info{};
    ASSERT_TRUE(os::bitmap::GetObject(brush, &info));
    EXPECT_EQ(info.width, 32);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPixel, 1);
    os::bitmap::DeleteObject(brush);
    // Rows of an odd byte count are padded for the device bitmap.
    VXHANDLE odd = CFG_GetMaskBrush(nullptr, m, 7, 7, 7, 0);
    // At one bit per pixel, 24 pixels are 3 bytes, padded to 4 in a device bitmap; the width must
    // still read 24 and not 32.
    ASSERT_TRUE(os::bitmap::GetObject(odd, &info));
    EXPECT_EQ(info.width, 24);
    os::bitmap::DeleteObject(odd);

    // Default slots.
    OBJ_Object* got = nullptr;
    EXPECT_EQ(CFG_SetDefaultMaskTable(1, m), 0);
    // Slot 4 is out of range and refused.
    EXPECT_EQ(CFG_SetDefaultMaskTable(4, m), -1);
    EXPECT_EQ(CFG_GetDefaultMaskTable(&got, 1), 0);
    EXPECT_EQ(got, m);
    EXPECT_EQ(CFG_UnloadMaskTable(m), 0);
    EXPECT_EQ(CFG_GetDefaultMaskTable(&got, 1), 0);
    EXPECT_EQ(got, nullptr) << "unloading the screen's table empties its slot";
    // The table is no longer loaded, so a second unload is an error.
    EXPECT_EQ(CFG_UnloadMaskTable(m), -1);
}

TEST_F(Masks, Widths) {
    OBJ_Object** t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Load("width", &t, &n), 0);
    OBJ_Object* m = t[0];
    RMM_Free(t);
    // Table width 0.01 inch = 3 pixels at 300 dpi; the red entry is 3/100 inch = 9 pixels.
    EXPECT_NEAR(CFG_GetMaskWidth(m, 250, 0, 0, 1.0, 300.0), 9.0, 1e-9);
    // The table's 3 pixels are below the default of 5, so the default is returned even though the
    // red entry alone would give 9.
    EXPECT_NEAR(CFG_GetMaskWidth(m, 250, 0, 0, 5.0, 300.0), 5.0, 1e-9) << "table narrower than the default";
    // The default of 1 comes back here, not the table's own 3 pixels.
    EXPECT_NEAR(CFG_GetMaskWidth(m, 0, 0, 250, 1.0, 300.0), 1.0, 1e-9) << "entry without a unit";
}

// A broken file must report -1, but tables read before the break are not taken back. That is why
// "cycle" and "trunc400" leave one table behind.
TEST_F(Masks, BadFilesFailWithoutHarm) {
    struct Case {
        const char* name;
        int32_t loaded;   // tables that stay loaded
    };
    for (Case c : {Case{"count0", 0}, Case{"count257", 0}, Case{"cycle", 1}, Case{"short", 0}, Case{"limit", 0},
                   Case{"rows", 0}, Case{"trunc8", 0}, Case{"trunc100", 0}, Case{"trunc400", 1}, Case{"trunc4", 0}}) {
        SCOPED_TRACE(c.name);
        OBJ_Object** t = nullptr;
        // A value no loader would write, so an untouched count can be told from a count of 0.
        int32_t n = -7;
        EXPECT_EQ(Load(c.name, &t, &n), -1);
        EXPECT_EQ(n, -7) << "the count is written only for a whole chain";
        // Freed after a failure too, since the array may have been made before the bad part was
        // met.
        RMM_Free(t);
        OBJ_Object** all = nullptr;
        int32_t have = 0;
        ASSERT_EQ(CFG_GetAvailableMaskTables(&all, &have), 0);
        EXPECT_EQ(have, c.loaded);
        // Leaves nothing loaded, so the next case counts from zero again.
        for (int32_t i = 0; i < have; ++i) CFG_UnloadMaskTable(all[i]);
        RMM_Free(all);
    }
    OBJ_Object** t = nullptr;
    int32_t n = 0;
    EXPECT_EQ(CFG_LoadMaskFile(&t, &n, (dir_ + "/none.msk").c_str()), -1);
    RMM_Free(t);
    EXPECT_EQ(CFG_LoadMaskFile(nullptr, &n, "x"), -1);
}

TEST_F(Masks, LibraryCloseTakesEveryTable) {
    OBJ_Object** t = nullptr;
    int32_t n = 0;
    ASSERT_EQ(Load("two", &t, &n), 0);
    // A table that also fills a default slot, so that the close has a slot to empty besides the
    // list.
    CFG_SetDefaultMaskTable(2, t[1]);
    RMM_Free(t);
    std::string pens = dir_ + "/p.spm";
    ASSERT_TRUE(MakeFile("pen", "plain", pens));
    OBJ_Object* pen = nullptr;
    ASSERT_EQ(CFG_LoadPenMapFile(pens.c_str(), &pen), 0);
    CFG_CloseLib();
    OBJ_Object** all = nullptr;
    // Listing still works after the close and reports an empty set.
    ASSERT_EQ(CFG_GetAvailableMaskTables(&all, &n), 0);
    EXPECT_EQ(n, 0);
    RMM_Free(all);
    ASSERT_EQ(CFG_GetAvailablePenMapTables(&all, &n), 0);
    EXPECT_EQ(n, 0);
    RMM_Free(all);
    OBJ_Object* slot = pen;   // anything but null
    CFG_GetDefaultMaskTable(&slot, 2);
    EXPECT_EQ(slot, nullptr);
}

// ---- Pen maps ------------------------------------------------------------------------------

class PenMaps : public UiFiles {
protected:
    void TearDown() override {
        // The 1 forces the unload, so a table that a document still holds goes as well.
        CFG_UnloadAllPenMapTables(1);
        UiFiles::TearDown();
    }
    // A pen file gives a single table, unlike the chains of a mask file. A failed load is recorded
    // and gives null, which the caller has to check.
    OBJ_Object* Load(const std::string& c) {
        std::string path = dir_ + "/" + c + ".spm";
        EXPECT_TRUE(MakeFile("pen", c, path));
        OBJ_Object* t = nullptr;
        EXPECT_EQ(CFG_LoadPenMapFile(path.c_str(), &t), 0);
        return t;
    }
};

TEST_F(PenMaps, LoadAndLookUp) {
    OBJ_Object* t = Load("plain");
    ASSERT_NE(t, nullptr);
    char title[128];
    ASSERT_EQ(CFG_GetPenMapTableLabel(title, t), 0);
    EXPECT_STREQ(title, "Plotter pens");

    // Pen 3: type 1 colour, type 2 pattern, type 3 neither; pen 5 is not in the table.
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 3, 1), 1);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 3, 2), 2);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 3, 3), 0);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 5, 1), 0);
    // Types run from 1 to 3. A type outside them or a null table is an error, -1, whereas a pen
    // without an entry is simply 0.
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 3, 4), -1);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(nullptr, 3, 1), -1);
    uint32_t colour = 0;
    EXPECT_EQ(CFG_GetPenMapLineColour(t, 3, 1, &colour), 0);
    EXPECT_EQ(colour, 0x0A141Eu);
    // Pen 3 has a pattern for type 2, so asking for its colour fails. A caller asks for the kind
    // first and then for the colour or the pattern.
    EXPECT_EQ(CFG_GetPenMapLineColour(t, 3, 2, &colour), -1);
    EXPECT_EQ(CFG_GetPenMapFillColourToType(t, 3, 2), 1);
    // Line and fill are mapped separately: for pen 3 the line has its colour at type 1 and its
    // pattern at type 2, the fill at types 2 and 3.
    EXPECT_EQ(CFG_GetPenMapFillColourToType(t, 3, 3), 2);
    EXPECT_EQ(CFG_GetPenMapFillColour(t, 3, 2, &colour), 0);
    EXPECT_EQ(colour, 0xFF8000u);

    // 0.1 cm at 254 pixels per inch is 10 pixels; type 2 is not mapped.
    EXPECT_NEAR(CFG_GetPenMapLineWeight(t, 3, 1, 254.0), 10.0, 1e-9);
    // The exact value -1.0 marks a weight that is not mapped, so it can be compared without a
    // tolerance.
    EXPECT_EQ(CFG_GetPenMapLineWeight(t, 3, 2, 254.0), -1.0);
    EXPECT_NE(CFG_GetPenMapLinePattern(t, 3, 2, 0, 0), 0u);
    EXPECT_EQ(CFG_GetPenMapLinePattern(t, 3, 1, 0, 0), 0u);

    // Pen 7: a 3 ends the mapping digits, a bad colour, a 15-digit pattern and a short fill
    // colour clear their flags; "2" is no weight digit, so nothing of the weight is mapped.
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 7, 1), 0);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 7, 2), 0);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 7, 3), 0);
    EXPECT_EQ(CFG_GetPenMapLineWeight(t, 7, 2, 100.0), -1.0);
    EXPECT_EQ(CFG_GetPenMapFillColourToType(t, 7, 1), 0);
}

TEST_F(PenMaps, TitlesAndTables) {
    OBJ_Object* a = Load("longtitle");
    char title[128];
    ASSERT_EQ(CFG_GetPenMapTableLabel(title, a), 0);
    // A title fills at most 127 characters, which leaves room for the terminator in a buffer of
    // 128.
    EXPECT_EQ(std::string(title), std::string(127, 'T'));

    // A missing file gives an empty, untitled table.
    OBJ_Object* b = nullptr;
    ASSERT_EQ(CFG_LoadPenMapFile((dir_ + "/missing.spm").c_str(), &b), 0);
    CFG_GetPenMapTableLabel(title, b);
    EXPECT_STREQ(title, "Untitled");
    EXPECT_EQ(CFG_GetPenMapLineColourToType(b, 3, 1), 0);

    OBJ_Object** all = nullptr;
    int32_t n = 0;
    ASSERT_EQ(CFG_GetAvailablePenMapTables(&all, &n), 0);
    ASSERT_EQ(n, 2);
    // Tables are listed in the order they were loaded.
    EXPECT_EQ(all[0], a);
    RMM_Free(all);
    EXPECT_EQ(CFG_UnloadPenMapTable(a, 0), 0);
    EXPECT_EQ(CFG_UnloadPenMapTable(a, 0), -1);
    // A null name is an error, whereas the name of a missing file was accepted above.
    EXPECT_EQ(CFG_LoadPenMapFile(nullptr, &b), -1);
}

TEST_F(PenMaps, ATableInUseIsKeptUnlessForced) {
    OBJ_Object* t = Load("plain");
    OBJ_Object* doc = DOC_CreateNewDocument("pens");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(CFG_AddToWorkspace(doc), 0);
    OBJ_AddReferenceTrace(t, VX_HERE);   // the document's own reference
    ASSERT_EQ(ISL_SetProperty(doc, DOC_PROP_PEN_MAP, reinterpret_cast<VXLPARAM>(t)), 0);
    // A table held by a document is refused with a code of its own, different from the -1 for a
    // table that is not loaded. Unloading all tables without force is refused in the same way.
    EXPECT_EQ(CFG_UnloadPenMapTable(t, 0), -6201);
    EXPECT_EQ(CFG_UnloadAllPenMapTables(0), -6201);
    OBJ_Object** all = nullptr;
    int32_t n = 0;
    ASSERT_EQ(CFG_GetAvailablePenMapTables(&all, &n), 0);
    EXPECT_EQ(n, 1);
    RMM_Free(all);
    EXPECT_EQ(CFG_GetPenMapLineColourToType(t, 3, 1), 1) << "still loaded";
    // Forced, the unload goes through and also clears the document's property, which would
    // otherwise still point at the table.
    EXPECT_EQ(CFG_UnloadPenMapTable(t, 1), 0);
    EXPECT_EQ(ISL_GetProperty(doc, DOC_PROP_PEN_MAP), 0) << "the document lets go of it";
    // The document leaves the workspace before it is destroyed, so the workspace is not left
    // holding it.
    CFG_RemoveDocumentFromWorkspace(doc, 0);
    OBJ_DestroyObjectTrace(doc, VX_HERE);
}

} // namespace
