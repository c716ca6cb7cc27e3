// The line style, font family, font type and language group fillers and the line style
// setter, against the settings' dash table and the font library's own lists.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "dlg_fields.h"
#include "dlg_testutil.h"
#include "os/controls.h"
#include "os/font.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/fnt.h"

namespace {

using namespace dlgtest;
namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

enum : int32_t { kCombo = 80 };

// Fixture with one hidden dialog that holds a single combo. A test calls a filler on that combo,
// reads the result back with Entries or Selected and compares it with what the settings or the
// font library list. The combo lives for one test, so a test that fills it more than once calls
// Reset in between.
class Fillers : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        od::Template t;
        t.style = ow::WS_POPUP;
        t.cx = 200;
        t.cy = 100;
        od::Item i;
        i.className = "COMBOBOX";
        i.id = kCombo;
        i.cx = 150;
        i.cy = 80;
        // CBS_SORT is left out, so entries stay in the order they were added. The line style test
        // depends on this, as it compares the whole list in order.
        i.style = ow::WS_CHILD | ow::WS_VISIBLE | oc::CBS_DROPDOWNLIST;
        t.items.push_back(i);
        bytes_ = od::BuildTemplate(t);
        dialog_ = od::CreateDialogIndirectParam(bytes_.data(), bytes_.size(), 0, nullptr, 0);
        // A fatal failure in SetUp makes gtest skip the test body, so no test sends messages to a
        // null dialog.
        ASSERT_NE(dialog_, 0u);
    }
    void TearDown() override {
        // The dialog goes before the base class takes down what it set up.
        ow::DestroyWindow(dialog_);
        Library::TearDown();
    }
    // Reads the entries by index. An empty combo, or an error count of -1, gives an empty vector
    // because the loop never starts.
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        const intptr_t n = od::SendDlgItemMessage(dialog_, kCombo, oc::CB_GETCOUNT, 0, 0);
        for (intptr_t k = 0; k < n; ++k) {
            // CB_GETLBTEXT carries no buffer length, so an entry with its terminator has to fit in
            // these 300 bytes.
            char text[300] = {};
            od::SendDlgItemMessage(dialog_, kCombo, oc::CB_GETLBTEXT, uintptr_t(k), reinterpret_cast<intptr_t>(text));
            out.push_back(text);
        }
        return out;
    }
    void Reset() { od::SendDlgItemMessage(dialog_, kCombo, oc::CB_RESETCONTENT, 0, 0); }
    // CB_GETCURSEL answers -1 when nothing is selected, and the marker checks look for that value.
    intptr_t Selected() { return od::SendDlgItemMessage(dialog_, kCombo, oc::CB_GETCURSEL, 0, 0); }
    std::vector<uint8_t> bytes_;
    ow::HWND dialog_ = 0;
};

TEST_F(Fillers, LineStylesAreTheDashTableInOrderAndTheSetterPicksByName) {
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    for (auto* r = static_cast<CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, 0)); r; r = r->next) {
        // The name is a fixed array that may be full with no terminator, so strnlen bounds the
        // read to the field.
        names.emplace_back(r->name, strnlen(r->name, sizeof r->name));
        ids.push_back(r->id);
    }
    // The marker loop below uses ids[1], so there must be at least two dash records.
    ASSERT_GE(names.size(), 2u);
    dlg_FillLineStyleCombo(dialog_, kCombo, nullptr);
    EXPECT_EQ(Entries(), names);
    for (size_t k = 0; k < ids.size(); ++k) {
        dlg_SetLineStyleCombo(dialog_, kCombo, ids[k], nullptr);
        const intptr_t at = Selected();
        ASSERT_GE(at, 0) << names[k];
        // rfind with position 0 tests for a prefix: the selected entry must begin with the
        // translated style name and may carry more text after it.
        EXPECT_EQ(Entries()[size_t(at)].rfind(EGF_XlatLSTYLEtoSTR(nullptr, ids[k]), 0), 0u) << names[k];
    }
    for (int32_t marker : {kCodeNotSet, kCodeMixed}) {
        // A real style is selected first, so the -1 below shows that the marker cleared a
        // selection and not that there never was one.
        dlg_SetLineStyleCombo(dialog_, kCombo, ids[1], nullptr);
        dlg_SetLineStyleCombo(dialog_, kCombo, marker, nullptr);
        EXPECT_EQ(Selected(), -1) << marker;
    }
}

// One enumerated font. The high 16 bits of kind are the font type that the filters match; bit 0
// marks fonts that the combo is expected to leave out.
struct Family {
    std::string face;
    uint32_t kind;
    uint8_t charset;
};

// Enumeration callback; context is the caller's vector. The face is copied into a std::string, so
// nothing in the list points into lf after the return.
int32_t Collect(const void* lf, uint32_t kind, void* context) {
    const os::font::LogFontA f = os::font::ReadLogFont(static_cast<const uint8_t*>(lf));
    static_cast<std::vector<Family>*>(context)->push_back({f.faceName, kind, f.charSet});
    return 0;
}

TEST_F(Fillers, FontFamiliesFollowTheTypeFilterAndCharacterSet) {
    std::vector<Family> all;
    FNT_FontEnumFontFamilies(Collect, &all);
    ASSERT_FALSE(all.empty());
    std::set<uint32_t> kinds;
    // Only types that were really enumerated are used as filters: a kind of 0x00020001 adds 2.
    for (const Family& f : all) kinds.insert(f.kind >> 16);

    for (uint32_t filter : kinds) {
        Reset();
        dlg_FillFontCombo(dialog_, kCombo, filter, 1);
        std::vector<std::string> expected;
        // Builds the expected list with each face once, however many character sets it was
        // enumerated for. With filter 1, kind 0x00010000 is kept and 0x00010001 is dropped for its
        // bit 0.
        for (const Family& f : all)
            if ((f.kind >> 16) == filter && !(f.kind & 1) && f.face != "EmbeddedFont" &&
                std::find(expected.begin(), expected.end(), f.face) == expected.end())
                expected.push_back(f.face);
        // Order is not part of this check, so copies are sorted. They stay vectors, so a face
        // listed twice in the combo still fails.
        std::vector<std::string> got = Entries(), want = expected;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "kind " << filter;
    }
    // A character set narrows the system fonts to those of that set.
    Reset();
    dlg_FillFontCombo(dialog_, kCombo, 1, 2);
    for (const std::string& e : Entries()) {
        // One face can be enumerated once per character set, so a single match with set 2 (symbol)
        // and type 1 is enough.
        bool symbol = false;
        for (const Family& f : all) symbol |= f.face == e && f.charset == 2 && (f.kind >> 16) == 1;
        EXPECT_TRUE(symbol) << e;
    }
    // Without a filter every family is there once, system fonts named with their script.
    Reset();
    dlg_FillFontCombo(dialog_, kCombo, 0, 0);
    std::vector<std::string> entries = Entries();
    std::set<std::string> unique(entries.begin(), entries.end());
    // A set drops duplicates, so equal sizes mean that no entry is repeated.
    EXPECT_EQ(unique.size(), entries.size());
    for (const std::string& e : entries) EXPECT_EQ(e.find("EmbeddedFont"), std::string::npos);
    for (const Family& f : all) {
        if (f.kind & 1) continue;
        // Builds the unfiltered entry name: face "A" with script "S" becomes "A <S>". A null or
        // empty script name leaves the bare face.
        std::string name = f.face;
        if (const char* s = FNT_FontQueryScriptName(int32_t(f.kind >> 16), f.charset); s && *s)
            name += std::string(" <") + s + ">";
        EXPECT_TRUE(unique.count(name)) << name;
    }
}

} // namespace

namespace {

// Shared context for both enumeration callbacks below, which are lambdas without captures and so
// can reach the test's data only through the void pointer.
struct Listed {
    std::vector<std::pair<std::string, int32_t>> types;
    std::vector<std::string> groups;
};

// The font types that hold fonts, and a font kind's language groups, each named once in the
// font library's order.
TEST_F(Fillers, FontTypesWithFontsAndLanguageGroupsOfAKind) {
    Listed l;
    FNT_InfoEnumFontTypes(
        [](const char* name, int32_t kind, void* c) {
            // A std::string must not be built from a null pointer, so a null name is stored as ""
            // and dropped when the expected list is built.
            static_cast<Listed*>(c)->types.emplace_back(name ? name : "", kind);
            return int32_t(0);
        },
        &l);
    ASSERT_FALSE(l.types.empty());
    std::vector<std::string> want;
    for (const auto& [name, kind] : l.types)
        if (!FNT_FontIsResourceEmpty(kind) && !name.empty() && std::find(want.begin(), want.end(), name) == want.end())
            want.push_back(name);
    ASSERT_FALSE(want.empty()) << "the system's fonts are a type with fonts";
    Reset();
    dlg_FillFontTypeCombo(dialog_, kCombo);
    std::vector<std::string> got = Entries();
    // The combo sorts or keeps order as its style says: compare as sets, and count once.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    for (int32_t kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // The same Listed serves both kinds; without this the groups of kind 1 would be expected
        // for kind 2 as well.
        l.groups.clear();
        FNT_FontEnumFontLanguageGroups(
            kind,
            [](int32_t, const char* script, void* c) {
                if (script && *script) static_cast<Listed*>(c)->groups.push_back(script);
                return int32_t(0);
            },
            &l);
        std::vector<std::string> groups;
        // Only kind 1 must have groups. Kind 2 may have none, and then the combo has to be empty
        // too.
        if (kind == 1) EXPECT_FALSE(l.groups.empty()) << "system fonts have scripts";
        for (const std::string& g : l.groups)
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
        Reset();
        dlg_FillLanguageGroupCombo(dialog_, kCombo, kind);
        std::vector<std::string> entries = Entries();
        std::sort(entries.begin(), entries.end());
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(entries, groups);
    }
}

} // namespace
