// The VM and miscellaneous operators: save levels and the allocation mode, bind's walk,
// wild, eexec's hand-over to its decrypting stream, the clocks and the context words.
#include <string>

#include "FFs.h"
#include "filters.h"
#include "psi_ops_util.h"

namespace {
struct Case {
    const char* program;
    const char* expected;
};

std::string nested(int depth) {
    return std::string(size_t(depth), '{') + " add " + std::string(size_t(depth), '}') + " bind";
}
std::string innermostType(int depth) {
    std::string p = nested(depth);
    for (int i = 1; i < depth; ++i) p += " 0 get";
    return p + " 0 get type";
}

const char* g_seenSource;
const char kPlain[] = "currentdict systemdict eq countdictstack";
PsStream* plainText(PsStream* source) {
    g_seenSource = source ? "yes" : "no";
    return PS_OpenStringStream(kPlain, int32_t(sizeof kPlain - 1));
}
int32_t clock1234() { return 1234; }
}  // namespace

TEST_F(PsiOpsTest, BindReplacesOperatorNamesExceptLiteralTwins) {
    const Case cases[] = {
        {"{add} bind 0 get type", "operatortype\n"},
        {"{ {add} add } bind dup 0 get 0 get type exch 1 get type", "operatortype\noperatortype\n"},
        // A literal name in the array or one enclosing it keeps the executable name, also nested.
        {"{ /add { add } add } bind dup 1 get 0 get type exch 2 get type", "nametype\nnametype\n"},
        // A literal twin in a sibling array does not enclose it.
        {"{ {/add} {add} } bind 1 get 0 get type", "operatortype\n"},
        // Literal arrays inside are walked too.
        {"[ [/add cvx] ] bind 0 get 0 get type", "operatortype\n"},
        // Procedures and placeholder bindings stay names.
        {"/f {1} def {f ucache execform nosuch} bind {type} forall",
         "nametype\nnametype\nnametype\nnametype\n"},
        {"{} bind length", "0\n"},
        {"[ 1 2 ] bind length", "2\n"},
        // An array holding itself is walked once and bind ends.
        {"[/add cvx 0] dup dup 1 exch put bind 0 get type", "operatortype\n"},
        {"(a) bind", "ERR /typecheck\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        clearStacks();
    }
    // 32 levels are walked, the 33rd is not.
    EXPECT_EQ(run(innermostType(32)), "operatortype\n");
    clearStacks();
    EXPECT_EQ(run(innermostType(33)), "nametype\n");
}

TEST_F(PsiOpsTest, WildLeavesTheKeyAndItsAnswer) {
    const Case cases[] = {
        {"(abc) (a*) wild", "(abc)\ntrue\n"},
        {"/abc (a?c) wild", "/abc\ntrue\n"},
        {"/abc (a?d) wild", "/abc\nfalse\n"},
        {"(a*c) (a\\\\*c) wild", "(a*c)\ntrue\n"},
        {"(abc) (a\\\\*c) wild", "(abc)\nfalse\n"},
        {"(Times-Roman) (*) wild", "(Times-Roman)\ntrue\n"},
        {"1 (a) wild", "ERR /typecheck\n"},
        {"(a) /a wild", "ERR /typecheck\n"},
        {"(a) wild", "ERR /stackunderflow\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        clearStacks();
    }
}

TEST_F(PsiOpsTest, SaveLevelsAndAllocationMode) {
    const Case cases[] = {
        {"/x 1 def save /x 2 def restore x", "1\n"},
        {"save dup restore restore", "ERR /invalidrestore\n"},
        {"save true setglobal currentglobal exch restore currentglobal", "true\nfalse\n"},
        {"1 scheck (a) scheck [1] gcheck /n scheck", "true\nfalse\nfalse\ntrue\n"},
        // VM blocks carry no global mark: a string made in global mode still tests local.
        {"true setglobal (a) scheck false setglobal", "false\n"},
        {"(a) setglobal", "ERR /typecheck\n"},
        // A definition costs the VM of a node and of its key and value pair; a new value none.
        {"vmstatus pop exch pop /vy 1 def vmstatus pop exch pop exch sub "
         "vmstatus pop exch pop /vy 2 def vmstatus pop exch pop exch sub",
         "136\n0\n"},
        // Definitions and removals after a save are undone by its restore, in either order.
        {"save /vz 1 def restore /vz where", "false\n"},
        {"/vw 1 def save currentdict /vw undef /vw 2 def restore vw", "1\n"},
        {"/vv 1 def save currentdict /vv undef restore vv [ currentdict { pop } forall ] length currentdict length eq",
         "1\ntrue\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        clearStacks();
    }
    // setglobal rebinds FontDirectory to the directory of the new mode.
    PsObject key, g, l;
    PS_MakeDict(&g, 4);
    PS_MakeDict(&l, 4);
    PsDict* sys = PS_DictOf(PS_SystemDict());
    PS_MakeName(&key, "GlobalFontDirectory");
    PS_DictPut(sys, &key, &g);
    PS_MakeName(&key, "LocalFontDirectory");
    PS_DictPut(sys, &key, &l);
    PS_MakeName(&key, "FontDirectory");
    PS_DictPut(sys, &key, &l);
    EXPECT_EQ(run("true setglobal FontDirectory GlobalFontDirectory eq "
                  "false setglobal FontDirectory LocalFontDirectory eq "
                  "save true setglobal restore FontDirectory LocalFontDirectory eq"),
              "true\ntrue\ntrue\n");
}

TEST_F(PsiOpsTest, ClocksSerialNumberAndContextWords) {
    EXPECT_EQ(run("realtime usertime serialnumber null"), "0\n0\n0\nnull\n");
    clearStacks();
    g_ps->realTimeClock = clock1234;
    g_ps->userTimeClock = clock1234;
    EXPECT_EQ(run("realtime usertime"), "1234\n1234\n");
    clearStacks();
    EXPECT_EQ(run("false limitaccess 7 errortrap signalerror debug count"), "0\n");
    EXPECT_EQ(g_ps->globalStoreCheck, 0);
    EXPECT_EQ(g_ps->errorTrap, 7);
    EXPECT_EQ(g_ps->signalError, 1);
    clearStacks();
    EXPECT_EQ(run("true limitaccess (x) errortrap"), "ERR /typecheck\n");
    EXPECT_EQ(g_ps->globalStoreCheck, 1);
    // setimagefill exists only with the context's image-fill switch.
    EXPECT_EQ(run("setimagefill"), "ERR /undefined\n");
    EXPECT_EQ(g_ps->imageFillSet, 0);
    PS_EndContext(ctx);
    ctx = PS_NewContext();
    ctx->imageFill = 1;
    PS_SetStdFile(1, RecordingStream::make());
    PS_SetStdFile(2, RecordingStream::make());
    ASSERT_EQ(PS_InitSystemDict(), 0);
    psi_ops::installErrordict();
    EXPECT_EQ(run("setimagefill count"), "0\n");
    EXPECT_EQ(g_ps->imageFillSet, 1);
}

TEST_F(PsiOpsTest, EexecRunsTheDecryptedTextInsideSystemdict) {
    PS_OpenEexecFilterHook = nullptr;
    EXPECT_EQ(run("(abc) eexec"), "ERR /invalidaccess\n");
    clearStacks();
    EXPECT_EQ(run("1 eexec"), "ERR /typecheck\n");
    clearStacks();
    PS_OpenEexecFilterHook = plainText;
    g_seenSource = nullptr;
    EXPECT_EQ(run("countdictstack (cipher) eexec countdictstack"), "3\ntrue\n4\n3\n");
    EXPECT_STREQ(g_seenSource, "yes");
    clearStacks();
    PS_OpenEexecFilterHook = PS_OpenEexecFilter;
}
