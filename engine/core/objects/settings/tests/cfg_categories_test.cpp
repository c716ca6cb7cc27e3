// The view, window, print, fax, device mode, HPGL, tool, text, dash and hatch, interface,
// watermark, measurement, 3D, COLD, page size and API categories against configparser, with
// fakes for the edit element library, the font library and the UI layer.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "objects/settings/cfg_neighbours.h"
#include "testsupport/cfgtest.h"
#include "os/printer.h"
#include "os/profile.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/fnt.h"
#include "vx/lst.h"
#include "vx/rmm.h"

using namespace cfgtest;

namespace {

// Exercises the settings categories on real settings files. The usual path is to seed a file or
// choose a fresh one, get the live record with Live or CFG_GetDefaults, change it, store it with
// CFG_SetDefaults and look at the file through Peer, ReadAll or a profile read. CFG_CloseLib or a
// reload makes the next read come from the file and not from memory. Fakes records UI refreshes
// and system properties in static members, which SetUp clears, and TearDown puts the former
// services back.
CFG_PageSizeEntry SizeEntry(const char* name, int32_t unit, double width, double height) {
    CFG_PageSizeEntry e{};
    strcpy(e.name, name);
    e.unit = unit;
    e.width = width;
    e.height = height;
    return e;
}

// ---- Fakes of the neighbours --------------------------------------------------------------

struct FakeHatch {
    // A vector and not a map, so patterns keep the order in which they were added; the hatch tests
    // index them by that order, for example patterns[10] for the eleventh pattern.
    std::vector<std::pair<std::string, std::vector<CFG_HatchLine>>> patterns;
    // Case is ignored, which lets a later *grid join the pattern GRID. The pointer leads into the
    // vector and goes stale once addHatch appends another pattern.
    std::pair<std::string, std::vector<CFG_HatchLine>>* Find(const char* name) {
        for (auto& p : patterns)
            if (strcasecmp(p.first.c_str(), name) == 0) return &p;
        return nullptr;
    }
};

using Remaps = std::vector<CFG_FontRemap>;

struct Fakes {
    // Static because the lambdas below capture nothing and still have to count and record. The
    // values outlive a test, so SetUp resets them.
    static int refreshes;
    static std::vector<std::pair<int32_t, std::string>> properties;

    // Fake of the edit element library: validators with fixed fallbacks, and tables for dashes and
    // hatches built on plain new and delete. The expected values in the tool, pen, dash and hatch
    // tests rest on the rules set here, so a change here moves those expectations.
    static vx::later::Elements Elements() {
        vx::later::Elements n{};
        // Units 0 to 3 and 5 to 7 pass with their value. Unit 4 and others become unit 1 with
        // value 0, so a bad unit also loses its number.
        n.validateMeas = [](CFG_Measure m) {
            switch (m.unit) {
            case 0: case 1: case 2: case 3: case 5: case 6: case 7: return m;
            default: return CFG_Measure{1, 0.0};
            }
        };
        // Anything above 24 bits turns into 0xFFFFFF; the pen file test meets this with a colour
        // index of 254.
        n.validateRGB = [](uint32_t c) { return c > 0xFFFFFF ? 0xFFFFFFu : c; };
        // The test is on the upper bound, so 2 stays, 3 becomes 0 and negative numbers pass
        // unchanged.
        n.validateLStyle = n.validateJust = n.validateDim = [](int32_t v) { return v < 3 ? v : 0; };
        n.validateROP = n.validateCap = [](int32_t v) { return v < 2 ? v : 0; };
        n.validateJoin = [](int32_t) { return 0; };
        n.validateFStyle = [](int32_t v) { return v < 5 ? v : 1; };
        n.validateHatchStyle = [](int32_t v) { return v >= 300 && v <= 352 ? v : 303; };
        n.validateAreaTool = [](int32_t v) { return v == 3 || v == 6 || v == 9 || v == 14 || v == 24 ? v : 3; };
        n.validateFace = [](int32_t v) { return v; };
        n.validateOrtho = [](int32_t v) { return v == 0 || v == 900 || v == 1800 || v == 2700 ? v : 0; };
        n.createDash = [] { return new CFG_DashRecord{}; };
        n.copyDash = [](const CFG_DashRecord* r) { return new CFG_DashRecord(*r); };
        // Appends at the tail and numbers from there: after a last record with id 4 the new one
        // gets 5. The table must already hold at least one record, since t is followed at once.
        n.appendDash = [](CFG_DashRecord* t, CFG_DashRecord* r) {
            while (t->next) t = t->next;
            r->id = t->id + 1;
            r->next = nullptr;
            t->next = r;
        };
        // A null table or a null name finds nothing. Case is ignored, so the key DASHED reaches
        // the built-in style of that name however it is spelt there.
        n.dashByName = [](CFG_DashRecord* t, const char* name) -> CFG_DashRecord* {
            for (; t && name; t = t->next)
                if (strcasecmp(t->name, name) == 0) return t;
            return nullptr;
        };
        n.destroyDashTable = [](CFG_DashRecord* t) {
            while (t) {
                CFG_DashRecord* next = t->next;
                delete t;
                t = next;
            }
        };
        n.addHatch = [](void** t, const CFG_HatchLine* l) {
            // The table comes into being with its first line, so a caller starts with a null
            // pointer and gets the table back through t.
            if (!*t) *t = new FakeHatch;
            auto* h = static_cast<FakeHatch*>(*t);
            if (auto* p = h->Find(l->name)) p->second.push_back(*l);
            else h->patterns.push_back({l->name, {*l}});
        };
        n.getHatch = [](void* t, const char* name, int32_t) -> void* {
            return t ? static_cast<FakeHatch*>(t)->Find(name) : nullptr;
        };
        // Four outcomes: a null table gives -1, an unknown name 0, a pattern with one family -1,
        // and one with two or more is cut to its first family and gives 0.
        n.removeHatchFamilies = [](void* t, const char* name, int32_t) -> int32_t {
            auto* p = t ? static_cast<FakeHatch*>(t)->Find(name) : nullptr;
            if (!p) return t ? 0 : -1;
            if (p->second.size() < 2) return -1;
            p->second.resize(1);
            return 0;
        };
        n.destroyHatchTable = [](void* t) { delete static_cast<FakeHatch*>(t); };
        return n;
    }
    // Fake of the font library, with a vector of CFG_FontRemap behind the opaque table pointer.
    // Create and destroy must come from the same set of functions, because these cast the pointer
    // back to Remaps without a check.
    static vx::later::Fonts Fonts() {
        vx::later::Fonts n{};
        n.remapCreate = []() -> void* { return new Remaps; };
        n.remapCopy = [](void* to, const void* from) { *static_cast<Remaps*>(to) = *static_cast<const Remaps*>(from); };
        n.remapClear = [](void* t) { static_cast<Remaps*>(t)->clear(); };
        // A second definition of a foreign name, compared without case, replaces the first in its
        // place. The order of definition thus stays the order in which remapQuery hands the
        // entries out.
        n.remapDefine = [](void* t, const CFG_FontRemap* e) {
            for (auto& r : *static_cast<Remaps*>(t))
                if (strcasecmp(r.foreign, e->foreign) == 0) {
                    r = *e;
                    return;
                }
            static_cast<Remaps*>(t)->push_back(*e);
        };
        // Null past the end lets a caller count i up from 0 until nothing comes back.
        n.remapQuery = [](const void* t, int32_t i) -> const CFG_FontRemap* {
            auto* r = static_cast<const Remaps*>(t);
            return i >= 0 && i < (int32_t)r->size() ? &(*r)[i] : nullptr;
        };
        n.remapDestroy = [](void* t) { delete static_cast<Remaps*>(t); };
        // Without a known script name *cs is left alone, so the caller's preset value shows
        // through: the font Courier keeps charset 1. The bare word Cyrillic also matches, as the
        // Language Group key holds it without brackets.
        n.charsetFromName = [](uint8_t* cs, const char* name) {
            if (strstr(name, "<Greek>")) *cs = 161;
            else if (strstr(name, "<Cyrillic>") || strstr(name, "Cyrillic")) *cs = 204;
        };
        // Null for other charsets, which have no script to name here; the tool test then expects
        // Courier to be written with nothing after it.
        n.scriptName = [](uint8_t cs) -> const char* { return cs == 161 ? "Greek" : cs == 204 ? "Cyrillic" : nullptr; };
        return n;
    }
    static vx::cfg::SettingsServices Table() {
        vx::cfg::SettingsServices n;
        n.uiRefresh = [] { ++refreshes; };
        n.setSystemProperty = [](int32_t id, VXLPARAM v) {
            properties.push_back({id, reinterpret_cast<const char*>(v)});
        };
        return n;
    }
};
int Fakes::refreshes = 0;
std::vector<std::pair<int32_t, std::string>> Fakes::properties;

std::set<std::string> LowerSet(const std::string& list) {
    std::set<std::string> out;
    // Splits at bars: A|B gives a and b. The condition is <= because a list ending in a bar leaves
    // i equal to the size, where substr yields an empty piece that is skipped.
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find('|', i);
        if (j == std::string::npos) j = list.size();
        std::string k = list.substr(i, j - i);
        if (!k.empty()) out.insert(vx::cfg::Lower(k.c_str(), k.size()));
        i = j + 1;
    }
    return out;
}

// The log of this process: the first login names the file for the whole process, so every
// test logs into one file and reads what it added.
struct LogCapture {
    LogCapture() {
        static const std::string path = vxtest::MakeProcessTempDir("cfgcat-") + "/cfg.log";
        file = path;
        MSG_Login(file.c_str(), 0x04 | 0x10);
        // Measured after the login, which keeps anything the login itself writes out of Added.
        start = ReadAll(file).size();
    }
    ~LogCapture() { MSG_Logout(); }
    std::string Added() const { return ReadAll(file).substr(start); }
    std::string file;
    size_t start = 0;
};

// The exit status of the script comes back through system, so 0 means that it ran without an
// error. The single quotes keep paths with blanks in one piece.
int RunCatPeer(const std::string& command, const std::string& file) {
    std::string cmd = std::string("/usr/bin/python3 '") + VX_TEST_SOURCE_DIR + "/cfg_cat_peer.py' " + command + " '" +
                      file + "'";
    return system(cmd.c_str());
}

class Categories : public Settings {
protected:
    void SetUp() override {
        Settings::SetUp();
        vx::cfg::SetSettingsServices(Fakes::Table(), &saved_);
        vx::later::Set(Fakes::Elements());
        vx::later::Set(Fakes::Fonts());
        os::printer::Set({});
        Fakes::refreshes = 0;
        Fakes::properties.clear();
    }
    void TearDown() override {
        // The base goes first, while the fakes are still installed: tables made by the fakes hold
        // FakeHatch and Remaps objects, which the real libraries could not free.
        Settings::TearDown();
        vx::cfg::SetSettingsServices(saved_);
        vx::later::Reset();
        os::printer::Set({});
        // Disarms a failure that a test may have left waiting.
        os::printer::FailNext(0, 0, 0);
    }
    // A fresh settings file of this name (not yet there).
    std::string Fresh(const std::string& name) {
        // Closing and clearing the pending changes come before the switch, so that nothing held
        // for the former file is carried into the new one.
        CFG_CloseLib();
        CFG_ClearAllChanges();
        std::string path = dir_ + "/" + name + ".ini";
        vx::cfg::ChooseSettingsFile(path);
        ini_ = path;
        return path;
    }
    // T has to be the record type of category c, as the cast is unchecked. The pointer leads to
    // the live record, so a test can change it in place and store it with CFG_SetDefaults(c,
    // nullptr, 1).
    template <class T> T* Live(uint32_t c, uint32_t reload = 0) { return static_cast<T*>(CFG_GetDefaults(c, reload)); }
    vx::cfg::SettingsServices saved_;
};

// ---- Every category's writer and a read after close ---------------------------

struct RoundTrip {
    const char* name;
    uint32_t category;
    // section -> the keys its writer lists
    std::map<std::string, std::string> keys;
    // Changes the live record's copy and stores it; checks the record read after a close.
    std::function<void(uint32_t)> store;
    std::function<void(void*)> check;
};

std::string PenKeys() {
    std::string s;
    for (int n = 0; n < 256; ++n) s += "Pen " + std::to_string(n) + "|";
    return s + "Resolution|PortX1|PortY1|PortX2|PortY2|HPGL Input Scale|Page Break On Embedded IN|"
               "Use Embedded Pens|Invert HPGL|Pen Style";
}

// The pieces are joined into one string, so a line that is not the last has to end in a bar, or
// two names would merge into one. The test compares whole sets: a key missing here fails as surely
// as one too many.
const char kToolKeys[] =
    "Line Thickness|Line Colour|Line Linestyle|Line Operation|Line Capstyle|Arc Thickness|Arc Colour|"
    "Arc Linestyle|Arc Operation|Arc Capstyle|Arc Is Arc|Arrow Thickness|Arrowhead Length|Arrow Colour|"
    "Arrow Linestyle|Arrow Operation|Arrow Capstyle|Arrowheads Proportional|Arrowheads Solid|Arrow Dual Headed|"
    "Polyline Thickness|Polyline Colour|Polyline Linestyle|Polyline Operation|Polyline Capstyle|"
    "Polyline Joinstyle|Sketch Thickness|Sketch Colour|Sketch Linestyle|Sketch Operation|Sketch Capstyle|"
    "Sketch Joinstyle|Rubout Thickness|Rubout Linestyle|Rubout Capstyle|Rubout Joinstyle|Highlighter Thickness|"
    "Highlighter Colour|Highlighter Linestyle|Highlighter Capstyle|Highlighter Joinstyle|Circle Thickness|"
    "Circle Line Colour|Circle Fill Colour|Circle Linestyle|Circle Fill Style|Circle Hatch Style|"
    "Ellipse Thickness|Ellipse Line Colour|Ellipse Fill Colour|Ellipse Linestyle|Ellipse Fill Style|"
    "Ellipse Hatch Style|Box Thickness|Box Line Colour|Box Fill Colour|Box Linestyle|Box Fill Style|"
    "Box Hatch Style|Polygon Thickness|Polygon Line Colour|Polygon Fill Colour|Polygon Linestyle|"
    "Polygon Fill Style|Polygon Hatch Style|Erase Area Thickness|Erase Area Tool|Erase Area Linestyle|"
    "Highlight Area Thickness|Highlight Area Tool|Highlight Area Line Colour|Highlight Area Fill Colour|"
    "Highlight Area Linestyle|Cut/Copy Tool|Cut/Copy Active Raster Only|Paste Operation|Paste Colour|"
    "Paste Background Operation|Paste Background Colour|Text Height|Text Width|Text Weight|Text Colour|"
    "Text Typeface|Text Justification|Text Rotation|Text Background Mode|Text Fill Style|Text Font Attributes|"
    "Text Font|Annotation Text Height|Annotation Text Width|Annotation Text Weight|Annotation Text Colour|"
    "Annotation Text Typeface|Annotation Text Justification|Annotation Text Rotation|Annotation Iconized|"
    "Annotation Background Mode|Annotation Text Font|Hotspot Area Thickness|Hotspot Tool|"
    "Hotspot Area Line Colour|Hotspot Area Fill Colour|Hotspot Area Linestyle|Hotspot Area Fill Style|"
    "Hotspot Icon Index|Hotspot Data Prompt|Hotspot Single Line Edit|Icon Index|Dimension Thickness|"
    "Dimension Arrowhead Length|Dimension Colour|Dimension Linestyle|Dimension Operation|Dimension Capstyle|"
    "Dimension Arrowheads Proportional|Dimension Arrowheads Solid|Dimension Arrow Dual Headed|"
    "Dimension Text Justification|Dimension Text Typeface|Dimension Text Height|Dimension Text Width|"
    "Dimension Text Rotation|Dimension Style|Dimension Text Font|Symbol Filename|Symbol Glyph";

// Works on a copy, so the store gets a record other than the live one and has to copy it in. The
// copy is shallow and shares its pointers with the live record. An ASSERT in here leaves just the
// lambda; the failure is recorded and the calling test goes on.
template <class T> std::function<void(uint32_t)> Store(std::function<void(T&)> change) {
    return [change](uint32_t c) {
        T rec = *static_cast<T*>(CFG_GetDefaults(c, 0));
        change(rec);
        ASSERT_EQ(CFG_SetDefaults(c, &rec, 1), 0);
    };
}
template <class T> std::function<void(void*)> Check(std::function<void(const T&)> check) {
    return [check](void* r) { check(*static_cast<T*>(r)); };
}

// Values in these cases have to survive both the validators of the fakes and the decimals kept in
// the file, since the checks compare for equality or very near it. Hatch style 310 comes back
// unchanged, whereas 999 would come back as 303.
std::vector<RoundTrip> Cases() {
    std::vector<RoundTrip> v;
    v.push_back({"view", CFG_VIEW,
                 {{"View",
                   "Invert|Negative|Sample|Mirror|Rotation|Scale Mode|Center Mode|Show Erase Outlines|"
                   "Show Paste Outlines|Show Annotations|Scale|Detail Scale|Zoom Step|Scroll Step|HorzBar|VertBar|"
                   "RefWind|RastColor|Display using hairlines|Display using wireframes|Display using monochrome|"
                   "Show Hotspots|Single Click Activation|Highlight Hotspot Range|Scale To Gray|"
                   "Display Row and Column|Annotation Display Mode|Snap to Grid|Snap Orthogonal|Grid Display|"
                   "Grid Colour|Grid Size|Smooth Images|Smooth Text|Smooth Lines|Allow Scroll Outside Image Extents|"
                   "3D View Mode|3D Bounding Box|3D Auto Rotate|3D Model Initial View|3D Animation Style|"
                   "3D Drawing Style|3D Rotate Step|3D Auto Rotate Step|3D Auto Rotate Interval|3D Perspective View|"
                   "3D Default Part Color|3D Surface Rendering"}},
                 Store<CFG_ViewSettings>([](CFG_ViewSettings& r) {
                     r.scaleMode = 2;
                     r.scale = 3.0;
                     r.zoomStep = 1.5f;
                     r.rastColor = 0x102030;
                     r.gridSize = CFG_Measure{CFG_UNIT_MM, 2.5};
                     r.autoRotateStep3D[1] = 7.0;
                     r.surfaceRendering3D = 0;
                 }),
                 Check<CFG_ViewSettings>([](const CFG_ViewSettings& r) {
                     EXPECT_DOUBLE_EQ(r.scale, 3.0);
                     EXPECT_EQ(r.zoomStep, 1.5f);
                     EXPECT_EQ(r.rastColor, 0x102030u);
                     EXPECT_EQ(r.gridSize.unit, CFG_UNIT_MM);
                     EXPECT_DOUBLE_EQ(r.gridSize.value, 2.5);
                     // Step 0 was not touched by the store and still has its default of 5.
                     EXPECT_DOUBLE_EQ(r.autoRotateStep3D[0], 5.0);
                     EXPECT_DOUBLE_EQ(r.autoRotateStep3D[1], 7.0);
                     EXPECT_EQ(r.surfaceRendering3D, 0);
                 })});
    v.push_back(
        {"window", CFG_INITIAL_WINDOW,
         {{"Initial Window",
           "X|Y|Width|Height|Ribbon|Status|ToolBar|3dBar|Maximized|Color Palette|Detail Window|Text Search Window|"
           "Line Width Window|Layers Window|Reference Window|Floating Reference Window|Cross-Section Window|"
           "Detail Window Rect|Line Width Window Rect|Layers Window Rect|Measurement Window Rect|"
           "Layer Compare Window Rect|Single Line Edit Rect|Reference Window Rect|Cross-Section Window Rect|"
           "3D Measurement Tool Window Rect|3D Measurement Tool Window|3D Measurement Tool Linear Units|"
           "3D Measurement Tool Angular Units|tool window type|ribbon window type|3d window type|"
           "tool window location|ribbon window location|3d window location|Symbol Window Rect|Symbol Window|"
           "Measurement Window|Measurement Window Linear Units|Measurement Window Angular Units|"
           "Thumbnails Window Rect|Thumbnails Window|Thumbnails Window Display Mode|"
           "Thumbnails Window Thumbnail Size|Thumbnails Window Tile Mode Rect|Thumbnails Window Page Load Mode|"
           "Model Explorer Window Rect|Model Explorer Window|Transformation Window Rect|Transformation Window"}},
         Store<CFG_InitialWindowSettings>([](CFG_InitialWindowSettings& r) {
             r.width = 1024;
             r.detailRect[0] = 1, r.detailRect[1] = 2, r.detailRect[2] = 3, r.detailRect[3] = 4;
             r.measurementRect1[0] = 9;
             r.measurementRect2[0] = 11;
             r.bar3DWindowLocation[0] = 33, r.bar3DWindowLocation[1] = 44;
             r.measurementLinearUnits = CFG_UNIT_FEET;
             r.thumbnailSize = CFG_Measure{CFG_UNIT_CM, 3.0};
         }),
         Check<CFG_InitialWindowSettings>([](const CFG_InitialWindowSettings& r) {
             EXPECT_EQ(r.width, 1024);
             EXPECT_EQ(std::vector<int32_t>(r.detailRect, r.detailRect + 4), (std::vector<int32_t>{1, 2, 3, 4}));
             // One key holds both measurement rectangles: the second is written last.
             EXPECT_EQ(r.measurementRect1[0], 11);
             EXPECT_EQ(r.measurementRect2[0], 11);
             EXPECT_EQ(r.bar3DWindowLocation[1], 44);
             // The 3D bar's location has a key of its own: setting it leaves the tool window's at
             // 0.
             EXPECT_EQ(r.toolWindowLocation[1], 0);
             EXPECT_EQ(r.measurementLinearUnits, CFG_UNIT_FEET);
             EXPECT_DOUBLE_EQ(r.thumbnailSize.value, 3.0);
         })});
    v.push_back({"print", CFG_PRINT,
                 {{"Print",
                   "Printer|Scale Type|Server Dir|Mode|Tile|Center|Banner|Merge|Bilevel|Print Mode|Dither Value|"
                   "Threshold Value|Print To File|Margins|Copies|Pen Mask Table|Minimum Vector Width|"
                   "Minimum Text Width|Use Small Buffer|Annotations|Hotspots|Page Range|Print Range|"
                   "Enable Automatic Paper Selection|Default Paper Size|Color Management|Loaded Color Profile|"
                   "Selected Color Profile"}},
                 Store<CFG_PrintSettings>([](CFG_PrintSettings& r) {
                     r.annotations = 2;
                     // The key list has one name, Print To File, for both the flag and the file
                     // name, so both have to come back from it. Minimum Vector Width holds a flag
                     // and a measure in the same way.
                     r.printToFile = 1;
                     strcpy(r.printToFileName, "out.prn");
                     r.margins = CFG_Margins{0.25, 0.5, 0.75, 1.0, CFG_UNIT_CM};
                     r.copies[0] = 3;
                     r.minVectorWidthFlag = 1;
                     r.minVectorWidth = CFG_Measure{CFG_UNIT_MM, 0.5};
                     strcpy(r.selectedColorProfile, "sRGB.icc");
                 }),
                 Check<CFG_PrintSettings>([](const CFG_PrintSettings& r) {
                     EXPECT_EQ(r.annotations, 2);
                     EXPECT_EQ(r.printToFile, 1);
                     EXPECT_STREQ(r.printToFileName, "out.prn");
                     EXPECT_DOUBLE_EQ(r.margins.bottom, 1.0);
                     EXPECT_EQ(r.margins.unit, CFG_UNIT_CM);
                     EXPECT_EQ(r.copies[0], 3);
                     EXPECT_EQ(r.minVectorWidthFlag, 1);
                     EXPECT_DOUBLE_EQ(r.minVectorWidth.value, 0.5);
                     EXPECT_STREQ(r.selectedColorProfile, "sRGB.icc");
                 })});
    v.push_back({"fax", CFG_FAX,
                 {{"Fax", "Server Dir|Phone|Faxresmode|Scale Type|Mode|Center|Top Margin|Bottom Margin|Left Margin|"
                          "Right Margin"}},
                 Store<CFG_FaxSettings>([](CFG_FaxSettings& r) {
                     strcpy(r.phone, "555 0100");
                     // Fax margins are held in units of which 1200 make one in the file: 600 is
                     // stored as 0.5, and 1200 stands for 1.
                     r.top = 600;
                     r.right = 1200;
                     r.center = 0;
                 }),
                 Check<CFG_FaxSettings>([](const CFG_FaxSettings& r) {
                     EXPECT_STREQ(r.phone, "555 0100");
                     EXPECT_EQ(r.top, 600);
                     EXPECT_EQ(r.right, 1200);
                     EXPECT_EQ(r.center, 0);
                 })});
    v.push_back({"devmode", CFG_DEVICE_MODE,
                 {{"Device Mode", "Fields|Orientation|Paper Size|Paper Length|Paper Width|Scale|Print Quality|Color|"
                                  "Duplex|YResolution|TTOption|Collate|Form Name|Log Pixels|Bits Per Pel|Pels Width|"
                                  "Pels Height|Display Flags|Display Frequencies"}},
                 Store<CFG_DeviceModeSettings>([](CFG_DeviceModeSettings& r) {
                     r.fields = 0x1F;
                     r.orientation = 2;
                     r.collate = -1;
                     strcpy(r.formName, "A3");
                     r.displayFrequency = 60;
                 }),
                 Check<CFG_DeviceModeSettings>([](const CFG_DeviceModeSettings& r) {
                     EXPECT_EQ(r.fields, 0x1F);
                     EXPECT_EQ(r.orientation, 2);
                     EXPECT_EQ(r.collate, -1);
                     EXPECT_STREQ(r.formName, "A3");
                     EXPECT_EQ(r.displayFrequency, 60);
                 })});
    // Every pen keeps its colour, width and pattern.
    v.push_back({"hpgl", CFG_HPGL,
                 {{"HPGL", PenKeys()}, {"File", "HPGL Color Override"}},
                 Store<CFG_HpglSettings>([](CFG_HpglSettings& r) {
                     for (int n = 0; n < 256; ++n) {
                         CFG_PenEntry& p = r.pens[n];
                         // 255 * 0x010203 is 0x010100FD, the one product that does not fit into 24
                         // bits; the file keeps the low 24, and the check expects 0x0100FD for pen
                         // 255.
                         p.colour = static_cast<uint32_t>(n * 0x010203);
                         // Eighths here and quarters in the pattern are exact in binary and need
                         // three decimals at most, so the text form loses nothing.
                         p.width = CFG_Measure{n % 2 ? CFG_UNIT_MM : CFG_UNIT_INCH, n / 8.0};
                         p.patternCount = n % 5;
                         for (int i = 0; i < p.patternCount; ++i) p.pattern[i] = static_cast<float>(i + n % 3) / 4;
                     }
                     r.portX2 = 40000;
                     r.penStyle = 3;
                     r.colorOverride = 0x123456;
                 }),
                 Check<CFG_HpglSettings>([](const CFG_HpglSettings& r) {
                     for (int n = 0; n < 256; ++n) {
                         const CFG_PenEntry& p = r.pens[n];
                         EXPECT_EQ(p.colour, static_cast<uint32_t>(n * 0x010203) & 0xFFFFFF) << n;
                         EXPECT_DOUBLE_EQ(p.width.value, n / 8.0) << n;
                         EXPECT_EQ(p.width.unit, n % 2 ? CFG_UNIT_MM : CFG_UNIT_INCH) << n;
                         // An ASSERT, because the loop that follows is bounded by the count read
                         // back.
                         ASSERT_EQ(p.patternCount, n % 5) << n;
                         for (int i = 0; i < p.patternCount; ++i)
                             EXPECT_EQ(p.pattern[i], static_cast<float>(i + n % 3) / 4) << n;
                     }
                     EXPECT_EQ(r.portX2, 40000);
                     EXPECT_EQ(r.penStyle, 3);
                     // This one is stored in the section File and not in HPGL, which is why the
                     // case lists two sections.
                     EXPECT_EQ(r.colorOverride, 0x123456);
                 })});
    v.push_back({"tool", CFG_TOOL, {{"Tool", kToolKeys}},
                 Store<CFG_ToolSettings>([](CFG_ToolSettings& r) {
                     r.line.thickness = CFG_Measure{CFG_UNIT_MM, 0.25};
                     r.box.hatchStyle = 310;
                     r.text.rotation = 900;
                     r.dimStyle = 2;
                     strcpy(r.symbolFile, "/sym/a.sym");
                     r.symbolGlyph = 7;
                 }),
                 Check<CFG_ToolSettings>([](const CFG_ToolSettings& r) {
                     EXPECT_DOUBLE_EQ(r.line.thickness.value, 0.25);
                     EXPECT_EQ(r.box.hatchStyle, 310);
                     EXPECT_EQ(r.text.rotation, 900);
                     EXPECT_EQ(r.dimStyle, 2);
                     EXPECT_STREQ(r.symbolFile, "/sym/a.sym");
                     EXPECT_EQ(r.symbolGlyph, 7);
                 })});
    v.push_back({"ascii", CFG_ASCII_TEXT, {{"ASCII Text", "XOffset|YOffset"}},
                 Store<CFG_AsciiTextSettings>([](CFG_AsciiTextSettings& r) { r.yOffset = -12; }),
                 Check<CFG_AsciiTextSettings>([](const CFG_AsciiTextSettings& r) { EXPECT_EQ(r.yOffset, -12); })});
    v.push_back({"ftext", CFG_FORMATTED_TEXT,
                 {{"FormattedText", "PagePresentation|Borders|Ascii Template|Hotspot Trigger String|MsgIfNoMapping|"
                                    "External Loader"}},
                 Store<CFG_FormattedTextSettings>([](CFG_FormattedTextSettings& r) {
                     r.msgIfNoMapping = 1;
                     r.externalLoader = 2;
                     strcpy(r.hotspotTrigger, "!HS!");
                 }),
                 Check<CFG_FormattedTextSettings>([](const CFG_FormattedTextSettings& r) {
                     EXPECT_EQ(r.msgIfNoMapping, 1);
                     EXPECT_EQ(r.externalLoader, 2);
                     EXPECT_STREQ(r.hotspotTrigger, "!HS!");
                 })});
    v.push_back({"search", CFG_TEXT_SEARCH,
                 {{"Text Search", "Search String|Match Case|Whole Words|Search Direction|Text Search Rect|"
                                  "Text Search Highlight Colour|Text Search Highlight Blink|Language Group"}},
                 Store<CFG_TextSearchSettings>([](CFG_TextSearchSettings& r) {
                     strcpy(r.searchString, "needle");
                     r.rect[1] = 50;
                     // 204 is one of the two charsets that the fake font library can turn into a
                     // script name and back.
                     r.charset = 204;
                 }),
                 Check<CFG_TextSearchSettings>([](const CFG_TextSearchSettings& r) {
                     EXPECT_STREQ(r.searchString, "needle");
                     EXPECT_EQ(r.rect[1], 50);
                     EXPECT_EQ(r.charset, 204);
                 })});
    v.push_back({"ui", CFG_UI_PREFERENCES,
                 {{"User Interface Preferences",
                   "Button Size|Button Graying|Idle Sketch Lag Time|Object MER Colour|WorkGroup MER Colour|"
                   "SketchTool Colour|Use Dialog for Text Entry|Open & Save Dialog Style|Open Files In Order Selected|"
                   "Rotate Key|Pan Key|Zoom Key|Display Vector File DPI"}},
                 Store<CFG_UIPreferences>([](CFG_UIPreferences& r) {
                     r.zoomKey = 65;
                     r.sketchToolColour = 0x0000FF;
                 }),
                 Check<CFG_UIPreferences>([](const CFG_UIPreferences& r) {
                     EXPECT_EQ(r.zoomKey, 65);
                     EXPECT_EQ(r.sketchToolColour, 0x0000FFu);
                 })});
    v.push_back({"util", CFG_UTILITIES, {{"Utilities", "Despeckle size"}},
                 Store<CFG_UtilitiesSettings>([](CFG_UtilitiesSettings& r) { r.despeckle[3] = 4; }),
                 Check<CFG_UtilitiesSettings>([](const CFG_UtilitiesSettings& r) {
                     // The store changes the last number; 7, 7 and 0 are the defaults.
                     EXPECT_EQ(std::vector<int32_t>(r.despeckle, r.despeckle + 4), (std::vector<int32_t>{7, 7, 0, 4}));
                 })});
    v.push_back({"palette", CFG_COLOR_PALETTE,
                 {{"Color Palette", "Color 0|Color 1|Color 2|Color 3|Color 4|Color 5|Color 6|Color 7|Color 8|Color 9|"
                                    "Color Ten|Color Eleven|Color Twelve|Color Thirteen|Color Fourteen|Color Fifteen"}},
                 Store<CFG_ColorPalette>([](CFG_ColorPalette& r) { r.colours[15] = 0x010203; }),
                 Check<CFG_ColorPalette>([](const CFG_ColorPalette& r) {
                     EXPECT_EQ(r.colours[15], 0x010203u);
                     // Colour 10 is stored under Color Ten: from ten on the key names are words.
                     EXPECT_EQ(r.colours[10], 0x800000u);
                 })});
    v.push_back({"watermark", CFG_WATERMARK,
                 {{"WATERMARK", "prompt before stamp|prompt before banner|View|Print|Colour|Font size|Font|"
                                "Banner font height|Banner font|Topmost|Banner Info 1|Banner Info 2|Banner Info 3|"
                                "Banner Info 4|Banner Info 5|Banner Info 6|Watermark message 1|Watermark message 2|"
                                "Watermark message 3|Watermark message 4|Watermark message 5|Watermark message 6|"
                                "Watermark message 7|Watermark message 8"}},
                 Store<CFG_WatermarkSettings>([](CFG_WatermarkSettings& r) {
                     r.topmost = 1;
                     // Made with AllocText because the live record takes the texts over when the
                     // copy is stored and later frees them. hasMessages is left alone;
                     // WatermarkWrite works it out from the pointers.
                     r.messages[6] = vx::cfg::AllocText("seventh");
                     r.messages[7] = vx::cfg::AllocText("eighth\r\nline two");
                     r.banner[0] = vx::cfg::AllocText("banner one");
                 }),
                 Check<CFG_WatermarkSettings>([](const CFG_WatermarkSettings& r) {
                     EXPECT_EQ(r.topmost, 1);
                     EXPECT_EQ(r.hasMessages, 1);
                     ASSERT_NE(r.messages[6], nullptr);
                     ASSERT_NE(r.messages[7], nullptr);   // a set seventh keeps the eighth
                     EXPECT_STREQ(r.messages[7], "eighth\r\nline two");
                     ASSERT_NE(r.banner[0], nullptr);
                     EXPECT_STREQ(r.banner[0], "banner one");
                 })});
    v.push_back({"measure", CFG_MEASUREMENT_WINDOW,
                 {{"Measurement Window", "tool|accuracy|show|SnapTo On|SnapTo Endpoint|SnapTo Midpoint|SnapTo Center|"
                                         "SnapTo Node|SnapTo Quadrant|SnapTo Insertion|SnapTo X Spacing|"
                                         "SnapTo Y Spacing|SnapTo Marker Size|SnapTo Marker Color"}},
                 Store<CFG_MeasurementWindowSettings>([](CFG_MeasurementWindowSettings& r) {
                     r.accuracy = 5;
                     r.snapNode = 1;
                     r.ySpacing = CFG_Measure{CFG_UNIT_MM, 4.0};
                 }),
                 Check<CFG_MeasurementWindowSettings>([](const CFG_MeasurementWindowSettings& r) {
                     EXPECT_EQ(r.accuracy, 5);
                     EXPECT_EQ(r.snapNode, 1);
                     EXPECT_DOUBLE_EQ(r.ySpacing.value, 4.0);
                     ASSERT_EQ(LST_Count(r.show), 10);
                     EXPECT_EQ(r.show[9], 10);
                 })});
    v.push_back({"3d", CFG_3D,
                 {{"3D", "Translation Step|Translation Step Units|Rotation Step|Rotation Step Units|Scale Step|"
                         "Display Face Information|3D Dimension Markup Color|3D Text Markup Color|3D Vertex Color|"
                         "3D Vertex Size|3D Vertex Shape|Linear Measurement Unit|Measurement Accuracy"}},
                 Store<CFG_3DSettings>([](CFG_3DSettings& r) {
                     r.scaleStep = 1.5;
                     r.rotationUnits = CFG_UNIT_RADIANS;
                 }),
                 Check<CFG_3DSettings>([](const CFG_3DSettings& r) {
                     EXPECT_DOUBLE_EQ(r.scaleStep, 1.5);
                     EXPECT_EQ(r.rotationUnits, CFG_UNIT_RADIANS);
                 })});
    v.push_back({"cold", CFG_COLD,
                 {{"COLD Formatting", "Overlay Type|Units|Top Offset|Left Offset|Characters Per Inch|Lines Per Inch|"
                                      "Orientation|Overlay Filename"}},
                 Store<CFG_ColdSettings>([](CFG_ColdSettings& r) {
                     r.unit = CFG_UNIT_LINES;
                     r.topOffset = 0.5;
                     strcpy(r.overlayFile, "form.ovl");
                 }),
                 Check<CFG_ColdSettings>([](const CFG_ColdSettings& r) {
                     EXPECT_EQ(r.unit, CFG_UNIT_LINES);
                     EXPECT_DOUBLE_EQ(r.topOffset, 0.5);
                     EXPECT_STREQ(r.overlayFile, "form.ovl");
                 })});
    v.push_back({"pagesizes", CFG_PAGE_SIZES,
                 {{"Custom Page Sizes", "Removed Default Page Sizes|Wide Board"}},
                 [](uint32_t c) {
                     // Page sizes hang on the live record as a list changed through its own
                     // functions, so this case edits the live record and not a copy. Deleting
                     // default size 14 marks it as removed, and the first custom size gets id 43,
                     // one past the 42 defaults.
                     auto* h = static_cast<CFG_PageSizes*>(CFG_GetDefaults(c, 0));
                     ASSERT_EQ(CFG_DeletePageSize(&h->list, 14), 0);
                     CFG_PageSizeEntry e = SizeEntry("Wide Board", CFG_UNIT_MM, 900, 300.5);
                     int32_t id = 0;
                     ASSERT_NE(CFG_AddCustomPageSize(h->list, &id, &e, 0), nullptr);
                     EXPECT_EQ(id, 43);
                     ASSERT_EQ(CFG_SetDefaults(c, h, 1), 0);
                 },
                 Check<CFG_PageSizes>([](const CFG_PageSizes& r) {
                     EXPECT_EQ(LST_Count(r.list), 43);
                     ASSERT_NE(CFG_GetPageSize(r.list, 14), nullptr);
                     EXPECT_EQ(CFG_GetPageSize(r.list, 14)->removed, 1);
                     const CFG_PageSizeEntry* e = CFG_GetPageSize(r.list, 43);
                     ASSERT_NE(e, nullptr);
                     EXPECT_EQ(e->flags, CFG_PAGE_CUSTOM);
                     EXPECT_DOUBLE_EQ(e->height, 300.5);
                     EXPECT_EQ(e->unit, CFG_UNIT_MM);
                 })});
    return v;
}

// Runs the cases through two writes. The first file is compared with the expected sections and
// keys, then read after a close and checked. Except for page sizes, the record read back is
// written to a second file, whose values have to equal the first, so a value that shifts a little
// on its way through text shows up in that last step.
TEST_F(Categories, EveryWriterListsItsKeysAndTheRecordComesBack) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    for (const RoundTrip& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string file = Fresh(c.name);
        c.store(c.category);
        Seen seen = Peer(file);
        std::set<std::string> sections;
        for (auto& s : seen) sections.insert(s.first);
        std::set<std::string> expectedSections;
        for (auto& k : c.keys) expectedSections.insert(k.first);
        EXPECT_EQ(sections, expectedSections);
        for (auto& k : c.keys) EXPECT_EQ(Keys(seen, k.first), LowerSet(k.second)) << k.first;
        // Drops the live record, so that what follows comes from the file and not from memory.
        CFG_CloseLib();
        void* back = CFG_GetDefaults(c.category, 0);
        ASSERT_NE(back, nullptr);
        c.check(back);
        // The record read back writes the same file again, key for key.
        if (c.category == CFG_PAGE_SIZES) continue;   // written only when changed
        std::string again = dir_ + "/" + c.name + "-again.ini";
        // The switch is made without a close, so the record stays loaded and goes into the new
        // file as read.
        vx::cfg::ChooseSettingsFile(again);
        ini_ = again;
        ASSERT_EQ(CFG_SetDefaults(c.category, nullptr, 1), 0);
        Seen second = Peer(again);
        for (auto& k : c.keys) EXPECT_EQ(second[k.first], seen[k.first]) << k.first;
    }
}

// Checks the written text itself, where the round trip would accept another form as long as it
// read back the same. Records are changed in place through Live, except for the watermark, whose
// refresh depends on a separate copy.
TEST_F(Categories, ValueFormsInTheFile) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Fresh("forms");
    auto* cold = Live<CFG_ColdSettings>(CFG_COLD);
    cold->unit = CFG_UNIT_LINES;
    ASSERT_EQ(CFG_SetDefaults(CFG_COLD, nullptr, 1), 0);
    auto* w = Live<CFG_WatermarkSettings>(CFG_WATERMARK);
    CFG_WatermarkSettings copy = *w;
    copy.messages[0] = vx::cfg::AllocText("top\r\nbottom");
    ASSERT_EQ(CFG_SetDefaults(CFG_WATERMARK, &copy, 1), 0);
    // hasMessages went from 0 to 1 with this store, which causes one refresh.
    EXPECT_EQ(Fakes::refreshes, 1);
    auto* util = Live<CFG_UtilitiesSettings>(CFG_UTILITIES);
    util->despeckle[0] = 5;
    ASSERT_EQ(CFG_SetDefaults(CFG_UTILITIES, nullptr, 1), 0);
    auto* fax = Live<CFG_FaxSettings>(CFG_FAX);
    fax->left = 600;
    ASSERT_EQ(CFG_SetDefaults(CFG_FAX, nullptr, 1), 0);
    auto* win = Live<CFG_InitialWindowSettings>(CFG_INITIAL_WINDOW);
    win->measureTool3DAngularUnits = CFG_UNIT_RADIANS;
    ASSERT_EQ(CFG_SetDefaults(CFG_INITIAL_WINDOW, nullptr, 1), 0);
    Seen seen = Peer(ini_);
    EXPECT_EQ(seen["COLD Formatting"]["units"], "LINES");
    EXPECT_EQ(seen["WATERMARK"]["watermark message 1"], "top\\nbottom");
    EXPECT_EQ(seen["WATERMARK"]["font size"], "10.00000000 pts");
    EXPECT_EQ(seen["Utilities"]["despeckle size"], "5,7,0,0");
    EXPECT_EQ(seen["Fax"]["left margin"], "0.5");
    EXPECT_EQ(seen["Initial Window"]["3d measurement tool angular units"], "rad");
    EXPECT_EQ(seen["Initial Window"].count("save"), 0u);
}

// ---- Read rules ---------------------------------------------------------------------------

TEST_F(Categories, ReadRulesOfTheSmallerCategories) {
    // One seeded file covers the reading rules of many categories: limits, values that depend on
    // other keys, and keys found in a section other than the category's own.
    Seed("[View]\nScale Mode=1\nScale=3\nDetail Scale=0.001\nDisplay Page Outline=1\n"
         "Display Raster Page Outline=1\n"
         "[Edit]\nGridXY=0.5 in\nObject MER Colour=1,2,3\n"
         "[Initial Window]\n3d window location=5,6\n"
         "[Fax]\nTop Margin=0.5\nBottom Margin=-1\nLeft Margin=100\n"
         "[Print]\nPrint Tiling Option=1\nDIN19052-4 Tiling Overlap X=50\nScale Type=1\nMode=1\n"
         "[Utilities]\nDespeckle size=5,3,9\n"
         "[COLD Formatting]\nUnits=lines\n"
         "[Text Search]\nSearch String=0123456789012345678901234567890123456789ABC\nLanguage Group=Cyrillic\n"
         "[DGN Fonts]\nDGNFont003=\"Alpha\", 3\nDGNFont005=\"Beta\", 0\nDGNFont007=\"Gamma\",\t-7\n"
         "DGNFont009=Delta, 9\n");
    auto* v = Live<CFG_ViewSettings>(CFG_VIEW);
    // Scale=3 gives way to 1 with Scale Mode=1; the round trip case sets scaleMode to 2 and keeps
    // its 3.
    EXPECT_DOUBLE_EQ(v->scale, 1.0);
    EXPECT_FLOAT_EQ(v->detailScale, 0.01f);
    EXPECT_EQ(v->displayRasterPageOutline, 0);
    // View has no Grid Size here, so the size comes from GridXY in the section Edit.
    EXPECT_EQ(v->gridSize.unit, CFG_UNIT_INCH);
    EXPECT_DOUBLE_EQ(v->gridSize.value, 0.5);
    auto* w = Live<CFG_InitialWindowSettings>(CFG_INITIAL_WINDOW);
    EXPECT_EQ(w->bar3DWindowLocation[0], 5);
    EXPECT_EQ(w->toolWindowLocation[0], 0);
    auto* f = Live<CFG_FaxSettings>(CFG_FAX);
    // With 1200 per unit, 0.5 becomes 600 and -1 is cut to 0. 100 would be 120000, too much for a
    // signed 16-bit number, and stops at 32767.
    EXPECT_EQ(f->top, 600);
    EXPECT_EQ(f->bottom, 0);
    EXPECT_EQ(f->left, 32767);   // clamped, not wrapped
    auto* p = Live<CFG_PrintSettings>(CFG_PRINT);
    EXPECT_EQ(p->overlapX, 100);
    // With Print Tiling Option=1 the seeded scale type 1 and mode 1 are read as 2 and 4.
    EXPECT_EQ(p->scaleType, 2);
    EXPECT_EQ(p->mode, 4);
    EXPECT_EQ(p->banner, 0);
    EXPECT_EQ(p->tiling, 1);
    auto* u = Live<CFG_UtilitiesSettings>(CFG_UTILITIES);
    // Three numbers are given; the fourth place repeats the last of them.
    EXPECT_EQ(std::vector<int32_t>(u->despeckle, u->despeckle + 4), (std::vector<int32_t>{5, 3, 9, 9}));
    auto* ui = Live<CFG_UIPreferences>(CFG_UI_PREFERENCES);
    // Read from Edit: 1,2,3 becomes one byte each, the first on top.
    EXPECT_EQ(ui->objectMerColour, 0x010203u);
    EXPECT_EQ(Live<CFG_ColdSettings>(CFG_COLD)->unit, CFG_UNIT_LINES);
    auto* s = Live<CFG_TextSearchSettings>(CFG_TEXT_SEARCH);
    EXPECT_EQ(strlen(s->searchString), 39u);
    EXPECT_EQ(s->charset, 204);
    auto* d = Live<CFG_DgnFont>(CFG_DGN_FONTS);
    ASSERT_NE(d, nullptr);
    // The record returned is Gamma: the tab before -7 is skipped, and the Delta line after it,
    // whose name has no quotes, does not take its place.
    EXPECT_STREQ(d->name, "Gamma");
    EXPECT_EQ(d->number, -7);
    EXPECT_EQ(CFG_SetDefaults(CFG_DGN_FONTS, d, 1), -1);
    EXPECT_EQ(CFG_SetDefaults(CFG_SCAN, nullptr, 1), -1);
    EXPECT_DOUBLE_EQ(Live<CFG_MeasurementWindowSettings>(CFG_MEASUREMENT_WINDOW)->xSpacing.value, 20.0);
}

// Covers two side entrances to records: the notify units of the API category and the attributes of
// the COLD format. before holds the file's text midway, and the comparisons with it show that
// storing the API category and setting COLD attributes leave the file alone.
TEST_F(Categories, ApiAndColdAttributes) {
    Seed("[API]\nDDE Server Name=Other\nNotify Mouse Units=3\n[COLD Formatting]\nLines Per Inch=6\n");
    auto* a = Live<CFG_ApiSettings>(CFG_API);
    EXPECT_STREQ(a->ddeServer, "Other");
    EXPECT_STREQ(a->ddeTopic, "Imaging");
    EXPECT_EQ(CFG_GetAPINotifyUnits(vx::cfg::K_API_NOTIFY_MOUSE_UNITS), 3);
    CFG_SetAPINotifyUnits(5, vx::cfg::K_API_NOTIFY_HOTSPOT_UNITS);
    EXPECT_EQ(CFG_GetAPINotifyUnits(vx::cfg::K_API_NOTIFY_HOTSPOT_UNITS), 5);
    EXPECT_EQ(CFG_GetAPINotifyUnits(vx::cfg::K_API_TRACE_LEVEL), -1);
    std::string before = ReadAll(ini_);
    EXPECT_EQ(CFG_SetDefaults(CFG_API, a, 1), 0);
    EXPECT_EQ(ReadAll(ini_), before);

    // 77 is a marker: an unknown format id has to leave out alone, while a known format with the
    // unknown attribute 99 sets it to 0.
    VXLPARAM out = 77;
    CFG_GetFormatAttribute(0x12345678, 6, &out);
    EXPECT_EQ(out, 77);
    CFG_GetFormatAttribute(CFG_COLD_FORMAT_1, 6, &out);
    EXPECT_EQ(out, 6);
    double top = 1.25;
    // A double does not go by value: its address is passed in, and the getter hands back the
    // address of the stored value. Set on format 2 and read on format 1, the value is the same, so
    // both formats share one record.
    CFG_SetFormatAttribute(CFG_COLD_FORMAT_2, 3, reinterpret_cast<VXLPARAM>(&top));
    CFG_SetFormatAttribute(CFG_COLD_FORMAT_2, 8, reinterpret_cast<VXLPARAM>("over.lay"));
    CFG_GetFormatAttribute(CFG_COLD_FORMAT_1, 3, &out);
    EXPECT_DOUBLE_EQ(*reinterpret_cast<const double*>(out), 1.25);
    CFG_GetFormatAttribute(CFG_COLD_FORMAT_1, 8, &out);
    EXPECT_STREQ(reinterpret_cast<const char*>(out), "over.lay");
    CFG_GetFormatAttribute(CFG_COLD_FORMAT_1, 99, &out);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(ReadAll(ini_), before);
}

// ---- Pen files ---------------------------------------------------------------

TEST_F(Categories, PenFilesLoadWithTheirWidthsUnitsAndColours) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    // Loading a pen file replaces the whole pen table: pen 3, changed by hand, takes the file's
    // values, and pen 4, seeded in the settings file but absent from the pen file, falls back to
    // its built-in entry. A file that cannot be found leaves the table as it was.
    Seed("[HPGL]\nPen 4=1 in 1\n");
    CFG_PenEntry changed{CFG_Measure{CFG_UNIT_MM, 9.0}, 0x123456, 0, {}};
    // Success gives back the pen number. 256 is one past the last pen and gives -1.
    ASSERT_EQ(CFG_SetPenSettings(3, &changed), 3);
    EXPECT_EQ(CFG_SetPenSettings(256, &changed), -1);

    FLR_FileSpec missing{};
    strcpy(missing.name, "nothing.pen");
    strcpy(missing.folder, dir_.c_str());
    auto* h = Live<CFG_HpglSettings>(CFG_HPGL);
    // The record is copied first so that the pens can be compared byte for byte after the failed
    // load.
    CFG_HpglSettings before = *h;
    EXPECT_NE(CFG_LoadPenSettings(&missing), 0);
    EXPECT_EQ(memcmp(h->pens, before.pens, sizeof before.pens), 0);

    std::string pens = dir_ + "/plotter.pen";
    ASSERT_EQ(RunCatPeer("penfile", pens), 0);
    FLR_FileSpec spec{};
    strcpy(spec.name, "plotter.pen");
    strcpy(spec.folder, dir_.c_str());
    ASSERT_EQ(CFG_LoadPenSettings(&spec), 0);
    CFG_PenEntry p{};
    ASSERT_EQ(CFG_GetPenSettings(3, &p), 0);
    EXPECT_DOUBLE_EQ(p.width.value, 0.35);
    EXPECT_EQ(p.width.unit, CFG_UNIT_MM);
    EXPECT_EQ(p.colour, 0x00FF00u);
    ASSERT_EQ(CFG_GetPenSettings(7, &p), 0);
    EXPECT_EQ(p.colour, 0x0A141Eu);
    EXPECT_EQ(p.width.unit, CFG_UNIT_INCH);
    ASSERT_EQ(p.patternCount, 4);
    EXPECT_EQ(std::vector<float>(p.pattern, p.pattern + 4), (std::vector<float>{2, 1, 0.5f, 1}));
    ASSERT_EQ(CFG_GetPenSettings(200, &p), 0);
    EXPECT_EQ(p.colour, 0xFFFFFFu);   // index 254 is out of range and validated
    EXPECT_EQ(p.width.unit, CFG_UNIT_POINTS);
    // A pen the file does not name goes back to its built-in entry.
    ASSERT_EQ(CFG_GetPenSettings(4, &p), 0);
    EXPECT_EQ(p.colour, 0xFFFF00u);
    EXPECT_DOUBLE_EQ(p.width.value, 0.0);
}

// ---- The tool record's special cases ---------------------------------------

TEST_F(Categories, ToolSpecialCases) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    // Each row seeds one key, checks the field it fills and then the text the field is stored as.
    // The last column differs from the second where a value was corrected: 0 for Icon Index is
    // stored as 1, and hatch style 999 as 303.
    struct Case {
        const char* key;
        const char* value;
        std::function<void(const CFG_ToolSettings&)> held;
        const char* written;
    };
    // Icon Index counts from 1 in the file and from 0 in the record, so 3 is held as 2, while 0 is
    // held as 0 and stored as 1. Several styles share one word; Arrowheads Solid, for example,
    // sits in bits 13 and 14 of arrowStyle, hence the shifts.
    const Case kCases[] = {
        {"Arrowheads Solid", "5", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.arrowStyle >> 13 & 3, 1u); }, "1"},
        {"Icon Index", "3", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.iconIndex, 2); }, "3"},
        {"Icon Index", "0", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.iconIndex, 0); }, "1"},
        {"Text Font", "Arial <Greek>",
         [](const CFG_ToolSettings& t) {
             // The script in angle brackets is split from the name and held as charset 161, then
             // joined on again for the file.
             EXPECT_STREQ(t.text.font, "Arial");
             EXPECT_EQ(t.text.charset, 161);
         },
         "Arial <Greek>"},
        {"Annotation Text Font", "Courier",
         [](const CFG_ToolSettings& t) { EXPECT_EQ(t.annotation.charset, 1); }, "Courier"},
        {"Text Background Mode", "5", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.text.style >> 14 & 7, 0u); }, "0"},
        {"Arc Is Arc", "3", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.arcWord & 3, 3u); }, "3"},
        {"Circle Hatch Style", "999", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.circle.hatchStyle, 303); }, "303"},
        {"Erase Area Tool", "7", [](const CFG_ToolSettings& t) { EXPECT_EQ(t.eraseTool, 3); }, "3"},
        {"Line Thickness", "2 parsecs",
         [](const CFG_ToolSettings& t) { EXPECT_EQ(t.line.thickness.unit, CFG_UNIT_PIXELS); }, "2.00000000 pels"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Fresh("tool");
        // Comes after Fresh, which picks the path but makes no file; the next read then finds this
        // one key.
        WriteAll(ini_, std::string("[Tool]\n") + c.key + "=" + c.value + "\n");
        c.held(*Live<CFG_ToolSettings>(CFG_TOOL));
        ASSERT_EQ(CFG_SetDefaults(CFG_TOOL, nullptr, 1), 0);
        // configparser lowercases option names, so the key is looked up in lower case.
        EXPECT_EQ(Peer(ini_)["Tool"][vx::cfg::Lower(c.key, strlen(c.key))], c.written);
    }
    // A symbol file is handed to the system.
    Fresh("symbol");
    WriteAll(ini_, "[Tool]\nSymbol Filename=/s/x.sym\n");
    Live<CFG_ToolSettings>(CFG_TOOL);
    ASSERT_EQ(Fakes::properties.size(), 1u);
    EXPECT_EQ(Fakes::properties[0], (std::pair<int32_t, std::string>{117, "/s/x.sym"}));
}

// The seeded section is there so that the settings file exists while Tool is missing from it; the
// values below are thus the built-in defaults.
TEST_F(Categories, NoToolSectionGivesValidatedDefaults) {
    Seed("[System]\nView Mode=1\n");
    const CFG_ToolSettings& t = *Live<CFG_ToolSettings>(CFG_TOOL);
    EXPECT_EQ(t.line.thickness.unit, CFG_UNIT_INCH);
    EXPECT_DOUBLE_EQ(t.line.thickness.value, 0.005);
    EXPECT_EQ(t.line.colour, 0xFF0000u);
    EXPECT_DOUBLE_EQ(t.rubout.thickness.value, 0.1);
    EXPECT_EQ(t.rubout.colour, 0u);
    EXPECT_EQ(t.highlighter.colour, 0xFFFF00u);
    EXPECT_DOUBLE_EQ(t.arrowHeadLength.value, 0.15);
    // Packed styles are shifted down and masked to reach one field: bits 13 and 14 here, bits 21
    // to 23 and 17 to 18 for the texts below.
    EXPECT_EQ(t.arrowStyle >> 13 & 3, 1u);
    EXPECT_EQ(t.circle.hatchStyle, 303);
    EXPECT_EQ(t.eraseTool, 3);
    EXPECT_EQ(t.pasteColour, 0x808080u);
    EXPECT_EQ(t.text.weight.unit, CFG_UNIT_PIXELS);
    EXPECT_EQ(t.text.style >> 21 & 7, 1u);
    EXPECT_STREQ(t.text.font, "Times New Roman");
    EXPECT_EQ(t.text.charset, 1);
    EXPECT_EQ(t.annotation.style >> 17 & 3, 1u);
    EXPECT_EQ(t.hotspotFill, 1u);
    EXPECT_EQ(t.hotspotPrompt & 3, 1u);
    EXPECT_EQ(t.iconIndex, 0);
    EXPECT_STREQ(t.dimTextFont, "Times New Roman");
    EXPECT_EQ(t.symbolFile[0], 0);
}

// ---- Dash styles and hatch patterns -----------------------------------------

TEST_F(Categories, DashedLinesKeysMakeAndFixStyles) {
    // In place before the read, since the message about the bad key is logged during it.
    LogCapture log;
    Seed("[Dashed Lines]\ncustom=1, mm, 10, -2, 2, -2\nbroken=1 mm 4 2\nDASHED=3 cm 5 -5\nempty=\n");
    auto* table = Live<CFG_DashRecord>(CFG_DASHED_LINES);
    ASSERT_NE(table, nullptr);
    std::vector<const CFG_DashRecord*> all;
    for (const CFG_DashRecord* r = table; r; r = r->next) all.push_back(r);
    // Five built-in styles plus custom and broken. DASHED changes a built-in one and the empty key
    // adds none.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0]->stringId, 1077);
    EXPECT_EQ(all[3]->count, 4);
    const CFG_DashRecord* custom = all[5];
    EXPECT_STREQ(custom->name, "custom");
    // appendDash of the fakes counts on from the last built-in style.
    EXPECT_EQ(custom->id, 5);
    EXPECT_EQ(custom->unit, CFG_UNIT_MM);
    EXPECT_EQ(custom->pattern, 1);
    ASSERT_EQ(custom->count, 4);
    EXPECT_EQ(std::vector<double>(custom->lengths, custom->lengths + 4), (std::vector<double>{10, -2, 2, -2}));
    const CFG_DashRecord* broken = all[6];
    // 4 and 2 are both positive, so dashes and spaces do not alternate. The style is kept, with
    // the lengths 1000 and 0 in place of the bad ones.
    ASSERT_EQ(broken->count, 2);
    EXPECT_DOUBLE_EQ(broken->lengths[0], 1000.0);
    EXPECT_DOUBLE_EQ(broken->lengths[1], 0.0);
    EXPECT_NE(log.Added().find("Bad dash definition broken. Alternate the +ve dash with the -ve space."),
              std::string::npos)
        << log.Added();
    // A key naming a built-in style changes it.
    EXPECT_EQ(all[1]->unit, CFG_UNIT_CM);
    EXPECT_EQ(all[1]->pattern, 3);
    EXPECT_DOUBLE_EQ(all[1]->lengths[0], 5.0);
    EXPECT_EQ(CFG_SetDefaults(CFG_DASHED_LINES, nullptr, 1), 0);
    EXPECT_EQ(CFG_SetDefaults(CFG_HATCHING, nullptr, 1), -1);
}

// Reads the hatch table twice, without and with a pattern file. The file's two patterns come first
// and the 13 built-in ones bring the total to 15, which is why index 0 is GRID in the second table
// and a built-in pattern in the first.
TEST_F(Categories, HatchFileFamiliesAndTheBuiltIns) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Seed("[System]\nView Mode=1\n");
    // No file: exactly the built-in patterns.
    auto* none = static_cast<FakeHatch*>(CFG_GetDefaults(CFG_HATCHING, 0));
    ASSERT_NE(none, nullptr);
    ASSERT_EQ(none->patterns.size(), 13u);
    EXPECT_EQ(none->patterns[0].first, "BITMAP DEFAULT NONE");
    EXPECT_EQ(none->patterns[10].first, "VECTOR DEFAULT DBL45");
    ASSERT_EQ(none->patterns[10].second.size(), 2u);
    EXPECT_DOUBLE_EQ(none->patterns[10].second[1].angle, 135.0);
    EXPECT_EQ(none->patterns[10].second[1].colour, 0xFF0000u);
    EXPECT_EQ(none->patterns[12].second[0].kind, CFG_HATCH_BUILT_IN);

    ASSERT_EQ(RunCatPeer("hatchfile", dir_ + "/engine/image.pat"), 0);
    // The 1 asks for a reload; the table from the first read would otherwise stay in use.
    auto* t = static_cast<FakeHatch*>(CFG_GetDefaults(CFG_HATCHING, 1));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->patterns.size(), 15u);
    auto& grid = t->patterns[0];
    EXPECT_EQ(grid.first, "GRID");
    // The later "*grid" keeps the first family and adds its own.
    ASSERT_EQ(grid.second.size(), 2u);
    EXPECT_DOUBLE_EQ(grid.second[0].dy, 0.125);
    EXPECT_EQ(grid.second[0].count, 0);
    EXPECT_DOUBLE_EQ(grid.second[1].angle, 45.0);
    EXPECT_DOUBLE_EQ(grid.second[1].x, 1.0);
    EXPECT_DOUBLE_EQ(grid.second[1].dy, 4.0);
    EXPECT_EQ(grid.second[1].count, 4);
    EXPECT_EQ(grid.second[1].kind, CFG_HATCH_FROM_FILE);
    EXPECT_EQ(grid.second[1].colour, 0xFFFFFFu);
    EXPECT_EQ(t->patterns[1].first, "BRICK");
    EXPECT_DOUBLE_EQ(t->patterns[1].second[0].dy, 0.25);
}

TEST_F(Categories, HatchFileWithTwoFamiliesMakesOnePattern) {
    Seed("[System]\nView Mode=1\n");
    // The name ends at the comma. The first number of a line is the angle, and numbers after the
    // fifth are dash lengths: 0.5 and -0.5 give the second family a count of 2.
    WriteAll(dir_ + "/engine/image.pat", "*CROSS, two families\n0,0,0,0,1\n90,0,0,0,1,0.5,-0.5\n");
    // Called directly, so the table holds the file's one pattern without the built-in ones.
    void* t = CFG_ReadHatchFile();
    ASSERT_NE(t, nullptr);
    auto* h = static_cast<FakeHatch*>(t);
    ASSERT_EQ(h->patterns.size(), 1u);
    EXPECT_EQ(h->patterns[0].first, "CROSS");
    ASSERT_EQ(h->patterns[0].second.size(), 2u);
    EXPECT_DOUBLE_EQ(h->patterns[0].second[1].angle, 90.0);
    EXPECT_EQ(h->patterns[0].second[1].count, 2);
}

// ---- The printer list and page sizes ---------------------------------------

os::printer::Printer Printer(const char* name, const char* driver, const char* port, uint32_t attributes = 0) {
    os::printer::Printer p;
    p.name = name;
    p.driver = driver;
    p.port = port;
    p.attributes = attributes;
    return p;
}

// Flattens the linked list to name and kind in list order, so that one comparison covers content,
// order and length.
std::vector<std::pair<std::string, int32_t>> List(const CFG_PrintSettings& p) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const CFG_PrinterEntry* e = p.printers; e; e = e->next) out.push_back({e->name, e->kind});
    return out;
}

// Joins the system's printers with the PlotDevices section. Office Jet shows up under the name
// front desk, plotter is taken because its section has an Exec line, and noexec is left out
// because its section has none.
TEST_F(Categories, PrinterListOrderKindsAndTheCurrentPrinter) {
    os::printer::Set({Printer("Laser", "drv1", "LPT1:"), Printer("Office Jet", "drv2", "USB1:", 4)});
    Seed("[Print]\nPrinter=plotter\n"
         "[PlotDevices]\nplotter=PLOTSEC,QUOREL\nnoexec=EMPTYSEC,QUOREL\nfront desk=Office,Windows\n"
         "[PLOTSEC]\nExec=/usr/bin/plot -q\nTimestamp=Y\nPrinter Can Rotate=0\nFormat=3\nScale=2:1\n"
         "[EMPTYSEC]\nScale=1\n");
    // Closed to others before the read, since an Exec line counts just from such a file.
    chmod(ini_.c_str(), 0600);
    auto* p = Live<CFG_PrintSettings>(CFG_PRINT);
    EXPECT_EQ(List(*p), (std::vector<std::pair<std::string, int32_t>>{
                            {"Laser", 1}, {"front desk", 1}, {"plotter", 2}, {"FileNet Print", 3}}));
    ASSERT_NE(p->current, nullptr);
    EXPECT_STREQ(p->current->name, "plotter");
    EXPECT_STREQ(p->current->exec, "/usr/bin/plot -q");
    EXPECT_STREQ(p->current->driver, "PLOTSEC");
    EXPECT_EQ(p->current->timestamp, 1);
    EXPECT_EQ(p->current->canRotate, 0);
    EXPECT_EQ(p->current->format, 3);
    EXPECT_STREQ(p->current->banner, "none");

    // The plot device's own section gets its scale and time stamp; the banner stays unset.
    ASSERT_EQ(CFG_SetDefaults(CFG_PRINT, nullptr, 1), 0);
    // Name, driver and port joined by commas; the port is empty here.
    EXPECT_EQ(os::profile::GetString(ini_, "Print", "Printer", ""), "plotter,PLOTSEC,");
    EXPECT_EQ(os::profile::GetString(ini_, "PLOTSEC", "Timestamp", ""), "Y");
    EXPECT_EQ(os::profile::GetString(ini_, "PLOTSEC", "Banner", "unset"), "unset");

    // A settings file that others may write gives no program to run.
    chmod(ini_.c_str(), 0666);
    // With 0666 plotter is gone from the list, while the two system printers and the last entry
    // remain.
    p = Live<CFG_PrintSettings>(CFG_PRINT, 1);
    EXPECT_EQ(List(*p), (std::vector<std::pair<std::string, int32_t>>{
                            {"Laser", 1}, {"front desk", 1}, {"FileNet Print", 3}}));
    chmod(ini_.c_str(), 0600);
}

// Steps through what happens when the printer list falls short: no printers, no default flag, a
// failing enumeration and a level that is not supported. The steps build on each other, as the two
// printers set in the second stay in force for the rest.
TEST_F(Categories, PrinterFallbacks) {
    // Nothing at all: only the document-management entry.
    Seed("[System]\nView Mode=1\n");
    auto* p = Live<CFG_PrintSettings>(CFG_PRINT);
    EXPECT_EQ(List(*p), (std::vector<std::pair<std::string, int32_t>>{{"FileNet Print", 3}}));
    ASSERT_NE(p->current, nullptr);
    EXPECT_EQ(p->current->name[0], 0);   // the built-in entry

    // The default printer from WIN.INI when no printer carries the flag.
    os::printer::Set({Printer("A", "d", "p1"), Printer("B", "d", "p2")});
    ASSERT_TRUE(os::profile::WriteSystemString("windows", "device", "B,d,p2"));
    p = Live<CFG_PrintSettings>(CFG_PRINT, 1);
    ASSERT_NE(p->current, nullptr);
    EXPECT_STREQ(p->current->name, "B");   // the built-in entry holds the default printer
    EXPECT_EQ(List(*p).size(), 3u);

    // An enumeration failure is logged and still gives the document-management entry.
    LogCapture log;
    os::printer::FailNext(5, 0, -1);
    p = Live<CFG_PrintSettings>(CFG_PRINT, 1);
    EXPECT_EQ(List(*p), (std::vector<std::pair<std::string, int32_t>>{{"FileNet Print", 3}}));
    EXPECT_NE(log.Added().find("EnumPrinters1 GetLastError = 5"), std::string::npos) << log.Added();
    EXPECT_NE(log.Added().find("ptr = (nil)"), std::string::npos) << log.Added();

    // An unknown level is tried once more at the other one.
    os::printer::FailNext(124, 4, -1);
    // The second attempt gets through, so the list again holds both printers and the
    // document-management entry.
    p = Live<CFG_PrintSettings>(CFG_PRINT, 1);
    os::printer::FailNext(0, 0, 0);
    EXPECT_NE(log.Added().find("Invalid Level, tring again"), std::string::npos) << log.Added();
    EXPECT_EQ(List(*p).size(), 3u);
}

// The count is kept under a key that contains the whole Printer value, driver and port included,
// so printers have separate counts. Without such a key the count is 1, and setting it writes to
// the file without a call to CFG_SetDefaults.
TEST_F(Categories, BandPassCountPerPrinter) {
    Seed("[Print]\nPrinter=Laser,drv,LPT1:\n");
    EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 1);
    ASSERT_EQ(CFG_PRINT_SetBandPassCount(4), 0);
    EXPECT_EQ(CFG_PRINT_GetBandPassCount(), 4);
    EXPECT_EQ(os::profile::GetString(ini_, "Print", "Band Pass Count on Laser,drv,LPT1:", ""), "4");
}

// Callback for CFG_EnumeratePageSizes; user carries the address of a vector that takes the ids in
// the order visited.
int32_t Collect(int32_t, CFG_PageSizeEntry* e, VXLPARAM user) {
    reinterpret_cast<std::vector<int32_t>*>(user)->push_back(e->id);
    return 0;
}

// Follows the page size list through reading, deleting, adding, storing, reading again and
// restoring. Custom ids start at 43 and belong to the loaded list, not to the file: they are given
// in reading order, and the number stored in front of a size does not decide them.
TEST_F(Categories, PageSizesRemovedDefaultsAndCustomIds) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Seed("[Custom Page Sizes]\nFirst=7,10.00,20.00,in\nSecond=2,5.5,6.5,cm\nShort=1,2\n"
         "Removed Default Page Sizes=3,2\n");
    auto* h = Live<CFG_PageSizes>(CFG_PAGE_SIZES);
    // 42 defaults plus First and Second; Short has too few fields and is left out.
    ASSERT_EQ(LST_Count(h->list), 44);
    const CFG_PageSizeEntry* first = CFG_GetPageSize(h->list, 43);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "first");
    EXPECT_DOUBLE_EQ(first->height, 20.0);
    EXPECT_EQ(CFG_GetPageSize(h->list, 44)->unit, CFG_UNIT_CM);
    EXPECT_EQ(CFG_GetPageSize(h->list, 2)->removed, 1);
    EXPECT_STREQ(CFG_GetPageSize(h->list, 14)->name, "ISO A4");
    EXPECT_EQ(CFG_GetPageSize(h->list, 14)->flags, CFG_PAGE_ISO_A);

    // Both this delete and that of 14 succeed, but they are stored in different ways: the custom
    // size First just disappears from the file, while default 14 joins the list of removed
    // defaults.
    ASSERT_EQ(CFG_DeletePageSize(&h->list, 43), 0);
    EXPECT_EQ(CFG_DeletePageSize(&h->list, 99), -1);
    ASSERT_EQ(CFG_DeletePageSize(&h->list, 14), 0);
    CFG_PageSizeEntry e = SizeEntry("Third", CFG_UNIT_INCH, 1, 2);
    int32_t id = 0;
    ASSERT_NE(CFG_AddCustomPageSize(h->list, &id, &e, 1), nullptr);
    // Counts on from 44, the highest id in the list; the 43 freed before is not used again.
    EXPECT_EQ(id, 45);
    // A size of width 0 is refused and changes nothing.
    CFG_PageSizeEntry zero = e;
    zero.width = 0;
    int32_t count = LST_Count(h->list);
    EXPECT_EQ(CFG_AddCustomPageSize(h->list, &id, &zero, 0), nullptr);
    EXPECT_EQ(LST_Count(h->list), count);
    // The id from the add before is still there, so a refused add leaves the output alone.
    EXPECT_EQ(id, 45);

    std::vector<int32_t> seen;
    EXPECT_EQ(CFG_EnumeratePageSizes(h->list, Collect, reinterpret_cast<VXLPARAM>(&seen)), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 14), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), 0);
    EXPECT_EQ(seen.back(), 45);
    EXPECT_EQ(CFG_EnumeratePageSizes(nullptr, Collect, 0), -1);

    ASSERT_EQ(CFG_SetDefaults(CFG_PAGE_SIZES, h, 1), 0);
    Seen file = Peer(ini_);
    // Sorted on writing: the file had 3,2 and the delete added 14.
    EXPECT_EQ(file["Custom Page Sizes"]["removed default page sizes"], "2,3,14");
    // Id 44 less 43 gives the leading 1, and the sizes get two decimals.
    EXPECT_EQ(file["Custom Page Sizes"]["second"], "1,5.50,6.50,cm");
    EXPECT_EQ(file["Custom Page Sizes"].count("first"), 0u);
    EXPECT_EQ(file["Custom Page Sizes"].count("short"), 0u);
    // The removed list, second and third; the section is written anew, so the short line is gone
    // as well.
    EXPECT_EQ(Keys(file, "Custom Page Sizes").size(), 3u);

    CFG_CloseLib();
    h = Live<CFG_PageSizes>(CFG_PAGE_SIZES);
    EXPECT_EQ(CFG_GetPageSize(h->list, 14)->removed, 1);
    // Second is 43 now and Third, 1 wide, moves from 45 to 44.
    EXPECT_DOUBLE_EQ(CFG_GetPageSize(h->list, 44)->width, 1.0);   // ids given anew in reading order
    ASSERT_EQ(CFG_RestoreDefaultPageSizes(&h->list, 1), 0);
    // Restoring with 1 also drops the custom sizes, which leaves the 42 defaults.
    EXPECT_EQ(LST_Count(h->list), 42);
    EXPECT_EQ(CFG_GetPageSize(h->list, 14)->removed, 0);

    // Without a template: ISO A4 where the measurement system is metric, else ANSI A.
    auto* locale = Live<CFG_LocaleSettings>(CFG_LOCALE);
    // The live locale record is changed in place, so the next add sees the other system without a
    // store: 0 stands for metric, and 1 leads to ANSI A.
    locale->units = 0;
    ASSERT_NE(CFG_AddCustomPageSize(h->list, &id, nullptr, 0), nullptr);
    EXPECT_STREQ(CFG_GetPageSize(h->list, id)->name, "ISO A4");
    locale->units = 1;
    ASSERT_NE(CFG_AddCustomPageSize(h->list, &id, nullptr, 0), nullptr);
    EXPECT_STREQ(CFG_GetPageSize(h->list, id)->name, "ANSI A");
}

// Font mappings come in two forms, one with the foreign name as the key and one with a numbered
// key and both names in the value. Writing uses the first form for both, leaves out the Embedded
// entry and keeps a line that is no mapping.
TEST_F(Categories, FormattedTextRemapsRoundTrip) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Seed("[View]\nDisplay Page Outline=1\n"
         "[FormattedText]\nHelvetica=\"Arial\", \"bold italic\", 1000, 850\n"
         "FontNameXlat001=\"Courier New\" \"Courier\", \"strkout\", 0, 0\n"
         "Embedded=\"EmbeddedFont\", \"\", 1000, 1000\nplain=not a mapping\nBorders=1\nMsgIfNoMapping=1\n");
    auto* f = Live<CFG_FormattedTextSettings>(CFG_FORMATTED_TEXT);
    EXPECT_EQ(f->borders, 0);   // the page outline is shown
    EXPECT_EQ(f->msgIfNoMapping, 1);
    auto* remaps = static_cast<Remaps*>(f->remapTable);
    // Helvetica, Courier New and Embedded; the line plain is no mapping and makes no entry.
    ASSERT_EQ(remaps->size(), 3u);
    EXPECT_STREQ((*remaps)[0].foreign, "helvetica");
    EXPECT_STREQ((*remaps)[0].system, "Arial");
    EXPECT_EQ((*remaps)[0].style, (uint32_t)(CFG_FONT_BOLD | CFG_FONT_ITALIC));
    EXPECT_FLOAT_EQ((*remaps)[0].heightFactor, 1.0f);
    // The file holds thousandths: 850 becomes 0.85. A factor of 0, as in the Courier New line, is
    // taken as 1.
    EXPECT_FLOAT_EQ((*remaps)[0].widthFactor, 0.85f);
    EXPECT_STREQ((*remaps)[1].foreign, "Courier New");
    EXPECT_STREQ((*remaps)[1].system, "Courier");
    EXPECT_EQ((*remaps)[1].style, (uint32_t)CFG_FONT_STRIKEOUT);
    EXPECT_FLOAT_EQ((*remaps)[1].widthFactor, 1.0f);

    ASSERT_EQ(CFG_SetDefaults(CFG_FORMATTED_TEXT, nullptr, 1), 0);
    Seen seen = Peer(ini_);
    // Each style word is followed by a blank, the last one too.
    EXPECT_EQ(seen["FormattedText"]["helvetica"], "\"Arial\", \"bold italic \", 1000, 850");
    EXPECT_EQ(seen["FormattedText"]["courier new"], "\"Courier\", \"strkout \", 1000, 1000");
    EXPECT_EQ(seen["FormattedText"].count("embedded"), 0u);
    EXPECT_EQ(seen["FormattedText"]["plain"], "not a mapping");   // kept though not understood
    EXPECT_EQ(seen["FormattedText"]["msgifnomapping"], "1");
}

// The same round trip on the font library's own remap tables.
TEST_F(Categories, FormattedTextRemapsOnTheFontLibrarysTables) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    // Opening the font library puts its own functions in place of the fakes set by SetUp, so
    // remapTable holds a RemapTbl here and not a Remaps. The last check confirms it: the fake
    // scriptName would give null for 238.
    ASSERT_EQ(FNT_OpenLib(), 0);
    Seed("[View]\nDisplay Page Outline=1\n"
         "[FormattedText]\nHelvetica=\"Arial\", \"bold italic\", 1000, 850\n"
         "FontNameXlat001=\"Courier New\" \"Courier\", \"strkout\", 0, 0\n"
         "Embedded=\"EmbeddedFont\", \"\", 1000, 1000\nplain=not a mapping\nMsgIfNoMapping=1\n");
    auto* f = Live<CFG_FormattedTextSettings>(CFG_FORMATTED_TEXT);
    auto* table = static_cast<RemapTbl*>(f->remapTable);
    ASSERT_NE(table, nullptr);
    const RemapRecord* h = FNT_RemapTblRemap(table, "HELVETICA");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->target, "Arial");
    EXPECT_EQ(h->styleFlags, (uint32_t)(CFG_FONT_BOLD | CFG_FONT_ITALIC));
    EXPECT_FLOAT_EQ(h->heightFactor, 1.0f);
    EXPECT_FLOAT_EQ(h->widthFactor, 0.85f);
    ASSERT_NE(FNT_RemapTblRemap(table, "Courier New"), nullptr);
    EXPECT_STREQ(FNT_RemapTblRemap(table, "Courier New")->target, "Courier");
    ASSERT_NE(FNT_RemapTblRemap(table, "Embedded"), nullptr);

    ASSERT_EQ(CFG_SetDefaults(CFG_FORMATTED_TEXT, nullptr, 1), 0);
    Seen seen = Peer(ini_);
    EXPECT_EQ(seen["FormattedText"]["helvetica"], "\"Arial\", \"bold italic \", 1000, 850");
    EXPECT_EQ(seen["FormattedText"]["courier new"], "\"Courier\", \"strkout \", 1000, 1000");
    EXPECT_EQ(seen["FormattedText"].count("embedded"), 0u);
    EXPECT_EQ(seen["FormattedText"]["plain"], "not a mapping");
    // Script names come from the font library's table too.
    EXPECT_STREQ(vx::later::Get().fonts.scriptName(238), "Central European");
}

// Deleting through a copy has to reach the live record as well, because both point to the same
// texts. Afterwards the emptied copy is stored: the live flag is still 1 at that point, so the
// change to 0 is noticed and leads to the single refresh expected here.
TEST_F(Categories, WatermarkOwnershipAndRefresh) {
    Seed("[WATERMARK]\nWatermark message 2=one\\ntwo\nWatermark message 7=seven\nWatermark message 8=eight\n"
         "Banner Info 3=b3\n");
    auto* w = Live<CFG_WatermarkSettings>(CFG_WATERMARK);
    EXPECT_EQ(w->hasMessages, 1);
    // Message 2 sits at index 1. Message 1 is missing from the file and does not stop the reading
    // of the later ones.
    EXPECT_STREQ(w->messages[1], "one\r\ntwo");
    ASSERT_NE(w->messages[7], nullptr);
    EXPECT_STREQ(w->banner[2], "b3");
    CFG_WatermarkSettings copy = *w;
    ASSERT_EQ(CFG_DeleteWatermarkInfo(&copy), 0);
    EXPECT_EQ(copy.hasMessages, 0);
    ASSERT_EQ(CFG_SetDefaults(CFG_WATERMARK, &copy, 0), 0);
    EXPECT_EQ(w->hasMessages, 0);
    EXPECT_EQ(Fakes::refreshes, 1);
    CFG_DeleteBannerInfo();
    EXPECT_EQ(w->banner[2], nullptr);
    EXPECT_EQ(CFG_DeleteWatermarkInfo(nullptr), 0);
}

// Feeds made-up frame states to CFG_SetWindowSettings and watches the record and the pending bit
// 0x40. A minimised frame is ignored, an unchanged one marks nothing, a maximised one sets the
// flag but keeps the last normal size, and with save at 0 the record stays as it is and the
// pending bit is cleared.
TEST_F(Categories, WindowSettingsFollowTheFrame) {
    Seed("[Initial Window]\nX=10\nY=10\nWidth=100\nHeight=100\nMaximized=0\n");
    static vx::cfg::FrameState frame;
    vx::cfg::SettingsServices n = vx::cfg::Nb();
    n.frameState = [](vx::cfg::FrameState* out) {
        *out = frame;
        return true;
    };
    vx::cfg::SetSettingsServices(n);
    auto* w = Live<CFG_InitialWindowSettings>(CFG_INITIAL_WINDOW);
    frame = vx::cfg::FrameState{};
    frame.minimised = true;
    frame.left = 50;
    CFG_SetWindowSettings();
    EXPECT_EQ(w->x, 10);
    EXPECT_EQ(vx::cfg::Pending() & 0x40, 0u);

    frame = vx::cfg::FrameState{};
    frame.left = 10, frame.top = 10, frame.width = 100, frame.height = 100;
    frame.windows[0] = true;   // the status bar, as the file says
    CFG_SetWindowSettings();
    EXPECT_EQ(vx::cfg::Pending() & 0x40, 0u);   // nothing changed
    frame.windows[4] = true;   // the detail window opened
    frame.width = 300;
    CFG_SetWindowSettings();
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->detailWindow, 1);
    EXPECT_EQ(vx::cfg::Pending() & 0x40, 0x40u);
    frame.maximised = true;
    frame.width = 999;
    CFG_SetWindowSettings();
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(w->maximized, 1);

    // 0x40 is still set from the steps before, so the last check shows that it is taken away
    // again.
    w->save = 0;
    frame.maximised = false;
    frame.width = 5;
    CFG_SetWindowSettings();
    EXPECT_EQ(w->width, 300);
    EXPECT_EQ(vx::cfg::Pending() & 0x40, 0u);
}

// Loads categories that own lists, texts or tables, closes the library and compares an RMM figure
// with its value before. The second round shows that closing leaves the categories fit to be
// loaded again and that this too ends where it began. Tables made by the fakes use new and do not
// enter the figure.
TEST_F(Categories, CloseFreesEverythingTheCategoriesHold) {
    os::printer::Set({Printer("Laser", "drv1", "LPT1:")});
    Seed("[WATERMARK]\nWatermark message 1=m\nBanner Info 1=b\n[Measurement Window]\nshow=1 2 3\n"
         "[Custom Page Sizes]\nX=1,2,3,in\n[DGN Fonts]\nDGNFont001=\"F\",2\n[Dashed Lines]\nd=1 mm 1 -1\n");
    int32_t before = 0;
    RMM_GetRMMStatistics(&before, nullptr, nullptr, nullptr, nullptr);
    for (int round = 0; round < 2; ++round) {
        for (uint32_t c : {CFG_PRINT, CFG_WATERMARK, CFG_MEASUREMENT_WINDOW, CFG_PAGE_SIZES, CFG_DGN_FONTS,
                           CFG_DASHED_LINES, CFG_HATCHING, CFG_FORMATTED_TEXT, CFG_HPGL, CFG_TOOL})
            ASSERT_NE(CFG_GetDefaults(c, 0), nullptr) << c;
        CFG_CloseLib();
    }
    int32_t after = 0;
    RMM_GetRMMStatistics(&after, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(after, before);
}

} // namespace

namespace {

// A command line read from the settings file is taken just when the mode keeps others from writing
// to it. With 0622 the Exec of Fax and the Execution File of Scan come back empty, while plain
// values such as the directory and the phone number are still read.
TEST_F(Categories, ProgramsAreTakenOnlyFromTheUsersOwnFile) {
    Seed("[Scan]\nExecution Dir=/opt/scan\nExecution File=/opt/scan/run --batch\nKeep File Name on Page Replace=1\n"
         "[Fax]\nExec=/usr/bin/sendfax -n\nPhone=1\n");
    chmod(ini_.c_str(), 0600);
    // Scan has no read flag: only a reload reads.
    auto* scan = Live<CFG_ScanSettings>(CFG_SCAN);
    EXPECT_EQ(scan->executionFile[0], 0);
    scan = Live<CFG_ScanSettings>(CFG_SCAN, 1);
    EXPECT_STREQ(scan->executionFile, "/opt/scan/run --batch");
    EXPECT_EQ(scan->keepFileName, 1);
    EXPECT_STREQ(Live<CFG_FaxSettings>(CFG_FAX)->exec, "/usr/bin/sendfax -n");

    // Group and others get write access; the reload that follows is what applies the rule.
    chmod(ini_.c_str(), 0622);
    scan = Live<CFG_ScanSettings>(CFG_SCAN, 1);
    EXPECT_STREQ(scan->executionDir, "/opt/scan");
    EXPECT_EQ(scan->executionFile[0], 0);
    auto* fax = Live<CFG_FaxSettings>(CFG_FAX, 1);
    EXPECT_EQ(fax->exec[0], 0);
    EXPECT_STREQ(fax->phone, "1");
    chmod(ini_.c_str(), 0600);
}

} // namespace

#include "os/window.h"
#include "vx/com.h"
#include "temp_dir.h"

namespace {

// Sets no frameState service, so the state comes from the window registered through
// COM_SetFrameWnd. The rectangle 20,30,820,630 is left, top, right, bottom, so the width is 800
// and the height 600.
TEST_F(Categories, WindowSettingsFromTheRegisteredFrame) {
    Seed("[Initial Window]\nX=1\nY=1\nWidth=640\nHeight=480\nMaximized=0\nDetail Window=1\n");
    ASSERT_TRUE(os::window::RegisterClass("cfg-frame", nullptr));
    os::window::HWND frame = os::window::CreateWindow("cfg-frame", "frame", 0, 0, {20, 30, 820, 630}, true);
    ASSERT_NE(frame, 0u);
    COM_SetFrameWnd(frame);
    auto* w = Live<CFG_InitialWindowSettings>(CFG_INITIAL_WINDOW);
    CFG_SetWindowSettings();
    EXPECT_EQ(w->x, 20);
    EXPECT_EQ(w->y, 30);
    EXPECT_EQ(w->width, 800);
    EXPECT_EQ(w->height, 600);
    EXPECT_EQ(w->detailWindow, 0);   // no detail window is registered
    EXPECT_EQ(vx::cfg::Pending() & 0x40, 0x40u);
    // Taken back before the window is destroyed, so that no handle to a dead window is left.
    COM_SetFrameWnd(0);
    os::window::DestroyWindow(frame);
    os::window::UnregisterClass("cfg-frame");
}

} // namespace
