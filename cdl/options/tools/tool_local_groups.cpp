// The Tools and Edit groups of a document window's edit layer: the selected elements'
// common attributes, the layer's tool defaults, the layer's symbol file.
#include <cstring>

#include "edit_pages.h"
#include "opt_dialog.h"
#include "tool_global.h"
#include "tool_shapes.h"
#include "vx/viw.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/isl.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;

namespace {

enum : int32_t { kPropEditData = 115, kViewPropEditLayer = 18, kViewPropMap = 24 };

// The selection's block and the tool record the pages read: the sections match field by
// field; the font name is bounded to the smaller field.
void Measure(CFG_Measure& to, const EEL_MEAS& from) { PutMeasure(to, MeasureValue{int32_t(from.unit), from.value}); }
void Measure(EEL_MEAS& to, const CFG_Measure& from) { to.unit = uint32_t(from.unit), to.value = from.value; }
// In these overload pairs the first argument is the target. Settings first copies out of the
// selection's block, parameters first copies back into it.
void Stroke(CFG_ToolStroke& t, const EEL_LineParms& p) {
    Measure(t.thickness, p.width);
    t.colour = p.colour, t.lineStyle = int32_t(p.lineStyle), t.style = p.lineFlags;
}
void Stroke(EEL_LineParms& p, const CFG_ToolStroke& t) {
    Measure(p.width, t.thickness);
    p.colour = t.colour, p.lineStyle = uint32_t(t.lineStyle), p.lineFlags = t.style;
}
// The hatch style travels as a separate argument because the selection's block keeps it beside the
// area section, while the tool record keeps it inside the shape.
void Area(CFG_ToolShape& t, const EEL_AreaParms& p, uint32_t hatch) {
    Measure(t.thickness, p.width);
    t.lineColour = p.lineColour, t.fillColour = p.fillColour, t.lineStyle = int32_t(p.lineStyle), t.fill = p.areaFlags;
    t.hatchStyle = int32_t(hatch);
}
void Area(EEL_AreaParms& p, uint32_t& hatch, const CFG_ToolShape& t) {
    Measure(p.width, t.thickness);
    p.lineColour = t.lineColour, p.fillColour = t.fillColour, p.lineStyle = uint32_t(t.lineStyle), p.areaFlags = t.fill;
    hatch = uint32_t(t.hatchStyle);
}
void Text(CFG_ToolText& t, const EEL_PARMS_TEXT& p) {
    t.colour = p.colour, t.typeface = int32_t(p.faceFlags);
    // strnlen stops at the end of the array, so a name that fills the whole field without a
    // terminating zero is not read past its end.
    CopyBounded(t.font, sizeof t.font, std::string(p.fontName, strnlen(p.fontName, sizeof p.fontName)));
    Measure(t.height, p.height);
    Measure(t.width, p.width);
    t.rotation = p.angle, t.style = p.textFlags, t.charset = uint8_t(p.charset);
    t.fontAttributes = int32_t(p.charAttributes);
}
void Text(EEL_PARMS_TEXT& p, const CFG_ToolText& t, bool secondColour) {
    p.colour = t.colour, p.faceFlags = uint32_t(t.typeface);
    CopyBounded(p.fontName, sizeof p.fontName, std::string(t.font, strnlen(t.font, sizeof t.font)));
    Measure(p.height, t.height);
    Measure(p.width, t.width);
    p.angle = t.rotation, p.textFlags = t.style, p.charset = t.charset;
    p.charAttributes = uint32_t(t.fontAttributes);
    // The text section has a second colour that follows the first. ToParms asks for it with true
    // for text and false for annotation, whose colour2 is left as it was.
    if (secondColour) p.colour2 = t.colour;
}

// Fills just the fields that have a counterpart in the block. The rest of the record keeps what
// the caller put there, which is why SelectionTools zeroes it first.
void FromParms(CFG_ToolSettings& t, const EEL_PARMS& p) {
    Stroke(t.line, p.line);
    Stroke(t.arc, p.arc);
    t.arcWord = p.arcFlags;
    Measure(t.arrowThickness, p.arrowWidth);
    Measure(t.arrowHeadLength, p.arrowHeadSize);
    t.arrowColour = p.arrowColour, t.arrowLineStyle = int32_t(p.arrowLineStyle), t.arrowStyle = p.arrowFlags;
    t.arrowHeads = p.arrowHeadStyles;
    Stroke(t.polyline, p.polyline.line);
    Stroke(t.sketch, p.sketch.line);
    Stroke(t.rubout, p.erasePen.line);
    Stroke(t.highlighter, p.highlightPen.line);
    Area(t.circle, p.circle.area, p.circle.hatchStyle);
    Area(t.ellipse, p.ellipse.area, p.ellipse.hatchStyle);
    Area(t.box, p.box.area, p.box.hatchStyle);
    Area(t.polygon, p.polygon.area, p.polygon.hatchStyle);
    t.pasteColour = p.pasteColour, t.pasteOperation = p.pasteRop;
    Text(t.text, p.text);
    Text(t.annotation, p.annotation);
    t.iconIndex = int32_t(p.iconValue);
}

// Must stay the mirror of FromParms: a field copied in one direction alone would be shown but not
// saved, or overwritten with a value that was never loaded. Fields not named here, such as the
// path's, keep what the block already holds.
void ToParms(EEL_PARMS& p, const CFG_ToolSettings& t) {
    Stroke(p.line, t.line);
    Stroke(p.arc, t.arc);
    p.arcFlags = t.arcWord;
    Measure(p.arrowWidth, t.arrowThickness);
    Measure(p.arrowHeadSize, t.arrowHeadLength);
    p.arrowColour = t.arrowColour, p.arrowLineStyle = uint32_t(t.arrowLineStyle), p.arrowFlags = t.arrowStyle;
    p.arrowHeadStyles = t.arrowHeads;
    Stroke(p.polyline.line, t.polyline);
    Stroke(p.sketch.line, t.sketch);
    Stroke(p.erasePen.line, t.rubout);
    Stroke(p.highlightPen.line, t.highlighter);
    Area(p.circle.area, p.circle.hatchStyle, t.circle);
    Area(p.ellipse.area, p.ellipse.hatchStyle, t.ellipse);
    Area(p.box.area, p.box.hatchStyle, t.box);
    Area(p.polygon.area, p.polygon.hatchStyle, t.polygon);
    p.pasteColour = t.pasteColour, p.pasteRop = t.pasteOperation;
    Text(p.text, t.text, true);
    Text(p.annotation, t.annotation, false);
    p.iconValue = uint32_t(t.iconIndex);
}

// The path travels in a record of its own, since FromParms and ToParms do not carry it. PutPath is
// the way back and has to cover the same fields.
ToolPathRecord PathOf(const EEL_PARMS& p) {
    ToolPathRecord r{};
    Measure(r.thickness, p.pathArea.width);
    r.lineColour = p.pathArea.lineColour, r.fillColour = p.pathArea.fillColour;
    r.lineStyle = int32_t(p.pathArea.lineStyle), r.fill = p.pathArea.areaFlags;
    r.check = p.pathField, r.hatchFlag = p.pathWord;
    return r;
}
void PutPath(EEL_PARMS& p, const ToolPathRecord& r) {
    Measure(p.pathArea.width, r.thickness);
    p.pathArea.lineColour = r.lineColour, p.pathArea.fillColour = r.fillColour;
    p.pathArea.lineStyle = uint32_t(r.lineStyle), p.pathArea.areaFlags = r.fill;
    p.pathField = r.check, p.pathWord = r.hatchFlag;
}

// One kind of selected element: the page shown for it, the string id of its node, the feature that
// must be configured (0 for none), and whether it calls for the Global page's line or fill rows.
struct SelectionRow {
    uint64_t bits;
    const char* page;
    int32_t label, gate;
    bool line, fill;
};
// The order of the rows is the order in which nodes are added. A row with two bits matches on
// either of them. Kinds of 0x801, for example, bring up the line page and the erase area page.
const SelectionRow kSelection[] = {
    {0x1, "SLinePropPage", 641, 1035, true, false},
    {0x2, "SArcPropPage", 627, 1034, true, false},
    {0x4, "SArrowPropPage", 628, 1033, true, false},
    {0x8, "SPolylinePropPage", 644, 1028, true, false},
    {0x10, "SSketchPropPage", 645, 1029, true, false},
    {0x20, "SErasePenPropPage", 635, 1021, true, false},
    {0x40, "SHighlightPenPropPage", 639, 1026, true, false},
    {0x80 | 0x10000000, "SCirclePropPage", 630, 1031, false, false},
    {0x100 | 0x800000, "SEllipsePropPage", 633, 0, true, true},
    {0x200 | 0x4000000, "SBoxPropPage", 629, 1032, true, true},
    {0x400 | 0x8000000, "SPolygonPropPage", 643, 1027, true, true},
    {0x800, "SEraseAreaPropPage", 634, 1019, false, false},
    {0x1000, "SHighlightAreaPropPage", 638, 1025, true, true},
    {0x2000, "SPastePropPage", 121, 1016, false, false},
    {0x4000, "STextPropPage", 648, 1023, false, false},
    {0x8000, "SAnnotationPropPage", 626, 1022, false, false},
    {0x200000, "SIconPropPage", 315, 1017, false, false},
    {uint64_t(1) << 34, "SPathPropPage", 3764, 0, false, false},
};

std::string GroupName(int32_t id) {
    std::string s = cdl_LoadString(id);
    // Takes off leading ampersands and, below, trailing dots, so "&Tools..." becomes "Tools". An
    // ampersand inside the text stays. For an empty string the search gives npos and the erase
    // does nothing.
    s.erase(0, s.find_first_not_of('&'));
    while (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

bool Gate(int32_t feature) { return !feature || CFG_UIconfigured(feature); }

// Gives a pointer into the layer's own descriptor, not a copy, so whatever StorePage writes
// through it is in the layer at once. A missing layer, edit data or descriptor gives null, which
// the callers take as nothing to edit.
CFG_ToolSettings* LayerDefaults(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, kPropEditData)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    return d ? &d->defaults : nullptr;
}

void LoadPage(CInsertedDlg* p, const CFG_ToolSettings& t) {
    // A page of another kind, such as the Global page, fails the cast and is passed over. It has
    // no record to load.
    if (auto* tool = dynamic_cast<SToolPage*>(p)) tool->LoadTool(t);
}
void StorePage(CInsertedDlg* p, CFG_ToolSettings& t) {
    if (!p) return;
    if (auto* tool = dynamic_cast<SToolPage*>(p)) tool->StoreTool(t);
}

void Repaint(COptionsDlg& dlg) {
    // The null rectangle marks the whole client area for painting, and false leaves the background
    // unerased.
    if (dlg.docWin)
        if (ow::HWND w = ow::HWND(ISL_GetProperty(dlg.docWin, ISL_WINPROP_WINDOW))) ow::InvalidateRect(w, nullptr, false);
}

// The selection: the Global page and one page per kind of the selected elements.
void SelectionTools(COptionsDlg& dlg, int32_t load, int32_t addNodes) {
    OBJ_Object* layer = dlg.editLayer;
    if (!layer) return;
    // Both buffers belong to the dialog and outlive this call: the load pass fills them and the
    // later store pass goes on from the same contents. LocalToolsGroup has already made them large
    // enough.
    auto* parms = reinterpret_cast<EEL_PARMS*>(dlg.localParms.data());
    auto* tool = reinterpret_cast<CFG_ToolSettings*>(dlg.localRecord.data());
    const uint64_t kinds = EEL_EvaluateSelectedObjects(layer, 3);
    if (load) {
        EEL_InitParms(parms);
        EEL_GetSelectedObjectsParms(layer, parms);
        // Clears what FromParms does not set, so nothing from an earlier load shows up on a page.
        std::memset(tool, 0, sizeof *tool);
        FromParms(*tool, *parms);
        // The arrow page tests for this mode in OnPageInit and then drops the rows that do not
        // apply to a selection.
        dlg.mode = kModeSelection;
        if (dlg.docWin) dlg.map = ISL_GetViewProperty(dlg.docWin, layer, kViewPropMap);
        dlg.layerFlag = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == 7 ? 1 : 0;
        const std::string group = GroupName(1620);
        auto* global = dynamic_cast<SGlobalPropPage*>(dlg.Page("SGlobalPropPage"));
        if (addNodes && global && CFG_UIconfigured(1014)) dlg.AddNode(global, nullptr, cdl_LoadString(636), group);
        for (const SelectionRow& r : kSelection) {
            if (!(kinds & r.bits) || !Gate(r.gate)) continue;
            CInsertedDlg* p = dlg.Page(r.page);
            if (!p) continue;
            if (addNodes) dlg.AddNode(p, nullptr, cdl_LoadString(r.label), group);
            // The flags gather over the rows, so a single matching kind is enough to keep the
            // Global page's line or fill controls. Its OnInit hides the controls whose flag is
            // still false.
            if (global) global->lineFlag |= r.line, global->fillFlag |= r.fill;
            if (std::strcmp(r.page, "SPathPropPage") == 0) LoadPathPage(p, PathOf(*parms));
            else LoadPage(p, *tool);
        }
        // 100 is the id the Global page passes to its base class. With two nodes or fewer, setting
        // several pages at once has no use, so that page is taken out again.
        if (addNodes && dlg.NodeCount() <= 2) dlg.RemoveNode(100);
        return;
    }
    // Applies the same tests as the load pass, so values are collected from the pages that pass
    // had filled.
    for (const SelectionRow& r : kSelection) {
        if (!(kinds & r.bits) || !Gate(r.gate)) continue;
        CInsertedDlg* p = dlg.Page(r.page);
        if (!p) continue;
        if (std::strcmp(r.page, "SPathPropPage") == 0) {
            // Starts from the current block, so a path field the page leaves alone goes back with
            // its old value.
            ToolPathRecord path = PathOf(*parms);
            StorePathPage(p, path);
            PutPath(*parms, path);
        } else {
            StorePage(p, *tool);
        }
    }
    // Comes after all pages have stored into the record, so the elements get a single update.
    // ToParms touches no path field, so what PutPath wrote above survives.
    ToParms(*parms, *tool);
    EEL_SetSelectedObjectsParms(layer, parms);
    Repaint(dlg);
}

// The Tools pages the layer kind allows, by their bits in the table's order.
uint32_t AllowedPages(int32_t kind) {
    // A set bit lets in the row with that bit. For kind 4, 0x4001 allows bits 0 and 14; for kind
    // 7, 0xb7ff allows the low sixteen bits except 11 and 14. Other kinds get all twenty bits.
    switch (kind) {
    case 3:
    case 11: return 0xbfff;
    case 4: return 0x4001;
    case 6: return 0x1018f;
    case 7: return 0xb7ff;
    default: return 0xfffff;
    }
}

} // namespace

void LocalToolsGroup(COptionsDlg& dlg, const std::vector<LocalToolsRow>& rows, int32_t load, int32_t addNodes) {
    // Grows the buffers when they are too small and otherwise leaves them alone; clearing them
    // each time would lose what the load pass left for the store pass.
    if (dlg.localParms.size() < sizeof(EEL_PARMS)) dlg.localParms.assign(sizeof(EEL_PARMS), 0);
    if (dlg.localRecord.size() < sizeof(CFG_ToolSettings)) dlg.localRecord.assign(sizeof(CFG_ToolSettings), 0);
    // The start value chooses the job: 1 edits the selected elements, 2 the symbol page alone, and
    // other values the layer's tool defaults.
    if (dlg.start == 1) {
        SelectionTools(dlg, load, addNodes);
        return;
    }
    OBJ_Object* layer = dlg.editLayer;
    CFG_ToolSettings* defaults = LayerDefaults(layer);
    if (!defaults) return;
    COM_GUI* owner = dlg.Owner();
    if (dlg.start == 2) {
        CInsertedDlg* symbol = CFG_UIconfigured(1020) ? dlg.Page("SSymbolPropPage") : nullptr;
        if (!symbol) return;
        if (load) {
            if (addNodes) dlg.AddNode(symbol, nullptr, cdl_LoadString(646), cdl_LoadString(608));
            LoadPage(symbol, *defaults);
        } else {
            StorePage(symbol, *defaults);
            Repaint(dlg);
            EDT_InitSketchTool(owner, layer);
        }
        return;
    }
    const uint32_t allowed = AllowedPages(int32_t(ISL_GetProperty(layer, DOC_PROP_LAYER_KIND)));
    if (load) {
        dlg.mode = kModeView;
        dlg.layerFlag = ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == 7 ? 1 : 0;
        // The sketch tool is stopped when the pages are first added; the store branch sets it up
        // again at its end, after the new defaults are in the layer.
        if (addNodes) EDT_KillSketchTool(owner, layer);
    }
    const int32_t current = dlg.docWin ? VIW_GetCurrentTool(dlg.docWin) : 0;
    CInsertedDlg* first = nullptr;
    for (const LocalToolsRow& r : rows) {
        if (!(allowed & r.bit) || !Gate(r.gate)) continue;
        CInsertedDlg* p = dlg.Page(r.page);
        if (!p) continue;
        // The store pass needs neither nodes nor a first page, so it ends here for each row.
        if (!load) {
            StorePage(p, *defaults);
            continue;
        }
        if (addNodes) {
            dlg.AddNode(p, nullptr, cdl_LoadString(r.label), cdl_LoadString(610));
            if (auto* g = dynamic_cast<SGlobalPropPage*>(dlg.Page("SGlobalPropPage")))
                g->lineFlag |= r.line, g->fillFlag |= r.fill;
            // Start 40 opens the page of the tool now in use; otherwise the start value is itself
            // looked up in the rows. If two rows list the same value, the earlier one wins.
            const int32_t want = dlg.start == 40 ? current : dlg.start;
            for (int32_t s : r.starts)
                if (s == want && !first) first = p;
        }
        LoadPage(p, *defaults);
    }
    // When no row lists the wanted value, the dialog opens on the Global page.
    if (load && addNodes) dlg.SetFirstPage(first ? first : dlg.Page("SGlobalPropPage"));
    if (!load) {
        // SendMessage returns after the window has handled the command, so both commands are
        // finished before the repaint and the new set-up of the sketch tool below.
        if (current == 1249 || current == 1254)
            for (int i = 0; i < 2; ++i)
                if (owner) ow::SendMessage(ow::HWND(owner->hwnd), ow::WM_COMMAND, uintptr_t(current), 0);
        Repaint(dlg);
        COM_UpdateReferenceWindow(nullptr);
        COM_UpdateLineWidthWindow();
        EDT_InitSketchTool(owner, layer);
    }
}

// The layer's Edit pages (start 40) and cut and copy alone over the Tool settings (start 69).
void LocalEditGroup(COptionsDlg& dlg, const std::vector<LocalToolsRow>& rows, int32_t load, int32_t addNodes) {
    // Stays null for a start other than 40 or 69, and for 40 without a usable layer; the function
    // then leaves without touching the dialog.
    CFG_ToolSettings* record = nullptr;
    if (dlg.start == 40) record = LayerDefaults(dlg.editLayer);
    else if (dlg.start == 69) record = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    if (!record) return;
    if (load) dlg.mode = kModeView;
    for (const LocalToolsRow& r : rows) {
        // The rows are shared by both starts, so start 69 picks its single page out by name.
        if (dlg.start == 69 && std::strcmp(r.page, "SCutCopyPropPage") != 0) continue;
        if (!Gate(r.gate)) continue;
        CInsertedDlg* p = dlg.Page(r.page);
        if (!p) continue;
        if (load) {
            if (addNodes) dlg.AddNode(p, nullptr, cdl_LoadString(r.label), cdl_LoadString(3775));
            LoadPage(p, *record);
        } else {
            StorePage(p, *record);
        }
    }
    if (load) return;
    if (dlg.start == 69) {
        // Start 69 hands its record back through CFG_SetDefaults. The layer's record was changed
        // in place, so the path below has just the display and the tools to bring up to date.
        CFG_SetDefaults(CFG_TOOL, record, CFG_UIconfigured(1013) ? 1 : 0);
        return;
    }
    Repaint(dlg);
    COM_GUI* owner = dlg.Owner();
    const int32_t current = dlg.docWin ? VIW_GetCurrentTool(dlg.docWin) : 0;
    if (current == 1251 && owner)
        for (int i = 0; i < 2; ++i) ow::SendMessage(ow::HWND(owner->hwnd), ow::WM_COMMAND, 1251, 0);
    // Selects the same tool again once the new defaults are stored, and before the sketch tool is
    // set up.
    if (current == 1077 || current == 1078) EDT_SelectTool(owner, dlg.editLayer, current);
    EDT_InitSketchTool(owner, dlg.editLayer);
}

} // namespace vx::cdl
