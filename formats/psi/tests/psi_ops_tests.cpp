// The operator table and the stack, dictionary, control, conversion and math operators, run
// as programs through the execution loop.
#include <cstdio>
#include <fstream>
#include <set>

#include "psi_ops_util.h"

namespace {
std::string sourceFile(const char* name) {
    std::ifstream in(std::string(VX_TEST_SOURCE_DIR) + "/../interp/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST_F(PsiTest, EveryListedNameIsBoundToItsSlot) {
    ASSERT_EQ(PS_RegisterAllOperators(), 0);
    // The table file itself, read as text: every row is in systemdict with its slot.
    const std::string inc = sourceFile("opnames.inc");
    ASSERT_FALSE(inc.empty());
    EXPECT_EQ(inc.rfind("// The operator table", 0), 0u) << "first line is the stamp";
    int rows = 0, placeholders = 0;
    std::set<int> slots;
    size_t at = 0;
    while ((at = inc.find("PS_OPROW(", at)) != std::string::npos) {
        int slot = -1, star = -1;
        char name[64] = {0}, family[32] = {0};
        ASSERT_EQ(std::sscanf(inc.c_str() + at, "PS_OPROW(%d, \"%63[^\"]\", %31[^,], %d)", &slot, name,
                              family, &star),
                  4);
        at += 9;
        ++rows;
        slots.insert(slot);
        PsObject v, key;
        PS_MakeName(&key, name);
        ASSERT_EQ(PS_DictGet(PS_DictOf(PS_SystemDict()), &key, &v), 0) << name;
        EXPECT_EQ(v.v.i, slot) << name;
        EXPECT_EQ(std::string(g_ps->psExec->names[slot]), name);
        if (star) {
            ++placeholders;
            EXPECT_EQ(v.type, PS_TSTOP) << name;
            EXPECT_EQ(g_ps->psExec->handlers[slot], nullptr) << name;
        } else if (v.type == PS_TOPER) {
            EXPECT_NE(g_ps->psExec->handlers[slot], nullptr) << name;
        }
    }
    EXPECT_EQ(rows, 356);
    EXPECT_EQ(placeholders, 72);
    EXPECT_EQ(slots.size(), 356u);
    for (int s = 500; s <= 523; ++s) {
        if (g_ps->psExec->names[s]) EXPECT_TRUE(slots.count(s));
    }
    // Slot numbers outside the table are refused and store nothing.
    EXPECT_EQ(PS_RegisterOperator(700, "toofar", nullptr), 1);
    EXPECT_EQ(ctx->error, PSE_UNREGISTERED);
}

TEST_F(PsiTest, ImageFillSwitchKeepsOrRemovesSetimagefill) {
    for (int on = 0; on < 2; ++on) {
        PS_EndContext(ctx);
        ctx = PS_NewContext();
        ctx->imageFill = on;
        ASSERT_EQ(PS_InitSystemDict(), 0);
        PsObject v;
        // Present (bound to its slot until the miscellaneous family gives it a handler) or gone.
        EXPECT_EQ(PS_DictGetStr(PS_DictOf(PS_SystemDict()), "setimagefill", &v) == 0, on == 1);
    }
}

TEST_F(PsiOpsTest, PlaceholdersAreNotKnownBeforeTheBuiltInProcedures) {
    EXPECT_EQ(run("systemdict /ucache known systemdict /makefont known systemdict /add known "
                  "/ucache where"),
              "false\nfalse\ntrue\nfalse\n");
}

TEST_F(PsiOpsTest, PushTokenRules) {
    PS_PushInteger(7);
    PsObject key, v;
    PS_MakeName(&key, "x");
    PS_MakeInteger(&v, 42);
    PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &v);
    EXPECT_EQ(PS_PushToken("//x"), 0);
    EXPECT_EQ(PS_PushToken("/x"), 0);
    EXPECT_EQ(PS_PushToken("3.5"), 0);
    EXPECT_EQ(PS_PushToken("x"), 0);
    EXPECT_EQ(PS_PushToken("dup"), 0);
    PS_PushToken("{");
    PS_PushToken("1");
    PS_PushToken("add");
    PS_PushToken("}");
    PS_PushToken("[");
    PS_PushToken("2");
    PS_PushToken("]");
    EXPECT_EQ(run(""), "7\n42\n/x\n3.5\n42\n42\n{1 add}\n[2]\n");
}
