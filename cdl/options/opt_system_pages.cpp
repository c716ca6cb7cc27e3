// The system group's pages: the interface language, the optimisation switches and the
// start-up services.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cdl_base.h"
#include "opt_dialog.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/lst.h"
#include "vx/stubs.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

namespace {

constexpr int32_t kSystemChange = int32_t(kChangedSystem);

CFG_SystemSettings* System(uint32_t reload) {
    return static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, reload));
}

// ---- optimisation --------------------------------------------------------------------

class SOptimizePropPage : public CInsertedDlg {
public:
    SOptimizePropPage() : CInsertedDlg(210, 1231) {}
    const char* ClassName() const override { return "SOptimizePropPage"; }
    void LoadSettings(int32_t reload) override {
        if (const CFG_SystemSettings* s = System(uint32_t(reload))) {
            optMode_ = s->optMode;
            preview_ = s->previewImageSize;
        }
    }
    void StoreSettings() override {
        if (CFG_SystemSettings* s = System(0)) {
            s->optMode = optMode_;
            s->previewImageSize = preview_;
        }
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        for (const auto& b : kBoxes) Check(b[0], (optMode_ & b[1]) != 0);
        od::SetDlgItemInt(hwnd_, 4107, uint32_t(preview_), true);
        filling_ = false;
        MarkChanged(-kSystemChange);
    }
    // Rebuilt from nothing: bits without a box do not survive a store.
    void ReadControls() override {
        if (!Initialised()) return;
        optMode_ = 0;
        for (const auto& b : kBoxes)
            if (Checked(b[0])) optMode_ |= b[1];
        bool ok = false;
        const int32_t v = int32_t(od::GetDlgItemInt(hwnd_, 4107, &ok, true));
        if (ok) preview_ = v;
    }
    // The preview size is a whole number; an empty text is 0.
    int32_t Validate() override {
        if (!Initialised()) return 1;
        const std::string text = od::GetDlgItemText(hwnd_, 4107);
        size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        bool ok = text.size() - at <= 9 && (text.empty() || at < text.size());
        for (; ok && at < text.size(); ++at) ok = text[at] >= '0' && text[at] <= '9';
        if (ok) return 1;
        MSG_DispInfo(MSGID(60), 20, VXLPARAM(text.c_str()), 0);
        ow::SetFocus(ow::GetDlgItem(hwnd_, 4107));
        return 0;
    }

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{4101, 573}, {4102, 574}, {4103, 572}, {4104, 577}, {4105, 575}, {4106, 568}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if ((id >= 4101 && id <= 4105 && code == oc::BN_CLICKED) || (id == 4107 && code == oc::EN_CHANGE)) {
            MarkChanged(kSystemChange);
            return true;
        }
        return false;
    }

private:
    static constexpr int32_t kBoxes[5][2] = {{4105, 0x02}, {4101, 0x04}, {4102, 0x08}, {4104, 0x10}, {4103, 0x20}};
    int32_t optMode_ = 0, preview_ = 0;
};

// ---- interface -----------------------------------------------------------------------

class SInterfacePropPage : public CInsertedDlg {
public:
    SInterfacePropPage() : CInsertedDlg(212, 1230) {}
    const char* ClassName() const override { return "SInterfacePropPage"; }
    void LoadSettings(int32_t) override {
        language_ = MSG_QueryCurrentLanguageInt(16);
        languageChanged_ = false;
    }
    void ShowValues() override {
        if (!Initialised()) return;
        const ow::HWND c = ow::GetDlgItem(hwnd_, 4221);
        for (intptr_t i = 0, n = ow::SendMessage(c, oc::CB_GETCOUNT, 0, 0); i < n; ++i)
            if (ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(i), 0) == language_)
                ow::SendMessage(c, oc::CB_SETCURSEL, uintptr_t(i), 0);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        const ow::HWND c = ow::GetDlgItem(hwnd_, 4221);
        const intptr_t at = ow::SendMessage(c, oc::CB_GETCURSEL, 0, 0);
        if (at < 0) return;
        const int32_t chosen = int32_t(ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(at), 0));
        if (chosen != language_) {
            language_ = chosen;
            languageChanged_ = true;
            MarkChanged(kSystemChange);
        }
    }
    void StoreSettings() override {
        if (!languageChanged_) return;
        MSG_LoadLanguageInt(language_, 3);
        if (auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0)))
            std::snprintf(locale->language, sizeof locale->language, "%s", MSG_QueryCurrentLanguageStr(0));
        COM_UI_Reset();
        languageChanged_ = false;
        if (COptionsDlg* o = Options()) o->languageChanged = true;
    }

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{5006, 2615}, {5007, 2957}, {5008, 2990}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
        SLanguageCombo c;
        c.Attach(ow::GetDlgItem(hwnd_, 4221));
        c.Send(oc::CB_RESETCONTENT);
        c.Fill();
        c.Detach();
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if (id == 4221 && code == oc::CBN_SELCHANGE) {
            MarkChanged(kSystemChange);
            return true;
        }
        return false;
    }

private:
    int32_t language_ = 0;
    bool languageChanged_ = false;
};

// ---- units ---------------------------------------------------------------------------

// Three custom units, each a name and its size in a standard unit.
class SUnitsPropPage : public CInsertedDlg {
public:
    SUnitsPropPage() : CInsertedDlg(306, 1207) {}
    const char* ClassName() const override { return "SUnitsPropPage"; }
    void LoadSettings(int32_t reload) override {
        const auto* l = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, uint32_t(reload)));
        if (!l) return;
        system_ = l->units;
        for (int i = 0; i < 3; ++i) {
            rows_[i] = l->custom[i];
            if (!rows_[i].name[0]) rows_[i].unit = kNoUnits, rows_[i].value = 0.0;
        }
    }
    void StoreSettings() override {
        auto* l = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
        if (!l) return;
        l->units = system_;
        for (int i = 0; i < 3; ++i) l->custom[i] = rows_[i];
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        SelectData(4181, system_);
        for (int i = 0; i < 3; ++i) {
            const CFG_NamedMeasure& r = rows_[i];
            if (!r.name[0]) continue;
            od::SetDlgItemText(hwnd_, kRows[i][0], r.name);
            char text[64];
            std::snprintf(text, sizeof text, "%g", r.value);
            od::SetDlgItemText(hwnd_, kRows[i][1], text);
            SelectData(kRows[i][3], r.unit);
        }
        filling_ = false;
        MarkChanged(-kSystemChange);
    }
    void ReadControls() override {
        if (!Initialised()) return;
        const intptr_t at = od::SendDlgItemMessage(hwnd_, 4181, oc::CB_GETCURSEL, 0, 0);
        if (at >= 0) system_ = int32_t(od::SendDlgItemMessage(hwnd_, 4181, oc::CB_GETITEMDATA, uintptr_t(at), 0));
        for (int i = 0; i < 3; ++i) {
            CFG_NamedMeasure& r = rows_[i];
            // The name is read into a 20-character buffer, as the store keeps it.
            char name[20] = {};
            od::GetDlgItemText(hwnd_, kRows[i][0], name, int32_t(sizeof name));
            std::snprintf(r.name, sizeof r.name, "%s", name);
            const intptr_t u = od::SendDlgItemMessage(hwnd_, kRows[i][3], oc::CB_GETCURSEL, 0, 0);
            if (u >= 0) r.unit = int32_t(od::SendDlgItemMessage(hwnd_, kRows[i][3], oc::CB_GETITEMDATA, uintptr_t(u), 0));
            if (r.unit != kNoUnits) r.value = Floor(std::strtod(od::GetDlgItemText(hwnd_, kRows[i][1]).c_str(), nullptr));
            if (!r.name[0]) r.unit = kNoUnits, r.value = 0.0;
        }
    }

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{4180, 329}, {4182, 328}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
        for (const auto& item : {std::pair<int32_t, int32_t>{1309, 0}, {1304, 1}, {1317, 2}}) AddItem(4181, cdl_LoadString(item.first), item.second);
        for (const auto& row : kRows) {
            od::SendDlgItemMessage(hwnd_, row[0], oc::EM_LIMITTEXT, 19, 0);
            od::SendDlgItemMessage(hwnd_, row[2], oc::UDM_SETRANGE32, 0, 100);
            for (int32_t unit : {1, 2, 3, 5}) AddItem(row[3], MPL_XlatUNITStoSTR(unit), unit);
        }
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if ((id == 4181 && code == oc::CBN_SELCHANGE) ||
            ((id == 4184 || id == 4190 || id == 4196) && code == oc::EN_CHANGE)) {
            MarkChanged(kSystemChange);
            return true;
        }
        for (const auto& row : kRows) {
            // Below a thousandth a custom unit means nothing: the edit is raised to it.
            if (id == row[1] && code == oc::EN_KILLFOCUS) {
                const double v = std::strtod(od::GetDlgItemText(hwnd_, id).c_str(), nullptr);
                if (v < 0.001) od::SetDlgItemText(hwnd_, id, "0.001");
                return true;
            }
            if ((id == row[1] && code == oc::EN_CHANGE) || (id == row[3] && code == oc::CBN_SELCHANGE)) {
                MarkChanged(kSystemChange);
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int32_t kRows[3][4] = {{4184, 4187, 4186, 4188}, {4190, 4193, 4192, 4194}, {4196, 4199, 4198, 4200}};
    static double Floor(double v) { return v < 0.001 ? 0.001 : v; }
    void AddItem(int32_t combo, const std::string& text, int32_t data) const {
        const intptr_t at = od::SendDlgItemMessage(hwnd_, combo, oc::CB_ADDSTRING, 0, intptr_t(text.c_str()));
        od::SendDlgItemMessage(hwnd_, combo, oc::CB_SETITEMDATA, uintptr_t(at), data);
    }
    void SelectData(int32_t combo, int32_t data) const {
        for (intptr_t i = 0, n = od::SendDlgItemMessage(hwnd_, combo, oc::CB_GETCOUNT, 0, 0); i < n; ++i)
            if (od::SendDlgItemMessage(hwnd_, combo, oc::CB_GETITEMDATA, uintptr_t(i), 0) == data)
                od::SendDlgItemMessage(hwnd_, combo, oc::CB_SETCURSEL, uintptr_t(i), 0);
    }
    int32_t system_ = 2;
    CFG_NamedMeasure rows_[3]{};
};

// ---- services ------------------------------------------------------------------------

// The edit is read back within the old buffer's 2,559 characters, cut at the last line
// end inside that limit so that no program name is cut in two.
constexpr size_t kMostStartupText = 2559;

class SServicesPropPage : public CInsertedDlg {
public:
    SServicesPropPage() : CInsertedDlg(307, 1229) {}
    const char* ClassName() const override { return "SServicesPropPage"; }
    void LoadSettings(int32_t reload) override {
        const CFG_SystemSettings* s = System(uint32_t(reload));
        if (!s) return;
        splash_ = CFG_UIconfigured(71) ? 0 : 1;
        odma_ = s->useOdma;
        programs_.clear();
        for (const char* p : s->autoExecute)
            if (p && *p) programs_ += std::string(p) + "\r\n";
    }
    void StoreSettings() override {
        CFG_SystemSettings* s = System(0);
        if (!s) return;
        s->splashScreen = splash_;
        s->useOdma = odma_;
        for (char*& p : s->autoExecute) {
            if (p) RMM_Free(p);
            p = nullptr;
        }
        size_t n = 0;
        for (const std::string& piece : Split(programs_)) {
            if (n == 10) break;
            char* t = static_cast<char*>(RMM_Alloc(piece.size() + 1, 1));
            if (!t) break;
            std::memcpy(t, piece.c_str(), piece.size() + 1);
            s->autoExecute[n++] = t;
        }
    }
    void ShowValues() override {
        if (!Initialised()) return;
        filling_ = true;
        Check(5000, splash_ != 0);
        Check(5001, odma_ != 0);
        od::SetDlgItemText(hwnd_, 5003, programs_);
        filling_ = false;
    }
    void ReadControls() override {
        if (!Initialised()) return;
        splash_ = Checked(5000) ? 1 : 0;
        odma_ = Checked(5001) ? 1 : 0;
        std::string text = od::GetDlgItemText(hwnd_, 5003);
        if (text.size() > kMostStartupText) {
            const size_t end = text.find_last_of("\r\n", kMostStartupText);
            text.resize(end == std::string::npos ? 0 : end);
        }
        programs_ = text;
    }

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{5000, 2946}, {5001, 34344}, {5004, 2928}, {5005, 2947}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
        ow::EnableWindow(ow::GetDlgItem(hwnd_, 5000), CFG_GetUIOverride(71) == 2);
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if (((id == 5000 || id == 5001) && code == oc::BN_CLICKED) || (id == 5003 && code == oc::EN_CHANGE)) {
            MarkChanged(kSystemChange);
            return true;
        }
        return false;
    }

private:
    static std::vector<std::string> Split(const std::string& text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t end = text.find_first_of("\r\n", at);
            const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!piece.empty()) out.push_back(piece);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    }
    int32_t splash_ = 0, odma_ = 0;
    std::string programs_;   // grows with the programs: ten long names fit
};

// ---- page sizes ----------------------------------------------------------------------

// The page works on a copy of the page size table; the store hands the settings a copy of it.
class SPageSizesPropPage : public CInsertedDlg {
public:
    SPageSizesPropPage() : CInsertedDlg(308, 1227) {}
    ~SPageSizesPropPage() override { Free(); }
    const char* ClassName() const override { return "SPageSizesPropPage"; }
    void LoadSettings(int32_t reload) override {
        Free();
        const auto* t = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, uint32_t(reload)));
        if (t && t->list) copy_.list = static_cast<CFG_PageSizeEntry*>(LST_Copy(t->list, int32_t(sizeof(CFG_PageSizeEntry))));
    }
    void StoreSettings() override {
        // The store replaces its table by a copy of this one and frees the old.
        if (copy_.list) CFG_SetDefaults(CFG_PAGE_SIZES, &copy_, 0);
    }
    void ShowValues() override {
        if (!Initialised()) return;
        Refill(-1);
    }
    void ReadControls() override {}

protected:
    void OnInit() override {
        static const int32_t labels[][2] = {{kAdd, 785}, {kDelete, 2920}, {kEdit, 2921}, {kRestore, 3151}};
        for (const auto& l : labels) SetItemTextId(l[0], l[1]);
        Selected();
    }
    bool OnCommand(int32_t id, int32_t code) override {
        if (id == kList && code == ow::LBN_SELCHANGE) {
            Selected();
            return true;
        }
        if (code != oc::BN_CLICKED && code != 0) return false;
        const int32_t sel = SelectedId();
        switch (id) {
        case kDelete:
            if (sel < 0) return true;
            CFG_DeletePageSize(&copy_.list, sel);
            Refill(-1);
            MarkChanged(kSystemChange);
            return true;
        case kEdit:
            if (sel < 0) return true;
            if (Edit(sel)) {
                Refill(sel);
                MarkChanged(kSystemChange);
            }
            return true;
        case kAdd: {
            int32_t added = -1;
            const CFG_PageSizeEntry* templ = sel >= 0 ? CFG_GetPageSize(copy_.list, sel) : nullptr;
            const CFG_PageSizeEntry from = templ ? *templ : CFG_PageSizeEntry{};
            CFG_PageSizeEntry* grown = CFG_AddCustomPageSize(copy_.list, &added, templ ? &from : nullptr, 1);
            if (!grown) return true;
            copy_.list = grown;
            if (Edit(added)) {
                Refill(added);
                MarkChanged(kSystemChange);
            } else {
                CFG_DeletePageSize(&copy_.list, added);
            }
            return true;
        }
        case kRestore: Restore(); return true;
        default: return false;
        }
    }

private:
    enum : int32_t { kList = 4150, kSize = 4152, kAdd = 4153, kEdit = 4154, kDelete = 4155, kRestore = 4156 };
    struct Reference {
        CFG_PageSizeEntry* table;
        int32_t id;
    };
    void Free() {
        if (copy_.list)
            LST_DeleteItems(reinterpret_cast<void**>(&copy_.list), int32_t(sizeof(CFG_PageSizeEntry)), 0,
                            LST_Count(copy_.list));
        copy_.list = nullptr;
    }
    int32_t SelectedId() const {
        SListBox l;
        l.Attach(ow::GetDlgItem(hwnd_, kList));
        const intptr_t id = l.GetSelectedData();
        l.Detach();
        return int32_t(id);
    }
    void Refill(int32_t select) {
        SPageSizeList l;
        l.Attach(ow::GetDlgItem(hwnd_, kList));
        l.Reset();
        l.Fill(VXLPARAM(&copy_));
        if (select >= 0) l.SelectByData(select);
        l.Detach();
        Selected();
    }
    void Selected() {
        const int32_t id = SelectedId();
        const CFG_PageSizeEntry* e = id >= 0 && copy_.list ? CFG_GetPageSize(copy_.list, id) : nullptr;
        char text[96] = {};
        if (e) {
            const MPL_Meas2 size{e->unit, e->width, e->height};
            MPL_XlatMEAS2toSTR(&size, text);
        }
        od::SetDlgItemText(hwnd_, kSize, text);
        ow::EnableWindow(ow::GetDlgItem(hwnd_, kAdd), true);
        ow::EnableWindow(ow::GetDlgItem(hwnd_, kDelete), e != nullptr);
        ow::EnableWindow(ow::GetDlgItem(hwnd_, kEdit), e && (e->flags & CFG_PAGE_CUSTOM));
    }
    // The engine's page size dialog on an entry of the copy; true when confirmed.
    bool Edit(int32_t id) {
        COM_GUI gui;
        COM_InitGUI(&gui);
        gui.hwnd = VXHANDLE(ow::GetParent(hwnd_));
        Reference ref{copy_.list, id};
        return DLG_EditPageSizeDialog(&gui, &ref) == 0;
    }
    void Restore() {
        bool custom = false;
        for (int32_t i = 0, n = copy_.list ? LST_Count(copy_.list) : 0; i < n; ++i)
            if (copy_.list[i].flags & CFG_PAGE_CUSTOM) custom = true;
        int32_t removeCustom = 0;
        if (custom) {
            // Quiet mode shows nothing and so restores nothing.
            const int32_t answer = MSG_DispInfo(MSGID(3152), MSG_BOX_QUESTION | MSG_BOX_YESNOCANCEL, 0, 0);
            if (answer != MSG_RESULT_YES && answer != MSG_RESULT_NO) {
                if (answer != 0) return;   // Cancel
                Refill(-1);
                MarkChanged(kSystemChange);
                return;
            }
            removeCustom = answer == MSG_RESULT_YES ? 1 : 0;
        }
        CFG_RestoreDefaultPageSizes(&copy_.list, removeCustom);
        Refill(-1);
        MarkChanged(kSystemChange);
    }
    CFG_PageSizes copy_{};
};

PageRegistrar<SPageSizesPropPage> g_pageSizes("SPageSizesPropPage");
PageRegistrar<SOptimizePropPage> g_optimize("SOptimizePropPage");
PageRegistrar<SInterfacePropPage> g_interface("SInterfacePropPage");
PageRegistrar<SServicesPropPage> g_services("SServicesPropPage");
PageRegistrar<SUnitsPropPage> g_units("SUnitsPropPage");

} // namespace
} // namespace vx::cdl
