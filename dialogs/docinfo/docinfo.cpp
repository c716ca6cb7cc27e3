// Document information: the document's object tree, and for the chosen object its name,
// file, size and format, a raster layer's header, size, resolution, rotation, strips and
// flags, or a vector layer's extents and element counts. Names and a raster layer's
// rotation and image comment are edited as pending values, committed for the whole
// document on OK.
#include <cstdio>
#include <cstring>
#include <string>

#include "dlg_measure.h"
#include "dlg_supp.h"
#include "entinfo.h"
#include "listman.h"
#include "opendlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/viw_layers_window.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// Control ids, message ids, object and feature numbers and buffer sizes share this one enum. The
// unit combo of a measure field has the field's id plus one (kWidth + 1 and so on): Init fills the
// combos by that rule and DocumentInfoProc gets back to the field with id - 1, so a renumbered
// template must keep the pairs adjacent.
enum : int32_t {
    kList = 4338, kKind = 4346, kName = 4301, kFile = 4303, kSize = 4309, kFormat = 4345, kHdr = 4305, kData = 4307,
    kColour = 4311, kWord = 4315, kRotation = 4313, kComment = 4347, kWidth = 4318, kHeight = 4321, kXres = 4324,
    kYres = 4327, kStrips = 4331, kStripLength = 4333, kTileWidth = 4335, kElements = 4341, kSelected = 4343,
    kFlags = 4337,
    kHelpId = 1135, kTitle = 219, kMsgNoSize = 1281, kMsgPreview = 3436,
    kTopDocument = 205, kPage = 206, kRasterLayer = 207, kInnerDocument = 208, kOtherLayer = 210,
    kNameFeature = 54, kFlagsShown = 30, kLockFeature = 1078, kMostName = 80, kMostHeader = 513,
    kRepaint = 1042,
};
constexpr uint32_t kPdfFormat = FMT_PDF, kPdfRaster = 0x8000;

// State of the one dialog that is up, reset by iDLG_DocumentInfo before each run. `shown` is the
// object whose values the controls hold and is null until ShowObject first runs. The four measures
// keep the values behind the size and resolution fields, so that a change of unit can work from
// them. `filling` is true while code, not the user, writes the controls. `tree` is owned here and
// destroyed when the dialog has ended.
struct DocumentInfoState {
    OBJ_Object* root = nullptr;
    OBJ_Object* tree = nullptr;
    OBJ_Object* shown = nullptr;
    bool modified = false;
    MPL_Map map{};
    bool haveMap = false;
    MPL_Meas width{}, height{}, xres{}, yres{};
    bool filling = false;
} g_info;

// Controls only a layer shows.
const int32_t kLayerControls[] = {4304, 4305, 4306, 4307, 4310, 4311, 4314, 4315, 4312, 4313, 4347, 4316,
                                  4317, 4318, 4319, 4320, 4321, 4322, 4323, 4324, 4325, 4326, 4327, 4328,
                                  4348, 4349, 4350, 4351, 4352, 4353, 4354, 4357, 4358, 4329, 4330, 4331,
                                  4332, 4333, 4334, 4335, 4339, 4340, 4341, 4342, 4343, 4336, 4337};

// These three wrappers pass their own file and line to the trace calls, so a trace names this spot
// and not the caller.
OBJ_Object* First(OBJ_Object* o) { return OBJ_GetFirstChildTrace(o, __FILE__, __LINE__); }
OBJ_Object* Next(OBJ_Object* o) { return OBJ_GetNextSiblingTrace(o, __FILE__, __LINE__); }
int32_t TypeOf(OBJ_Object* o) { return OBJ_GetTypeTrace(o, __FILE__, __LINE__); }

// A control that the template lacks is skipped, here and in Enable, so the id lists below may name
// more than a template holds.
void Show(VXHANDLE d, int32_t id, bool shown) {
    if (ow::HWND h = ow::GetDlgItem(ow::HWND(d), id)) ow::ShowWindow(h, shown ? ow::SW_SHOW : ow::SW_HIDE);
}
void Enable(VXHANDLE d, int32_t id, bool on) {
    if (ow::HWND h = ow::GetDlgItem(ow::HWND(d), id)) ow::EnableWindow(h, on);
}
void Text(VXHANDLE d, int32_t id, const std::string& text) { od::SetDlgItemText(ow::HWND(d), id, text); }
void Label(VXHANDLE d, int32_t id, int32_t message) { dlg_SetControlTextId(d, id, message); }

// A property that is not set gives an empty string. At most `most` bytes are looked at, so a
// longer text is cut there: with kMostName, a name of 100 bytes comes back as its first 80.
std::string TextOf(OBJ_Object* o, int32_t property, size_t most) {
    const auto* t = reinterpret_cast<const char*>(ISL_GetProperty(o, property));
    return t ? std::string(t, strnlen(t, most)) : std::string();
}

std::string Grouped(int64_t value) {
    char b[64] = {};
    SEL_OS_i64toa_intl(value, b, 10);
    b[sizeof b - 1] = 0;
    return b;
}

// Empty when the object has no storage as its source; the buffer starts zeroed and its last byte
// is forced to 0, so the result is terminated whatever the call writes.
std::string BaseName(OBJ_Object* o) {
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE));
    char base[FLR_NAME_SIZE] = {};
    if (storage) FLR_GetBaseFilename(storage, base);
    base[sizeof base - 1] = 0;
    return base;
}

// The whole range from FMT_MPAGE_PDFRAW to FMT_MPAGE_PDFLZW is folded into the one PDF format, so
// its members share a label. A format without a label gives an empty text.
std::string FormatLabel(uint32_t format) {
    if (format >= FMT_MPAGE_PDFRAW && format <= FMT_MPAGE_PDFLZW) format = kPdfFormat;
    const char* l = FMT_GetFormatLabel(format);
    return l ? std::string(l, strnlen(l, 256)) : std::string();
}

// The size comes from opening the source and asking for its status. An object that does not
// validate, has no storage, or cannot be opened or queried gets the kMsgNoSize text instead of a
// number.
std::string FileSize(OBJ_Object* o) {
    auto* storage = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_SOURCE));
    if (DOC_Validate(o, 6, 0, 0) == 0 && storage) {
        OBJ_Object* handle = nullptr;
        if (FLR_Open(storage, FLR_READ, &handle) == 0 && handle) {
            FLR_StatusRecord st{};
            const bool ok = FLR_Stat(handle, &st) == 0;
            // Closed before the result is tested, so that a failed status call does not leave the
            // file open.
            FLR_Close(handle);
            if (ok) return Grouped(int64_t(st.size));
        }
    }
    return dlg_MessageText(kMsgNoSize, 256);
}

// The layer's flag word as words.
std::string FlagsText(OBJ_Object* layer) {
    // Words appear in the order of the table, not of the bits, three spaces apart. A flag word of
    // 0x11 gives message 2559, then 2557; bits outside the table add nothing.
    const uint32_t f = uint32_t(ISL_GetProperty(layer, DOC_PROP_PERMISSIONS));
    // Asked of the root, not the layer: when the document has printing disabled, the word for bit
    // 0x2 is left out even if the layer carries the bit.
    const bool printRule = ISL_GetProperty(g_info.root, DOC_PROP_PRINT_DISABLED) != 1;
    const struct {
        uint32_t bit;
        int32_t message;
        bool when;
    } words[] = {{0x1, 2559, true}, {0x10, 2557, true}, {0x20, 2555, true}, {0x2, 2558, printRule},
                 {0x8, 2554, true}, {0x40, 2556, true}, {0x100, 2560, true}};
    std::string out;
    for (const auto& w : words) {
        if (!(f & w.bit) || !w.when) continue;
        if (!out.empty()) out += "   ";
        out += dlg_MessageText(w.message, 20);
    }
    return out;
}

// Pairs of control id and message id. Labels are set for hidden controls too, since only
// visibility differs from object to object.
void CommonLabels(VXHANDLE d) {
    static const int32_t labels[][2] = {{4300, 214}, {4302, 212}, {4344, 211}, {4308, 213}, {4304, 457},
                                        {4306, 456}, {4310, 455}, {4314, 458}, {4312, 460}, {4316, 204},
                                        {4317, 220}, {4320, 215}, {4323, 217}, {4326, 218}, {4329, 462},
                                        {4330, 459}, {4332, 463}, {4334, 461}, {4339, 223}, {4340, 226},
                                        {4342, 225}, {4336, 216}};
    for (const auto& l : labels) Label(d, l[0], l[1]);
}

// The edit holds the pending name, not the committed one. Its text is set even when the feature
// hides the control, because Keep reads the edit back without looking at its visibility and would
// otherwise store the previous object's name in this one.
void NameEdit(VXHANDLE d, OBJ_Object* o) {
    Show(d, 4300, CFG_UIconfigured(kNameFeature) != 0);
    Show(d, kName, CFG_UIconfigured(kNameFeature) != 0);
    od::SetDlgItemText(ow::HWND(d), kName, TextOf(o, DOC_PROP_SAVE_NAME, kMostName));
}

// The edits of the shown object go into its pending values.
void Keep(VXHANDLE d) {
    OBJ_Object* o = g_info.shown;
    // Nothing is shown yet if Init gave up on building the tree; OK and Cancel still come through
    // here.
    if (!o) return;
    // Room for kMostName characters and the terminator, matching the limit Init puts on the edit.
    char name[kMostName + 1] = {};
    od::GetDlgItemText(ow::HWND(d), kName, name, int32_t(sizeof name));
    ISL_SetProperty(o, DOC_PROP_SAVE_NAME, VXLPARAM(name));
    // A hidden combo still holds the selection of an earlier layer, so it is read only while
    // visible. A disabled one is visible and is read as usual.
    if (ow::IsWindowVisible(ow::GetDlgItem(ow::HWND(d), kRotation))) {
        const VXLPARAM at = dlg_SendDlgItemMessageUI(d, kRotation, oc::CB_GETCURSEL, 0, 0);
        // Indexed by the position of the strings Init adds to the combo: entry 2 is 180 degrees.
        // No selection gives -1, which is taken as entry 0.
        static const int32_t degrees[] = {0, 90, 180, 270};
        ISL_SetProperty(o, DOC_PROP_TARGET_ORIENTATION, degrees[at >= 0 && at < 4 ? at : 0]);
    }
}

// The pending comment edited in the comment-only attribute dialog.
void EditComment(VXHANDLE d) {
    OBJ_Object* o = g_info.shown;
    if (!o) return;
    DLG_RasterAttributes a{};
    a.word = int32_t(ISL_GetProperty(o, DOC_PROP_TARGET_ORIENTATION));
    const auto* pending = reinterpret_cast<const char*>(ISL_GetProperty(o, DOC_PROP_TARGET_INFO));
    const size_t n = pending ? strlen(pending) : 0;
    // The attribute dialog works on a copy in a named allocation, with one byte more than the text
    // for its terminator. A layer without a pending comment starts from an empty text.
    a.text = static_cast<char*>(RMM_AllocName(n + 1, 1, __FILE__, __LINE__));
    if (!a.text) return;
    memcpy(a.text, pending ? pending : "", n + 1);
    a.attribute3 = 1;
    a.spare[1] = 1;
    // Only a result of 1 takes the text over. The modified mark has to be set by hand here, as no
    // control of this dialog reports the change, and without it OK would discard the comment.
    if (dlg_AdvancedAttributes(d, &a) == 1) {
        ISL_SetProperty(o, DOC_PROP_TARGET_INFO, VXLPARAM(a.text));
        g_info.modified = true;
    }
    // Frees what a.text points to after the dialog, not a pointer saved before it.
    if (a.text) RMM_Free(a.text);
    COM_SetDialogId(kHelpId);
}

// The object whose source gives the file name and size. A layer normally answers for itself; when
// the root has one of the two SMF formats and carries the temporary file attribute, the root is
// used instead.
OBJ_Object* FileObject(OBJ_Object* layer) {
    const auto rootFormat = uint32_t(ISL_GetProperty(g_info.root, DOC_PROP_FORMAT));
    if ((rootFormat == FMT_MPAGE_SMF_V30 || rootFormat == FMT_MPAGE_SMF_INTERNAL) &&
        ISL_GetUserAttribute(g_info.root, "*** Temporary File ***", nullptr))
        return g_info.root;
    return layer;
}

// Converts pixel counts to inches through the view's map, or with a null map when there is no
// view, and fills the four fields. The results stay in g_info, where the unit combos' handlers
// find them.
void ShowSizes(VXHANDLE d, int32_t pixelsWide, int32_t pixelsHigh, double xres, double yres) {
    MPL_Meas w{MPL_UNIT_PIXELS, double(pixelsWide)}, h{MPL_UNIT_PIXELS, double(pixelsHigh)};
    // The unit is set before the conversion because it tells MPL_XlatMEAStoMEAS what to produce.
    g_info.width = {MPL_UNIT_INCH, 0}, g_info.height = {MPL_UNIT_INCH, 0};
    const MPL_Map* map = g_info.haveMap ? &g_info.map : nullptr;
    MPL_XlatMEAStoMEAS(&w, &g_info.width, map);
    MPL_XlatMEAStoMEAS(&h, &g_info.height, map);
    g_info.xres = {MPL_RES_PER_INCH, xres};
    g_info.yres = {MPL_RES_PER_INCH, yres};
    dlg_SetMeasureField(d, kWidth, &g_info.width, map);
    dlg_SetMeasureField(d, kHeight, &g_info.height, map);
    dlg_SetResolutionField(d, kXres, &g_info.xres, map);
    dlg_SetResolutionField(d, kYres, &g_info.yres, map);
}

// Expects ShowObject to have hidden every layer control, and shows what applies. There are three
// outcomes: without a header only names, file and flags are filled; a PDF raster or a layer
// without its data gets format, size and resolution as well; a loaded layer gets all the details.
void ShowRaster(VXHANDLE d, OBJ_Object* layer) {
    for (int32_t id : {4316, 4317, 4318, 4319, 4320, 4321, 4322, 4323, 4324, 4325, 4326, 4327, 4328, 4336, 4337})
        Show(d, id, true);
    Text(d, kKind, dlg_MessageText(kRasterLayer, 256));
    auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER));
    const uint32_t source = uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT));
    const uint32_t target = uint32_t(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT));
    uint32_t main = 0, compression = 0;
    FMT_GetRastSubFormats(source, &main, &compression);
    OBJ_Object* file = FileObject(layer);
    std::string name = BaseName(file);
    if (HEL_isPreviewLoaded(layer)) name += " (" + dlg_MessageText(kMsgPreview, 256) + ")";
    Text(d, kFile, name);
    Text(d, kSize, FileSize(file));
    NameEdit(d, layer);
    // With the feature off the flags are greyed, and they vanish along with their label if the
    // configuration hides unavailable options. This has to follow the loop above, which shows both
    // controls.
    const bool flagsShown = CFG_UIconfigured(kFlagsShown) != 0;
    Enable(d, kFlags, flagsShown);
    if (!flagsShown && CFG_UIconfigured(vx::dlg::kUiHidesOptions)) Show(d, 4336, false), Show(d, kFlags, false);
    Text(d, kFlags, FlagsText(layer));
    Header* h = header ? HEL_Data(header) : nullptr;
    if (!h) return;
    if (main == kPdfRaster || ISL_GetProperty(layer, DOC_PROP_DATA_PRESENT) != 1) {
        // What the container shows: size, resolution, the PDF label and the element values.
        Text(d, kFormat, FormatLabel(main == kPdfRaster ? kPdfFormat : source));
        ShowSizes(d, h->width, h->length, h->xres, h->yres);
        // A PDF raster is presented like a vector layer's contents: one element, none selected.
        if (main == kPdfRaster) {
            for (int32_t id : {4339, 4340, 4341, 4342, 4343}) Show(d, id, true);
            Text(d, kElements, "1");
            Text(d, kSelected, "0");
        }
        return;
    }
    ShowSizes(d, h->width, h->length, h->xres, h->yres);
    for (int32_t id : {4304, 4305, 4306, 4307, 4310, 4311, 4314, 4315, 4329, 4330, 4331, 4332, 4333, 4334, 4335})
        Show(d, id, true);
    Text(d, kFormat, FormatLabel(source));
    // One buffer serves three texts. It is zeroed before each call, so a call that writes nothing
    // shows an empty text and not the previous one.
    char text[kMostHeader] = {};
    HEL_GetHdrString(text, int32_t(sizeof text), int32_t(source));
    text[sizeof text - 1] = 0;
    Text(d, kHdr, text);
    memset(text, 0, sizeof text);
    HEL_GetDataString(text, int32_t(sizeof text), int32_t(source));
    text[sizeof text - 1] = 0;
    Text(d, kData, text);
    memset(text, 0, sizeof text);
    HEL_GetColorString(text, int32_t(sizeof text), h);
    text[sizeof text - 1] = 0;
    Text(d, kColour, text);
    // Depends on the format the layer will be saved in, not the one it was read from. The same
    // holds for the comment button below.
    const bool rotation = HEL_TestAttrib(int32_t(target), 2) != 0;
    Show(d, 4312, rotation);
    Show(d, kRotation, rotation);
    if (rotation) {
        const int32_t pending = int32_t(ISL_GetProperty(layer, DOC_PROP_TARGET_ORIENTATION));
        // Inverse of the table in Keep: 90, 180 and 270 select entries 1, 2 and 3, and other
        // values select entry 0.
        dlg_SendDlgItemMessageUI(d, kRotation, oc::CB_SETCURSEL,
                                 pending == 90 ? 1 : pending == 180 ? 2 : pending == 270 ? 3 : 0, 0);
    }
    const int32_t* useful = HEL_QueryUsefulInfo(header);
    (void)useful;
    Text(d, kWord, dlg_MessageText(h->negative == 1 ? 1323 : 1322, 256));
    if (HEL_TestAttrib(int32_t(target), 3)) {
        Show(d, kComment, true);
        Label(d, kComment, 2995);
    }
    // Disabled controls stay visible and filled, so Keep writes back the same values it finds in
    // them.
    if (CFG_UIconfigured(kLockFeature)) Enable(d, kRotation, false), Enable(d, kName, false);
    char n[32] = {};
    // Missing counts and sizes describe the image as one piece: with no strip count, tile length
    // or tile width, an image 2550 wide and 3300 long shows 1 strip, length 3300 and width 2550.
    SEL_OS_itoa_intl(int32_t(h->stripCount > 0 ? h->stripCount : 1), n, 10);
    Text(d, kStrips, n);
    SEL_OS_ltoa_intl(int32_t(h->tileLength ? h->tileLength : uint32_t(h->length)), n, 10);
    Text(d, kStripLength, n);
    SEL_OS_ltoa_intl(int32_t(h->tileWidth ? h->tileWidth : uint32_t(h->width)), n, 10);
    Text(d, kTileWidth, n);
}

// Shows the size and element controls but not the resolution ones, which depend on a view's map
// and are decided once the extent is known.
void ShowVector(VXHANDLE d, OBJ_Object* layer) {
    for (int32_t id : {4316, 4317, 4318, 4319, 4320, 4321, 4322, 4339, 4340, 4341, 4342, 4343, 4336, 4337})
        Show(d, id, true);
    Text(d, kKind, dlg_MessageText(kOtherLayer, 256));
    if (const auto* extent = reinterpret_cast<const MPL_Rect*>(ISL_GetProperty(layer, DOC_PROP_EXTENT))) {
        MPL_Rect work{};
        const MPL_Map* map = g_info.haveMap ? &g_info.map : nullptr;
        if (map) MPL_PAGEtoWORK(extent, &work, map);
        else work = *extent;  // no view of the layer: page units as they are
        const int32_t xres = map ? MPL_GetXres(map) : 0, yres = map ? MPL_GetYres(map) : 0;
        // The mapping may turn an axis round, so the differences are taken without their sign: x1
        // = 500 and x2 = 200 give a width of 300.
        const int32_t w = work.x2 - work.x1, h = work.y2 - work.y1;
        ShowSizes(d, w < 0 ? -w : w, h < 0 ? -h : h, xres, yres);
        // Without a map the resolution is 0 and its label, fields and combos stay hidden.
        for (int32_t id : {4323, 4324, 4325, 4326, 4327, 4328}) Show(d, id, xres > 0);
    }
    char n[32] = {};
    SEL_OS_itoa_intl(EEL_CountObjects(layer), n, 10);
    Text(d, kElements, n);
    SEL_OS_itoa_intl(EEL_CountSelectedObjects(layer), n, 10);
    Text(d, kSelected, n);
    OBJ_Object* file = FileObject(layer);
    Text(d, kFile, BaseName(file));
    Text(d, kFormat, FormatLabel(uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT))));
    Text(d, kSize, FileSize(file));
    NameEdit(d, layer);
    Text(d, kFlags, FlagsText(layer));
}

// Moves the dialog to another object: everything a layer might show is hidden, then the branch for
// the object's type brings back its own part. Callers must run Keep first, since the edits of the
// previous object are overwritten here.
void ShowObject(VXHANDLE d, OBJ_Object* o) {
    // Setting the name edit raises EN_CHANGE just as typing does; this mark keeps it from counting
    // as an edit. Each way out of the function has to clear it.
    g_info.filling = true;
    g_info.shown = o;
    for (int32_t id : kLayerControls) Show(d, id, false);
    CommonLabels(d);
    const int32_t type = TypeOf(o);
    // Documents and pages have types below OBJ_TYPE_LAYER. They show just name, kind, file, format
    // and size, and return early.
    if (type < OBJ_TYPE_LAYER) {
        NameEdit(d, o);
        const int32_t kind = type == OBJ_TYPE_PAGE ? kPage
                             : OBJ_GetParentTrace(o, __FILE__, __LINE__) ? kInnerDocument
                                                                        : kTopDocument;
        Text(d, kKind, dlg_MessageText(kind, 256));
        Text(d, kFile, BaseName(o));
        Text(d, kFormat, FormatLabel(uint32_t(ISL_GetProperty(o, DOC_PROP_FORMAT))));
        Text(d, kSize, FileSize(o));
        g_info.filling = false;
        return;
    }
    // Cleared first, so that a layer without a view is not measured with the map of the layer
    // shown before it.
    g_info.haveMap = false;
    if (auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(o, DOC_GET_VIEW_LIST, 0, 0))) {
        if (OBJ_ListGetCountTrace(views, __FILE__, __LINE__) > 0) {
            // Data is loaded only for a layer that has a view, and before its map is asked for. A
            // raster layer still without data takes the shorter branch in ShowRaster.
            if (ISL_GetProperty(o, DOC_PROP_DATA_PRESENT) != 1) DOC_LoadAllData(o);
            OBJ_Object* view = OBJ_ListGetObjectTrace(views, 0, __FILE__, __LINE__);
            if (const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(view, o, DOC_VIEW_MAP))) {
                // Copied by value: the unit combos use the map long after this function has
                // returned.
                g_info.map = *map;
                g_info.haveMap = true;
            }
        }
        // The view list from DOC_Get is the caller's to destroy, even when it is empty.
        OBJ_DestroyObjectTrace(views, __FILE__, __LINE__);
    }
    const int32_t kind = int32_t(ISL_GetProperty(o, DOC_PROP_LAYER_KIND));
    // Kinds outside these two groups leave all the layer controls hidden.
    if (kind == DOC_LAYER_RASTER) ShowRaster(d, o);
    else if ((kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8) || kind == 11 || kind == 12) ShowVector(d, o);
    g_info.filling = false;
}

// Every object below the root, the root first.
template <class F> void EachObject(OBJ_Object* o, F f) {
    // Walks siblings and descends into documents and pages; layers are leaves. `f` runs before the
    // object's children and next sibling are fetched, so it must not remove the object.
    for (; o; o = Next(o)) {
        f(o);
        if (TypeOf(o) < OBJ_TYPE_LAYER)
            if (OBJ_Object* c = First(o)) EachObject(c, f);
        // Stops the walk from going on to siblings of the root itself.
        if (o == g_info.root) break;
    }
}

// Keep writes into the objects as the user moves through the tree, so both endings have work to
// do. Committing copies the pending values over the real ones; otherwise the real ones are copied
// back over the pending, and no abandoned edit waits for the next run.
void Finish(bool commit) {
    EachObject(g_info.root, [commit](OBJ_Object* o) {
        if (commit) {
            const std::string pending = TextOf(o, DOC_PROP_SAVE_NAME, kMostName);
            // Only an object whose name really changed is marked modified.
            if (pending != TextOf(o, DOC_PROP_NAME, 1024)) {
                ISL_SetProperty(o, DOC_PROP_NAME, VXLPARAM(pending.c_str()));
                DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
            }
            if (auto* header = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, DOC_PROP_RASTER_HEADER))) {
                const VXLPARAM rotation = ISL_GetProperty(o, DOC_PROP_TARGET_ORIENTATION);
                ISL_SetProperty(o, DOC_PROP_SOURCE_ORIENTATION, rotation);
                const std::string comment = TextOf(o, DOC_PROP_TARGET_INFO, 4096);
                ISL_SetProperty(o, DOC_PROP_SOURCE_INFO, VXLPARAM(comment.c_str()));
                // The raster header has a rotation of its own, which must agree with the property.
                if (Header* h = HEL_Data(header)) h->rotation = int32_t(rotation);
            }
        } else {
            const std::string name = TextOf(o, DOC_PROP_NAME, kMostName);
            ISL_SetProperty(o, DOC_PROP_SAVE_NAME, VXLPARAM(name.c_str()));
            // Layers alone carry a rotation and a comment to restore; documents and pages are done
            // with the name.
            if (TypeOf(o) == OBJ_TYPE_LAYER) {
                ISL_SetProperty(o, DOC_PROP_TARGET_ORIENTATION, ISL_GetProperty(o, DOC_PROP_SOURCE_ORIENTATION));
                const std::string comment = TextOf(o, DOC_PROP_SOURCE_INFO, 4096);
                ISL_SetProperty(o, DOC_PROP_TARGET_INFO, VXLPARAM(comment.c_str()));
            }
        }
    });
    // The loop marks objects for a new name only, so a changed rotation or comment reaches the
    // document's modified state through this line.
    if (commit) DOC_Set(g_info.root, DOC_SET_MODIFIED, 0, 0);
}

// Fills the combos, builds the tree, opens it down to the starting object and shows that object.
// The tree's flags have to be set before dlg_FillTreeList puts its rows in the list.
void Init(VXHANDLE d, OBJ_Object* object) {
    static const uint16_t stack[] = {vx::dlg::kIdOk, vx::dlg::kIdCancel, vx::dlg::kIdHelp, 0};
    DLG_DialogStart start{kHelpId, kTitle, nullptr, nullptr, nullptr, stack};
    dlg_StartDialog(d, start);
    dlg_FillUnitsCombo(d, kWidth + 1, 107);
    dlg_FillUnitsCombo(d, kHeight + 1, 107);
    dlg_FillResolutionUnitsCombo(d, kXres + 1, 3);
    dlg_FillResolutionUnitsCombo(d, kYres + 1, 3);
    // The order of these strings fixes the meaning of the combo's index for Keep and ShowRaster.
    for (int32_t m : {140, 142, 141, 143}) dlg_AddComboString(d, kRotation, m);
    dlg_SendDlgItemMessageUI(d, kName, oc::EM_LIMITTEXT, kMostName, 0);
    dlg_SetListMode(1);
    DOC_Validate(g_info.root, 2, 0, 0);
    // On failure the dialog stays up with an empty list and no shown object; Keep then does
    // nothing, and OK commits nothing.
    if (dlg_CreateListTree(g_info.root, OBJ_TYPE_LAYER, &g_info.tree) != 0) return;
    // The flag word packs several small fields. The field at bit 2 is cleared before its new value
    // is set, and the others are left alone.
    if (DLG_ListNode* r = dlg_NodeData(g_info.tree)) r->flags = (r->flags & ~(kNodeFieldMask << 2)) | kNodeShown;
    OBJ_Object* first = object;
    // A page with a single undeleted child opens on that child, which has more to show than the
    // page.
    if (first && TypeOf(first) == OBJ_TYPE_PAGE && DOC_CountUndeletedChildren(first) == 1)
        if (auto* only = reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_BEFORE_DELETED, 0, 0))) first = only;
    OBJ_Object* node = dlg_FindNodeOfObject(first, g_info.tree);
    // Every ancestor is expanded and all of its children are marked shown, so that the starting
    // object has a row to select. An object that is not in the tree skips this and the selection,
    // but is still displayed.
    for (OBJ_Object* n = node ? OBJ_GetParentTrace(node, __FILE__, __LINE__) : nullptr; n;
         n = OBJ_GetParentTrace(n, __FILE__, __LINE__)) {
        if (DLG_ListNode* nd = dlg_NodeData(n)) nd->flags = (nd->flags & ~(kNodeFieldMask << 4)) | kNodeExpanded;
        for (OBJ_Object* c = First(n); c; c = Next(c))
            if (DLG_ListNode* cd = dlg_NodeData(c)) cd->flags = (cd->flags & ~(kNodeFieldMask << 2)) | kNodeShown;
    }
    dlg_FillTreeList(d, kList, g_info.tree);
    if (node) dlg_SendDlgItemMessageUI(d, kList, ow::LB_SETCURSEL, VXWPARAM(dlg_GetNodeIndex(node, g_info.tree)), 0);
    ShowObject(d, first ? first : g_info.root);
    // Comes last, so that nothing done while setting up counts as an edit.
    g_info.modified = false;
}

// Returns 1 for a message it has dealt with and 0 to leave it to default processing. Help messages
// are offered to dlg_HelpMessage before anything else.
VXLPARAM DocumentInfoProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    switch (m) {
    case od::WM_INITDIALOG: Init(d, reinterpret_cast<OBJ_Object*>(lp)); return 1;
    case ow::WM_DRAWITEM: dlg_DrawTreeItem(reinterpret_cast<const void*>(lp)); return 1;
    case ow::WM_COMMAND: {
        // The low word of wParam is the control's id, the high word its notification code.
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        switch (id) {
        case kName:
            if (code == int32_t(oc::EN_CHANGE) && !g_info.filling) g_info.modified = true;
            return 1;
        case kRotation:
            // Needs no test of `filling`: selecting an entry by message, as ShowRaster does, sends
            // no CBN_SELCHANGE.
            if (code == int32_t(oc::CBN_SELCHANGE)) g_info.modified = true;
            return 1;
        case kList:
            if (code == int32_t(ow::LBN_SELCHANGE)) {
                const VXLPARAM at = dlg_SendDlgItemMessageUI(d, kList, ow::LB_GETCURSEL, 0, 0);
                OBJ_Object* node = dlg_GetVisibleNode(int32_t(at), g_info.tree);
                const DLG_ListNode* nd = dlg_NodeData(node);
                if (nd && nd->object) {
                    // Keep has to run before ShowObject, which replaces both the control texts and
                    // g_info.shown. A row without an object leaves the dialog as it is.
                    Keep(d);
                    ShowObject(d, nd->object);
                }
            } else if (code == int32_t(ow::LBN_DBLCLK)) {
                dlg_ToggleTreeItem(d, kList, g_info.tree, g_info.root);
            }
            return 1;
        case kWidth + 1:
        case kHeight + 1:
            if (code == int32_t(oc::CBN_SELCHANGE)) {
                // Width and height are passed together so that their units move as a pair; the
                // entry with a null measure ends the list. Nothing here touches the document, as
                // Keep and Finish do not read these measures.
                const DLG_MeasureLink links[] = {{kWidth, &g_info.width}, {kHeight, &g_info.height}, {0, nullptr}};
                dlg_ReadLinkedMeasureFields(d, id - 1, links, g_info.haveMap ? &g_info.map : nullptr, code);
            }
            return 1;
        case kXres + 1:
        case kYres + 1:
            if (code == int32_t(oc::CBN_SELCHANGE)) {
                const DLG_MeasureLink links[] = {{kXres, &g_info.xres}, {kYres, &g_info.yres}, {0, nullptr}};
                dlg_ReadLinkedResolutionFields(d, id - 1, links, g_info.haveMap ? &g_info.map : nullptr, code);
            }
            return 1;
        case kComment:
            // EditComment hands the pending rotation to its dialog, so the combo's current choice
            // must be stored first.
            Keep(d);
            EditComment(d);
            return 1;
        case vx::dlg::kIdOk:
        case vx::dlg::kIdCancel:
            Keep(d);
            // OK without any edit takes the same path as Cancel and only resets the pending
            // values.
            Finish(id == vx::dlg::kIdOk && g_info.modified);
            od::EndDialog(ow::HWND(d), id);
            return 1;
        default: return 0;
        }
    }
    default: return 0;
    }
}

// Runs after OK and Cancel alike and brings titles, layers windows and contents of the object's
// views up to date. Null entries and views of another type are passed over.
void RefreshWindows(OBJ_Object* object) {
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0));
    if (!views) return;
    for (int32_t i = 0, n = OBJ_ListGetCountTrace(views, __FILE__, __LINE__); i < n; ++i) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, __FILE__, __LINE__);
        if (!v || TypeOf(v) != 384) continue;
        VIW_SetWindowText(v);
        VIW_UpdateLayersWin(v, reinterpret_cast<OBJ_Object*>(ISL_GetProperty(v, ISL_WINPROP_PAGE)));
        VIW_UpdateWindow(v, kRepaint);
    }
    OBJ_DestroyObjectTrace(views, __FILE__, __LINE__);
}

} // namespace

// Runs the dialog on the whole document of `object`, opening at the object itself. A null object
// returns 0 at once, and OK and Cancel both return 0 too.
int32_t iDLG_DocumentInfo(OBJ_Object* object, const COM_GUI* gui) {
    if (!object) return 0;
    g_info = DocumentInfoState{};
    g_info.root = OBJ_GetRootTrace(object, __FILE__, __LINE__);
    const VXLPARAM r = DLG_RUN(gui, "DOCUMENT_INFO", DocumentInfoProc, VXLPARAM(object));
    // The tree is destroyed before the result is looked at, so it is released on the failure path
    // as well.
    if (g_info.tree) OBJ_DestroyObjectTrace(g_info.tree, __FILE__, __LINE__);
    g_info.tree = nullptr;
    // A result of -1 means the dialog did not run; the caller gets a message number and no window
    // is refreshed.
    if (r == -1) return vx::dlg::kMsgTemplateFailed;
    RefreshWindows(object);
    return 0;
}
