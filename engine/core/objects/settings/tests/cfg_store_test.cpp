// The settings store against configparser: what the writers put in the file, what comes
// back after a close, pending stores, the recently used list, refused line breaks, the
// sealed PDF password and the memory limit of the System keys.
#include <sys/stat.h>

#include <cfloat>
#include <cstring>
#include <functional>

#include "testsupport/cfgtest.h"
#include "os/journal.h"
#include "os/sysinfo.h"
#include "vx/flr.h"
#include "vx/lst.h"
#include "vx/rmm.h"

using namespace cfgtest;

namespace {

// Checks the settings store from record to file and back: a test gets a category's record, changes
// a copy, stores it, and compares the file, mostly as a Python peer parses it, with the tables of
// key names below. CFG_GetDefaults reads a category once and keeps the record until a reload or
// CFG_CloseLib, so a test that replaces the file has to close or reload before it looks again. A
// last argument of 1 to CFG_SetDefaults writes at once, while 0 marks the category pending until
// the close. Expected names are lowered first because the peer reports keys in lower case.
std::set<std::string> Lower(std::initializer_list<const char*> names) {
    std::set<std::string> out;
    for (const char* n : names)
        out.insert(vx::cfg::Lower(n, strlen(n)));
    return out;
}
template <size_t N> std::set<std::string> Lower(const char* const (&names)[N]) {
    std::set<std::string> out;
    for (const char* n : names)
        out.insert(vx::cfg::Lower(n, strlen(n)));
    return out;
}

// After a store the System section must hold exactly these keys, so a key added to or removed from
// the writer has to change here too. AutoExecute3 is listed because the first test fills that
// slot; a test that leaves the slot empty has to take the name out of the expected set.
const char* const kSystemWritten[] = {"View Mode",
                                      "Save Doc Prefs",
                                      "Opt Mode",
                                      "Log Errors",
                                      "Low Memory Warning Thr",
                                      "Low Memory Stop Thr",
                                      "Memory Allocation Limit",
                                      "Memory Allocation Percent",
                                      "OverWrite Raster",
                                      "Fast Load Size Thr",
                                      "Merge to raster DPI",
                                      "Merge DPI",
                                      "Merge Tile Width",
                                      "Preview Image Size",
                                      "Use CTL3D DLL",
                                      "Text Greeking Threshold",
                                      "Open As Multipage",
                                      "Unload Max",
                                      "Highlight Box Colour",
                                      "Use ODMA",
                                      "Use Vector-Based Hatching",
                                      "automatically create edit layer on all pages",
                                      "Enable Automatic Selection",
                                      "Disable Display Pixel On Rasterize",
                                      "rasterize on save",
                                      "use standard dialog for open",
                                      "use standard dialog for save",
                                      "disable header rotation on load",
                                      "rasterize on deskew",
                                      "rasterize on despeckle",
                                      "rasterize on crop",
                                      "rasterize on raster",
                                      "export layer dialog displayed",
                                      "Scale To Gray Algorithm",
                                      "Load Hybrid Files",
                                      "Font Search Path",
                                      "Use Windows Fonts",
                                      "Save Embedded Fonts",
                                      "Flag Dirty Doc",
                                      "Measurement Window Font Face",
                                      "Measurement Window Font Size",
                                      "Minimum Output Line Width",
                                      "Minimum Output Text Width",
                                      "Enable Gdiplus Rendering",
                                      "Insert Spaces When Stretching Text",
                                      "Enable View While Loading",
                                      "Preview Image Size Factor",
                                      "Maximum Preview Image Size",
                                      "Fast Scroll Mode",
                                      "Demand Loading File Size",
                                      "Launch External Viewers",
                                      "Splash Screen",
                                      "Allow Cuts Rubouts Erase Areas Outside Image",
                                      "Interface Profile File",
                                      "AutoExecute3"};
// A store must not put these keys in the file, although some of them are read from it: the
// read-time cases below use DPI, Preview Build and Remove Merged Layers. The exact set comparison
// already rules them out; the separate loop names the key that slipped in.
const char* const kSystemReadOnly[] = {"Preview Build",
                                       "Preview Scale",
                                       "Quorel Dev Log",
                                       "Timing",
                                       "DPI",
                                       "Vector Layer DPI",
                                       "Remove Merged Layers",
                                       "Save Full Paths",
                                       "Print Buffer Size",
                                       "Print Landscape",
                                       "Attribute Prompt On Create",
                                       "Page Numbering In Dialogs",
                                       "apply print settings to rasterize",
                                       "Apply print settings to view",
                                       "OLE Auto Register",
                                       "Force MinRender Off",
                                       "Display Lost Allocs",
                                       "Font Database Import",
                                       "Dialog Box Font Face",
                                       "Dialog Box Font Size",
                                       "ToolTip Font Face",
                                       "ToolTip Font Size",
                                       "Status Bar Font Face",
                                       "Status Bar Font Size",
                                       "Decimal Accuracy",
                                       "Old Style Render"};
const char* const kFileReadOnly[] = {"Temp Dir",
                                     "Checkin Style",
                                     "DXF Override with File Plot Size",
                                     "SMF 2.0 Compatibility",
                                     "TIFF RowsPerStrip",
                                     "TIFF DefaultRowsPerStrip",
                                     "Word Paging Style",
                                     "Disable JPEG Optimization"};
// The names are compared with the file letter for letter apart from case, so each must be spelled
// as the writer spells it, "PDF Color Prolife Exts" included. Changing a spelling only here would
// make the sets differ.
const char* const kFileWritten[] = {
    "Document Dir",
    "Symbol Dir",
    "Pen Map Dir",
    "Open Mode",
    "Save Mode",
    "Set Exts",
    "Doc Exts",
    "Raster Exts",
    "Overlay Exts",
    "Text Exts",
    "Symbol Exts",
    "Pen Map Exts",
    "PDF Color Prolife Exts",
    "PDF Loaded RGB Color Profile",
    "PDF Selected RGB Color Profile",
    "PDF Loaded CMYK Color Profile",
    "PDF Selected CMYK Color Profile",
    "Output Raster Format",
    "Output Vector Format",
    "Output Document Format",
    "Output Color Raster Format",
    "OCR Region Raster Format",
    "Mail Document Format",
    "DXF Input Scale Factor",
    "DXF Output Scale Factor",
    "DXF Input Units",
    "DXF Output Units",
    "DXF Input Auto Scale",
    "DXF Page Size",
    "DXF UCS Support",
    "DXF EED Program List",
    "DXF Use HPGL Pen Mapping",
    "DXF Auto Scale Mode",
    "CAD Entity Indexing",
    "CAD Entity Indexing Colour",
    "CAD Entity Indexing Size",
    "CAD Entity Indexing Blink Rate",
    "CAD Entity Indexing Search Criteria",
    "CAD Entity Indexing Search String",
    "CAD Entity Indexing Fixed Size",
    "DGN Input Auto Scale",
    "DGN Input Scale Factor",
    "DGN Input Units",
    "DGN Page Size",
    "MI Input Auto Scale",
    "MI Input Scale Factor",
    "MI Input Units",
    "Cadra Input Auto Scale",
    "Cadra Input Scale",
    "Cadra Input Units",
    "AutoTrol Input Auto Scale",
    "AutoTrol Input Scale Factor",
    "AutoTrol Input Units",
    "CGM Input Auto Scale",
    "CGM Input Scale Factor",
    "CGM Input Units",
    "CGM Page Size",
    "IGS Input Auto Scale",
    "IGS Input Scale Factor",
    "IGS Input Units",
    "XMS Input Auto Scale",
    "XMS Input Scale Factor",
    "XMS Input Units",
    "DGN Load Stroke 2D Object",
    "DGN Load Stroke FONTS",
    "Enable DGN Dimensions",
    "DGN Multipage",
    "DGN MultiView",
    "DGN Load Layers",
    "Disable MI Offset Adjustment",
    "IGS Input Multiple Pages",
    "IGS View Mode",
    "Disable ReadOnly Mods",
    "Retain 3.2 hotspots",
    "Retain Last Active Symbol",
    "TIFF Photometric Interpretation",
    "TIFF Show Annotations",
    "New Raster with Carried Format",
    "Default WMF DPI",
    "VIZ Overlay Rotation",
    "Use PostScript Type 1 fonts",
    "Remove Frozen Objects",
    "DWG Multipage",
    "Excel View Mode",
    "Excel Maximum Continuous Empty Rows",
    "Display PS Bounding Box",
    "PDF Library Disable",
    "PDF Library Threshold",
    "PostScript Page Size",
    "PostScript Use Page Size",
    "Use Raster Mapping on Vector Load",
    "Use CGM Page Extents",
    "PDF User Password",
    "Gerber Form",
    "Gerber Input Units",
    "Gerber Zero Suppression",
    "Gerber Relative",
    "Gerber Light Modal",
    "Gerber Flash Modal",
    "Gerber Interpolation Modal",
    "Gerber Aperture File",
    "Word Display Tracked Changes",
    "Word Inserted Text Color",
    "Word Deleted Text Color",
    "Word Changed Formatting Color",
    "Word Changed Lines Color",
    "Word Inserted Text Mark",
    "Word Deleted Text Mark",
    "Word Changed Formatting Mark",
    "Word Changed Lines Mark",
    "Word Show Hidden Text",
    "Word Show Highlight",
    "Word Render EMF With Windows API",
    "PDF Popup Annotation",
    "PDF Color Management",
    "PDF Use Embedded Profile",
    "PDF Rendering Intent",
    "Invert Auto-trol",
    "Invert CADRA",
    "Invert CGM",
    "Invert MicroStation DGN",
    "Invert AutoCAD",
    "Invert IGES",
    "Invert ME10",
    "Invert XMS",
    "Auto-trol Color Override",
    "CADRA Color Override",
    "CGM Color Override",
    "MicroStation DGN Color Override",
    "AutoCAD Color Override",
    "IGES Color Override",
    "ME10 Color Override",
    "XMS Color Override",
};

// The 0 means no reload: a record already in memory comes back as it is, even if the file has
// changed since. T must be the record type that belongs to category c, since the cast checks
// nothing. The tests copy the record before changing it and hand the copy to CFG_SetDefaults.
template <class T> T* Get(uint32_t c) {
    return static_cast<T*>(CFG_GetDefaults(c, 0));
}

class Store : public Settings {};

// What the writers list, and only that, in the value syntaxes; a close and a
// new read give the values back.
TEST_F(Store, WritersListTheirKeysAndValuesComeBackAfterClose) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    CFG_SystemSettings sys = *Get<CFG_SystemSettings>(CFG_SYSTEM);
    sys.highlightBoxColour = 0x0A141E;
    sys.minimumOutputLineWidth = CFG_Measure{CFG_UNIT_MM, 0.5};
    sys.lowMemoryStopThr = 900;
    // Slot 2 is written as AutoExecute3, as the keys count from 1. The text comes from RMM_Alloc
    // because the store gives what its records hold back to the memory manager at the close; a
    // literal or a malloc block would not fit that.
    sys.autoExecute[2] = static_cast<char*>(RMM_Alloc(16, 1));
    strcpy(sys.autoExecute[2], "/bin/true");
    ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &sys, 1), 0);

    CFG_SessionSettings ses = *Get<CFG_SessionSettings>(CFG_SESSION);
    // The record order is id, unit, width, height, while the file order is id, width, height,
    // unit, so this value is stored as 12,21.00,29.70,cm.
    ses.cropPageSize = CFG_PageSize{12, CFG_UNIT_CM, 21.0, 29.7};
    ses.rasterizeBilevelThreshold = 99;
    ASSERT_EQ(CFG_SetDefaults(CFG_SESSION, &ses, 1), 0);

    CFG_LocaleSettings loc = *Get<CFG_LocaleSettings>(CFG_LOCALE);
    loc.units = 0;
    loc.custom[1] = CFG_NamedMeasure{"chain", CFG_UNIT_FEET, 66.0};
    ASSERT_EQ(CFG_SetDefaults(CFG_LOCALE, &loc, 1), 0);

    CFG_FileSettings file = *Get<CFG_FileSettings>(CFG_FILE);
    // Two bits are set, 0x10 and 0x02, and the writer turns them into two words joined by a plus
    // sign: MTEXT + BLOCK.
    file.cadEntityIndexing = 0x12;
    file.excelMaxEmptyRows = 5000;
    file.useCgmPageExtents = 0;
    file.gerberIntegerDigits = 2;
    file.gerberDecimalDigits = 5;
    ASSERT_EQ(CFG_SetDefaults(CFG_FILE, &file, 1), 0);
    ASSERT_EQ(CFG_SetXRefPath(0, "/a;/b"), 0);
    // A null record stores what the library already holds. It is needed here because
    // CFG_SetXRefPath only changes the paths in memory, and the File category had been written
    // before that call.
    ASSERT_EQ(CFG_SetDefaults(CFG_FILE, nullptr, 1), 0);

    Seen seen = Peer(ini_);
    std::set<std::string> sections;
    for (auto& s : seen)
        sections.insert(s.first);
    EXPECT_EQ(sections,
              (std::set<std::string>{"System", "Session", "Locale", "File", "XRef Paths"}));
    EXPECT_EQ(Keys(seen, "System"), Lower(kSystemWritten));
    for (const char* k : kSystemReadOnly)
        EXPECT_EQ(Keys(seen, "System").count(vx::cfg::Lower(k, strlen(k))), 0u) << k;
    EXPECT_EQ(
        Keys(seen, "Session"),
        Lower({"Merge to raster DPI", "Merge DPI", "Rasterize Page Size", "Resize Page Size",
               "Crop Page Size", "Rasterize Bilevel Threshold", "Rasterize Dither Brightness"}));
    EXPECT_EQ(Keys(seen, "Locale"), Lower({"Units", "Custom1", "Custom2", "Custom3", "Language"}));
    EXPECT_EQ(Keys(seen, "File"), Lower(kFileWritten));
    for (const char* k : kFileReadOnly)
        EXPECT_EQ(Keys(seen, "File").count(vx::cfg::Lower(k, strlen(k))), 0u) << k;
    EXPECT_EQ(Keys(seen, "XRef Paths"), Lower({"0", "Format IDs"}));

    struct Syntax {
        const char* section;
        const char* key;
        const char* text;
    };
    // Measures carry eight decimals and page sizes two; the colour 0x0A141E becomes 10,20,30. Some
    // expected values are empty, and a map lookup with [] also gives an empty string for a missing
    // key. The key sets are therefore compared first, which proves that those keys exist and does
    // so before a lookup could add them.
    const Syntax kSyntax[] = {
        {"System", "highlight box colour", "10,20,30"},
        {"System", "minimum output line width", "0.50000000 mm"},
        {"System", "minimum output text width", "0.00000000 pels"},
        {"System", "autoexecute3", "/bin/true"},
        {"Session", "crop page size", "12,21.00,29.70,cm"},
        {"Session", "rasterize page size", "255,0.00,0.00,in"},
        {"Locale", "custom2", "chain 66.00000000 ft"},
        {"Locale", "custom1", ""},
        {"Locale", "language", "English (US)"},
        {"File", "cad entity indexing", "MTEXT + BLOCK"},
        {"File", "cad entity indexing search criteria", "FULL + CASE"},
        {"File", "cad entity indexing size", "0.00500000 in"},
        {"File", "cad entity indexing colour", "255,0,0"},
        {"File", "dxf page size", "254,44.00,34.00,in"},
        {"File", "dxf input scale factor", "1"},
        {"File", "default wmf dpi", "200"},
        {"File", "gerber form", "2.5"},
        {"File", "use cgm page extents", "0"},
        {"XRef Paths", "0", "/a;/b"},
        {"XRef Paths", "format ids", ""},
    };
    for (const Syntax& s : kSyntax)
        EXPECT_EQ(seen[s.section][s.key], s.text) << s.section << "/" << s.key;

    ASSERT_EQ(CFG_CloseLib(), 0);
    // Every key comes back: the records read again write the same file.
    for (uint32_t c : {CFG_SYSTEM, CFG_SESSION, CFG_LOCALE, CFG_FILE}) ASSERT_NE(CFG_GetDefaults(c, 0), nullptr);
    const std::string again = dir_ + "/again.ini";
    // The four records were loaded above while ini_ was still the settings file. Switching the
    // path first would have read them from a file that does not exist yet, and the second file
    // would then hold defaults instead of the stored values.
    vx::cfg::ChooseSettingsFile(again);
    for (uint32_t c : {CFG_SYSTEM, CFG_SESSION, CFG_LOCALE, CFG_FILE}) ASSERT_EQ(CFG_SetDefaults(c, nullptr, 1), 0);
    // Whole maps are compared, sections, keys and values, so a value that loses digits or changes
    // its syntax on the way through a record shows up even if no field below looks at it.
    EXPECT_EQ(Peer(again), seen);
    vx::cfg::ChooseSettingsFile(ini_);

    auto* sys2 = Get<CFG_SystemSettings>(CFG_SYSTEM);
    EXPECT_EQ(sys2->highlightBoxColour, 0x0A141Eu);
    EXPECT_EQ(sys2->minimumOutputLineWidth.unit, CFG_UNIT_MM);
    EXPECT_DOUBLE_EQ(sys2->minimumOutputLineWidth.value, 0.5);
    EXPECT_EQ(sys2->lowMemoryStopThr, 900);
    ASSERT_NE(sys2->autoExecute[2], nullptr);
    EXPECT_STREQ(sys2->autoExecute[2], "/bin/true");
    EXPECT_EQ(sys2->autoExecute[0], nullptr);
    EXPECT_EQ(sys2->autoExecute[1], nullptr);
    auto* ses2 = Get<CFG_SessionSettings>(CFG_SESSION);
    EXPECT_EQ(ses2->cropPageSize.id, 12);
    EXPECT_EQ(ses2->cropPageSize.unit, CFG_UNIT_CM);
    EXPECT_DOUBLE_EQ(ses2->cropPageSize.height, 29.7);
    EXPECT_EQ(ses2->rasterizeBilevelThreshold, 99);
    auto* loc2 = Get<CFG_LocaleSettings>(CFG_LOCALE);
    EXPECT_EQ(loc2->units, 0);
    EXPECT_STREQ(loc2->custom[1].name, "chain");
    EXPECT_EQ(loc2->custom[1].unit, CFG_UNIT_FEET);
    EXPECT_DOUBLE_EQ(loc2->custom[1].value, 66.0);
    EXPECT_EQ(loc2->custom[0].unit, CFG_UNIT_MM);
    auto* file2 = Get<CFG_FileSettings>(CFG_FILE);
    EXPECT_EQ(file2->cadEntityIndexing, 0x12);
    EXPECT_EQ(file2->excelMaxEmptyRows, 5000);
    EXPECT_EQ(file2->useCgmPageExtents, 0);
    EXPECT_EQ(file2->gerberIntegerDigits, 2);
    EXPECT_EQ(file2->gerberDecimalDigits, 5);
    char path[1032];
    ASSERT_EQ(CFG_GetXRefPath(0, path), 0);
    EXPECT_STREQ(path, "/a;/b");
}

// The read-time rules of System, Session, Locale and File, table-driven over one file each.
TEST_F(Store, ReadTimeRules) {
    // A check returns void because the ASSERT macros need that. A failed ASSERT inside it leaves
    // only that check, and the loop goes on with the next text.
    struct Case {
        const char* text;
        std::function<void()> check;
    };
    // 120 differs from the 96 set again at the end, so a DPI that comes from the screen can be
    // told from a fixed default.
    os::sysinfo::SetScreenDpi({120, 120});
    const Case kCases[] = {
        {"[System]\nLog Errors=6\nOpt Mode=1\nOverWrite Raster=1\nPreview Build=1e300\n",
         [] {
             // Log Errors=6 comes back as 1 here but stays 6 in the next case, which also has
             // Quorel Dev Log=7. Likewise Opt Mode=1 becomes 0 while Opt Mode=2 is kept. Preview
             // Build=1e300 is beyond what a float can hold and ends at FLT_MAX.
             auto* s = Get<CFG_SystemSettings>(CFG_SYSTEM);
             EXPECT_EQ(s->logErrors, 1);
             EXPECT_EQ(s->optMode, 0);
             EXPECT_EQ(s->dpi, 120); // no DPI key: the screen's
             EXPECT_EQ(s->removeMergedLayers, 1);
             EXPECT_EQ(s->previewBuild, FLT_MAX);   // kept within a float
         }},
        {"[System]\nLog Errors=6\nQuorel Dev Log=7\nOpt Mode=2\nDPI=150\nRemove Merged "
         "Layers=0\nOverWrite Raster=1\n",
         [] {
             auto* s = Get<CFG_SystemSettings>(CFG_SYSTEM);
             EXPECT_EQ(s->logErrors, 6);
             EXPECT_EQ(s->optMode, 2);
             EXPECT_EQ(s->dpi, 150);
             EXPECT_EQ(s->removeMergedLayers, 0);
         }},
        {"[System]\nAutoExecute3=/usr/bin/env\n",
         [] {
             auto* s = Get<CFG_SystemSettings>(CFG_SYSTEM);
             EXPECT_EQ(s->autoExecute[0], nullptr);
             EXPECT_EQ(s->autoExecute[1], nullptr);
             ASSERT_NE(s->autoExecute[2], nullptr);
             EXPECT_STREQ(s->autoExecute[2], "/usr/bin/env");
         }},
        {"[Locale]\nUnits=2\n",
         [] {
             // An iMeasure of 0 is the Windows setting for metric. With Units=2 the mapping
             // follows it: inches become cm and feet become m, while mm is metric already and
             // stays. With Units=1 in the next case the mapping goes the other way, mm to inches
             // and m to feet.
             ASSERT_TRUE(os::profile::WriteSystemString("Intl", "iMeasure", "0"));
             CFG_GetDefaults(CFG_SESSION, 1);
             EXPECT_EQ(CFG_RemapUnits(CFG_UNIT_INCH), (uint32_t)CFG_UNIT_CM);
             EXPECT_EQ(CFG_RemapUnits(CFG_UNIT_FEET), (uint32_t)CFG_UNIT_M);
             EXPECT_EQ(CFG_RemapUnits(CFG_UNIT_MM), (uint32_t)CFG_UNIT_MM);
         }},
        {"[Locale]\nUnits=1\n",
         [] {
             EXPECT_EQ(CFG_RemapUnits(CFG_UNIT_MM), (uint32_t)CFG_UNIT_INCH);
             EXPECT_EQ(CFG_RemapUnits(CFG_UNIT_M), (uint32_t)CFG_UNIT_FEET);
             // A unit that carries bit 0x20 is returned as it came, bit included, although plain
             // mm is mapped to inches by the same settings.
             EXPECT_EQ(CFG_RemapUnits(CFG_UNIT_MM | 0x20), (uint32_t)(CFG_UNIT_MM | 0x20));
         }},
        {"[File]\nExcel Maximum Continuous Empty Rows=50\nGerber Form=25\nSymbol Dir=\n"
         "Document Dir=/no/such/folder\nCAD Entity Indexing=all\n",
         [] {
             // 50 empty rows become 1000 and the 40000 of the next case becomes 30000, while the
             // 5000 stored in the test above is kept. A Gerber Form without a dot falls back to 3
             // and 4 digits. A document folder that does not exist gives way to the engine folder,
             // and an empty Symbol Dir then takes the document folder. "all" sets six bits, 0x3F.
             auto* f = Get<CFG_FileSettings>(CFG_FILE);
             EXPECT_EQ(f->excelMaxEmptyRows, 1000);
             EXPECT_EQ(f->gerberIntegerDigits, 3);
             EXPECT_EQ(f->gerberDecimalDigits, 4);
             EXPECT_STREQ(f->documentDir, os::folders::Engine().c_str());
             EXPECT_STREQ(f->symbolDir, f->documentDir);
             EXPECT_EQ(f->cadEntityIndexing, 0x3F);
         }},
        {"[File]\nExcel Maximum Continuous Empty Rows=40000\nGerber Form=2.5\nCAD Entity Indexing "
         "Search Criteria=partial nocase\n",
         [] {
             auto* f = Get<CFG_FileSettings>(CFG_FILE);
             EXPECT_EQ(f->excelMaxEmptyRows, 30000);
             EXPECT_EQ(f->gerberIntegerDigits, 2);
             EXPECT_EQ(f->gerberDecimalDigits, 5);
             // The two words give 0x08 and 0x02 together. Lower case and a blank between them are
             // enough, although the writer itself puts upper case words with a plus sign.
             EXPECT_EQ(f->cadEntityIndexingSearchCriteria, 0x0Au);
         }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // The close has to come before the new text is read: the checks call Get, which does not
        // reload, so a record left from the case before would answer for this one.
        CFG_CloseLib();
        Seed(c.text);
        c.check();
    }
    // The screen DPI is not part of the fixture's files, so it is put back by hand; otherwise
    // later tests in this process would read 120.
    os::sysinfo::SetScreenDpi({96, 96});
}

TEST_F(Store, UnknownCategoriesAndPendingBits) {
    for (uint32_t c : {3u, 6u, 20u, 31u})
        EXPECT_EQ(CFG_GetDefaults(c, 0), nullptr) << c;
    // A null store is accepted for these two categories but refused for CFG_SCAN. For the refresh,
    // -1 marks a category it does not know, while 0 is no error and only says that nothing was
    // refreshed.
    EXPECT_EQ(CFG_SetDefaults(CFG_DASHED_LINES, nullptr, 1), 0);
    EXPECT_EQ(CFG_SetDefaults(CFG_API, nullptr, 1), 0);
    EXPECT_EQ(CFG_SetDefaults(CFG_SCAN, nullptr, 1), -1);
    EXPECT_EQ(CFG_RefreshIniValues(11), -1);
    EXPECT_EQ(CFG_RefreshIniValues(CFG_SYSTEM), 0);

    FLR_FileSpec spec{};
    int32_t exists = -1;
    ASSERT_EQ(CFG_GetFileName(&spec, &exists), 0);
    EXPECT_STREQ(spec.name, "settings.ini");
    EXPECT_STREQ(spec.folder, dir_.c_str());
    EXPECT_EQ(exists, 0);

    // With no settings file every category keeps its compiled-in defaults.
    auto* s = Get<CFG_SystemSettings>(CFG_SYSTEM);
    EXPECT_EQ(s->lowMemoryWarningThr, 2800);
    EXPECT_EQ(s->fastScrollMode, 14);
    EXPECT_EQ(Get<CFG_LocaleSettings>(CFG_LOCALE)->units, 2);
    EXPECT_EQ(Get<CFG_FileSettings>(CFG_FILE)->openMode, 6);
    EXPECT_EQ(vx::cfg::BuiltInConfigName(), os::folders::Engine() + "/image.cfg");
    EXPECT_STREQ(s->interfaceProfileFile, (os::folders::Engine() + "/image.cfg").c_str());
    EXPECT_STREQ(s->fontDatabase, (os::folders::Engine() + "/fonts.fdb").c_str());

    Seed("[System]\nView Mode=4\n");
    ASSERT_EQ(CFG_GetFileName(nullptr, &exists), 0);
    EXPECT_EQ(exists, 1);
    CFG_SystemSettings copy = *static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    EXPECT_EQ(copy.viewMode, 1); // read once: the later file is not seen without reload
    ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &copy, 0), 0);
    EXPECT_EQ(vx::cfg::Pending() & CFG_PENDING_SYSTEM, CFG_PENDING_SYSTEM);
    // The reload reads viewMode 4 from the file and throws away the stored copy with viewMode 1,
    // which was only pending. The pending bit goes with it, so the close will not write the
    // dropped change.
    EXPECT_EQ(static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 1))->viewMode, 4);
    EXPECT_EQ(vx::cfg::Pending() & CFG_PENDING_SYSTEM, 0u);
}

// A pending store leaves the file as it was until the last close; the recently
// used list moves a listed file to the top.
TEST_F(Store, PendingStoreWritesOnlyAtCloseAndRecentFilesMoveUp) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Seed("; kept as it is\r\n[Locale]\r\nUnits = 1\r\n[Most Recently Used]\r\nmax in list=5\r\n"
         "1=/d|a.tif\r\n2=/d|b.tif\r\n3=/d|c.tif\r\n");
    std::string before = ReadAll(ini_);
    CFG_LocaleSettings loc = *Get<CFG_LocaleSettings>(CFG_LOCALE);
    EXPECT_EQ(loc.units, 1);
    loc.units = 0;
    ASSERT_EQ(CFG_SetDefaults(CFG_LOCALE, &loc, 0), 0);
    CFG_FileEntry e{};
    // This has to match the listed /d and c.tif: trailing blanks of the name are trimmed, in the
    // caller's entry too, case is ignored, and the slash at the end of the folder makes no
    // difference. Without that the list would hold four files and not three.
    strcpy(e.name, "C.TIF  ");
    strcpy(e.folder, "/d/");
    ASSERT_EQ(ISLINI_AddFilenameToMRU(&e), 0);
    EXPECT_STREQ(e.name, "C.TIF");
    // A comparison of raw bytes also catches a rewrite that only touches the comment line or the
    // blanks around the equals sign, which the peer would not report.
    EXPECT_EQ(ReadAll(ini_), before);

    CFG_FileEntry got{};
    const char* kOrder[] = {"C.TIF", "a.tif", "b.tif"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ISLINI_GetMRUFilename(static_cast<int16_t>(i), &got), 0);
        EXPECT_STREQ(got.name, kOrder[i]);
    }
    EXPECT_EQ(ISLINI_GetMRUNum(), 3);
    EXPECT_EQ(ISLINI_GetMRUFilename(3, &got), -1);

    ASSERT_EQ(CFG_CloseLib(), 0);
    Seen seen = Peer(ini_);
    EXPECT_EQ(seen["Locale"]["units"], "0");
    // An entry is stored as folder, bar, name. The moved entry takes the new spelling, /d/ and
    // C.TIF, while the others keep theirs and only change their numbers.
    EXPECT_EQ(seen["Most Recently Used"],
              (std::map<std::string, std::string>{
                  {"max in list", "5"}, {"1", "/d/|C.TIF"}, {"2", "/d|a.tif"}, {"3", "/d|b.tif"}}));
    // A new file on a full list drops the last entry; the maximum is at most 10.
    ISLINI_SetMRUMaxFiles(3);
    strcpy(e.name, "new.tif");
    ASSERT_EQ(ISLINI_AddFilenameToMRU(&e), 0);
    ASSERT_EQ(ISLINI_GetMRUFilename(2, &got), 0);
    EXPECT_STREQ(got.name, "a.tif");
    ISLINI_SetMRUMaxFiles(25);
    EXPECT_EQ(ISLINI_GetMRUMaxFiles(), 10);
}

// Line breaks never reach the file, and the PDF password is stored sealed.
TEST_F(Store, LineBreaksAreRefusedAndThePasswordIsSealed) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Seed("[System]\nView Mode=1\n");
    CFG_FileEntry e{};
    // Written as it stands, this name would open a System section and plant an AutoExecute1 key
    // there. The add still returns 0; the refusal shows later, when the close returns -1 and the
    // list section holds nothing but its maximum.
    strcpy(e.name, "x.tif\r\n[System]\r\nAutoExecute1=/bin/sh");
    strcpy(e.folder, "/d");
    ASSERT_EQ(ISLINI_AddFilenameToMRU(&e), 0);
    CFG_FileSettings f = *Get<CFG_FileSettings>(CFG_FILE);
    // Only the key with the line break is left out. The rest of the category is still written, the
    // password below included, so -1 from the store means that something is missing and not that
    // the file is unchanged.
    strcpy(f.cadEntityIndexingSearchString, "find\nAutoExecute2=/bin/sh");
    strcpy(f.pdfUserPassword, "s3cret-Pw");
    EXPECT_EQ(CFG_SetDefaults(CFG_FILE, &f, 1), -1); // the refused key is reported
    CFG_SystemSettings s = *Get<CFG_SystemSettings>(CFG_SYSTEM);
    EXPECT_EQ(CFG_SetDefaults(CFG_SYSTEM, &s, 1), 0);
    EXPECT_EQ(CFG_CloseLib(), -1);

    Seen seen = Peer(ini_);
    EXPECT_EQ(seen.count("Most Recently Used"), 1u);
    EXPECT_EQ(Keys(seen, "Most Recently Used"), std::set<std::string>{"max in list"});
    // No autoExecute slot is filled in this test, so the third one is not written and its name
    // leaves the expected set.
    std::set<std::string> system = Lower(kSystemWritten);
    system.erase("autoexecute3");
    EXPECT_EQ(Keys(seen, "System"), system);
    EXPECT_EQ(Keys(seen, "System").count("autoexecute1"), 0u);
    EXPECT_EQ(Keys(seen, "System").count("autoexecute2"), 0u);
    EXPECT_EQ(Keys(seen, "File").count("autoexecute2"), 0u);
    EXPECT_EQ(Keys(seen, "File").count("cad entity indexing search string"), 0u);

    // Nor can a key name start a section.
    EXPECT_EQ(CFG_WriteIniStringByKeyText(vx::cfg::ID_SYSTEM, "[Planted]AutoExecute1", "/bin/sh",
                                          nullptr),
              -1);
    EXPECT_EQ(Peer(ini_).count("Planted"), 0u);

    std::string text = ReadAll(ini_);
    // The raw text is searched, not the parsed values, so the password would be found wherever in
    // the file it stood.
    EXPECT_EQ(text.find("s3cret-Pw"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this tests for the prefix dp1:
    // that marks a sealed value.
    EXPECT_EQ(seen["File"]["pdf user password"].rfind("dp1:", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/appdata/vxos-protect.key").c_str(), &st), 0);
    // The mask keeps only the permission bits: the owner may read and write the key file, and
    // nobody else may do either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_STREQ(Get<CFG_FileSettings>(CFG_FILE)->pdfUserPassword, "s3cret-Pw");

    // A plain password found in the file is taken as it is.
    CFG_CloseLib();
    Seed("[File]\nPDF User Password=plain\n");
    EXPECT_STREQ(Get<CFG_FileSettings>(CFG_FILE)->pdfUserPassword, "plain");
}

// The memory-limit keys reach the memory manager.
TEST_F(Store, MemoryLimitKeysReachTheMemoryManager) {
    // Both keys set a limit and the smaller one holds. Half of 256 MB is 128 MB, so the fixed 64
    // MB rules; half of 100 MB is 50 MB, which is below 64 MB and rules in its place.
    struct Case {
        uint64_t machineMB;
        int64_t limitMB;
    };
    for (Case c : {Case{256, 64}, Case{100, 50}}) {
        os::sysinfo::MemoryStatus m;
        m.totalPhys = c.machineMB << 20;
        m.availPhys = c.machineMB << 20;
        os::sysinfo::SetMemoryStatus(&m);
        CFG_CloseLib();
        Seed("[System]\nMemory Allocation Limit=64\nMemory Allocation Percent=50\n");
        // Reading the System category is what passes the limit on to the memory manager. The close
        // above makes this call read the file again instead of returning the earlier record.
        CFG_GetDefaults(CFG_SYSTEM, 0);
        EXPECT_EQ(RMM_IsAllocLimit(), 1);
        int64_t avail = RMM_AvailVirtual();
        // Memory already in use counts against the limit, so the amount left can be somewhat lower
        // than the limit. The two checks allow for up to 8 MB in use.
        EXPECT_LE(avail, c.limitMB << 20) << c.machineMB;
        EXPECT_GT(avail, (c.limitMB << 20) - (8 << 20)) << c.machineMB;
        // The limit belongs to the whole process and outlives the close, so it is lifted here;
        // otherwise the next case and the later tests would run under it.
        RMM_SetAllocLimit(0, 0);
    }
    os::sysinfo::SetMemoryStatus(nullptr);
}

} // namespace

namespace vx::imh {
void ResetFileNames();
}

namespace {

// The settings file CFG_OpenLib settles on, for the files present.
TEST_F(Store, OpenLibChoosesTheSettingsFile) {
    struct Case {
        const char* name;
        const char* winIniName; // WIN.INI [Vexilor] INI Filename
        const char* engineFile; // content of the engine folder's image.ini, or nullptr
        bool windowsFile;
        std::string expect; // relative to the test folder
    };
    // The cases follow the order of precedence. A name in WIN.INI wins even with the other files
    // present, and that file need not exist. Next comes image.ini in the engine folder, ahead of
    // the one in the windows folder, unless its User Profile Path=1 sends the choice to the per
    // user folder. Without an engine file the windows folder is used, and with neither file the
    // per user path is chosen although nothing is there yet.
    const Case kCases[] = {
        {"set from outside", "elsewhere.ini", "[System]\n", true, "elsewhere.ini"},
        {"engine folder", nullptr, "[System]\nUser Profile Path=0\n", true, "engine/image.ini"},
        {"per user wanted", nullptr, "[System]\nUser Profile Path=1\n", false,
         "appdata/Quorel/image.ini"},
        {"windows folder", nullptr, nullptr, true, "windows/image.ini"},
        {"nothing anywhere", nullptr, nullptr, false, "appdata/Quorel/image.ini"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        for (const char* f : {"engine/image.ini", "windows/image.ini", "appdata/Quorel/image.ini"})
            std::filesystem::remove(dir_ + "/" + f, ec);
        // The INI Filename entry of the first case would win in all the later ones, so WIN.INI
        // goes as well as the settings files. The error code is ignored because a file that is
        // already gone is fine here.
        std::filesystem::remove(dir_ + "/windows/win.ini", ec);
        if (c.winIniName) {
            ASSERT_TRUE(os::profile::WriteSystemString("Vexilor", "INI Filename",
                                                       dir_ + "/" + c.winIniName));
        }
        if (c.engineFile) WriteAll(dir_ + "/engine/image.ini", c.engineFile);
        if (c.windowsFile) WriteAll(dir_ + "/windows/image.ini", "[System]\n");
        // Both calls come before the open so that neither the file names nor the records of the
        // case before can decide this one.
        vx::imh::ResetFileNames();
        CFG_CloseLib();
        ASSERT_EQ(CFG_OpenLib(), 0);
        EXPECT_EQ(vx::cfg::SettingsPath(), dir_ + "/" + c.expect);
    }
    std::error_code ec;
    std::filesystem::remove(dir_ + "/windows/win.ini", ec);
    vx::imh::ResetFileNames();
}

// Pending categories at the last close are written after a notice.
TEST_F(Store, CloseWritesPendingCategoriesAfterANotice) {
    Seed("[Locale]\nUnits=1\n");
    CFG_LocaleSettings loc = *Get<CFG_LocaleSettings>(CFG_LOCALE);
    loc.units = 0;
    ASSERT_EQ(CFG_SetDefaults(CFG_LOCALE, &loc, 0), 0);
    // The journal is emptied after the pending store, so the single message box counted below can
    // only come from the close.
    os::journal::Clear();
    ASSERT_EQ(CFG_CloseLib(), 0);
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);
    // The close dropped the record, so this value is read from the file and proves that the
    // pending change was written, not merely kept in memory.
    EXPECT_EQ(Get<CFG_LocaleSettings>(CFG_LOCALE)->units, 0);
    EXPECT_EQ(vx::cfg::Pending(), 0u);
}

} // namespace

namespace {

// The library is given only the record size and the offsets of id and ext, so it works on any
// record laid out this way. ext has room for three characters and the NUL, which is the limit the
// read back has to respect.
struct FormatRecord {
    int32_t id;
    char ext[4];
    int32_t other;
};

TEST_F(Store, OutputExtensionsSplitAcrossFourKeys) {
    if (!HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
    Seed("[File]\n");
    void* list = nullptr;
    ASSERT_GE(LST_InsertItems(&list, sizeof(FormatRecord), 0, 40), 0);
    auto* rec = static_cast<FormatRecord*>(list);
    // 40 entries of nine characters make 360, too many for one key. The list is cut between
    // entries: the first key takes more than 175 characters and ends without a blank, the second
    // takes the rest, and the third stays empty.
    for (int i = 0; i < 40; ++i) {
        rec[i].id = 1000 + i; // "1000:abc " is nine characters
        strcpy(rec[i].ext, "abc");
    }
    ASSERT_EQ(CFG_WriteExtensionsToIni(list, sizeof(FormatRecord), offsetof(FormatRecord, id),
                                       offsetof(FormatRecord, ext)),
              0);
    Seen seen = Peer(ini_);
    const std::string& k0 = seen["File"]["output raster extensions"];
    const std::string& k1 = seen["File"]["output raster extensions1"];
    EXPECT_GT(k0.size(), 175u);
    EXPECT_EQ(k0.rfind("1000:abc 1001:abc", 0), 0u);
    EXPECT_NE(k0.back(), ' ');
    EXPECT_FALSE(k1.empty());
    EXPECT_EQ(seen["File"]["output raster extensions2"], "");
    EXPECT_EQ(seen["File"]["output raster extensions3"], "");
    EXPECT_EQ(seen["File"].count("output raster extensions3"), 1u);

    // Read back: the extensions of the records named, up to three characters.
    Seed("[File]\nOutput Raster Extensions=1001:jpeg 1003:t\nOutput Raster Extensions1=999:x "
         "1005:p5 bad 1006:no\n");
    // The dashes mark a record as untouched, so an extension that was not read can be told from
    // one that was.
    for (int i = 0; i < 40; ++i)
        strcpy(rec[i].ext, "---");
    // 1001:jpeg is cut to jpe, 1003:t and 1005:p5 fit, and 999 belongs to no record and is passed
    // over. "bad" has no colon and ends the reading, so 1006:no after it never reaches its record.
    // The second key is read as a continuation of the first.
    ASSERT_EQ(CFG_GetExtensionsFromIni(list, sizeof(FormatRecord), offsetof(FormatRecord, id),
                                       offsetof(FormatRecord, ext)),
              0);
    EXPECT_STREQ(rec[1].ext, "jpe");
    EXPECT_STREQ(rec[3].ext, "t");
    EXPECT_STREQ(rec[5].ext, "p5");
    EXPECT_STREQ(rec[6].ext, "---"); // after the token without a colon
    EXPECT_STREQ(rec[0].ext, "---");
    LST_DeleteItems(&list, sizeof(FormatRecord), 0, 40);
}

// A settings file that cannot be written is reported, not taken as written.
TEST_F(Store, FailedWritesAreReported) {
    // A plain file stands where the settings folder should be, so opening settings.ini below it
    // must fail whatever rights the user has. Taking away write permission would not stop a test
    // run as root.
    WriteAll(dir_ + "/afile", "x");
    vx::cfg::ChooseSettingsFile(dir_ + "/afile/settings.ini");
    EXPECT_EQ(CFG_SetDefaults(CFG_LOCALE, nullptr, 1), -1);
    EXPECT_EQ(CFG_SetDefaults(CFG_SYSTEM, nullptr, 1), -1);
    // A pending store touches no file and so succeeds even here. The failure can only show at the
    // close, which makes the result of CFG_CloseLib the one to check after pending stores.
    EXPECT_EQ(CFG_SetDefaults(CFG_LOCALE, nullptr, 0), 0);
    EXPECT_EQ(CFG_CloseLib(), -1);
}

} // namespace

namespace {

TEST_F(Store, ExternalReferencesAreLookedForInOrder) {
    for (const char* d : {"ref", "a", "b", "any"})
        std::filesystem::create_directories(dir_ + "/" + d);
    WriteAll(dir_ + "/ref/beside.dwg", "");
    WriteAll(dir_ + "/b/listed.dwg", "");
    WriteAll(dir_ + "/any/fallback.dwg", "");
    Seed("[File]\n");
    // The list belongs to one format, and its empty middle entry is passed over: folder a has no
    // match, and the search still gets to b. The path set for format 0 on the next line serves
    // other formats too, as fallback.dwg shows.
    ASSERT_EQ(CFG_SetXRefPath(0x8080000, (dir_ + "/a;;" + dir_ + "/b").c_str()), 0);
    ASSERT_EQ(CFG_SetXRefPath(0, (dir_ + "/any").c_str()), 0);
    EXPECT_EQ(CFG_SetXRefPath(0x80C0000, ""), -1);
    FLR_FileSpec referencing{};
    strcpy(referencing.name, "main.dwg");
    strcpy(referencing.folder, (dir_ + "/ref").c_str());
    struct Case {
        const char* given;
        const FLR_FileSpec* referencing;
        std::string expect; // empty: not found
    };
    // Each file exists in one folder only, so every hit shows that its place is searched: the
    // folder of the referencing file, the list of the format, and the list of format 0. Of
    // C:\old\beside.dwg only the last part is looked for.
    const Case kCases[] = {
        {"C:\\old\\beside.dwg", &referencing, dir_ + "/ref/beside.dwg"},
        {"listed.dwg", nullptr, dir_ + "/b/listed.dwg"},
        {"fallback.dwg", &referencing, dir_ + "/any/fallback.dwg"},
        {"missing.dwg", &referencing, ""},
    };
    for (const Case& c : kCases) {
        // The buffer is both input and output. A hit replaces the given name with the full path,
        // so it needs room for a path and not just for the name; a miss leaves the text as it was.
        char name[260];
        strcpy(name, c.given);
        int32_t rc = CFG_LocateXRef(0x8080000, c.referencing, name);
        EXPECT_EQ(rc, c.expect.empty() ? -1 : 0) << c.given;
        EXPECT_EQ(std::string(name), c.expect.empty() ? std::string(c.given) : c.expect) << c.given;
    }
    EXPECT_EQ(vx::cfg::Pending() & CFG_PENDING_FILE, CFG_PENDING_FILE);
}

} // namespace

namespace {

// Everything the store holds goes back to the memory manager at the last close.
TEST_F(Store, CloseFreesWhatTheRecordsHold) {
    Seed(ReadAll(std::string(VX_CORE_SOURCE_DIR) + "/fuzz/corpus/settings_parse/basic.ini"));
    for (int round = 0; round < 3; ++round) {
        int32_t before = 0, dummy = 0;
        // Only the first counter is compared, and the others all land in dummy. It is taken before
        // the records are loaded, so whatever the loading allocates has to be gone again after the
        // close.
        RMM_GetRMMStatistics(&before, &dummy, &dummy, &dummy, &dummy);
        for (uint32_t c : {CFG_SYSTEM, CFG_SESSION, CFG_LOCALE, CFG_FILE})
            ASSERT_NE(CFG_GetDefaults(c, 1), nullptr);
        CFG_FileEntry e{};
        ISLINI_GetMRUFilename(0, &e);
        // These two checks make sure that the seeded file really filled slots and lists. With
        // empty records the counters would match even if the close freed nothing.
        EXPECT_NE(Get<CFG_SystemSettings>(CFG_SYSTEM)->autoExecute[0], nullptr);
        EXPECT_EQ(Get<CFG_FileSettings>(CFG_FILE)->g4Count, 1);
        ASSERT_EQ(CFG_CloseLib(), 0);
        int32_t after = 0;
        RMM_GetRMMStatistics(&after, &dummy, &dummy, &dummy, &dummy);
        EXPECT_EQ(after, before) << "round " << round;
    }
}

} // namespace
