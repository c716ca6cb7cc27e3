// The File group's pages: what opens as what (input), the output formats and their
// extensions, the storage folders and the formatted text settings.
#include <cstring>
#include <strings.h>

#include "format_page.h"
#include "vx/cfg_rec.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/dlg.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/lst.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

constexpr int32_t kFile = int32_t(kChangedFile);

// 8-bit text of the UI's code page; false when it does not fit `bytes` with its terminator.
bool Ansi(const std::string& utf8, size_t bytes, std::string* out) {
    const std::string a = ToUiAnsi(utf8);
    // One byte is kept for the terminator: a 32 byte field takes at most 31 characters. On refusal
    // *out is left as it was, so callers must test the result.
    if (a.size() >= bytes) return false;
    *out = a;
    return true;
}
// The length is bounded by the field's size, so a field filled to its last byte without a
// terminator is still read within its limits.
std::string Shown(const char* field, size_t size) { return FromUiAnsi(std::string(field, strnlen(field, size)).c_str()); }

// A control that does not exist counts as unmodified, so the validators skip it.
bool Modified(ow::HWND page, int32_t id) {
    const ow::HWND c = ow::GetDlgItem(page, id);
    return c && ow::SendMessage(c, oc::EM_GETMODIFY, 0, 0) != 0;
}

// Load passes its reload argument on, while Store uses the default 0 to get at the record to write
// into. The result may be null and each caller tests it.
CFG_SystemSettings* System(uint32_t reload = 0) {
    return static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, reload));
}

// ---- input ---------------------------------------------------------------------------

class SInputPropPage : public SSettingsPage {
public:
    SInputPropPage() : SSettingsPage(300, 1145, kChangedFile) {
        labels_ = {{3000, 269}, {3002, 268}, {3003, 271}, {3005, 267}, {3007, 275}, {3009, 270}, {3011, 273}, {3013, 272}};
    }
    const char* ClassName() const override { return "SInputPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_FileSettings* s = FileSettings(reload);
        if (!s) return;
        openMode_ = s->openMode;
        // The index into this array is shared by exts_, kEdits, kLabels and the configuration ids
        // from 33 up. Store repeats the same order; changing one alone would put a list into
        // another kind's field.
        const char* const fields[6] = {s->setExts, s->docExts, s->overlayExts, s->rasterExts, s->textExts, s->symbolExts};
        for (int i = 0; i < 6; ++i) exts_[i] = Shown(fields[i], 32);
    }
    void Store() override {
        CFG_FileSettings* s = FileSettings();
        if (!s) return;
        char* const fields[6] = {s->setExts, s->docExts, s->overlayExts, s->rasterExts, s->textExts, s->symbolExts};
        for (int i = 0; i < 6; ++i) {
            std::string a;
            // A list that does not fit is skipped alone: its field keeps the old contents while
            // the other lists are still stored.
            if (Ansi(exts_[i], 32, &a)) CopyBounded(fields[i], 32, a);
        }
        s->openMode = openMode_;
    }
    void ShowValues() override {
        if (!Initialised()) return;
        // Raised around the page's own writes, so that the change notices they cause can be told
        // from the user's typing.
        filling_ = true;
        SelectData(3001, openMode_);
        for (int i = 0; i < 6; ++i) {
            SetText(kEdits[i], exts_[i]);
            // Clearing the flag makes Validate look only at lists edited since they were last
            // shown.
            if (ow::HWND c = ow::GetDlgItem(hwnd_, kEdits[i])) ow::SendMessage(c, oc::EM_SETMODIFY, 0, 0);
        }
        filling_ = false;
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        const intptr_t m = SelectedData(3001, -1);
        if (m >= 0) openMode_ = int32_t(m);
        // Validate puts its cleaned lists into the controls only, so they reach exts_ when this
        // runs after it.
        for (int i = 0; i < 6; ++i) exts_[i] = Text(kEdits[i]);
    }
    int32_t Validate() override {
        if (!Initialised()) return 1;
        static const char* const kLabels[6] = {"Set", "Document", "Vector", "Raster", "Text", "Symbol"};
        for (int i = 0; i < 6; ++i) {
            if (!Modified(hwnd_, kEdits[i])) continue;
            std::string clean;
            // The first refused list ends the check. Lists before it may already have been
            // replaced by their cleaned text, and those after it have not been looked at.
            if (!cdl_ValidateExtensionList(ow::GetDlgItem(hwnd_, kEdits[i]), &clean, 0, VXLPARAM(kLabels[i]))) return 0;
            // The earlier state is kept and put back instead of plain false, so this also works
            // inside a fill that is already running.
            const bool was = filling_;
            filling_ = true;
            SetText(kEdits[i], FromUiAnsi(clean.c_str()));
            filling_ = was;
        }
        // Validation adds the File group only when some change is already marked; a page nobody
        // touched stays unmarked.
        if (GetChangeMask()) MarkChanged(kFile);
        return 1;
    }
    // Each edit's label has the id just below it, which OnPageInit relies on. For index 2 the edit
    // is 3008, its label 3007 and its configuration id 35.
    static constexpr int32_t kEdits[6] = {3004, 3006, 3008, 3010, 3012, 3014};

protected:
    void OnPageInit() override {
        // Each pair is a string id and the openMode value kept as item data. The values do not
        // follow the listing order (the third pair carries 4), so the selection must go by data
        // and not by position.
        static const int32_t kModes[][2] = {{385, 0}, {383, 1}, {389, 4}, {384, 2}, {388, 3}, {386, 5}, {382, 6}};
        SComboBox c;
        c.Attach(ow::GetDlgItem(hwnd_, 3001));
        for (const auto& m : kModes) c.AddStringId(m[0], m[1]);
        c.Detach();
        // 31 characters plus the terminator fill the 32 byte fields. Ansi still checks the
        // converted length in Store.
        for (int32_t e : kEdits) Limit(e, 31);
        if (!CFG_UIconfigured(43)) {
            cdl_DisableItem(hwnd_, 3000);
            cdl_DisableItem(hwnd_, 3001);
        }
        // Item 39 governs all the lists at once; only when it is configured do the separate items
        // 33 to 38 decide on each label and edit.
        if (!CFG_UIconfigured(39)) {
            for (int32_t id = 3002; id <= 3014; ++id) cdl_DisableItem(hwnd_, id);
        } else {
            for (int i = 0; i < 6; ++i)
                if (!CFG_UIconfigured(33 + i)) {
                    cdl_DisableItem(hwnd_, kEdits[i] - 1);
                    cdl_DisableItem(hwnd_, kEdits[i]);
                }
        }
        // Comes after the disabling above, which settles what counts as enabled. Both id lists end
        // with 0 and run in the same order, so that labels and edits stay side by side.
        if (CFG_UIconfigured(32)) {
            static const uint16_t labels[] = {3003, 3005, 3007, 3009, 3011, 3013, 0};
            static const uint16_t edits[] = {3004, 3006, 3008, 3010, 3012, 3014, 0};
            cdl_PackEnabledItems(hwnd_, labels);
            cdl_PackEnabledItems(hwnd_, edits);
        }
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        // The range also covers the labels' ids between the edits, but EN_CHANGE comes from edit
        // controls only.
        if ((id == 3001 && code == oc::CBN_SELCHANGE) || (id >= 3004 && id <= 3014 && code == oc::EN_CHANGE)) {
            Mark();
            return true;
        }
        return false;
    }

private:
    int32_t openMode_ = 0;
    std::string exts_[6];
};

// ---- output --------------------------------------------------------------------------

struct OutputRow {
    int32_t edit, combo;
    // Selects the formats of the row's list when handed to FMT_GetPossibleFormats.
    uint32_t properties;
    const char* label;
};
// The position of a row here is also its index in lists_ and selected_, and Load and Store tie
// those positions to named settings fields, so rows cannot be reordered alone.
constexpr OutputRow kRows[4] = {{3102, 3103, 0x200400, "Document Output"},
                                {3105, 3106, 0x100008, "Vector Output"},
                                {3108, 3109, 0x100001, "Raster Output"},
                                {3111, 3112, 0x100002, "Color Raster Output"}};

// The list is fetched just to be counted and is deleted again here; an empty list gives false just
// as a null one does.
bool AnyFormat(uint32_t properties) {
    FMT_FormatEntry* l = FMT_GetPossibleFormats(properties);
    if (!l) return false;
    const bool any = LST_Count(l) > 0;
    LST_DeleteItems(reinterpret_cast<void**>(&l), int32_t(sizeof *l), 0, LST_Count(l));
    return any;
}

class SOutputPropPage : public SSettingsPage {
public:
    SOutputPropPage() : SSettingsPage(301, 1218, kChangedFile) {
        labels_ = {{3100, 278}, {3101, 267}, {3104, 275}, {3107, 270}, {3110, 276}, {3113, 280}};
        checks_.push_back({3113, 1, 0, &saveDocPrefs_});
    }
    ~SOutputPropPage() override { Free(); }
    const char* ClassName() const override { return "SOutputPropPage"; }
    void Load(uint32_t reload) override {
        // Load can run again on the same page, so the lists of the previous run are released
        // before the pointers are overwritten.
        Free();
        // OnPageInit fills the combos from these lists, so a Load has to come before it or the
        // combos stay empty.
        for (int i = 0; i < 4; ++i) lists_[i] = FMT_GetPossibleFormats(kRows[i].properties);
        if (const CFG_FileSettings* s = FileSettings(reload)) {
            selected_[0] = s->outputDocumentFormat;
            selected_[1] = s->outputVectorFormat;
            selected_[2] = s->outputRasterFormat;
            selected_[3] = s->outputColorRasterFormat;
        }
        if (const CFG_SystemSettings* y = System(reload)) saveDocPrefs_ = uint32_t(y->saveDocPrefs);
    }
    void Store() override {
        // Every listed format's extension is written back, edited or not. A format that stands in
        // several lists is written several times; ExtensionChanged gives all its entries the same
        // text, so the order of the lists does not matter.
        for (FMT_FormatEntry* l : lists_)
            for (int32_t k = 0, n = l ? LST_Count(l) : 0; k < n; ++k)
                FMT_EditMasterListFormat(l[k].id, nullptr, l[k].extension, 0);
        if (CFG_FileSettings* s = FileSettings()) {
            s->outputDocumentFormat = selected_[0];
            s->outputVectorFormat = selected_[1];
            s->outputRasterFormat = selected_[2];
            s->outputColorRasterFormat = selected_[3];
        }
        if (CFG_SystemSettings* y = System()) y->saveDocPrefs = int32_t(saveDocPrefs_);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        // Only the combos are set here. The extension edits depend on the selected format and are
        // filled by RowChanged below.
        for (int i = 0; i < 4; ++i) SelectData(kRows[i].combo, selected_[i]);
        filling_ = false;
        SToolPage::ShowValues();
        // The rows are refreshed through their handlers, which mark the group.
        for (int i = 0; i < 4; ++i) RowChanged(i);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        for (int i = 0; i < 4; ++i) {
            // A combo without a selection leaves selected_ alone, so a stored format that is not
            // in the list survives a Store.
            const intptr_t f = SelectedData(kRows[i].combo, -1);
            if (f >= 0) selected_[i] = int32_t(f);
        }
    }
    int32_t Validate() override {
        if (!Initialised()) return 1;
        for (const OutputRow& r : kRows) {
            if (!Modified(hwnd_, r.edit)) continue;
            // No cleaned text is asked for or written back here, unlike on the input page.
            if (!cdl_ValidateExtensionList(ow::GetDlgItem(hwnd_, r.edit), nullptr, 1, VXLPARAM(r.label))) return 0;
        }
        if (GetChangeMask()) MarkChanged(kFile);
        return 1;
    }
    // The extension a list keeps for a format (tests read the page's lists).
    std::string Extension(int row, int32_t format) const {
        // The row indexes lists_ unchecked and must be 0 to 3. An unknown format gives an empty
        // string.
        const FMT_FormatEntry* e = Find(lists_[row], format);
        return e ? e->extension : "";
    }

protected:
    void OnPageInit() override {
        for (int i = 0; i < 4; ++i) {
            // The same three characters to which ExtensionChanged cuts the text.
            Limit(kRows[i].edit, 3);
            SComboBox c;
            c.Attach(ow::GetDlgItem(hwnd_, kRows[i].combo));
            // A missing list counts as zero entries, which leaves the combo empty. The format id
            // goes in as item data, and it is what selected_ and the settings hold.
            for (int32_t k = 0, n = lists_[i] ? LST_Count(lists_[i]) : 0; k < n; ++k)
                c.AddItemA(lists_[i][k].label, lists_[i][k].id);
            c.Detach();
        }
        // The row's controls are disabled, but its selected_ value is still stored as it was
        // loaded.
        auto removeRow = [&](int i, int32_t label) {
            cdl_DisableItem(hwnd_, label);
            cdl_DisableItem(hwnd_, kRows[i].edit);
            cdl_DisableItem(hwnd_, kRows[i].combo);
        };
        if (!CFG_UIconfigured(50)) {
            for (int32_t id = 3100; id <= 3112; ++id) cdl_DisableItem(hwnd_, id);
        } else {
            // The masks asked for here differ from those in kRows: whether a row is usable and
            // what it lists are two separate questions.
            if (!CFG_UIconfigured(52) || !AnyFormat(0x300600)) removeRow(0, 3101);
            if (!CFG_UIconfigured(55) || !AnyFormat(8)) removeRow(1, 3104);
            // One item governs both raster rows, so they are disabled together.
            if (!CFG_UIconfigured(53)) {
                removeRow(2, 3107);
                removeRow(3, 3110);
            }
        }
        if (!CFG_UIconfigured(14) || !AnyFormat(0x300200)) cdl_DisableItem(hwnd_, 3113);
        if (CFG_UIconfigured(32)) {
            // Three parallel columns in row order, each ended by 0; an id added to one needs its
            // partners in the other two.
            static const uint16_t labels[] = {3101, 3104, 3107, 3110, 0}, edits[] = {3102, 3105, 3108, 3111, 0},
                                  combos[] = {3103, 3106, 3109, 3112, 0};
            cdl_PackEnabledItems(hwnd_, labels);
            cdl_PackEnabledItems(hwnd_, edits);
            cdl_PackEnabledItems(hwnd_, combos);
        }
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        for (int i = 0; i < 4; ++i) {
            if (id == kRows[i].combo && code == oc::CBN_SELCHANGE) {
                RowChanged(i);
                return true;
            }
            // Leaving the edit counts only if its text was modified, so tabbing through a row
            // neither rewrites extensions nor marks the group.
            if (id == kRows[i].edit && code == oc::EN_KILLFOCUS && Modified(hwnd_, id)) {
                ExtensionChanged(i);
                return true;
            }
        }
        return false;
    }

private:
    // Returns a pointer into the list itself, valid only until Free. A null list or an id that is
    // not there gives null.
    static FMT_FormatEntry* Find(FMT_FormatEntry* l, int32_t format) {
        for (int32_t k = 0, n = l ? LST_Count(l) : 0; k < n; ++k)
            if (int32_t(l[k].id) == format) return &l[k];
        return nullptr;
    }
    void RowChanged(int i) {
        // With no selection f is -1: selected_ keeps its value, while Find is asked for -1 and,
        // with no such id in the list, the edit is emptied.
        const intptr_t f = SelectedData(kRows[i].combo, -1);
        if (f >= 0) selected_[i] = int32_t(f);
        const FMT_FormatEntry* e = Find(lists_[i], int32_t(f));
        const bool was = filling_;
        filling_ = true;
        SetText(kRows[i].edit, e ? e->extension : "");
        filling_ = was;
        // Marks even when called from ShowValues, as filling_ has its former value again by this
        // point.
        Mark();
    }
    // One format's extension is the same wherever the format is listed.
    void ExtensionChanged(int i) {
        // Cut after the conversion, so the limit is three bytes of the UI's code page and not
        // three bytes of UTF-8.
        const std::string t = ToUiAnsi(Text(kRows[i].edit)).substr(0, 3);
        const intptr_t f = SelectedData(kRows[i].combo, -1);
        // Without a selected format the text belongs to nothing, so no list is changed and nothing
        // is marked.
        if (f < 0) return;
        for (int j = 0; j < 4; ++j) {
            FMT_FormatEntry* l = lists_[j];
            bool holds = false;
            for (int32_t k = 0, n = l ? LST_Count(l) : 0; k < n; ++k)
                if (int32_t(l[k].id) == int32_t(f)) {
                    CopyBounded(l[k].extension, sizeof l[k].extension, t);
                    holds = true;
                }
            // Another row that shows the same format gets the new text at once. If rows 2 and 3
            // both have format f selected and "tif" is typed in row 2, row 3's edit changes to
            // "tif" too. Row i is left out because the text was typed there.
            if (holds && SelectedData(kRows[j].combo, -1) == f && j != i) {
                const bool was = filling_;
                filling_ = true;
                SetText(kRows[j].edit, FromUiAnsi(t.c_str()));
                filling_ = was;
            }
        }
        Mark();
    }
    void Free() {
        for (FMT_FormatEntry*& l : lists_)
            if (l) {
                LST_DeleteItems(reinterpret_cast<void**>(&l), int32_t(sizeof *l), 0, LST_Count(l));
                // A null pointer marks the list as released, which lets Load and the destructor
                // both call Free without deleting twice.
                l = nullptr;
            }
    }
    FMT_FormatEntry* lists_[4] = {};
    int32_t selected_[4] = {};
    uint32_t saveDocPrefs_ = 0;
};

// ---- storage -------------------------------------------------------------------------

class SStoragePropPage : public SSettingsPage {
public:
    SStoragePropPage() : SSettingsPage(302, 1219, kChangedFile) {
        labels_ = {{3200, 244}, {3202, 245}, {3207, 2965}, {3208, 2965}};
    }
    const char* ClassName() const override { return "SStoragePropPage"; }
    void Load(uint32_t reload) override {
        if (const CFG_FileSettings* s = FileSettings(reload)) {
            docs_ = Shown(s->documentDir, 257);
            symbols_ = Shown(s->symbolDir, 257);
        }
    }
    void Store() override {
        CFG_FileSettings* s = FileSettings();
        if (!s) return;
        std::string d, y;
        // Both paths are converted before either is copied, so the record gets both folders or
        // neither.
        if (!Ansi(docs_, 257, &d) || !Ansi(symbols_, 257, &y)) return;
        CopyBounded(s->documentDir, 257, d);
        CopyBounded(s->symbolDir, 257, y);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SetText(3201, docs_);
        SetText(3203, symbols_);
        for (int32_t id : {3201, 3203})
            if (ow::HWND c = ow::GetDlgItem(hwnd_, id)) ow::SendMessage(c, oc::EM_SETMODIFY, 0, 0);
        filling_ = false;
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        docs_ = Text(3201);
        symbols_ = Text(3203);
    }
    // A folder is checked only when it was edited; one too long for its field is refused
    // like a missing one, never cut into another path.
    int32_t Validate() override {
        if (!Initialised()) return 1;
        for (int32_t id : {3201, 3203}) {
            if (!Modified(hwnd_, id)) continue;
            std::string a;
            const std::string t = Text(id);
            // The folder is tested in its converted form, the same bytes that Store will write.
            if (Ansi(t, 257, &a) && FLR_IsDir(a.c_str())) continue;
            MSG_DispInfo(MSGID(49), 17, VXLPARAM(t.c_str()), 0);
            // Puts the user back at the folder that was refused; the second one is not checked
            // until the first is accepted.
            ow::SetFocus(ow::GetDlgItem(hwnd_, id));
            return 0;
        }
        if (GetChangeMask()) MarkChanged(kFile);
        return 1;
    }

protected:
    void OnPageInit() override {
        // 256 characters and the terminator make up the 257 byte fields.
        Limit(3201, 256);
        Limit(3203, 256);
        if (!CFG_UIconfigured(41))
            for (int32_t id : {3200, 3201, 3207}) cdl_DisableItem(hwnd_, id);
        if (!CFG_UIconfigured(42))
            for (int32_t id : {3202, 3203, 3208}) cdl_DisableItem(hwnd_, id);
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if ((id == 3201 || id == 3203) && code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        if ((id == 3207 || id == 3208) && code == oc::BN_CLICKED) {
            Browse(id == 3207 ? 3201 : 3203);
            return true;
        }
        return false;
    }

private:
    void Browse(int32_t edit) {
        std::string old;
        // A path too long for the buffer starts the browser from an empty folder instead of a
        // shortened path.
        if (!Ansi(Text(edit), 257, &old)) old.clear();
        COM_GUI gui;
        COM_InitGUI(&gui);
        gui.hwnd = hwnd_;
        char folder[257] = {};
        CopyBounded(folder, sizeof folder, old);
        // A nonzero result or an empty folder leaves the edit and the marks as they are.
        if (DLG_PathBrowserDialog(&gui, folder) != 0 || !folder[0]) return;
        folder[sizeof folder - 1] = 0;
        // Compared without regard to case, so picking the folder again in other capitals is no
        // change.
        if (strcasecmp(folder, old.c_str()) == 0) return;
        SetText(edit, FromUiAnsi(folder));
        // The text was set by the program and not typed, so the flag is raised by hand; without it
        // Validate could skip the new folder.
        if (ow::HWND c = ow::GetDlgItem(hwnd_, edit)) ow::SendMessage(c, oc::EM_SETMODIFY, 1, 0);
        Mark();
    }
    std::string docs_, symbols_;
};

// ---- formatted text ------------------------------------------------------------------

CFG_FormattedTextSettings* FormattedText(uint32_t reload = 0) {
    return static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, reload));
}

class SFormattedTextPropPage : public SSettingsPage {
public:
    SFormattedTextPropPage() : SSettingsPage(304, 1178, kChangedFile) {
        labels_ = {{3400, 263}, {3402, 265}, {3404, 262}, {3406, 2965}};
        checks_.push_back({3401, 1, 0, &borders_});
    }
    const char* ClassName() const override { return "SFormattedTextPropPage"; }
    void Load(uint32_t reload) override {
        if (const CFG_FormattedTextSettings* s = FormattedText(reload)) {
            // The step through uint16_t stops sign extension: a stored -1 becomes 65535 and not
            // 4294967295. Store's cast to int16_t turns it back into -1.
            borders_ = uint32_t(uint16_t(s->borders));
            presentation_ = s->pagePresentation;
            template_ = Shown(s->asciiTemplate, sizeof s->asciiTemplate);
        }
    }
    void Store() override {
        CFG_FormattedTextSettings* s = FormattedText();
        if (!s) return;
        s->borders = int16_t(borders_);
        s->pagePresentation = int16_t(presentation_);
        std::string a;
        // A template name that does not fit leaves the stored one in place, though the two
        // settings above are already written.
        if (Ansi(template_, sizeof s->asciiTemplate, &a)) CopyBounded(s->asciiTemplate, sizeof s->asciiTemplate, a);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SelectData(3403, presentation_);
        SetText(3405, template_);
        filling_ = false;
        SToolPage::ShowValues();
    }
    void ReadControls() override {
        if (!Initialised()) return;
        SToolPage::ReadControls();
        const intptr_t p = SelectedData(3403, -1);
        if (p >= 0) presentation_ = int32_t(p);
        template_ = Text(3405);
    }

protected:
    void OnPageInit() override {
        SComboBox c;
        c.Attach(ow::GetDlgItem(hwnd_, 3403));
        // The second argument is the value kept in pagePresentation. The values have gaps (4 is
        // followed by 8), so they cannot be taken from list positions.
        c.AddStringId(34030, 1);
        c.AddStringId(34031, 2);
        c.AddStringId(1224, 3);
        c.AddStringId(34032, 4);
        c.AddStringId(34033, 8);
        c.AddStringId(34034, 9);
        c.AddStringId(34035, 16);
        c.Detach();
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        if (id == 3406 && code == oc::BN_CLICKED) {
            DLG_OpenRequest request{};
            request.gui.hwnd = hwnd_;
            request.one = 1;
            request.title = 546;
            request.help = 1;
            request.dialogId = 1200;
            char** names = nullptr;
            // The command counts as handled even when no file was chosen.
            if (DLG_OpenDialog(&names, &request) != 0 || !names) return true;
            if (names[0]) {
                // Only the first name is used, and its text is taken before the loop below frees
                // it.
                SetText(3405, FromUiAnsi(names[0]));
                Mark();
            }
            // The array ends with a null pointer. Each name is freed first and the array last,
            // since the loop still reads it.
            for (char** n = names; *n; ++n) RMM_Free(*n);
            RMM_Free(names);
            return true;
        }
        return false;
    }

private:
    uint32_t borders_ = 1;
    int32_t presentation_ = 1;
    std::string template_;
};

// ---- vector pens ---------------------------------------------------------------------

CFG_HpglSettings* Hpgl(uint32_t reload = 0) {
    return static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, reload));
}

// Eight pens of the HP-GL pen table: a width in chosen units (through a map at the plotter's
// resolution) and a colour each.
class SVectorPensPropPage : public SSettingsPage {
public:
    // The page owns the map from here to its destructor. The allocation may give null, which Load
    // and the destructor both test for.
    SVectorPensPropPage() : SSettingsPage(303, 1148, kChangedFile), map_(MPL_AllocMap()) {
        for (int n = 0; n < 8; ++n) labels_.push_back({3300 + 6 * n, 284 + n});
    }
    ~SVectorPensPropPage() override {
        if (map_) MPL_FreeMap(map_);
    }
    const char* ClassName() const override { return "SVectorPensPropPage"; }
    void Load(uint32_t reload) override {
        const CFG_HpglSettings* h = Hpgl(reload);
        if (!h) return;
        for (int n = 0; n < 8; ++n) {
            // Index n on the page is entry n + 1 of the table: the page's 0 to 7 are pens 1 to 8,
            // and entry 0 is neither read nor written.
            width_[n] = {h->pens[n + 1].width.unit, h->pens[n + 1].width.value};
            colour_[n] = h->pens[n + 1].colour;
        }
        // The widths are converted through this map, so the resolution has to be set before
        // ShowValues puts them into the edits.
        if (map_) MPL_SetResolution(h->resolution, h->resolution, MPL_UNIT_INCH, 0, map_);
    }
    void Store() override {
        CFG_HpglSettings* h = Hpgl();
        if (!h) return;
        for (int n = 0; n < 8; ++n) {
            h->pens[n + 1].width.unit = width_[n].unit;
            h->pens[n + 1].width.value = width_[n].value;
            h->pens[n + 1].colour = colour_[n];
        }
    }
    // Neither marks nor clears the group.
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        for (int n = 0; n < 8; ++n) {
            cdl_PutMeasure(edits_[n], units_[n], &width_[n], map_);
            SelectData(Id(n, 4), intptr_t(colour_[n]));
            // With the flag cleared, ReadControls does not parse an untouched width back from its
            // displayed text, and width_ keeps the loaded value.
            edits_[n].Send(oc::EM_SETMODIFY, 0);
        }
        filling_ = false;
    }
    void ReadControls() override {
        if (!Initialised()) return;
        for (int n = 0; n < 8; ++n) {
            // Only typed text is converted; otherwise width_ is already current.
            if (edits_[n].Send(oc::EM_GETMODIFY)) cdl_GetLineWidthTyped(edits_[n], &width_[n], map_);
            const intptr_t c = SelectedData(Id(n, 4), -1);
            if (c >= 0) colour_[n] = uint32_t(c);
        }
    }
    MeasureValue Width(int n) const { return width_[n]; }

protected:
    // Each pen takes a block of six ids: label, edit, spin, units and colour at offsets 0 to 4.
    // For n = 2 these are 3312 to 3316.
    static int32_t Id(int n, int k) { return 3300 + 6 * n + k; }
    void OnPageInit() override {
        for (int n = 0; n < 8; ++n) {
            // The edits and unit combos stay attached as members because later handlers use them;
            // the colour combo below is wrapped only for its fill.
            edits_[n].Attach(ow::GetDlgItem(hwnd_, Id(n, 1)));
            units_[n].Attach(ow::GetDlgItem(hwnd_, Id(n, 3)));
            units_[n].Fill(159);
            Spin(Id(n, 2), 0, 100);
            SColorCombo c;
            c.Attach(ow::GetDlgItem(hwnd_, Id(n, 4)));
            c.SetColourMode(GetColourMode());
            c.Fill(GetLayerFlag());
            c.Detach();
        }
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        // Undoes Id: 3316 gives n = 16 / 6 = 2 and k = 16 % 6 = 4, the third pen's colour.
        const int n = (id - 3300) / 6, k = (id - 3300) % 6;
        // The lower bound needs a test of its own, because division truncates towards zero: 3299
        // gives -1 / 6 = 0 and would pass for the first pen.
        if (id < 3300 || n >= 8) return false;
        if (k == 3 && code == oc::CBN_SELCHANGE) {
            // Typed text is already in width_ by now, since moving to the combo takes the focus
            // from the edit.
            cdl_PutMeasureEx(edits_[n], units_[n], &width_[n], map_);
            Mark();
            return true;
        }
        if (k == 4 && code == oc::CBN_SELCHANGE) {
            const intptr_t c = SelectedData(id, -1);
            if (c >= 0) colour_[n] = uint32_t(c);
            Mark();
            return true;
        }
        // Entering the edit does not mark the group; only a change does.
        if (k == 1 && code == oc::EN_SETFOCUS) {
            cdl_PutMeasureDefault(edits_[n], units_[n], &width_[n], map_);
            return true;
        }
        if (k == 1 && code == oc::EN_KILLFOCUS) {
            if (edits_[n].Send(oc::EM_GETMODIFY)) {
                cdl_GetLineWidthTyped(edits_[n], &width_[n], map_);
                // The text has been taken over, so the flag is cleared to keep ReadControls and
                // OnSpin from converting it a second time.
                edits_[n].Send(oc::EM_SETMODIFY, 0);
                Mark();
            }
            return true;
        }
        // Typing marks the group at once, but width_ follows only when the edit loses focus, on a
        // spin or in ReadControls.
        if (k == 1 && code == oc::EN_CHANGE) {
            Mark();
            return true;
        }
        return false;
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        const int n = (id - 3300) / 6;
        if (id < 3300 || n >= 8 || (id - 3300) % 6 != 2) return false;
        // Text still being typed is taken over first; otherwise the step would start from the
        // width before the typing.
        if (edits_[n].Send(oc::EM_GETMODIFY)) cdl_GetLineWidthTyped(edits_[n], &width_[n], map_);
        // Only the direction of delta counts, not its size: any positive value is one step up, the
        // rest one step down.
        cdl_PutLineWidthTyped(edits_[n], units_[n], &width_[n], map_, delta > 0 ? 1 : -1);
        Mark();
        return true;
    }

private:
    MPL_Map* map_;
    // What the page holds if Load finds no settings.
    MeasureValue width_[8]{{1, 0.0}, {1, 0.0}, {1, 0.0}, {1, 0.0}, {1, 0.0}, {1, 0.0}, {1, 0.0}, {1, 0.0}};
    uint32_t colour_[8]{kNoColour, kNoColour, kNoColour, kNoColour, kNoColour, kNoColour, kNoColour, kNoColour};
    SNumEdit edits_[8];
    SUnitsCombo units_[8];
};

PageRegistrar<SInputPropPage> rInput("SInputPropPage");
PageRegistrar<SOutputPropPage> rOutput("SOutputPropPage");
PageRegistrar<SStoragePropPage> rStorage("SStoragePropPage");
PageRegistrar<SFormattedTextPropPage> rText("SFormattedTextPropPage");
PageRegistrar<SVectorPensPropPage> rPens("SVectorPensPropPage");

} // namespace

} // namespace vx::cdl
