// One-line programs over the stack, dictionary, control, conversion and math operators, run
// by Ghostscript and by this interpreter, both printing the stack with ==. They agree except
// for the rows this interpreter settles differently on purpose, each of which shows our value.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "psi_ops_util.h"

namespace {
// Each entry is a whole program and also its own key: the test leaves out an entry whose text
// equals a kSettled program, so such a program runs once, under the settled rules. Entries that
// fail on purpose, such as "1 0 idiv", belong here too; the error name is then the output that
// both interpreters must share.
const char* const kHandWritten[] = {
    "1 2 add", "1 2.5 add", "10 3 sub", "6 7 mul", "7 2 div", "7 2 idiv", "-7 2 idiv",
    "7 -2 idiv", "7 -2 mod", "-7 2 mod", "1 0 idiv", "1 0 div", "1 0 mod", "5 neg",
    "-5 abs", "2.5 neg", "-2.5 abs", "3.7 ceiling", "3 ceiling", "-3.7 ceiling", "3.2 floor",
    "-3.2 floor", "2.5 round", "-2.5 round", "-2.7 round", "0.4 round", "3.99 truncate",
    "-3.99 truncate", "1e20 cvi", "12 10 and", "12 10 or", "12 10 xor", "12 not", "true not",
    "true false and", "true false or", "true false xor", "1 true and", "-1 2 bitshift",
    "-8 -1 bitshift", "1 4 bitshift", "16 -2 bitshift", "0 -1 atan", "-1 0 atan", "1 1 atan",
    "0 0 atan", "90 sin", "0 cos", "30 sin", "60 cos", "2 10 exp", "-2 3 exp", "-2 0.5 exp",
    "4 0.5 exp", "100 log", "1 ln", "0 ln", "-1 ln", "16 sqrt", "-1 sqrt", "2 sqrt",
    "1 srand rand", "1 srand rand rand", "-5 srand rrand", "1 5 index", "42 srand rrand", "0 srand rrand", "1 srand rand pop rrand",
    "1 1.0 eq", "1 2 eq", "(abc) /abc eq", "(ab) (abc) lt", "(abc) (ab) gt", "2 2.5 le",
    "3 2 ge", "(a) 1 lt", "/a /a eq", "null null eq", "1 2 ne", "true true eq",
    "1 2 3 -1 copy", "1 2 2 copy", "[1 2] [0 0 0] copy", "[1 2 3] [0 0] copy", "(ab) (xyz) copy",
    "(ab) [0 0] copy", "1 2 3 3 1 roll", "1 2 3 3 -1 roll", "1 2 3 -1 1 roll", "1 2 3 1 index",
    "1 2 3 0 index", "1 2 3 -1 index", "1 exch", "mark 1 2 counttomark", "1 mark 2 3 cleartomark",
    "1 counttomark", "1 cleartomark", "-1 array", "3 array", "3 string", "0 string length",
    "(abcd) dup 1 2 getinterval exch", "(abc) 2 2 getinterval", "[1 2 3 4] 1 2 getinterval",
    "(xyz) dup 1 (q) put", "(abc) readonly 0 65 put", "[1 2] readonly 0 5 put",
    "(abcdef) dup 2 (XY) putinterval", "[1 2 3] dup 1 [9] putinterval", "(abc) 2 (XY) putinterval",
    "(abc) 0 [1] putinterval", "(abc) length", "/name length", "[1 2] length",
    "<< /a 1 /b 2 >> length", "[1 2 3] aload", "1 2 3 3 array astore", "1 2 3 array astore",
    "[1 2] 5 get", "[1 2] (a) get", "<< /a 1 >> /b get", "(AB) 1 get", "/x 1 def /x load x",
    "/nosuch load", "/nosuch", "nosuch", "/x 1 def currentdict /x undef /x where",
    "<< /a 1 >> dup /a known exch /b known", "5 dict maxlength", "/v 1 def 10 dict begin /v 2 store end v",
    "10 dict begin /w 2 store end currentdict /w known", "countdictstack 1 dict begin countdictstack end",
    "end", "1 dict begin 1 dict begin cleardictstack countdictstack", "1 array dictstack",
    "5 array dictstack length", "/add where exch systemdict eq", "systemdict /add get 1 2 3 -1 roll exec",
    "(a) rcheck", "(a) readonly rcheck", "(a) readonly wcheck", "(a) executeonly rcheck", "[1] wcheck",
    "1 dict dup readonly pop wcheck", "1 dict readonly /a 1 put", "1 readonly", "/a cvx xcheck",
    "{1} cvlit xcheck", "1 cvx xcheck", "0 1 3 {} for", "3 -1 1 {} for", "1 1 0 {} for",
    "0 0.5 1 {} for", "0.5 0.5 1.5 {} for", "3 {1} repeat", "0 {2} repeat", "-1 {} repeat",
    "[1 2 3] {2 mul} forall", "(ab) {} forall", "0 {1 add dup 5 eq {exit} if} loop",
    "true {1} if false {2} if", "true {3} {4} ifelse false {3} {4} ifelse", "1 {2} if",
    "{1 2 add} stopped", "{stop 5} stopped", "{exit} stopped", "exit",
    "(1 2 add) cvx exec", "{1 2 add} exec", "1 /add cvx exec", "3 exec",
    "[1 2 3] {exit} forall", "5 {exit} repeat", "0 1 5 {exit} for",
    "1 type", "1.5 type", "(a) type", "[] type", "<< >> type", "/n type", "null type",
    "mark type", "true type", "/add load type", "{} type",
    "3.99 cvi", "-3.99 cvi", "( 12 ) cvi", "(16#FF) cvi", "(2.5) cvr", "7 cvr",
    "(abc) cvn", "(abc) cvx cvn xcheck", "1 cvn", "255 16 10 string cvrs", "0 2 3 string cvrs",
    "5 37 10 string cvrs", "255 16 1 string cvrs", "2.5 10 5 string cvrs", "255 2 10 string cvrs",
    "0.25 10 string cvs", "123 10 string cvs", "123 2 string cvs", "true 10 string cvs",
    "/abc 10 string cvs", "(xy) 10 string cvs", "[ 1 2 ]", "<< /a 1 /b >>", "<< /a 1 /b 2 >> /b get",
    "]", ">>", "{ 1 { 2 } 3 } exec", "(1 2 add) cvx exec (3 4) exec", "{} exec",
    "[1 [2 (x)] /n {a /b}] ==", "/n cvx ==",
    "save type", "save restore 1", "currentglobal", "true setglobal currentglobal false setglobal",
    "save true setglobal restore currentglobal", "1 scheck", "null gcheck", "/n gcheck", "1 gcheck",
    "(a) gcheck", "[1] scheck", "<< >> gcheck", "{add} bind 0 get type", "{1 2 add} bind exec",
    "{ {add} } bind 0 get 0 get type", "[/add cvx] bind 0 get type", "/f {1 add} def {f} bind 0 get type",
    "bind", "1 bind", "null", "realtime type", "usertime type", "1 restore",
    "save save exch restore restore", "/x 1 def save /x 2 def restore x", "save /y 1 def restore /y where",
    "true scheck", "1 setglobal",
};

// Results this interpreter gives differently from Ghostscript on purpose, each with the rule
// behind it; each row must show our value.
struct Settled {
    // Matched as exact text against the hand-written and generated programs, so spacing counts.
    // "10 20 30 -1 string length" has to be spelt just as generated() joins it, or the same
    // program would also run as a plain row and fail there.
    const char* program;
    // Shown in the failure message for the row; it takes no part in the comparison.
    const char* rule;
    // The complete output of run(): the stack from bottom to top, one value a line with a closing
    // newline, or a single ERR line. It is compared byte for byte, without the number tolerance of
    // same().
    const char* ours;
};
const Settled kSettled[] = {
    {"2147483647 1 add", "integers wrap in 32 bits", "-2147483648\n"},
    {"-2147483648 1 sub", "integers wrap in 32 bits", "2147483647\n"},
    {"65536 65536 mul", "integers wrap in 32 bits", "0\n"},
    {"1 33 bitshift", "shift counts are taken modulo 32", "2\n"},
    {"1 32 bitshift", "shift counts are taken modulo 32", "1\n"},
    {"-2147483648 neg", "negating the most negative integer leaves it", "-2147483648\n"},
    {"-1 16 10 string cvrs", "cvrs writes 32-bit two's complement", "(FFFFFFFF)\n"},
    {"1e20 round", "rounding outside 32 bits is rangecheck", "ERR /rangecheck\n"},
    {"2.0 10 string cvs", "cvs of a real is %f trimmed", "(2.)\n"},
    {"5.0 10 5 string cvrs", "cvrs radix 10 of a real is %f trimmed", "(5.)\n"},
    {"1e-7 20 string cvs", "cvs of a real is %f trimmed", "(0.)\n"},
    {"/add load 20 string cvs", "cvs of an operator is --nostringval--", "(--nostringval--)\n"},
    {"[1 2] [1 2] eq", "arrays are equal element by element", "true\n"},
    {"{ [ 1 ] } dup exec exch exec eq", "arrays are equal element by element", "true\n"},
    {"-1 dict", "dict of a negative count is limitcheck", "ERR /limitcheck\n"},
    {"70000 string", "string is 0 to 65,535", "ERR /limitcheck\n"},
    {"10 20 30 -1 string length", "string is 0 to 65,535", "ERR /limitcheck\n"},
    {"10 20 30 -1 dict length", "dict of a negative count is limitcheck", "ERR /limitcheck\n"},
    {"(abc) dup 0 321 put", "put into a string stores the low byte", "(Abc)\n"},
    {"1 2 3 4 5 copy", "copy's count is rangecheck before stackunderflow", "ERR /rangecheck\n"},
    {"(1x) cvi", "a string that is no number is syntaxerror", "ERR /syntaxerror\n"},
    {"(ab) cvi", "a string that is no number is syntaxerror", "ERR /syntaxerror\n"},
    {"(ab) cvr", "a string that is no number is syntaxerror", "ERR /syntaxerror\n"},
    {"(a\\tb) ==", "== writes bytes outside 32..126 as three octal digits", "(a\\011b)\n"},
    {"4 { 1 dict begin } repeat /moveto where", "where hides systemdict at nesting 4", "false\n"},
    {"globaldict begin /g 1 def end /g [1 2] store globaldict /g get",
     "VM blocks carry no global mark, so store lets the array in", "[1 2]\n"},
    {"1.0 1 3.0 {} for", "integral reals in for become integers", "1\n2\n3\n"},
    {"( 12) cvr", "cvr does not remove spaces", "ERR /syntaxerror\n"},
    {"128 string cvn", "cvn of 128 characters is limitcheck", "ERR /limitcheck\n"},
    {"{1 (a) add 5} stopped", "errors inside stopped are latched and the rest runs",
     "1\n(a)\n5\ntrue\n"},
    {"(a\\(b) ==", "== escapes only bytes outside 32..126", "(a(b)\n"},
    {"(a\\nb) ==", "== escapes only bytes outside 32..126", "(a\\012b)\n"},
    {"{/add add} bind 1 get type", "a literal name in the procedure keeps its executable twin unbound",
     "nametype\n"},
    {"{add} readonly bind 0 get type", "bind stores through PS_ArrayPut, which refuses read-only arrays",
     "ERR /invalidaccess\n"},
    {"true setglobal (a) gcheck false setglobal", "VM blocks carry no global mark, so scheck sees local",
     "false\n"},
};

// Builds 502 programs as cross products: 9 x 25 binary, 13 x 10 unary, 35 x 3 on containers and 7
// x 6 with counts. Many combine operands of the wrong type on purpose, so that the choice of error
// is compared as well as the results.
std::vector<std::string> generated() {
    std::vector<std::string> out;
    const char* values[] = {"-3", "7", "2.5", "(ab)", "true"};
    const char* binary[] = {"add", "sub", "mul", "div", "idiv", "mod", "eq", "lt", "and"};
    // Operands come in written order, so "-3", "7" and "sub" give "-3 7 sub", which is -10, and
    // both orders of a pair of values are tried.
    for (const char* op : binary)
        for (const char* a : values)
            for (const char* b : values) out.push_back(std::string(a) + " " + b + " " + op);
    const char* unaryValues[] = {"-3", "0", "7", "2.5", "-0.5", "(ab)", "/nm", "[1 2]", "true", "null"};
    const char* unary[] = {"abs", "neg", "ceiling", "floor", "round", "truncate", "sqrt", "cvi",
                           "cvr", "type", "xcheck", "length", "not"};
    for (const char* op : unary)
        for (const char* v : unaryValues) out.push_back(std::string(v) + " " + op);
    // Containers against keys and indexes of every kind.
    const char* containers[] = {"[1 2 3]", "(abc)", "<< /a 1 >>", "7", "/n"};
    // For a container of three elements 0 and 2 are the first and last index, 5 and -1 lie
    // outside, and the rest are keys of other types. /a and (a) name the same dictionary key, as
    // strings used as keys become names.
    const char* keys[] = {"0", "2", "5", "-1", "/a", "(a)", "2.5"};
    for (const char* c : containers)
        for (const char* k : keys) {
            out.push_back(std::string(c) + " " + k + " get");
            // put leaves nothing behind, so dup keeps the container on the stack to show the
            // change: "[1 2 3] dup 0 66 put" ends with [66 2 3]. The value 66 also fits a string,
            // where it is stored as the byte B.
            out.push_back(std::string(c) + " dup " + k + " 66 put");
            // A count of one makes index 2 of a three-element container the last that fits.
            out.push_back(std::string(c) + " " + k + " 1 getinterval");
        }
    // Three operands lie under the count, so 3 is a boundary: copy has just enough with it, while
    // index would need a fourth value. The other counts try zero, a negative number, a real and a
    // string.
    const char* counts[] = {"0", "1", "3", "-1", "2.0", "(x)"};
    // The count is put before the whole text, so "1 roll" becomes "10 20 30 3 1 roll": the count
    // varies and the roll amount stays 1.
    const char* stackOps[] = {"index", "copy", "1 roll", "array length", "string length", "dict length",
                              "{1} repeat"};
    for (const char* op : stackOps)
        for (const char* n : counts) out.push_back(std::string("10 20 30 ") + n + " " + op);
    return out;
}

// Writes a program as a PostScript string literal that scans back to the same bytes. Parentheses
// and backslashes need a backslash: without it the program (a\tb) == would have its \t turned into
// a tab while the wrapper is scanned, one level too early.
std::string psString(const std::string& s) {
    std::string r = "(";
    for (char c : s) {
        if (c == '(' || c == ')' || c == '\\') r += '\\';
        r += c;
    }
    return r + ")";
}

// Runs every program in one Ghostscript process, each inside save and restore.
std::vector<std::string> ghostscript(const std::vector<std::string>& programs) {
    // One wrapped line is built per program, in the same order, because the caller pairs results
    // with programs by index.
    std::vector<std::string> lines;
    for (const std::string& p : programs)
        lines.push_back("(@@@\\n) print userdict /@s save put " + psString(p) +
                        " cvx stopped { (ERR ) print $error /errorname get == } "
                        "{ count array astore { == } forall } ifelse clear cleardictstack "
                        "userdict /@s get restore");
    return psi_ops::ghostscriptRuns(lines, "", "2>&1");
}

// Splits printed output so that spacing does not count but structure does. "[1 (a b)]" and a
// newline give five tokens: the bracket, 1, (a b), the closing bracket and the newline. Newlines
// are kept as tokens so that two values on two lines differ from two on one line.
std::vector<std::string> tokens(const std::string& s) {
    std::vector<std::string> t;
    std::string cur;
    bool inString = false;
    for (char c : s) {
        if (inString) {
            cur += c;
            // The first closing parenthesis ends the string, whatever stands before it. So (a(b)
            // and (a\(b) are one token each, and they compare as different texts.
            if (c == ')') inString = false;
            continue;
        }
        if (c == '(') {
            inString = true;
            cur += c;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '[' || c == ']' || c == '{' || c == '}') {
            if (!cur.empty()) t.push_back(cur);
            cur.clear();
            if (c != ' ') t.push_back(std::string(1, c));
            continue;
        }
        cur += c;
    }
    // Output without a final separator still has its last token in cur.
    if (!cur.empty()) t.push_back(cur);
    return t;
}

// Accepts a token only if strtod consumes all of it, so names, strings and true are refused. The
// type is read from the spelling: 2. is real and 2 is an integer. On refusal *real is not set, so
// callers may read it only after success.
bool number(const std::string& t, double* v, bool* real) {
    char* end;
    *v = std::strtod(t.c_str(), &end);
    // An empty text needs its own check, because there *end is the terminator and would look like
    // a fully read number.
    if (t.empty() || *end) return false;
    *real = t.find_first_of(".e") != std::string::npos;
    return true;
}

// Equal token by token; numbers equal as single-precision values of the same type.
bool same(const std::string& ours, const std::string& theirs) {
    const auto a = tokens(ours), b = tokens(theirs);
    // With unequal counts the loop below would index past the shorter list.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        double x, y;
        bool rx, ry;
        if (number(a[i], &x, &rx) && number(b[i], &y, &ry)) {
            // An integer never matches a real, even of equal value: 2 against 2. is a difference
            // in result type.
            if (rx != ry) return false;
            // The tolerance is relative above 1 and absolute below it: 1e-4 for 100 and 1e-6 for
            // 0.5. Without the floor of 1 a result that should be zero would have to match
            // exactly.
            if (std::fabs(x - y) > 1e-6 * std::fmax(1.0, std::fabs(y))) return false;
            continue;
        }
        if (a[i] != b[i]) return false;
    }
    return true;
}
}  // namespace

// Runs the plain programs and then the settled ones through both interpreters. Plain rows have to
// agree under same(); settled rows have to give our recorded text and still disagree with
// Ghostscript.
TEST_F(PsiOpsTest, OneLineProgramsAgreeWithGhostscript) {
    std::vector<std::string> programs;
    std::set<std::string> settled;
    for (const Settled& s : kSettled) settled.insert(s.program);
    for (const char* p : kHandWritten)
        if (!settled.count(p)) programs.push_back(p);
    for (const std::string& g : generated())
        if (!settled.count(g)) programs.push_back(g);
    // Marks the border in the list: an index below it is a plain row, and from it on i - plain is
    // the index into kSettled.
    const size_t plain = programs.size();
    for (const Settled& s : kSettled) programs.push_back(s.program);
    const std::vector<std::string> theirs = ghostscript(programs);
    // An assertion that ends the test, because the loop reads theirs[i] for each program and a
    // short result list would be read past its end.
    ASSERT_EQ(theirs.size(), programs.size()) << "Ghostscript ran every program";
    int agreed = 0;
    for (size_t i = 0; i < programs.size(); ++i) {
        // Called before each program, so that one row's definitions or leftover operands do not
        // reach the next, as save and restore do on the Ghostscript side.
        restart();
        const std::string ours = run(programs[i]);
        if (i < plain) {
            EXPECT_TRUE(same(ours, theirs[i])) << programs[i] << "\n ours: " << ours << " gs: " << theirs[i];
            agreed += same(ours, theirs[i]);
        } else {
            const Settled& s = kSettled[i - plain];
            EXPECT_EQ(ours, s.ours) << s.program << " (" << s.rule << ")";
            // Keeps the table honest: once both sides agree the row fails here and belongs among
            // the plain programs.
            EXPECT_FALSE(same(ours, theirs[i])) << s.program << ": Ghostscript agrees, not a settlement";
        }
    }
    std::printf("%d programs agree with Ghostscript, %zu settled rows show ours\n", agreed,
                sizeof kSettled / sizeof kSettled[0]);
    // A disagreeing row already fails by itself, so this floor catches lists that have shrunk.
    // Settled rows are not counted.
    EXPECT_GE(agreed, 300);
}
