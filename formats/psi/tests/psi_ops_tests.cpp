// The operator table and the stack, dictionary, control, conversion and math operators, run
// as programs through the execution loop.
#include <cstdio>
#include <fstream>
#include <set>

#include "psi_ops_util.h"

namespace {
// Reads the whole file into one string. A file that cannot be opened gives an empty string and no
// error, so the caller has to check for that.
std::string sourceFile(const char* name) {
    std::ifstream in(std::string(VX_TEST_SOURCE_DIR) + "/../interp/operators/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

// Checks registration against the text of the table and not against the compiled rows, so a row
// lost or altered on the way into systemdict shows up as a mismatch.
TEST_F(PsiTest, EveryListedNameIsBoundToItsSlot) {
    ASSERT_EQ(PS_RegisterAllOperators(), 0);
    // The table file itself, read as text: every row is in systemdict with its slot.
    const std::string inc = sourceFile("opnames.inc");
    ASSERT_FALSE(inc.empty());
    // rfind with position 0 can match only at the start of the text, so this is a starts-with
    // test.
    EXPECT_EQ(inc.rfind("// The operator table", 0), 0u) << "first line is the stamp";
    int rows = 0, placeholders = 0;
    std::set<int> slots;
    size_t at = 0;
    // Finds the macro's name anywhere in the text, so even a mention in a comment of that file
    // would have to read as a complete row.
    while ((at = inc.find("PS_OPROW(", at)) != std::string::npos) {
        int slot = -1, star = -1;
        // The buffers are one byte larger than the widths 63 and 31 in the sscanf format, which
        // leaves room for the terminator. Change a size and its width together.
        char name[64] = {0}, family[32] = {0};
        // All four fields have to be read. A row written in another shape stops the test here
        // instead of being skipped and spoiling the counts below.
        ASSERT_EQ(std::sscanf(inc.c_str() + at, "PS_OPROW(%d, \"%63[^\"]\", %31[^,], %d)", &slot, name,
                              family, &star),
                  4);
        // Steps over the nine characters of the macro name and its parenthesis, so the next search
        // does not find the same row again.
        at += 9;
        ++rows;
        // A slot number used twice enters the set once, so the set would end up smaller than the
        // row count.
        slots.insert(slot);
        PsObject v, key;
        PS_MakeName(&key, name);
        ASSERT_EQ(PS_DictGet(PS_DictOf(PS_SystemDict()), &key, &v), 0) << name;
        EXPECT_EQ(v.v.i, slot) << name;
        EXPECT_EQ(std::string(g_ps->psExec->names[slot]), name);
        // A nonzero last field marks a placeholder: its systemdict value is a stop marker carrying
        // the slot number, and the slot has a name but no handler. A row without the mark is
        // either an operator with a handler or, while it has none, a stop marker too.
        if (star) {
            ++placeholders;
            EXPECT_EQ(v.type, PS_TSTOP) << name;
            EXPECT_EQ(g_ps->psExec->handlers[slot], nullptr) << name;
        } else if (v.type == PS_TOPER) {
            EXPECT_NE(g_ps->psExec->handlers[slot], nullptr) << name;
        } else {
            EXPECT_EQ(v.type, PS_TSTOP) << name << ": a later family's row";
        }
    }
    EXPECT_EQ(rows, 356);
    EXPECT_EQ(placeholders, 72);
    EXPECT_EQ(slots.size(), 356u);
    // The non-standard operators sit in 500..523 and nothing lies beyond.
    int nonStandard = 0;
    // The range 500..523 has 24 slots and 21 of them are named, so three gaps are expected; the
    // loop goes on to the end of the table to show that nothing is named after 523.
    for (int s = 500; s < PS_OPERATOR_SLOTS; ++s) {
        if (g_ps->psExec->names[s]) {
            EXPECT_LE(s, 523);
            ++nonStandard;
        }
    }
    EXPECT_EQ(nonStandard, 21);
    // Slot numbers outside the table are refused and store nothing.
    EXPECT_EQ(PS_RegisterOperator(700, "toofar", nullptr), 1);
    // The call itself returns 1; the precise reason is left in the context's error field.
    EXPECT_EQ(ctx->error, PSE_UNREGISTERED);
}

// Tries both settings of the switch, each in a context of its own, because the choice takes effect
// while systemdict is being built.
TEST_F(PsiTest, ImageFillSwitchKeepsOrRemovesSetimagefill) {
    for (int on = 0; on < 2; ++on) {
        PS_EndContext(ctx);
        ctx = PS_NewContext();
        // Has to be set before PS_InitSystemDict, which decides by it whether setimagefill stays
        // in the dictionary.
        ctx->imageFill = on;
        ASSERT_EQ(PS_InitSystemDict(), 0);
        PsObject v;
        // Present (bound to its slot until the miscellaneous family gives it a handler) or gone.
        EXPECT_EQ(PS_DictGetStr(PS_DictOf(PS_SystemDict()), "setimagefill", &v) == 0, on == 1);
    }
}

TEST_F(PsiOpsTest, PlaceholdersAreNotKnownBeforeTheBuiltInProcedures) {
    // The start-up definitions define them; UserObjects waits for defineuserobject.
    EXPECT_EQ(run("systemdict /ucache known systemdict /makefont known /UserObjects where"),
              "true\ntrue\nfalse\n");
    // run() prints the whole operand stack, so values left from one program would turn up in the
    // expected text of the next.
    clearStacks();
    // The operator table alone, as it stands before them.
    PS_EndContext(ctx);
    ctx = PS_NewContext();
    ASSERT_NE(ctx, nullptr);
    PS_SetStdFile(2, RecordingStream::make());
    PS_SetStdFile(1, RecordingStream::make());
    // Only the operator table is registered in this context, so ucache and makefont are still
    // placeholders, and known, where and get have to treat them as absent while add is found.
    ASSERT_EQ(PS_RegisterAllOperators(), 0);
    psi_ops::installErrordict();
    EXPECT_EQ(run("systemdict /ucache known systemdict /makefont known systemdict /add known "
                  "/ucache where"),
              "false\nfalse\ntrue\nfalse\n");
    clearStacks();
    // Nor can a program fetch one, which would end its own run as a stop marker.
    EXPECT_EQ(run("systemdict /ucache get"), "ERR /undefined\n");
    clearStacks();
    EXPECT_EQ(run("systemdict {pop type /stoptype eq {1} if} forall count"), "0\n");
    char name[64];
    // The last argument says whether placeholders count. Slot 177 is refused with 0 and gives
    // ucache with 1, while slot 699 is refused even with 1. Success is 0.
    EXPECT_EQ(PS_GetOperatorName(1, name, 0), 0);
    EXPECT_STREQ(name, "add");
    EXPECT_EQ(PS_GetOperatorName(177, name, 0), 1);
    EXPECT_EQ(PS_GetOperatorName(177, name, 1), 0);
    EXPECT_STREQ(name, "ucache");
    EXPECT_EQ(PS_GetOperatorName(699, name, 1), 1);
}

// Feeds tokens one at a time, without a program text, and checks everything they leave in a single
// print at the end.
TEST_F(PsiOpsTest, PushTokenRules) {
    PS_PushInteger(7);
    PsObject key, v;
    PS_MakeName(&key, "x");
    PS_MakeInteger(&v, 42);
    // x goes into systemdict so that both //x, looked up at once, and x, looked up on execution,
    // find 42. /x stays a name, and dup copies the 42 pushed just before it.
    PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &v);
    EXPECT_EQ(PS_PushToken("//x"), 0);
    EXPECT_EQ(PS_PushToken("/x"), 0);
    EXPECT_EQ(PS_PushToken("3.5"), 0);
    EXPECT_EQ(PS_PushToken("x"), 0);
    EXPECT_EQ(PS_PushToken("dup"), 0);
    // Between the braces tokens are collected and not run, so add ends up inside {1 add}. The
    // square brackets work at once and leave the finished array [2].
    PS_PushToken("{");
    PS_PushToken("1");
    PS_PushToken("add");
    PS_PushToken("}");
    PS_PushToken("[");
    PS_PushToken("2");
    PS_PushToken("]");
    // An empty program runs nothing and so just prints the stack, starting from the 7 pushed
    // first.
    EXPECT_EQ(run(""), "7\n42\n/x\n3.5\n42\n42\n{1 add}\n[2]\n");
}

namespace {
// One program and the exact text run() must return for it. When any step fails the output is the
// ERR line alone: "-2 3 exp 0 0 exp" does not show the -8. that its first half computed.
struct Case {
    const char* program;
    const char* expected;
};
}  // namespace

// Pins the numeric edges to fixed texts, so these rows need no Ghostscript. Operators that can
// share a row do; a failing one comes last or alone, since its error hides the results before it.
TEST_F(PsiOpsTest, ArithmeticConversionAndMatrixEdgeCases) {
    // Division truncates toward zero: 7 by -2 is -3 with remainder 1. Shift counts are taken
    // modulo 32: 2147483647 becomes 31, and 5 shifted by 31 keeps only its lowest bit, giving
    // -2147483648. Halves round upward, so 2.5 gives 3. and -2.5 gives -2. For radix 2, -7.9 is
    // first cut to -7 and then written as its 32-bit pattern. Seeds out of range are moved into
    // it: 0 becomes 1, -5 becomes 6 and 2147483647 becomes 2147483646.
    const Case cases[] = {
        {"2147483647 1 add", "-2147483648\n"},
        {"2147483647 1.0 add", "2147483648.\n"},
        {"-2147483648 neg -2147483648 abs", "-2147483648\n-2147483648\n"},
        {"-2147483648 -1 idiv -2147483648 -1 mod", "-2147483648\n0\n"},
        {"7 -2 idiv 7 -2 mod -7 2 mod", "-3\n1\n-1\n"},
        {"1 0 idiv", "ERR /undefinedresult\n"},
        {"1 0 div", "ERR /undefinedresult\n"},
        {"0 0 atan", "ERR /undefinedresult\n"},
        {"0 -1 atan -1 0 atan 1 1 atan", "180.\n270.\n45.\n"},
        {"-2 0.5 exp", "ERR /undefinedresult\n"},
        {"-2 3 exp 0 0 exp", "ERR /undefinedresult\n"},
        {"-2 3 exp", "-8.\n"},
        {"0 ln", "ERR /rangecheck\n"},
        {"-1 sqrt", "ERR /rangecheck\n"},
        {"-1 2 bitshift -8 -1 bitshift 1 33 bitshift 1 -2147483648 bitshift 5 2147483647 bitshift",
         "-4\n-4\n2\n1\n-2147483648\n"},
        {"1 srand rand", "16807\n"},
        {"0 srand rrand -5 srand rrand 2147483647 srand rrand", "1\n6\n2147483646\n"},
        {"3.7 ceiling 3 ceiling -3.7 ceiling 3.2 floor -3.2 floor", "4.\n3\n-3.\n3.\n-4.\n"},
        {"2.5 round -2.5 round -2.7 round 0.4 round -0.7 round", "3.\n-2.\n-3.\n0.\n-1.\n"},
        {"3.99 truncate -3.99 truncate", "3.\n-3.\n"},
        {"1e20 round", "ERR /rangecheck\n"},
        {"1e20 cvi", "ERR /rangecheck\n"},
        {"3.99 cvi -3.99 cvi ( 12 ) cvi", "3\n-3\n12\n"},
        {"(1x) cvi", "ERR /syntaxerror\n"},
        {"(16#FF) cvr (2.5) cvr", "255.\n2.5\n"},
        {"255 16 10 string cvrs -1 16 10 string cvrs 0 2 3 string cvrs", "(FF)\n(FFFFFFFF)\n(0)\n"},
        {"5 37 10 string cvrs", "ERR /rangecheck\n"},
        {"255 16 1 string cvrs", "ERR /rangecheck\n"},
        {"2.5 10 5 string cvrs 5.0 10 5 string cvrs -7.9 2 40 string cvrs",
         "(2.5)\n(5.)\n(11111111111111111111111111111001)\n"},
        {"100.0 10 string cvs 0.25 10 string cvs 2.0 5 string cvs", "(100.)\n(0.25)\n(2.)\n"},
        {"/add load 20 string cvs", "(--nostringval--)\n"},
        {"123 2 string cvs", "ERR /rangecheck\n"},
        {"true false and true false or true false xor 12 10 and 12 not", "false\ntrue\ntrue\n8\n-13\n"},
        {"1 true and", "ERR /typecheck\n"},
        {"1 1.0 eq (abc) /abc eq [1 2] [1 2] eq [1 2] [1 3] eq 1 (1) eq", "true\ntrue\ntrue\nfalse\nfalse\n"},
        {"(ab) (abc) lt (abc) (ab) gt 2 2.5 le 3 2 ge", "true\ntrue\ntrue\ntrue\n"},
        {"(a) 1 lt", "ERR /typecheck\n"},
        {"(abc) (ab) anchorsearch (abc) (b) search (abc) (x) search (ab) (abc) search",
         "(c)\n(ab)\ntrue\n(c)\n(b)\n(a)\ntrue\n(abc)\nfalse\n(ab)\nfalse\n"},
        {"128 string cvn", "ERR /limitcheck\n"}, {"1 cvn", "ERR /typecheck\n"},
        {"(abc) cvn (abc) cvx cvn xcheck", "/abc\ntrue\n"},
        {"1 type 1.5 type (a) type [] type << >> type /n type null type mark type true type",
         "integertype\nrealtype\nstringtype\narraytype\ndicttype\nnametype\nnulltype\nmarktype\nbooleantype\n"},
        {"90 sin 0 cos 30 sin", "1.\n1.\n0.5\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        clearStacks();
    }
    // cvn of 128 characters and more is a limitcheck; 127 make a name (cut to 47 in the cell).
    EXPECT_EQ(run("(" + std::string(128, 'n') + ") cvn"), "ERR /limitcheck\n");
    clearStacks();
    EXPECT_EQ(run("(" + std::string(127, 'n') + ") cvn length"), "47\n");
    clearStacks();
    // cvi and cvr read through a 257-byte buffer: a longer text is refused, never copied past it.
    EXPECT_EQ(run("(" + std::string(300, '1') + ") cvi"), "ERR /limitcheck\n");
    clearStacks();
    // 255 spaces fit the buffer, so the text is refused for holding no number and not for its
    // length.
    EXPECT_EQ(run("(" + std::string(255, ' ') + ") cvr"), "ERR /syntaxerror\n");
}

// Covers operators that move or share values. Where an operator changes a container in place, the
// program keeps a copy with dup so that the change can be printed.
TEST_F(PsiOpsTest, StackDictionaryAndArrayOperators) {
    // The roll amount is reduced by the count: with two values 2147483647 is odd and swaps them,
    // while -2147483648 is even and leaves them. put keeps the low byte, so 321 - 256 = 65 stores
    // A. A dictionary made for 0 entries grows as needed, and its maxlength is 2 after two puts.
    // An empty run has three dictionaries on the stack, which is also where end fails and where
    // cleardictstack returns to.
    const Case cases[] = {
        {"1 2 3 -1 copy", "ERR /rangecheck\n"},
        {"1 2 3 4 5 copy", "ERR /rangecheck\n"},
        {"1 2 2 copy", "1\n2\n1\n2\n"},
        {"[1 2] [0 0 0] copy", "[1 2]\n"},
        {"[1 2 3] [0 0] copy", "ERR /rangecheck\n"},
        {"(ab) [0 0] copy", "ERR /typecheck\n"},
        {"<< /a 1 >> 2 dict copy /a get", "1\n"},
        {"1 2 3 3 1 roll 1 2 3 3 -1 roll", "3\n1\n2\n2\n3\n1\n"},
        {"1 2 3 -1 1 roll", "ERR /rangecheck\n"},
        {"1 2 5 1 roll", "ERR /stackunderflow\n"},
        {"1 2 2 2147483647 roll 1 2 2 -2147483648 roll", "2\n1\n1\n2\n"},
        {"1 2 3 1 index 1 -1 index", "ERR /rangecheck\n"},
        {"1 2 3 1 index", "1\n2\n3\n2\n"},
        {"1 5 index", "ERR /stackunderflow\n"},
        {"1 exch", "ERR /stackunderflow\n"},
        {"mark 1 2 counttomark", "-mark-\n1\n2\n2\n"}, {"1 mark 2 3 cleartomark", "1\n"},
        {"1 counttomark", "ERR /unmatchedmark\n"},
        {"70000 string", "ERR /limitcheck\n"},
        {"-1 dict", "ERR /limitcheck\n"},
        {"-1 array", "ERR /rangecheck\n"},
        {"65535 string length 3 array", "65535\n[null null null]\n"},
        {"(abc) 1 2 getinterval (abc) 2 2 getinterval", "ERR /rangecheck\n"},
        {"(abcd) dup 1 2 getinterval exch", "(bc)\n(abcd)\n"},
        {"[1 2 3 4] 1 2 getinterval", "[2 3]\n"},
        {"(abc) dup 0 65 put (xyz) dup 1 (q) put", "ERR /typecheck\n"},
        {"(abc) dup 0 321 put", "(Abc)\n"},
        {"(abc) readonly 0 65 put", "ERR /invalidaccess\n"},
        {"[1 2] readonly 0 5 put", "ERR /invalidaccess\n"},
        {"(abcdef) dup 2 (XY) putinterval [1 2 3] dup 1 [9] putinterval", "(abXYef)\n[1 9 3]\n"},
        {"(abc) 2 (XY) putinterval", "ERR /rangecheck\n"},
        {"(abc) 0 [1] putinterval", "ERR /typecheck\n"},
        {"(abc) length /name length [1 2] length << /a 1 /b 2 >> length", "3\n4\n2\n2\n"},
        {"[1 2 3] aload", "1\n2\n3\n[1 2 3]\n"}, {"1 2 3 array astore", "ERR /stackunderflow\n"},
        {"[1 2 3] aload pop 3 array astore [] astore", "[1 2 3]\n[]\n"},
        {"[1 2] 5 get", "ERR /rangecheck\n"},
        {"[1 2] (a) get", "ERR /typecheck\n"},
        {"<< /a 1 >> /b get", "ERR /undefined\n"},
        {"(AB) 1 get", "66\n"},
        {"/x 1 def /x load x", "1\n1\n"},
        // Executed names against keys alike in length and first letter down the stack, and a
        // string key found by a name.
        {"/ab 1 def /a 3 def 1 dict begin /ac 2 def ab ac a end currentdict (sk) 5 put sk /sk load",
         "1\n2\n3\n5\n5\n"},
        {"/nosuch load", "ERR /undefined\n"},
        {"/x 1 def currentdict /x undef /x where", "false\n"},
        {"<< /a 1 >> dup /a known exch /b known", "true\nfalse\n"},
        {"5 dict maxlength 0 dict dup /a 1 put dup /b 2 put maxlength", "5\n2\n"},
        {"/v 1 def 10 dict begin /v 2 store end v", "2\n"},
        {"10 dict begin /w 2 store end currentdict /w known", "false\n"},
        {"countdictstack 1 dict begin countdictstack end", "3\n4\n"},
        {"end", "ERR /dictstackunderflow\n"},
        {"1 dict begin 1 dict begin cleardictstack countdictstack", "3\n"},
        {"1 array dictstack", "ERR /rangecheck\n"},
        {"5 array dictstack length", "3\n"},
        {"/add where exch systemdict eq", "true\ntrue\n"},
        {"systemdict /add get 1 2 3 -1 roll exec", "3\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        // The rows of this table share one context and are parted only by this call, unlike the
        // Ghostscript comparison, which restarts for each program.
        clearStacks();
    }
}

// where leaves a dictionary and true on a hit but only false on a miss, so the programs use exch
// pop after a hit to print just the boolean.
TEST_F(PsiOpsTest, WhereIsSuppressedBySystemdictNesting) {
    // A PostScript job inside four nested begins: systemdict hits are hidden except findfont.
    PsObject ff, key;
    PS_MakeName(&key, "findfont");
    PS_MakeInteger(&ff, 1);
    // Gives findfont a plain value in systemdict, so the lookup has something to hit. In the
    // program below it is still found at nesting 4 while moveto and add are hidden; after one end
    // the nesting is 3 and add is visible again.
    PS_DictPut(PS_DictOf(PS_SystemDict()), &key, &ff);
    EXPECT_EQ(run("4 { 1 dict begin } repeat /moveto where /findfont where exch pop /add where "
                  "end /add where exch pop"),
              "false\ntrue\nfalse\ntrue\n");
    clearStacks();
    // The nesting depth counts in the PostScript modes; begin count and depth in mode 2.
    g_ps->mode = 2;
    // In mode 2 the nesting alone does not hide systemdict: with nesting 1 a begin count of 2
    // hides add, and the same nesting with a count of 1 further down shows it.
    g_ps->dictNesting = 1;
    g_ps->beginCount = 2;
    EXPECT_EQ(run("/add where"), "false\n");
    clearStacks();
    g_ps->mode = 2;
    g_ps->beginCount = 1;
    g_ps->dictNesting = 1;
    EXPECT_EQ(run("/add where exch pop"), "true\n");
    g_ps->mode = 0;
}

// When store runs, globaldict is no longer on top but still lies on the dictionary stack and holds
// /g, so the value is replaced there. The final false shows that no second /g was made in
// userdict.
TEST_F(PsiOpsTest, StoreFindsTheTopmostDictionaryHoldingTheKey) {
    // VM blocks carry no global mark, so the global-store check lets a local array into
    // globaldict as well.
    EXPECT_EQ(run("globaldict begin /g 1 def end /g [1 2] store globaldict /g get userdict /g known"),
              "[1 2]\nfalse\n");
}

// Reading needs full or read-only access, so both executeonly and noaccess make rcheck false.
TEST_F(PsiOpsTest, AccessAttributes) {
    EXPECT_EQ(run("(a) rcheck (a) readonly rcheck (a) readonly wcheck (a) executeonly rcheck "
                  "(a) noaccess executeonly rcheck [1] wcheck"),
              "true\ntrue\nfalse\nfalse\nfalse\ntrue\n");
    clearStacks();
    // readonly is applied to a duplicate that is then popped, and the remaining object is no
    // longer writable either: a dictionary's access belongs to the dictionary and is shared by all
    // references to it.
    EXPECT_EQ(run("1 dict dup readonly pop wcheck 1 dict noaccess rcheck"), "false\nfalse\n");
    clearStacks();
    EXPECT_EQ(run("1 dict readonly /a 1 put"), "ERR /invalidaccess\n");
    clearStacks();
    EXPECT_EQ(run("1 readonly"), "ERR /typecheck\n");
    clearStacks();
    // The executable attribute can be set on any object, even an integer, where it changes nothing
    // about how the number runs.
    EXPECT_EQ(run("/a cvx xcheck {1} cvlit xcheck 1 cvx xcheck"), "true\nfalse\ntrue\n");
}

// Checks what each loop leaves on the operand stack and on the execution stack, and how errors,
// stop and exit travel outward. The closing dictionary loop stores 0..99 each under itself, so
// keys and values together add up to 2 x 4950 = 9900.
TEST_F(PsiOpsTest, LoopsExitAndStopped) {
    // A loop up to 2147483647 has to end after that value; adding 1 in 32 bits would wrap to a
    // negative number still below the limit. In "{1 (a) add 5} stopped" the error is only noted
    // and the 5 still runs, while stop ends the procedure at once. for and forall push their value
    // before the body runs, so exit leaves the 0 and the 1 behind. Inside repeat the execution
    // stack holds 6 entries against 3 inside exec.
    const Case cases[] = {
        {"1.0 1 3.0 {} for", "1\n2\n3\n"},
        {"0 0.5 1 {} for", "0.\n0.5\n1.\n"},
        {"3 -1 1 {} for 1 1 0 {} for", "3\n2\n1\n"},
        {"2147483646 1 2147483647 {} for", "2147483646\n2147483647\n"},
        {"3 {1} repeat 0 {2} repeat", "1\n1\n1\n"},
        {"-1 {} repeat", "ERR /rangecheck\n"},
        {"[1 2 3] {2 mul} forall (ab) {} forall", "2\n4\n6\n97\n98\n"},
        {"0 {1 add dup 5 eq {exit} if} loop", "5\n"},
        {"true {1} if false {2} if true {3} {4} ifelse false {3} {4} ifelse", "1\n3\n4\n"},
        {"1 {2} if", "ERR /typecheck\n"},
        {"{1 (a) add 5} stopped", "1\n(a)\n5\ntrue\n"},
        {"{1 2 add} stopped", "3\nfalse\n"},
        {"{stop 5} stopped {9 stop} stopped", "true\n9\ntrue\n"},
        {"{1 break 2} stopped", "1\ntrue\n"},
        {"{exit} stopped", "true\n"},
        {"exit", "ERR /invalidexit\n"},
        {"(1 2 add) cvx exec", "3\n"},
        {"{1 2 add} exec 1 /add cvx exec 3 exec", "4\n3\n"},
        {"[1 2 3] {exit} forall 5 {exit} repeat 0 1 5 {exit} for", "1\n0\n"},
        {"{countexecstack} exec 1 {countexecstack} repeat", "3\n6\n"},
        {"5 array execstack length", "1\n"},
        {"0 array execstack", "ERR /rangecheck\n"},
        {"1 2 quit 3", "1\n2\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        clearStacks();
    }
    // `exit` removes exactly its loop's entries: the count is the same after each loop.
    EXPECT_EQ(run("countexecstack 0 1 0 {pop exit} for countexecstack 1 {exit} repeat countexecstack "
                  "[1] {pop exit} forall countexecstack {exit} loop countexecstack"),
              "1\n1\n1\n1\n1\n");
    clearStacks();
    // Nested stopped share one catching word: after the inner one returns, an error in the
    // rest of the outer procedure is reported normally.
    EXPECT_EQ(run("{ {1 (a) add} stopped pop (b) 2 add 7 } stopped"), "ERR /typecheck\n");
    clearStacks();
    // The inner stopped uses up the error: the operands 1 and (a) stay, it adds true, and the
    // outer one ends normally with false.
    EXPECT_EQ(run("{ {1 (a) add} stopped } stopped"), "1\n(a)\ntrue\nfalse\n");
    clearStacks();
    // Outside any stopped, stop ends the job with its fatal text.
    RecordingStream::text().clear();
    exec("1 stop 2");
    EXPECT_NE(RecordingStream::text().find("Fatal error: stop\n"), std::string::npos);
    clearStacks();
    // forall over a dictionary visits every key once.
    EXPECT_EQ(run("/d 100 dict def 0 1 99 {d exch dup put} for 0 d {add add} forall d length"),
              "9900\n100\n");
}

// Shows when brackets act. Inside braces they are stored, so "{ ] >> [ }" raises no unmatchedmark,
// and they build a new array on each run.
TEST_F(PsiOpsTest, CompositeExecution) {
    // Two runs of { [ 1 ] } give arrays that are equal but separate: after a 2 is put into the
    // first, the second still prints [1]. Literal strings and arrays given to exec are pushed back
    // as data, while an empty procedure leaves nothing.
    const Case cases[] = {
        {"[ 1 2 ]", "[1 2]\n"},
        {"<< /a 1 /b >>", "ERR /rangecheck\n"},
        {"<< /a 1 /b 2 >> /b get", "2\n"},
        {"]", "ERR /unmatchedmark\n"},
        {">>", "ERR /unmatchedmark\n"},
        {"{ ] >> [ } dup 0 get type exch length", "marktype\n3\n"},
        {"{ [ 1 ] } dup exec exch exec eq", "true\n"},
        {"{ [ 1 ] } dup exec exch exec exch 0 2 put", "[1]\n"},
        {"{ 1 { 2 } 3 } exec", "1\n{2}\n3\n"},
        {"(1 2 add) cvx exec (3 4) exec", "3\n(3 4)\n"},
        {"{}  exec [] exec", "[]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.program), c.expected) << c.program;
        clearStacks();
    }
}

// Each program would run forever or grow without bound. The point is which limit ends it, so every
// row names the one it must reach.
TEST_F(PsiOpsTest, HostileProgramsEndWithinTheLimits) {
    // A deadline a little ahead: each runs until it, or ends earlier with its own error.
    const struct {
        const char* program;
        // The error's name without a slash. The word timeout has a second use: it picks the short
        // deadline for the row.
        const char* error;
    } cases[] = {
        {"{} loop", "timeout"},
        {"0 1 1e9 {pop} for", "timeout"},
        {"1 0 1 {pop} for", "timeout"},
        {"2147483647 {} repeat", "timeout"},
        {"/a {a} def a", "execstackoverflow"},
        {"/a {a 1} def a", "execstackoverflow"},
        {"{1} loop", "stackoverflow"},
        {"{65536 array} loop", "VMerror"},
        {"{65535 string} loop", "VMerror"},
        {"/a [0] def a 0 a put a a eq", "limitcheck"},
        {"/a [0] def a 0 a put a ==", "limitcheck"},
        // Arrays built of one array twice, 40 deep: equal, but 2^40 cells to walk.
        {"/b [] def /c [] def 40 {/b [b b] def /c [c c] def} repeat b c eq", "limitcheck"},
        {"/b [] def 40 {/b [b b] def} repeat b ==", "limitcheck"},
        {"{1 dict begin} loop", "dictstackoverflow"},
        {"{mark} loop", "stackoverflow"},
        {"[ 0 1 200000 {} for ]", "stackoverflow"},
    };
    // A smaller VM budget keeps the allocation loops short; they end by it, not by the clock.
    const int64_t savedBudget = psi_limits::vmBudgetBytes;
    // 32 << 20 is 33,554,432 bytes, room for no more than 512 strings of 65,535 bytes, so the
    // allocation loops end after a few hundred rounds.
    psi_limits::vmBudgetBytes = 32LL << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const int64_t t0 = PS_ClockMs();
        // Rows that end only by the clock get 300 ms. The others get a minute, far more than they
        // need, so that a limit which failed to act would show up as a timeout in place of the
        // expected error.
        const bool untilDeadline = std::string(c.error) == "timeout";
        EXPECT_EQ(exec(c.program, untilDeadline ? 300 : 60000), c.error) << c.program;
        EXPECT_LT(PS_ClockMs() - t0, 60000) << c.program;
        // The program has just exhausted a stack, the memory budget or its time, so the next one
        // begins in a fresh state.
        restart();
    }
    // The budget is a global that outlives this test. The loop uses only EXPECT checks, which do
    // not return early, so this line is reached even after a failed row.
    psi_limits::vmBudgetBytes = savedBudget;
}

// The lengths lie around multiples of 256, where a chunk could end. The last one, 70000, also
// shows that a scanned literal may be longer than the 65,535 bytes that the string operator
// allows.
TEST_F(PsiOpsTest, LongScannedStringsKeepEveryByte) {
    // The scanner reads string bodies in chunks; no byte at a chunk's end may be lost.
    for (size_t n : {255u, 256u, 257u, 513u, 1000u, 70000u}) {
        std::string body;
        // The letters repeat every 26 bytes, which does not divide 256, so a lost byte or a
        // repeated chunk shifts the pattern after it and cannot go unnoticed.
        for (size_t i = 0; i < n; ++i) body += char('a' + i % 26);
        EXPECT_EQ(run("(" + body + ")"), "(" + body + ")\n") << n;
        clearStacks();
    }
}

TEST_F(PsiOpsTest, SearchOfLongStringsEndsPromptly) {
    // A run of a's searched for a's ending in b: compared position by position this takes
    // 10^12 byte comparisons.
    const std::string text = "(" + std::string(4 << 20, 'a') + ") (" + std::string(2 << 20, 'a') + "b) search";
    // Measures processor time and not the clock, so a busy machine does not fail the test. Both
    // searches together have to stay under the two seconds.
    const double t0 = vxtest::CpuSeconds();
    EXPECT_EQ(run(text + " exch length"), "false\n4194304\n");
    clearStacks();
    // A match at the very end of the text: 3 << 20 a's less the 1 << 20 in the pattern leave
    // 2097152 before it, the match is 1048577 bytes with its b, and nothing follows. The first pop
    // removes the true.
    EXPECT_EQ(run("(" + std::string(3 << 20, 'a') + "b) (" + std::string(1 << 20, 'a') + "b) search pop length exch length"),
              "()\n2097152\n1048577\n");
    EXPECT_LT(vxtest::CpuSeconds() - t0, 2.0);
}

// Puts stream data straight on the execution stack, three times: executable, literal, and
// executable with a Filter entry in its dictionary.
TEST_F(PsiOpsTest, ExecutableStreamDataRunsAsText) {
    static const char text[] = "1 2 add";
    PsObject data, flag;
    // The 7 is the length of the text without its terminator.
    PS_MakeStreamData(&data, text, 7);
    data.attr = PS_AEXEC;
    PS_MakeBoolean(&flag, 1);
    // This operand is used up by the run, as the stack afterwards holds nothing but the 3.
    PS_Push(&flag);
    PS_StackPush(&g_ps->psExec->stack, &data);
    PS_ExecStackLimit(g_ps->psExec, 0);
    // The stream's content runs until the stop marker put beneath it.
    EXPECT_EQ(PS_Execute(g_ps->psExec), -1);
    EXPECT_EQ(run(""), "3\n");
    // Running the content leaves the mode at 5, so the next part sets its own mode first.
    EXPECT_EQ(g_ps->mode, 5);
    clearStacks();
    // A literal cell is data; a Filter entry needs the filter operator, still to come.
    g_ps->mode = 2;
    data.attr = 0;
    PS_StackPush(&g_ps->psExec->stack, &data);
    PS_Execute(g_ps->psExec);
    // The literal cell moves the mode from 2 to 3 and lands on the operand stack unread.
    EXPECT_EQ(g_ps->mode, 3);
    EXPECT_EQ(PS_StackAt(&g_ps->ostack, 0)->type, PS_TDATA);
    g_ps->mode = 0;
    clearStacks();
    PsObject d, key, name;
    PS_MakeDict(&d, 1);
    PS_MakeName(&key, "Filter");
    PS_MakeName(&name, "FlateDecode");
    PS_DictPut(PS_DictOf(&d), &key, &name);
    // The dictionary is passed as an operand beneath the stream's execution, which is where its
    // Filter entry is looked for.
    PS_Push(&d);
    data.attr = PS_AEXEC;
    PS_StackPush(&g_ps->psExec->stack, &data);
    PS_ExecStackLimit(g_ps->psExec, 1000);
    EXPECT_EQ(PS_Execute(g_ps->psExec), PSE_UNDEFINED);
    g_ps->mode = 0;
}

namespace {
// Counts calls of the handler below. It lives outside the test because a handler is a plain
// function and can capture nothing; the test sets it to 0 before its run.
int g_stops = 0;
// The PDF table's stop: the content ends at its marker.
int pdfStop(int) {
    ++g_stops;
    // Drops everything above the marker, here the rest of the content, and leaves the marker
    // itself for PS_Execute, after which the test finds the stack empty. The count check ends the
    // loop if there is no marker.
    PsStack* s = &PS_CurrentExecStack()->stack;
    while (PS_StackCount(s) > 0 && s->top->type != PS_TSTOP) PS_ExecStackPopOne(s);
    return 0;
}
}  // namespace

// Runs content on a second execution stack whose stop ends the content quietly, and checks that
// PS_Execute still reports the error that caused it.
TEST_F(PsiOpsTest, ExecuteRemembersTheLastErrorAndStopsTheContent) {
    PsExecStack* pdf = PS_NewExecStack(0);
    ASSERT_NE(pdf, nullptr);
    // Gives the second stack the same operators. The sizes are right only while both tables are
    // arrays inside the struct and not pointers.
    std::memcpy(pdf->handlers, g_ps->psExec->handlers, sizeof pdf->handlers);
    std::memcpy(pdf->names, g_ps->psExec->names, sizeof pdf->names);
    // Has to follow the copy, which would otherwise put the ordinary stop back. The change touches
    // only this stack's table.
    PS_SetOperatorSlot(pdf, 139, "stop", pdfStop);
    g_ps->pdfExec = pdf;
    g_ps->mode = 4;
    const std::string text = "1 (a) add 5";
    PsObject f, stop;
    PS_MakeStopMarker(&stop);
    // The marker goes in first so that it lies under the content; pdfStop looks for it from above.
    PS_StackPush(&pdf->stack, &stop);
    PS_MakeFile(&f, PS_OpenStringStream(text.data(), int32_t(text.size())));
    f.attr = PS_AEXEC;
    PS_StackPush(&pdf->stack, &f);
    g_stops = 0;
    // pdfStop returns 0, so the typecheck reported here is the earlier error from adding 1 and
    // (a).
    EXPECT_EQ(PS_Execute(pdf), PSE_TYPECHECK);
    EXPECT_EQ(g_stops, 1);
    EXPECT_EQ(PS_StackCount(&pdf->stack), 0);
    // The two values are the operands 1 and (a) that add refused; the 5 after it would have been a
    // third.
    EXPECT_EQ(PS_StackCount(&g_ps->ostack), 2) << "the rest of the content did not run";
    g_ps->mode = 0;
}

// Reads a text token by token without running it: add comes back as a name, although run with a
// single operand it would fail, and the braces come back as one finished procedure.
TEST_F(PsiOpsTest, RunUntilResultReadsTokensAsData) {
    const std::string text = "1 add { 2 3 } [ 4";
    PsObject f;
    PS_MakeFile(&f, PS_OpenStringStream(text.data(), int32_t(text.size())));
    f.attr = PS_AEXEC;
    PS_StackPush(&g_ps->psExec->stack, &f);
    std::string seen;
    // Zero means that one more object is on the operand stack; any other result, as at the end of
    // the text, ends the loop.
    while (PS_RunUntilResult(g_ps->psExec) == 0) {
        // The recorder keeps all earlier output, so it is emptied to catch just the object printed
        // next.
        RecordingStream::text().clear();
        // Only the top object is printed and none is popped, so the results pile up on the stack
        // while seen collects them in order.
        PS_PrintObject(PS_StackAt(&g_ps->ostack, 0));
        seen += RecordingStream::text();
    }
    EXPECT_EQ(seen, "1\nadd\n{2 3}\n-mark-\n4\n");
}
