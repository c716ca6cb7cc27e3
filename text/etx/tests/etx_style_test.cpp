// Styles and the style sheet: identity from the reader's words, replacement by type and
// number, names, copies, and applying a style with its based-on chain.
#include "etxostyl.h"
#include "etxstate.h"
#include "rtfctlwd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace etx;

int32_t P(const char* name) {
    // The style numbers have properties of their own, written by the group reader.
    if (!strcmp(name, "s")) return kPropParagraphStyle;
    if (!strcmp(name, "cs")) return kPropCharacterStyle;
    if (!strcmp(name, "ds")) return kPropSectionStyle;
    return rtfparse_TokenLookupInfoByName(name, int32_t(strlen(name)))->propertyId;
}

struct State {
    EtxReaderState* s = EtxReaderStateCreate(nullptr, 0x32050000);
    ~State() { EtxReaderStateRelease(s); }
    // One style definition group of the style sheet: its words, then the style joins the sheet.
    EtxObject* Define(std::vector<std::pair<const char*, uint16_t>> words, const std::string& name = "style") {
        EXPECT_EQ(EtxPushLevel(s), 0);
        EtxBeginStyleDefinition(s, 1);
        for (auto& [w, v] : words) EtxSetProperty(s, P(w), v);
        EtxObject* style = etxostyl_Create(s, name.data(), int32_t(name.size()));
        EtxBeginStyleDefinition(s, 0);
        EtxPopLevel(s);
        if (!style) return nullptr;
        EXPECT_EQ(etxostyl_Add(EtxGetSlot(s, 2), etxobj_Clone(style)), 0);
        etxobj_Release(style);
        return style;
    }
    uint16_t Get(const char* w) { return EtxGetProperty(s, P(w)); }
};

int32_t Count(EtxObject* sheet) {
    int32_t n = 0;
    for (EtxStyleNode* node = SheetOf(sheet)->first; node; node = node->next) ++n;
    return n;
}

TEST(EtxStyles, IdentityReplacementAndNames) {
    State st;
    EtxObject* sheet = EtxGetSlot(st.s, 2);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->kind, kStringModuleB);
    struct Case {
        std::vector<std::pair<const char*, uint16_t>> words;
        uint32_t type;
        uint16_t number, basedOn, next;
        uint32_t flags;
    } cases[] = {
        {{}, kParagraphStyle, 0, kPropUnset, kPropUnset, 0},
        {{{"s", 3}, {"sbasedon", 0}, {"snext", 3}}, kParagraphStyle, 3, 0, 3, 0},
        {{{"cs", 3}, {"additive", 1}}, kCharacterStyle, 3, kPropUnset, kPropUnset, 1},
        {{{"ds", 7}}, kSectionStyle, 7, kPropUnset, kPropUnset, 0},
        {{{"cs", 4}, {"s", 5}}, kParagraphStyle, 5, kPropUnset, kPropUnset, 0},  // s wins
    };
    for (const auto& c : cases) {
        EtxObject* style = st.Define(c.words);
        ASSERT_NE(style, nullptr);
        const EtxStyleIdentity* id = etxostyl_Identity(style);
        EXPECT_EQ(id->type, c.type);
        EXPECT_EQ(id->number, c.number);
        EXPECT_EQ(id->basedOn, c.basedOn);
        EXPECT_EQ(id->next, c.next);
        EXPECT_EQ(id->flags, c.flags);
        EXPECT_EQ(etxostyl_Find(sheet, c.type, c.number), style);
    }
    EXPECT_EQ(Count(sheet), 5);
    // A later paragraph style 3 takes the earlier one's place; character style 3 stays apart.
    EtxObject* later = st.Define({{"s", 3}, {"b", 1}}, "Heading 3");
    EXPECT_EQ(Count(sheet), 5);
    EXPECT_EQ(etxostyl_Find(sheet, kParagraphStyle, 3), later);
    EXPECT_NE(etxostyl_Find(sheet, kCharacterStyle, 3), nullptr);
    EXPECT_EQ(etxostyl_Find(sheet, kSectionStyle, 3), nullptr);
    EXPECT_EQ(std::string(StyleOf(later)->name, 9), "Heading 3");
    // A 40-character name keeps its first 32.
    const std::string forty(40, 'n');
    EtxObject* named = st.Define({{"s", 9}}, std::string(32, 'k') + "12345678");
    EXPECT_EQ(std::string(StyleOf(named)->name, kStyleNameBytes), std::string(32, 'k'));
    // Objects that are no style, or a formatting object of another kind, are refused and released.
    EXPECT_EQ(etxostyl_Add(sheet, etxstr_Create(kString, "x", 1)), -1);
    EXPECT_EQ(etxostyl_Add(nullptr, nullptr), -1);
    EXPECT_EQ(etxostyl_SetFormatting(later, etxstr_Create(kString, "x", 1)), -1);
    EXPECT_EQ(etxostyl_SetFormatting(later, etxobj_Create(kLineModuleRecord, 12)), 0);
    EXPECT_EQ(etxostyl_SetFormatting(later, etxobj_Create(kLineModuleRecord, 12)), 0);  // the first goes
    // A style defined while the sheet is a given slot does not hold the sheet that holds it.
    ASSERT_EQ(EtxPushLevel(st.s), 0);
    EtxBeginStyleDefinition(st.s, 1);
    EtxSetSlot(st.s, 2, sheet);
    EtxObject* circular = etxostyl_Create(st.s, "c", 1);
    ASSERT_NE(circular, nullptr);
    EXPECT_EQ(StyleOf(circular)->properties->slots[2], nullptr);
    etxobj_Release(circular);
    EtxPopLevel(st.s);

    // Copies: a sheet copy shares its styles in the same order; a style copy its formatting.
    EtxObject* copy = etxobj_Copy(sheet);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Count(copy), Count(sheet));
    EXPECT_EQ(SheetOf(copy)->first->style, SheetOf(sheet)->first->style);
    EtxObject* styleCopy = etxobj_Copy(later);
    ASSERT_NE(styleCopy, nullptr);
    EXPECT_EQ(StyleOf(styleCopy)->formatting, StyleOf(later)->formatting);
    EXPECT_EQ(StyleOf(later)->formatting->refCount, 2);
    EXPECT_NE(StyleOf(styleCopy)->properties, StyleOf(later)->properties);
    EXPECT_EQ(StyleOf(styleCopy)->properties->values[P("b")], 1);
    etxobj_Release(styleCopy);
    etxobj_Release(copy);
    EXPECT_EQ(StyleOf(later)->formatting->refCount, 1);
}

TEST(EtxStyles, ApplyWithBasedOnChains) {
    State st;
    st.Define({{"s", 1}, {"li", 100}, {"ri", 50}, {"i", 1}});
    st.Define({{"s", 2}, {"sbasedon", 1}, {"b", 1}});            // gives a character class
    st.Define({{"s", 3}, {"sbasedon", 1}, {"li", 300}});         // gives the indents class
    st.Define({{"s", 4}, {"sbasedon", 222}, {"fs", 40}});        // 222: based on nothing
    st.Define({{"s", 222}, {"caps", 1}});
    st.Define({{"s", 5}, {"sbasedon", 6}, {"scaps", 1}});        // a loop
    st.Define({{"s", 6}, {"sbasedon", 5}, {"qc", 1}});
    st.Define({{"s", 7}, {"sbasedon", 7}, {"qr", 1}});           // based on itself
    st.Define({{"cs", 1}, {"ul", 1}});
    struct Case {
        uint32_t type;
        uint16_t number;
        uint32_t skip;
        int32_t result;
        std::vector<std::pair<const char*, uint16_t>> want;
    } cases[] = {
        {kParagraphStyle, 2, 0, 0, {{"b", 1}, {"li", 100}, {"ri", 50}, {"i", kPropUnset}}},
        {kParagraphStyle, 3, 0, 0, {{"li", 300}, {"ri", kPropUnset}, {"i", 1}}},
        {kParagraphStyle, 4, 0, 0, {{"fs", 40}, {"caps", kPropUnset}}},
        {kParagraphStyle, 5, 0, 0, {{"scaps", 1}}},
        {kParagraphStyle, 7, 0, 0, {}},
        {kParagraphStyle, 1, EtxPropertyClass(P("li")), 0, {{"li", kPropUnset}, {"i", 1}}},
        {kCharacterStyle, 1, 0, 0, {{"ul", 1}, {"li", kPropUnset}}},
        {kSectionStyle, 1, 0, -1, {{"li", kPropUnset}}},
        {kParagraphStyle, 99, 0, -1, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(EtxPushLevel(st.s), 0);
        EXPECT_EQ(EtxApplyStyle(st.s, c.type, c.number, 0, c.skip), c.result) << c.number;
        for (auto& [w, v] : c.want) EXPECT_EQ(st.Get(w), v) << "style " << c.number << " " << w;
        EtxPopLevel(st.s);
    }
    EXPECT_EQ(EtxApplyStyle(nullptr, 1, 1, 0, 0), -1);
}

}  // namespace
