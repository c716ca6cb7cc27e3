// The font remapping page: the entries of a remap table (the FormattedText settings' in the
// global dialog), each a source face with its target face, size factors and styles.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "font_remap_page.h"
#include "format_page.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/cfg_rec.h"
#include "vx/fnt.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

namespace {

constexpr int32_t kList = 3501, kWidth = 3506, kWidthSpin = 3507, kHeight = 3509, kHeightSpin = 3510;
constexpr int32_t kDelete = 3515, kSave = 3516;
constexpr int32_t kStyleBoxes[4] = {3511, 3512, 3513, 3514};
// The controls that work on the selected entry, switched together by EnableEditor.
constexpr int32_t kEditor[] = {3504, 3517, 3518, 3503, 3519, 3520, 3505, 3508, kWidth, kWidthSpin,
                               kHeight, kHeightSpin, 3511, 3512, 3513, 3514, kSave};

CFG_FormattedTextSettings* FormattedText(uint32_t reload = 0) {
    return static_cast<CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, reload));
}

// Keeps a factor between a tenth and ten times: 25 becomes 10 and 0 becomes 0.1.
float ClampFactor(double v) { return float(std::clamp(v, 0.1, 10.0)); }

class SFontRemapPropPage : public SSettingsPage {
public:
    SFontRemapPropPage() : SSettingsPage(305, 1181, kChangedFile) {
        labels_ = {{3500, 252}, {3502, 255}, {3503, 256}, {3519, 3545}, {3520, 3546}, {3505, 257}, {3508, 258},
                   {3511, 116}, {3512, 119}, {3513, 123}, {3514, 259}, {kDelete, 2920}, {kSave, 253}};
        rows_.fontName = 3504, rows_.fontType = 3517, rows_.script = 3518, rows_.scriptLabel = 3520;
    }
    ~SFontRemapPropPage() override {
        if (table_) FNT_RemapTblDestroy(table_);
    }
    const char* ClassName() const override { return "SFontRemapPropPage"; }
    // Take and give: the page keeps a table of its own between them.
    void TakeTable(const RemapTbl* from) {
        // The old table goes first, and entry_ with it, since entry_ points to a record inside
        // that table. With a null source the page is left with a new, empty table.
        if (table_) FNT_RemapTblDestroy(table_);
        table_ = FNT_RemapTblCreate();
        entry_ = nullptr;
        if (table_ && from) FNT_RemapTblCopy(table_, from);
    }
    void GiveTable(RemapTbl* to) const {
        // Copies the page's whole table. If either side is missing, the target stays as it is.
        if (to && table_) FNT_RemapTblCopy(to, table_);
    }
    void Load(uint32_t reload) override {
        const CFG_FormattedTextSettings* f = FormattedText(reload);
        TakeTable(f ? static_cast<const RemapTbl*>(f->remapTable) : nullptr);
    }
    void Store() override {
        if (CFG_FormattedTextSettings* f = FormattedText()) GiveTable(static_cast<RemapTbl*>(f->remapTable));
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        const ow::HWND list = ow::GetDlgItem(hwnd_, kList);
        ow::SendMessage(list, ow::LB_RESETCONTENT, 0, 0);
        for (int16_t i = 0; table_; ++i) {
            // The table is walked by index until the query returns null, so no count is needed.
            const RemapRecord* r = FNT_RemapTblQueryRemap(table_, i);
            if (!r) break;
            // The converted string is a temporary that lives until the end of this statement, long
            // enough for the message to read it.
            ow::SendMessage(list, ow::LB_ADDSTRING, 0, intptr_t(FromUiAnsi(r->source).c_str()));
        }
        filling_ = false;
        EnableEditor(false);
    }
    // Nothing is left to read: the handlers write each change straight into entry_, and so into
    // the page's own table.
    void ReadControls() override {}

protected:
    void OnPageInit() override {
        if (GetMode() != kModeFontRemap) Hide(kSave);
    }
    bool OnPageCommand(int32_t id, int32_t code) override {
        const bool select = code == oc::CBN_SELCHANGE;
        if (id == kList && code == ow::LBN_SELCHANGE) {
            Select();
            return true;
        }
        // Without a selected entry the editor's notices are swallowed and everything else goes
        // unhandled. The code below can therefore use entry_ untested.
        if (!entry_) return id == 3504 || id == 3517 || id == 3518 || id == kWidth || id == kHeight;
        if ((id == 3517 || id == 3518 || id == 3504) && select) {
            // A new type or script refreshes the controls that depend on it before TargetChanged
            // reads them.
            if (id == 3517) FontTypeChanged(false);
            else if (id == 3518) RefreshFontNames(false);
            TargetChanged();
            return true;
        }
        if ((id == kWidth || id == kHeight) && code == oc::EN_KILLFOCUS) {
            float& f = id == kWidth ? entry_->widthFactor : entry_->heightFactor;
            const std::string t = Text(id);
            char* end = nullptr;
            const double v = std::strtod(t.c_str(), &end);
            // Text without a leading number leaves end at the start, and the factor keeps its
            // value. The edit is rewritten either way: "abc" brings back the old factor, "2.5x"
            // shows 2.500 and "12" shows 10.000.
            if (end != t.c_str()) f = ClampFactor(v);
            ShowFactor(id, f);
            Mark();
            return true;
        }
        for (int k = 0; k < 4; ++k)
            if (id == kStyleBoxes[k] && code == oc::BN_CLICKED) {
                // Flips the bit without asking the box. The two agree because Select sets each box
                // from its bit; the third box flips bit 2, value 4.
                entry_->styleFlags ^= 1u << k;
                Mark();
                return true;
            }
        if (id == kDelete && code == oc::BN_CLICKED) {
            // Copied first, because the record that holds the name is the one about to be deleted.
            const std::string source = entry_->source;
            FNT_RemapTblDeleteRemap(table_, source.c_str());
            entry_ = nullptr;
            const ow::HWND list = ow::GetDlgItem(hwnd_, kList);
            // Has to be read before EnableEditor(false), which clears the list's selection.
            const intptr_t at = ow::SendMessage(list, ow::LB_GETCURSEL, 0, 0);
            if (at >= 0) ow::SendMessage(list, ow::LB_DELETESTRING, uintptr_t(at), 0);
            EnableEditor(false);
            Mark();
            return true;
        }
        if (id == kSave && code == oc::BN_CLICKED) {
            // Only the current entry goes to the settings' table, which is stored without
            // writing the settings file.
            CFG_FormattedTextSettings* f = FormattedText();
            if (f && f->remapTable) {
                FNT_RemapTblDefineRemap(static_cast<RemapTbl*>(f->remapTable), entry_);
                CFG_SetDefaults(CFG_FORMATTED_TEXT, f, 0);
            }
            return true;
        }
        return false;
    }
    bool OnSpin(int32_t id, int32_t delta) override {
        if (!entry_ || (id != kWidthSpin && id != kHeightSpin)) return false;
        const int32_t edit = id == kWidthSpin ? kWidth : kHeight;
        float& f = id == kWidthSpin ? entry_->widthFactor : entry_->heightFactor;
        // One step is the last of the three decimals shown, 1.000 to 1.001, and at either end of
        // the range the value stays put.
        f = ClampFactor(double(f) + (delta > 0 ? 0.001 : -0.001));
        ShowFactor(edit, f);
        Mark();
        return true;
    }

private:
    void ShowFactor(int32_t id, float f) {
        char t[32];
        std::snprintf(t, sizeof t, "%.3f", double(f));
        // Select calls this during its own fill, so the former state is restored; plain false
        // would end that fill early.
        const bool was = filling_;
        filling_ = true;
        SetText(id, t);
        filling_ = was;
    }
    void EnableEditor(bool on) {
        for (int32_t id : kEditor) Enable(id, on);
        if (on) return;
        filling_ = true;
        SetText(kWidth, "");
        SetText(kHeight, "");
        for (int32_t id : kStyleBoxes) Check(id, false);
        // An index of -1 removes the selection, so the list agrees with the disabled editor.
        ow::SendMessage(ow::GetDlgItem(hwnd_, kList), ow::LB_SETCURSEL, uintptr_t(-1), 0);
        // Set to false outright, so the off case must not be used inside a caller's fill.
        // ShowValues lowers the flag before calling, and Select asks only for the on case, which
        // returns earlier.
        filling_ = false;
    }
    void Select() {
        const ow::HWND list = ow::GetDlgItem(hwnd_, kList);
        const intptr_t at = ow::SendMessage(list, ow::LB_GETCURSEL, 0, 0);
        if (at < 0 || !table_) return;
        // The list holds UTF-8, in which a name can be longer than in the UI's code page, hence
        // the larger buffer.
        char shown[4 * FNT_REMAP_NAME] = {};
        // The length excludes the terminator, so a text that exactly fills the buffer is refused
        // too.
        if (ow::SendMessage(list, ow::LB_GETTEXTLEN, uintptr_t(at), 0) >= intptr_t(sizeof shown)) return;
        ow::SendMessage(list, ow::LB_GETTEXT, uintptr_t(at), intptr_t(shown));
        char name[FNT_REMAP_NAME + 1] = {};
        std::snprintf(name, sizeof name, "%s", ToUiAnsi(shown).c_str());
        // The list text, converted back, is the key into the table. The result is the table's own
        // record, so edits to it need no copying back.
        entry_ = FNT_RemapTblRemap(table_, name);
        if (!entry_) return;
        EnableEditor(true);
        filling_ = true;
        ShowFactor(kWidth, entry_->widthFactor);
        ShowFactor(kHeight, entry_->heightFactor);
        std::string target(entry_->target, strnlen(entry_->target, sizeof entry_->target));
        int32_t type = 0;
        uint32_t script = 0;
        if (FNT_GetFontType(target.c_str(), 1, &type) != 0 || type <= 0) {
            // An unknown target face falls back to type 1 with script 0.
            type = 1;
        } else {
            script = 1;
            const size_t lt = target.find('<');
            if (lt != std::string::npos) {
                uint8_t cs = 1;
                // For "Arial <Greek>" the bracket is at 6 and its end at 12, which gives the five
                // letters "Greek". Without a closing bracket, the rest of the string is taken. If
                // the lookup fails, script stays 1.
                if (FNT_FontGetCharsetFromFontName(type, &cs, target.substr(lt + 1, target.find('>', lt) - lt - 1).c_str(), 0))
                    script = cs;
                target.resize(lt);
                while (!target.empty() && target.back() == ' ') target.pop_back();
            }
            // TargetChanged adds no suffix for 0 or 1, so folding 1 into 0 here does not alter the
            // stored name.
            if (type == 1 && script == 1) script = 0;
        }
        fontName_ = target, fontType_ = type, charset_ = script;
        ShowFont();
        for (int k = 0; k < 4; ++k) Check(kStyleBoxes[k], (entry_->styleFlags >> k) & 1);
        filling_ = false;
    }
    void TargetChanged() {
        ReadFont();
        // The face is cut to 80 characters before the script is added, so a long face name does
        // not cost the suffix.
        std::string name = fontName_.substr(0, 80);
        if (charset_ != 0 && charset_ != 1)
            if (const char* s = FNT_FontQueryScriptName(fontType_, uint8_t(charset_)); s && s[0])
                name += std::string(" <") + s + ">";
        // A leading part in square brackets is dropped: "[x]Arial" is stored as "Arial". Without a
        // closing bracket, the name stays whole.
        if (!name.empty() && name[0] == '[') {
            const size_t close = name.find(']');
            if (close != std::string::npos) name.erase(0, close + 1);
        }
        // Choosing the same target again neither writes nor marks.
        if (name == std::string(entry_->target, strnlen(entry_->target, sizeof entry_->target))) return;
        CopyBounded(entry_->target, sizeof entry_->target, name);
        Mark();
    }
    RemapTbl* table_ = nullptr;
    // Borrowed from table_ and null while nothing is selected; it must be dropped whenever its
    // record or the table goes.
    RemapRecord* entry_ = nullptr;
};

PageRegistrar<SFontRemapPropPage> rRemap("SFontRemapPropPage");

} // namespace

void FontRemapTakeTable(CInsertedDlg* page, const RemapTbl* from) {
    // The page class is local to this file, so callers hold only the base pointer. A null page or
    // one of another class fails the cast and the call does nothing.
    if (auto* p = dynamic_cast<SFontRemapPropPage*>(page)) p->TakeTable(from);
}
void FontRemapGiveTable(const CInsertedDlg* page, RemapTbl* to) {
    if (const auto* p = dynamic_cast<const SFontRemapPropPage*>(page)) p->GiveTable(to);
}

} // namespace vx::cdl
