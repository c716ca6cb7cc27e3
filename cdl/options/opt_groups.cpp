// The groups as data: their order, features, names, group pages and categories; the pages
// of each global group; the start values of the Tools pages. Pages whose classes are not
// registered are left out of the tree.
#include <cstring>
#include <vector>

#include "opt_dialog.h"
#include "edit_pages.h"
#include "tool_global.h"
#include "font_remap_page.h"
#include "vx/doc_dyna.h"
#include "vx/fnt.h"
#include "vx/cfg_rec.h"
#include "vx/cfg.h"

namespace vx::cdl {

namespace {

// Builds, loads and stores the pages of each option group from static tables. BuildGroup is the
// way in: in global mode GlobalGroup walks PageRows and the group's settings categories, and in
// local mode a routine per group works on the current page of a document window. A nonzero load
// fills the pages, and with addNodes also the node list; load 0 takes the values back from the
// pages and then writes or applies them. Tables and page objects are joined by class name, so a
// name must be spelled the same everywhere.
struct GroupRow {
    uint32_t bit;
    // groupTemplate is the key GroupPageOf searches by, so it must equal a template id in
    // kGroupPages of the dialog.
    int32_t feature, nameId, groupTemplate, helpId;
    uint32_t changeBit;
    // Handed to CFG_SetDefaults in this order once the group's pages have stored. A settings
    // record that a page changes has to be listed here, or this group does not pass it on. One
    // category may stand under several groups, as CFG_SYSTEM does.
    std::vector<CFG_Category> categories;
};

// Built once on the first call and kept until the program ends, so the row pointers GroupOf
// returns stay valid.
const std::vector<GroupRow>& Groups() {
    static const std::vector<GroupRow> rows = {
        {kGroupSystem, 1084, 3773, 509, 453, kChangedSystem, {CFG_SYSTEM, CFG_LOCALE, CFG_PAGE_SIZES, CFG_UI_PREFERENCES}},
        {kGroupFile, 1085, 3774, 510, 454, kChangedFile, {CFG_FILE, CFG_SYSTEM, CFG_HPGL, CFG_FORMATTED_TEXT}},
        {kGroupEdit, 1086, 3775, 511, 456, kChangedEdit, {CFG_TOOL}},
        {kGroupView, 1087, 3776, 514, 455, kChangedView, {CFG_VIEW, CFG_WATERMARK, CFG_SYSTEM, CFG_MEASUREMENT_WINDOW}},
        {kGroupTools, 1088, 3777, 513, 457, kChangedTools, {CFG_TOOL, CFG_UI_PREFERENCES}},
        {kGroupFormats, 1089, 3778, 512, 458, kChangedFormats, {CFG_FILE, CFG_COLD, CFG_HPGL}},
        {kGroup3D, 1076, 3779, 515, 476, kChanged3D, {CFG_Category(30), CFG_VIEW, CFG_WATERMARK, CFG_SYSTEM,
                                                       CFG_MEASUREMENT_WINDOW}},
    };
    return rows;
}

// Compares for equality, so it expects a single bit; a combination such as Edit with Tools, 20,
// finds no row and gives null.
const GroupRow* GroupOf(uint32_t bit) {
    for (const GroupRow& g : Groups())
        if (g.bit == bit) return &g;
    return nullptr;
}

// A page row of a global group: the UI gate is any of its features (none: always).
struct PageRow {
    uint32_t group;
    const char* className;
    int32_t templateId, helpId, label;
    // LocalToolsRow has room for one gate and takes the first, so a second gate on a Tools or Edit
    // row would count only in global mode.
    std::vector<int32_t> gates;
    std::vector<int32_t> starts;   // Tools pages: the start values that show the page first
};

// The order of the rows within a group is the order of its nodes in the dialog's list.
const std::vector<PageRow>& PageRows() {
    static const std::vector<PageRow> rows = {
        {kGroupSystem, "SInterfacePropPage", 212, 1230, 2923, {}, {}},
        {kGroupSystem, "SOptimizePropPage", 210, 1231, 561, {}, {}},
        {kGroupSystem, "SPageSizesPropPage", 308, 1227, 2918, {}, {}},
        {kGroupSystem, "SUnitsPropPage", 306, 1207, 2924, {}, {}},
        {kGroupSystem, "SServicesPropPage", 307, 1229, 2925, {}, {}},
        {kGroupFile, "SInputPropPage", 300, 1145, 274, {43, 39}, {}},
        {kGroupFile, "SOutputPropPage", 301, 1218, 281, {50}, {}},
        {kGroupFile, "SStoragePropPage", 302, 1219, 246, {41, 42, 48}, {}},
        {kGroupFile, "SVectorPensPropPage", 303, 1148, 292, {40}, {}},
        {kGroupFile, "SFormattedTextPropPage", 304, 1178, 266, {1048}, {}},
        {kGroupFile, "SFontRemapPropPage", 305, 1181, 260, {1049}, {}},
        {kGroupEdit, "SCutCopyPropPage", 152, 1143, 631, {1015}, {}},
        {kGroupEdit, "SPastePropPage", 153, 1138, 642, {1016}, {}},
        {kGroupEdit, "SErasePenPropPage", 150, 1174, 635, {1021}, {}},
        {kGroupEdit, "SEraseAreaPropPage", 151, 1175, 634, {1019}, {}},
        {kGroupView, "SDisplayPropPage", 201, 1241, 717, {}, {}},
        {kGroupView, "SScaleRotationPropPage", 200, 1240, 2814, {}, {}},
        {kGroupView, "SShowPropPage", 202, 1242, 2817, {1047}, {}},
        {kGroupView, "SGridPropPage", 203, 1243, 2824, {1046}, {}},
        {kGroupView, "SWindowPropPage", 204, 1244, 2828, {}, {}},
        {kGroupView, "SMeasurementPropPage", 205, 1245, 2248, {1059}, {}},
        {kGroupTools, "SGlobalPropPage", 100, 1176, 636, {1014}, {253}},
        {kGroupTools, "SLinePropPage", 101, 1123, 641, {1035}, {5}},
        {kGroupTools, "SArrowPropPage", 102, 1155, 628, {1033}, {7}},
        {kGroupTools, "SSketchPropPage", 103, 1159, 645, {1029}, {17}},
        {kGroupTools, "SPolylinePropPage", 104, 1160, 644, {1028}, {8}},
        {kGroupTools, "SArcPropPage", 105, 1154, 627, {1034}, {4}},
        {kGroupTools, "SHighlightPenPropPage", 106, 1162, 639, {1026}, {19}},
        {kGroupTools, "SBoxPropPage", 107, 1156, 629, {1032}, {3}},
        {kGroupTools, "SCirclePropPage", 108, 1157, 630, {1031}, {14}},
        {kGroupTools, "SEllipsePropPage", 109, 1158, 633, {1030}, {6}},
        {kGroupTools, "SPolygonPropPage", 110, 1161, 643, {1027}, {9}},
        {kGroupTools, "SHighlightAreaPropPage", 111, 1163, 638, {1025}, {81, 82, 83, 84}},
        {kGroupTools, "STextPropPage", 112, 1140, 648, {1023}, {10}},
        {kGroupTools, "SAnnotationPropPage", 113, 1164, 626, {1022}, {11}},
        {kGroupTools, "SDimensionPropPage", 114, 1129, 632, {1024}, {13}},
        {kGroupTools, "SSymbolPropPage", 115, 1165, 646, {1020}, {2}},
        {kGroupTools, "SHotspotPropPage", 116, 1166, 640, {1017}, {96, 97, 98, 99, 100, 101, 102}},
        {kGroupFormats, "SPostScriptPropPage", 472, 1264, 34297, {1068}, {}},
        {kGroupFormats, "SAutoCADPropPage", 468, 1261, 34294, {1065}, {}},
        {kGroupFormats, "SAutotrolPropPage", 467, 1257, 34290, {1061}, {}},
        {kGroupFormats, "SCADRAPropPage", 475, 1258, 34291, {1062}, {}},
        {kGroupFormats, "SHPGLPropPage", 471, 1266, 34299, {1070}, {}},
        {kGroupFormats, "SCGMPropPage", 476, 1259, 34292, {1063}, {}},
        {kGroupFormats, "SCOLDPropPage", 469, 1265, 34298, {1069}, {}},
        {kGroupFormats, "SGerberPropPage", 489, 1290, 34615, {1079}, {}},
        {kGroupFormats, "SIGESPropPage", 477, 1262, 34295, {1066}, {}},
        {kGroupFormats, "SMIPropPage", 478, 1263, 34296, {1067}, {}},
        {kGroupFormats, "SDGNPropPage", 470, 1260, 34293, {1064}, {}},
        {kGroupFormats, "SRasterPropPage", 499, 1292, 34617, {1081}, {}},
        {kGroupFormats, "SWordPropPage", 490, 1291, 34616, {1080}, {}},
        {kGroup3D, "S3DViewOptionsPage", 481, 1271, 761, {1076}, {}},
        {kGroup3D, "S3DDisplaySettingsPage", 498, 1286, 3701, {1083}, {}},
        {kGroup3D, "S3DToolsPage", 496, 1287, 2273, {}, {}},
    };
    return rows;
}

// One configured feature is enough: SInputPropPage with gates 43 and 39 appears when only 39 is
// configured.
bool GateOpen(const PageRow& r) {
    if (r.gates.empty()) return true;
    for (int32_t f : r.gates)
        if (CFG_UIconfigured(f)) return true;
    return false;
}

// The Global page shows its line rows only with a page of line attributes in the group,
// its fill rows only with a page of a fill.
void NoteToolsPage(COptionsDlg& dlg, const char* name) {
    // The flags are only switched on here, so each page added to the Tools group can contribute
    // and their order does not matter. Without the Global page there is nothing to note.
    auto* global = dynamic_cast<SGlobalPropPage*>(dlg.Page("SGlobalPropPage"));
    if (!global) return;
    static const char* const kLine[] = {"SLinePropPage", "SArcPropPage", "SArrowPropPage", "SSketchPropPage",
                                        "SPolylinePropPage", "SHighlightPenPropPage", "SDimensionPropPage",
                                        "SBoxPropPage", "SCirclePropPage", "SEllipsePropPage", "SPolygonPropPage",
                                        "SHighlightAreaPropPage", "SHotspotPropPage", "SPathPropPage"};
    static const char* const kFill[] = {"SBoxPropPage", "SCirclePropPage", "SEllipsePropPage", "SPolygonPropPage",
                                        "SHighlightAreaPropPage", "SHotspotPropPage"};
    // The fill pages are in the line list too, so a Box page sets both flags, while a Line page
    // sets lineFlag alone.
    for (const char* n : kLine)
        if (std::strcmp(n, name) == 0) global->lineFlag = true;
    for (const char* n : kFill)
        if (std::strcmp(n, name) == 0) global->fillFlag = true;
}

// The global group routine: nodes and loading, reloading, or storing and writing.
void GlobalGroup(COptionsDlg& dlg, const GroupRow& g, int32_t load, int32_t addNodes, int32_t force,
                 const std::vector<std::unique_ptr<CInsertedDlg>>& groupPages) {
    CInsertedDlg* groupPage = GroupPageOf(groupPages, g.groupTemplate);
    // The group's own node comes before its pages and has an empty label; the dialog shows the
    // group name in its place.
    if (load && addNodes) dlg.AddNode(groupPage, nullptr, "", cdl_LoadString(g.nameId));
    // A Reset passes here with load but no addNodes, and the File pages are left to the
    // LoadSettings(1) that Command calls on every page afterwards.
    if (load && !addNodes && g.bit == kGroupFile) return;
    bool toolsFirst = false;
    for (const PageRow& r : PageRows()) {
        // Tested again on every load and save, so a page behind a closed gate is neither loaded
        // nor stored by this routine.
        if (r.group != g.bit || !GateOpen(r)) continue;
        CInsertedDlg* p = dlg.Page(r.className);
        if (!p) continue;
        if (load) {
            if (addNodes) {
                dlg.AddNode(p, groupPage, cdl_LoadString(r.label), cdl_LoadString(g.nameId));
                if (g.bit == kGroupTools) NoteToolsPage(dlg, r.className);
                // The start value picks the page shown first. A start of 82 is in the Highlight
                // Area row {81, 82, 83, 84}, so that page is chosen; no start value stands in two
                // rows.
                for (int32_t s : r.starts)
                    if (s == dlg.start) {
                        dlg.SetFirstPage(p);
                        toolsFirst = true;
                    }
            }
            if (auto* e = dynamic_cast<SEditToolPage*>(p)) {
                // The Edit pages get their part of the Tool record from the dialog.
                if (const auto* t = static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0))) e->Take(*t);
            } else {
                p->LoadSettings(0);
            }
        } else if (auto* e = dynamic_cast<SEditToolPage*>(p)) {
            // Gives the page's values to the live Tool record; CFG_SetDefaults below passes that
            // record on after all pages of the group have had their turn.
            if (auto* t = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0))) e->Give(*t);
        } else {
            p->StoreSettings();
        }
    }
    if (load && addNodes && g.bit == kGroupTools && !toolsFirst) {
        // No page of the start value: the Interface page, when the System group is there.
        CInsertedDlg* interface = (dlg.groups & kGroupSystem) && CFG_UIconfigured(1084)
                                      ? dlg.Page("SInterfacePropPage") : nullptr;
        // Called even with null: this marks the choice as made, so Init shows no page and does not
        // fall back to node 1.
        dlg.SetFirstPage(interface);
    }
    if (!load) {
        // The Save button forces the write. After OK the flag is 1 only with feature 1013
        // configured; otherwise the settings are still passed to CFG_SetDefaults, with 0.
        const uint32_t write = (force || CFG_UIconfigured(1013)) ? 1 : 0;
        for (CFG_Category c : g.categories)
            if (void* live = CFG_GetDefaults(c, 0)) CFG_SetDefaults(c, live, write);
    }
}

// The view of the document window's current page: five pages at the root.
void LocalViewGroup(COptionsDlg& dlg, int32_t load, int32_t addNodes) {
    // Without the watermark settings the whole group is left out, for loading as well as for
    // saving.
    if (!CFG_GetDefaults(CFG_WATERMARK, 0)) return;
    // The Measurement page belongs to the global View group but not to this list.
    static const char* const kPages[] = {"SDisplayPropPage", "SScaleRotationPropPage", "SShowPropPage",
                                         "SGridPropPage", "SWindowPropPage"};
    for (const char* name : kPages) {
        CInsertedDlg* p = dlg.Page(name);
        if (!p) continue;
        const PageRow* row = nullptr;
        // The label is taken from the global table, so both modes name the page alike. A page
        // without a row would get no node but still be loaded and applied.
        for (const PageRow& r : PageRows())
            if (std::strcmp(r.className, name) == 0) row = &r;
        if (load) {
            if (addNodes && row) dlg.AddNode(p, nullptr, cdl_LoadString(row->label), cdl_LoadString(3776));
            p->LoadView(dlg.docWin, dlg.currentPage);
        } else {
            p->ApplyView(dlg.docWin, dlg.currentPage, true);
        }
    }
    if (!load) {
        // The order matters: each page has written its values to the view above, then the window
        // is updated once, and only then are the current page's new values copied to the other
        // pages.
        dlg.ApplyView(0);
        if (dlg.changeMask & 0x100) dlg.ApplyToAllPages();
    }
}

// The 3D view of the document window's current page: the window page and, with UI 1076,
// the view options page, at the root.
void Local3DGroup(COptionsDlg& dlg, int32_t load, int32_t addNodes) {
    // The labels stand here because S3DWindowPropPage has no row in PageRows.
    const std::pair<const char*, int32_t> kPages[] = {{"S3DWindowPropPage", 2828}, {"S3DViewOptionsPage", 761}};
    for (const auto& [name, label] : kPages) {
        CInsertedDlg* p = dlg.Page(name);
        // The label doubles as the mark of the view options page: 761 is the entry that needs
        // feature 1076, while the window page has no gate.
        if (!p || (label == 761 && !CFG_UIconfigured(1076))) continue;
        if (load) {
            if (addNodes) dlg.AddNode(p, nullptr, cdl_LoadString(label), cdl_LoadString(3779));
            p->LoadView(dlg.docWin, dlg.currentPage);
        } else {
            p->ApplyView(dlg.docWin, dlg.currentPage, true);
        }
    }
    if (!load) {
        // The argument 1 makes ApplyView run Apply3D before it updates the window.
        dlg.ApplyView(1);
        if (dlg.changeMask & 0x100) dlg.ApplyToAllPages();
    }
}

// The document's font remap table: the page at the root, edited on the dialog's copy and
// given back to the document's table when saved; no category is written.
void LocalFontRemapGroup(COptionsDlg& dlg, int32_t load, int32_t addNodes) {
    CInsertedDlg* page = dlg.Page("SFontRemapPropPage");
    // The table is asked for on the current page's first child, and only if that child is already
    // loaded. Without one there is no table and the group does nothing.
    OBJ_Object* first = OBJ_IsFirstChildLoadedTrace(dlg.currentPage, __FILE__, __LINE__)
                            ? OBJ_GetFirstChildTrace(dlg.currentPage, __FILE__, __LINE__) : nullptr;
    auto* table = first ? static_cast<RemapTbl*>(DOC_DynaGetFontRemapTable(first)) : nullptr;
    // The same test guards loading and saving. If it fails while the nodes are built, no node is
    // added and the mode stays as iCDL_Options set it.
    if (!page || !table || !CFG_UIconfigured(1049)) return;
    if (load) {
        if (addNodes) {
            dlg.AddNode(page, nullptr, cdl_LoadString(260), cdl_LoadString(2552));
            // Replaces the kModeView that iCDL_Options set before the groups were built; a later
            // reload without addNodes leaves the mode alone.
            dlg.mode = kModeFontRemap;
        }
        // Bypasses LoadView and ApplyView: the page takes the table here, and the table is looked
        // up again when it is given back.
        FontRemapTakeTable(page, table);
    } else {
        FontRemapGiveTable(page, table);
    }
}

} // namespace

// Not the numeric order of the bits: Tools, 4, comes after View, 32. With System in a global
// dialog its group page is node 0, and its first registered page is node 1, the one Init opens
// when no page was chosen. New groups need an entry here, or they are neither built nor saved.
const uint32_t kGroupOrder[7] = {kGroupSystem, kGroupFile, kGroupEdit, kGroupView, kGroupTools, kGroupFormats, kGroup3D};

// Holds every class of PageRows and three more: SIconPropPage, SPathPropPage and
// S3DWindowPropPage, which GlobalGroup therefore never adds. A page missing from this list is not
// created, so Page() finds nothing for it even when a row names it.
const char* const kPageClasses[] = {
    "SInterfacePropPage", "SOptimizePropPage", "SPageSizesPropPage", "SUnitsPropPage", "SServicesPropPage",
    "SInputPropPage", "SOutputPropPage", "SStoragePropPage", "SVectorPensPropPage", "SFormattedTextPropPage",
    "SFontRemapPropPage", "SCutCopyPropPage", "SPastePropPage", "SErasePenPropPage", "SEraseAreaPropPage",
    "SDisplayPropPage", "SScaleRotationPropPage", "SShowPropPage", "SGridPropPage", "SWindowPropPage",
    "SMeasurementPropPage", "SGlobalPropPage", "SLinePropPage", "SArrowPropPage", "SSketchPropPage",
    "SPolylinePropPage", "SArcPropPage", "SHighlightPenPropPage", "SBoxPropPage", "SCirclePropPage",
    "SEllipsePropPage", "SPolygonPropPage", "SHighlightAreaPropPage", "STextPropPage", "SAnnotationPropPage",
    "SDimensionPropPage", "SSymbolPropPage", "SHotspotPropPage", "SIconPropPage", "SPathPropPage",
    "SPostScriptPropPage", "SAutoCADPropPage", "SAutotrolPropPage", "SCADRAPropPage", "SHPGLPropPage",
    "SCGMPropPage", "SCOLDPropPage", "SGerberPropPage", "SIGESPropPage", "SMIPropPage", "SDGNPropPage",
    "SRasterPropPage", "SWordPropPage", "S3DViewOptionsPage", "S3DDisplaySettingsPage", "S3DToolsPage",
    "S3DWindowPropPage"};
// Counted from the array, so adding a name needs no second change.
const size_t kPageClassCount = sizeof kPageClasses / sizeof kPageClasses[0];

int32_t GroupFeature(uint32_t bit) {
    const GroupRow* g = GroupOf(bit);
    return g ? g->feature : 0;
}

// An unknown bit gives 0, which matches nothing in changeMask, so SaveGroups does not take such a
// group as changed.
uint32_t GroupChangeBit(uint32_t bit) {
    const GroupRow* g = GroupOf(bit);
    return g ? g->changeBit : 0;
}

// Expects one group bit, and an unknown bit does nothing. Only the global branch uses force; the
// local groups apply their values the same way with or without it.
void BuildGroup(COptionsDlg& dlg, uint32_t bit, int32_t load, int32_t addNodes, int32_t force) {
    const GroupRow* g = GroupOf(bit);
    if (!g) return;
    if (dlg.global) {
        GlobalGroup(dlg, *g, load, addNodes, force, dlg.AllPages());
        return;
    }
    // The local modes edit a document window's records; without a document window object
    // and its current page those records do not exist, and the group adds nothing.
    if (!dlg.docWin || !dlg.currentPage) return;
    if (bit == kGroupView) LocalViewGroup(dlg, load, addNodes);
    if (bit == kGroup3D) Local3DGroup(dlg, load, addNodes);
    // In local mode the File group stands for the font remap table alone, and only with start 10,
    // the same value for which Init sets caption 393. The System and Formats groups have no local
    // form and add nothing.
    if (bit == kGroupFile && dlg.start == 10) LocalFontRemapGroup(dlg, load, addNodes);
    if (bit == kGroupTools || bit == kGroupEdit) {
        // The layer kinds' table names the Tools pages by these bits, in this order.
        static const std::pair<const char*, uint32_t> kBits[] = {
            {"SGlobalPropPage", 0x1},         {"SLinePropPage", 0x2},        {"SArcPropPage", 0x4},
            {"SArrowPropPage", 0x8},          {"SBoxPropPage", 0x10},        {"SCirclePropPage", 0x20},
            {"SEllipsePropPage", 0x40},       {"SSketchPropPage", 0x80},     {"SPolylinePropPage", 0x100},
            {"SPolygonPropPage", 0x200},      {"SHighlightPenPropPage", 0x400}, {"SHighlightAreaPropPage", 0x800},
            {"SDimensionPropPage", 0x1000},   {"STextPropPage", 0x2000},     {"SAnnotationPropPage", 0x4000},
            {"SSymbolPropPage", 0x8000},      {"SHotspotPropPage", 0x10000}};
        // Lists the pages with line attributes but no fill. The pages in kFilled get both flags
        // below, so they need not be repeated here.
        static const char* const kLine[] = {"SLinePropPage", "SArcPropPage", "SArrowPropPage", "SSketchPropPage",
                                            "SPolylinePropPage", "SHighlightPenPropPage", "SDimensionPropPage"};
        static const char* const kFilled[] = {"SBoxPropPage", "SCirclePropPage", "SEllipsePropPage",
                                              "SPolygonPropPage", "SHighlightAreaPropPage", "SHotspotPropPage"};
        std::vector<LocalToolsRow> rows;
        // Turns the global rows of the group into local ones. The Box row becomes label 629, gate
        // 1032, bit 0x10, line and fill both true, and start 3. Edit pages have no entry in kBits
        // and keep bit 0 with both flags false.
        for (const PageRow& r : PageRows()) {
            if (r.group != bit) continue;
            LocalToolsRow l{r.className, r.label, r.gates.empty() ? 0 : r.gates[0], 0, false, false, r.starts};
            for (const auto& [name, b] : kBits)
                if (std::strcmp(name, r.className) == 0) l.bit = b;
            for (const char* n : kLine)
                if (std::strcmp(n, r.className) == 0) l.line = true;
            for (const char* n : kFilled)
                if (std::strcmp(n, r.className) == 0) l.line = l.fill = true;
            rows.push_back(l);
        }
        // The rows are built anew on each call and passed by reference, so a callee that needs
        // them later has to copy them.
        if (bit == kGroupTools) LocalToolsGroup(dlg, rows, load, addNodes);
        else LocalEditGroup(dlg, rows, load, addNodes);
    }
}

} // namespace vx::cdl
