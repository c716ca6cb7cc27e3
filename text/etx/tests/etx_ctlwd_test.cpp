// The control-word table: spot records, kind and property counts, the order of the names,
// the two lookups, and every word that real RTF writers emit.
#include "etx_test_util.h"
#include "rtfctlwd.h"

#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

using etx::rtfparse_TokenLookupInfoById;
using etx::rtfparse_TokenLookupInfoByName;

namespace {

// Hands over a pointer and a length, so a name with a zero byte inside, such as the three bytes b,
// 0, x, reaches the lookup whole.
const EtxControlWord* ByName(const std::string& s) { return rtfparse_TokenLookupInfoByName(s.data(), int32_t(s.size())); }

// Each row gives a name and the id, kind, property and default parameter its record must hold. The
// spellings "B", "RTF" and "PaR" show that the lookup by name ignores case.
TEST(EtxControlWords, SpotRecords) {
    struct Row {
        const char* name;
        int32_t id, kind, property, def;
    } rows[] = {
        {"ql", 573, ETX_CW_FLAG, 498, 0},        {"pgnx", 484, ETX_CW_VALUE, 505, 720},
        {"ab", 0, ETX_CW_VALUE, 0, 1},           {"b", 52, ETX_CW_VALUE, 40, 1},
        {"B", 52, ETX_CW_VALUE, 40, 1},          {"RTF", 594, ETX_CW_VALUE, 571, 0},
        {"tab", 742, ETX_CW_SYMBOL, 0, 0},       {"bin", 65, ETX_CW_SPECIAL, 0, 0},
        {"PaR", 457, ETX_CW_SYMBOL, 0, 0},       {"quorelqa", 702, ETX_CW_FLAG, 498, 0},
        {"quorelpgexpandx", 696, ETX_CW_VALUE, 603, 31681}, {"sp", 654, ETX_CW_DESTINATION, 0, 0},
        {"sprsspbf", 731, ETX_CW_FLAG, 655, 0},  {"zwnj", 802, ETX_CW_SYMBOL, 0, 0},
        {"atnref", 41, ETX_CW_VALUED_DESTINATION, 18, 0}, {"cpg", 185, ETX_CW_VALUE, 293, 819},
        {"emspace", 265, ETX_CW_COMMAND, 0, 109},
    };
    for (const auto& r : rows) {
        const EtxControlWord* w = ByName(r.name);
        ASSERT_NE(w, nullptr) << r.name;
        EXPECT_EQ(w->tokenId, r.id) << r.name;
        EXPECT_EQ(w->kind, r.kind) << r.name;
        EXPECT_EQ(w->propertyId, r.property) << r.name;
        EXPECT_EQ(w->defaultParam, r.def) << r.name;
        // Both lookups must give the same address, not equal copies, which is why the other tests
        // can compare records by pointer alone.
        EXPECT_EQ(w, rtfparse_TokenLookupInfoById(r.id)) << r.name;
    }
}

TEST(EtxControlWords, NamesTheTableDoesNotHoldAnswer816) {
    const std::string longName(40, 'b');
    // The symbols here do have records, among ids 804 to 813, but the lookup by name must not find
    // them. "pa" and "pars" sit one letter to either side of the real word "par", and "ql5" shows
    // that a parameter has to be split off before the lookup.
    const std::string cases[] = {"", "*", "{", "}", "\\", "'", "|", "~", "pars", "pa", "u", "uc",
                                 "ansicpg", longName, std::string("b\0x", 3), "ql5", "q l"};
    for (const auto& c : cases) {
        const EtxControlWord* w = ByName(c);
        // A miss by name gives the record of the unknown token and not a null pointer, so callers
        // test tokenId.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->tokenId, ETX_TOKEN_UNKNOWN) << c;
    }
    // A null name gets the same answer even when the length passed with it is not zero.
    EXPECT_EQ(rtfparse_TokenLookupInfoByName(nullptr, 3)->tokenId, ETX_TOKEN_UNKNOWN);
    // A name of 28 bytes or more is never copied into the 28-byte key.
    const std::string huge(4096, 'a');
    EXPECT_EQ(ByName(huge)->tokenId, ETX_TOKEN_UNKNOWN);
}

// The kept records of the name lookup are found by where a name's text lives: text changed in
// place, an unknown word and a capitalised one still get the search's answer.
TEST(EtxControlWords, KeptRecordsFollowTheTextNotItsPlace) {
    char text[16] = "par";
    // Each text is looked up twice in a row, so the second call can meet a record kept by the
    // first and must still agree with the search.
    EXPECT_EQ(etx::rtfparse_WordRecord(text), ByName("par"));
    EXPECT_EQ(etx::rtfparse_WordRecord(text), ByName("par"));
    // The order matters, since each word replaces another at the same address: "tab" has the
    // length of "par", "pard" begins with it, "zzzz" is unknown, and "PAR" and "par" differ in
    // case alone.
    for (const char* next : {"tab", "pard", "zzzz", "PAR", "par"}) {
        std::strcpy(text, next);
        EXPECT_EQ(etx::rtfparse_WordRecord(text), ByName(next)) << next;
        EXPECT_EQ(etx::rtfparse_WordRecord(text), ByName(next)) << next;
    }
}

TEST(EtxControlWords, LookupById) {
    // Ids run from 0 to 819. Outside that range the lookup by id gives null, unlike the lookup by
    // name.
    EXPECT_EQ(rtfparse_TokenLookupInfoById(820), nullptr);
    EXPECT_EQ(rtfparse_TokenLookupInfoById(-1), nullptr);
    // Id 803 lies in range but its record is all zero. Its tokenId of 0 is also the id of "ab", so
    // the id read back from this record must not be used.
    const EtxControlWord* unused = rtfparse_TokenLookupInfoById(803);
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->kind, 0);
    EXPECT_EQ(unused->tokenId, 0);
    EXPECT_EQ(unused->name[0], 0);
    EXPECT_EQ(unused->propertyId, 0);
    // The records from 814 on have empty names, so only their ids reach them; an empty name passed
    // to the other lookup answers 816.
    const struct {
        int32_t id, kind;
        const char* name;
    } specials[] = {{804, 1, "|"}, {805, 1, "_"}, {806, 1, "~"}, {807, 1, "-"}, {808, 1, ":"},
                    {809, 1, "*"}, {810, 1, "{"}, {811, 1, "}"}, {812, 1, "\\"}, {813, 1, "'"},
                    {814, 1, ""},  {815, 1, ""},  {816, 1, ""},  {817, 5, ""},  {818, 1, ""}, {819, 1, ""}};
    for (const auto& s : specials) {
        const EtxControlWord* w = rtfparse_TokenLookupInfoById(s.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->tokenId, s.id);
        EXPECT_EQ(w->kind, s.kind) << s.id;
        EXPECT_STREQ(w->name, s.name) << s.id;
    }
}

TEST(EtxControlWords, KindCountsPropertiesAndOrder) {
    std::map<int32_t, int> named, special;
    std::set<int32_t> properties;
    for (int32_t id = 0; id < ETX_TOKEN_COUNT; ++id) {
        const EtxControlWord* w = rtfparse_TokenLookupInfoById(id);
        ASSERT_NE(w, nullptr);
        // The empty record holds tokenId 0 and not 803, so it would fail the next check and would
        // add a kind 0 to the counts.
        if (id == 803) continue;
        EXPECT_EQ(w->tokenId, id);
        (id < 803 ? named : special)[w->kind]++;
        // A property of 0 means that the word has none, so it is left out of the set.
        if (w->propertyId) {
            EXPECT_GE(w->propertyId, 1);
            EXPECT_LE(w->propertyId, 694);
            properties.insert(w->propertyId);
        }
        if (id < 803) {
            // Every named word is found by its own name, in either case.
            EXPECT_EQ(ByName(w->name), w) << w->name;
            std::string upper = w->name;
            for (char& c : upper) c = char(toupper(c));
            EXPECT_EQ(ByName(upper), w) << upper;
        }
    }
    // The counts for named words add up to 803, one for each id from 0 to 802, and the two special
    // counts to 16, for ids 804 to 819. Changing the kind of one word therefore alters two of
    // these numbers.
    EXPECT_EQ(named[1], 68);
    EXPECT_EQ(special[1], 15);
    EXPECT_EQ(named[2], 14);
    EXPECT_EQ(named[3], 350);
    EXPECT_EQ(named[4], 285);
    EXPECT_EQ(named[5], 78);
    EXPECT_EQ(special[5], 1);
    EXPECT_EQ(named[6], 4);
    EXPECT_EQ(named[7], 4);
    // There are 434 distinct properties in a range of 1 to 694, so the numbering has gaps and
    // several words can share one property.
    EXPECT_EQ(properties.size(), 434u);
    EXPECT_EQ(rtfparse_TokenLookupInfoById(696)->defaultParam, 31681);
    EXPECT_EQ(rtfparse_TokenLookupInfoById(697)->defaultParam, 31681);

    // Token ids are the ranks of the names in byte order, except the engine's own words,
    // which keep the block between "sp" and "sprsspbf" as one sorted run.
    for (int32_t id = 0; id + 1 < 803; ++id) {
        const char* a = rtfparse_TokenLookupInfoById(id)->name;
        const char* b = rtfparse_TokenLookupInfoById(id + 1)->name;
        // The order breaks here, because "quorelabstabs" sorts before "sp"; the two neighbours are
        // checked by name instead.
        if (id == 654) {
            EXPECT_STREQ(a, "sp");
            EXPECT_STREQ(b, "quorelabstabs");
            continue;
        }
        // Id 730 is the last of the block. The name after it has to continue the outer order from
        // "sp", so it is compared with that word and not with its neighbour.
        if (id == 730) {
            EXPECT_GT(std::strcmp(b, "sp"), 0);
            continue;
        }
        EXPECT_LT(std::strcmp(a, b), 0) << id;
    }
    for (int32_t id = 655; id <= 730; ++id)
        EXPECT_EQ(std::strncmp(rtfparse_TokenLookupInfoById(id)->name, "quorel", 6), 0) << id;
}

TEST(EtxControlWords, BoundThroughTheCoresStub) {
    // Calls the core's own entry point, which must reach the same table as the direct lookup in
    // the tests above.
    const EtxControlWord* w = ETX_TokenLookupInfoByName("ql", 2);
    ASSERT_NE(w, nullptr) << "the formatted-text library was not bound";
    EXPECT_EQ(w->tokenId, 573);
    EXPECT_EQ(w->kind, ETX_CW_FLAG);
    EXPECT_EQ(w->propertyId, 498);
    EXPECT_EQ(ETX_TokenLookupInfoByName("nosuchword", 10)->tokenId, ETX_TOKEN_UNKNOWN);
}

// Every control word that LibreOffice, pandoc, Pygments and enscript write maps name -> id
// -> name; the words the table lacks are listed (they must answer 816).
TEST(EtxControlWords, WordsOfRealWriters) {
    const auto& files = etxtest::SampleFiles();
    ASSERT_FALSE(files.empty());
    std::set<std::string> lacking;
    int checked = 0;
    for (const auto& f : files) {
        for (const auto& word : etxtest::ControlWords(f.bytes)) {
            const EtxControlWord* w = ByName(word);
            // A word the table lacks does not fail the test; it is gathered for the printed list
            // and left out of the checked count.
            if (w->tokenId == ETX_TOKEN_UNKNOWN) {
                lacking.insert(word);
                continue;
            }
            ++checked;
            // The table keeps its names in lower case, so a writer's capitals are folded before
            // the comparison.
            std::string lower = word;
            for (char& c : lower) c = char(tolower(c));
            EXPECT_STREQ(rtfparse_TokenLookupInfoById(w->tokenId)->name, lower.c_str());
        }
    }
    // Keeps the test from passing when the samples yield few words or nearly all of them are
    // unknown.
    EXPECT_GT(checked, 100);
    std::string list;
    for (const auto& w : lacking) list += " \\" + w;
    std::printf("control words the table lacks:%s\n", list.c_str());
    for (const char* expected : {"u", "uc"}) EXPECT_TRUE(lacking.count(expected)) << expected;
}

}  // namespace
