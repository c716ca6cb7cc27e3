// Token listings of our scanner and of Ghostscript's `token`, in one line format:
// I int, R real, B bool, S hex bytes, N executable name, L literal name, { } procedures,
// A[ A] literal arrays, ERR a syntax error (the listing ends there).
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "psi_fixture.h"
#include "temp_dir.h"

// Turns the same bytes into two token listings, one from our scanner and one from a Ghostscript
// process, and compares them. gsTokens puts the bytes in a temporary file, has run start
// Ghostscript on it and splits the output into lines; ourTokens tidies what ourTokensRaw collects
// from a string stream. listObject and hexOf write the same line format as the PostScript program,
// so sameTokens can compare text first and look at numeric values only where the text differs. The
// temporary file names are fixed within one process, so calls to gsTokens must not overlap.
extern char** environ;

namespace psitest {

// A file in a folder of the process, removed when it ends.
inline std::string tmpPath(const std::string& leaf) {
    // The folder is made on the first call and reused by later ones; if it could not be made,
    // files go straight into the temporary root.
    static const std::string dir = vxtest::MakeProcessTempDir("psi-");
    return (dir.empty() ? vxtest::TempRoot() : dir) + "/" + leaf;
}

inline std::string readFile(const std::string& p) {
    // A file that cannot be opened reads as an empty string, so a caller that needs content has to
    // test for that.
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
}

// Runs a program by absolute path (no shell) with stdin and stdout on files; its exit code.
inline int run(const std::vector<std::string>& argv, const std::string& in, const std::string& out) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // An empty input name gives the program an immediate end of file instead of the test's own
    // stdin.
    posix_spawn_file_actions_addopen(&fa, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
    // Truncating matters because output names are reused: a shorter listing would otherwise keep
    // the tail of a longer one.
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers go into argv's own strings, which outlive the spawn. The list must end in a
    // null pointer, and argv must hold at least the program path.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawn returns its error number directly. Both a failed start and a death by signal
    // come back as -1, which no exit code from 0 to 255 can equal.
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool haveGs() { return ::access("/usr/bin/gs", X_OK) == 0; }

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    // Line feeds are dropped, a last line without one is still kept, and empty text gives no lines
    // at all.
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

inline std::vector<std::string> gsTokens(const std::string& data) {
    // The procedure pr prints one token by its type and calls itself for the elements of arrays
    // and procedures. The closing loop reads tokens from stdin: an error caught by `stopped`
    // prints ERR and leaves, and a false from `token` ends the input. String bytes print as two
    // digits, the high half by a shift of -4 and the low half by `15 and`.
    static const char* prog =
        "/hx (0123456789ABCDEF) def "
        "/pr { "
        "dup type /integertype eq { (I ) print = } { "
        "dup type /realtype eq { (R ) print == } { "
        "dup type /booleantype eq { (B ) print == } { "
        "dup type /stringtype eq { (S ) print { dup -4 bitshift hx exch 1 getinterval print "
        "15 and hx exch 1 getinterval print } forall () = } { "
        "dup type /nametype eq { dup xcheck { (N ) } { (L ) } ifelse print = } { "
        "dup type dup /arraytype eq exch /packedarraytype eq or { dup xcheck { ({) = { pr } forall "
        "(}) = } { (A[) = { pr } forall (A]) = } ifelse } { (? ) print == "
        "} ifelse } ifelse } ifelse } ifelse } ifelse } ifelse } bind def "
        "/f (%stdin) (r) file def "
        "{ { f token } stopped { (ERR) = exit } if not { exit } if pr } loop";
    const std::string in = tmpPath("gsin"), out = tmpPath("gsout");
    writeFile(in, data);
    run({"/usr/bin/gs", "-dSAFER", "-dNODISPLAY", "-q", "-dNOPAUSE", "-dBATCH", "-c", prog}, in, out);
    auto v = lines(readFile(out));
    ::unlink(in.c_str());
    ::unlink(out.c_str());
    return v;
}

// Gives two upper-case digits a byte, as the Ghostscript program does: 0x4A indexes digits 4 and
// 10 and gives "4A". The bytes must be unsigned, or a shifted negative value would index before
// the table. No bytes give "S " with its blank.
inline std::string hexOf(const unsigned char* p, int32_t n) {
    static const char* hx = "0123456789ABCDEF";
    std::string s = "S ";
    for (int32_t i = 0; i < n; ++i) {
        s += hx[p[i] >> 4];
        s += hx[p[i] & 15];
    }
    return s;
}

// Lists a finished object the way the Ghostscript program's pr does, calling itself for elements.
// An array met at depth 64 prints its brackets without its contents, so deep or self-containing
// arrays end and the listing stays balanced.
inline void listObject(const PsObject& o, std::vector<std::string>& out, int depth = 0) {
    char b[64];
    switch (o.type) {
    case PS_TINT: out.push_back("I " + std::to_string(o.v.i)); break;
    // Nine significant digits are enough to tell any two single-precision values apart.
    case PS_TREAL: std::snprintf(b, sizeof b, "R %.9g", double(o.v.r)); out.push_back(b); break;
    case PS_TBOOL: out.push_back(o.v.i ? "B true" : "B false"); break;
    case PS_TSTRING: out.push_back(hexOf(static_cast<const unsigned char*>(PS_Ptr(&o)), o.length)); break;
    case PS_TNAME: out.push_back(std::string(o.attr & PS_AEXEC ? "N " : "L ") + o.v.text); break;
    case PS_TNULL: out.push_back("? null"); break;
    case PS_TMARK: out.push_back("? -mark-"); break;
    case PS_TARRAY: case PS_TBOS: {
        // A binary object sequence lists with braces whatever its attribute says; a plain array
        // goes by its executable bit.
        const bool exec = (o.attr & PS_AEXEC) || o.type == PS_TBOS;
        out.push_back(exec ? "{" : "A[");
        if (depth < 64)
            for (int32_t i = 0; i < o.length; ++i) listObject(PS_ArrayOf(&o)[i], out, depth + 1);
        out.push_back(exec ? "}" : "A]");
        break;
    }
    default: out.push_back("? other"); break;
    }
}

// Our scanner over the bytes, PostScript mode, binary tokens on. An error inside a
// procedure drops the procedure's tokens: `token` reads a procedure as one token.
// An immediately evaluated name is looked up as `token` does.
inline std::vector<std::string> ourTokensRaw(const std::string& data);
// For example, raw lines "I 1", "{", "N a", "ERR" become "I 1", "ERR".
inline std::vector<std::string> ourTokens(const std::string& data) {
    std::vector<std::string> raw = ourTokensRaw(data);
    std::vector<std::string> out;
    int depth = 0;
    size_t open = 0;
    for (const std::string& t : raw) {
        if (t == "ERR" && depth > 0) {
            out.resize(open);
            out.push_back("ERR");
            return out;
        }
        // The old depth is tested, so only an outermost brace sets the cut point; an error in a
        // nested procedure drops the enclosing one too.
        if (t == "{" && depth++ == 0) open = out.size();
        // A closing brace with no opener stays in the listing and must not take the depth below
        // zero.
        if (t == "}" && depth > 0) --depth;
        out.push_back(t);
    }
    return out;
}
inline std::vector<std::string> ourTokensRaw(const std::string& data) {
    std::vector<std::string> out;
    PsStream* s = PS_OpenStringStream(data.data(), int32_t(data.size()));
    unsigned char buf[260];
    for (;;) {
        const int k = PS_ScanToken(s, buf, PS_ObjectFormat());
        unsigned char* raw = nullptr;
        int32_t n = 0;
        PsObject o;
        switch (k) {
        case PST_END: PS_ReleaseStream(s); return out;
        case PST_SYNTAX: out.push_back("ERR"); PS_ReleaseStream(s); return out;
        case PST_EOT: continue;
        // The token marks only the start of a comment; its text has to be read off the stream
        // before the next scan.
        case PST_COMMENT: PS_ReadComment(s, nullptr); continue;
        case PST_STRING: case PST_HEX: case PST_A85:
            // The three readers return the length and hand over a buffer that is freed here. The
            // length is needed because a string may hold zero bytes.
            n = k == PST_STRING ? PS_ReadLiteralString(s, &raw)
                : k == PST_HEX  ? PS_ReadHexString(s, &raw)
                                : PS_ReadAscii85String(s, &raw);
            out.push_back(hexOf(raw, n));
            PS_Free(raw);
            continue;
        case PST_BINSTRING: {
            // The buffer holds the length and the bytes follow in the stream. The extra byte keeps
            // the vector non-empty for length 0, and a short read counts as a syntax error.
            std::memcpy(&n, buf, 4);
            std::vector<unsigned char> b(size_t(n) + 1);
            if (s->read(s, b.data(), n) != n) {
                out.push_back("ERR");
                PS_ReleaseStream(s);
                return out;
            }
            out.push_back(hexOf(b.data(), n));
            continue;
        }
        // Ghostscript's `token` returns these marks and brackets as executable names, so they are
        // listed as such.
        case PST_DICTOPEN: out.push_back("N <<"); continue;
        case PST_DICTCLOSE: out.push_back("N >>"); continue;
        case PST_ARRAYOPEN: out.push_back("N ["); continue;
        case PST_ARRAYCLOSE: out.push_back("N ]"); continue;
        case PST_PROCOPEN: out.push_back("{"); continue;
        case PST_PROCCLOSE: out.push_back("}"); continue;
        case PST_EXECNAME: out.push_back(std::string("N ") + reinterpret_cast<char*>(buf)); continue;
        case PST_LITNAME: out.push_back(std::string("L ") + reinterpret_cast<char*>(buf)); continue;
        case PST_IMMNAME: {
            PsObject key, v;
            PS_MakeName(&key, reinterpret_cast<char*>(buf));
            // A name that is not defined ends the listing, so "/a //b" gives "L a" and then "ERR".
            if (PS_Load(&key, &v) != 0) {
                out.push_back("ERR");
                PS_ReleaseStream(s);
                return out;
            }
            listObject(v, out);
            continue;
        }
        case PST_INT: std::memcpy(&n, buf, 4); out.push_back("I " + std::to_string(n)); continue;
        case PST_REAL: {
            float f;
            std::memcpy(&f, buf, 4);
            char b[64];
            // The format is that of listObject, so a real lists alike on its own and inside an
            // array.
            std::snprintf(b, sizeof b, "R %.9g", double(f));
            out.push_back(b);
            continue;
        }
        case PST_BOOL: std::memcpy(&n, buf, 4); out.push_back(n ? "B true" : "B false"); continue;
        case PST_BOS: case PST_NUMARRAY: {
            const int e = k == PST_BOS ? PS_ReadBinarySequence(s, &o) : PS_ReadNumberArray(s, &o);
            if (e) {
                out.push_back("ERR");
                PS_ReleaseStream(s);
                return out;
            }
            listObject(o, out);
            continue;
        }
        default:
            // An unexpected kind gets a line of its own and so shows up as a mismatch instead of
            // vanishing.
            out.push_back("? kind " + std::to_string(k));
            continue;
        }
    }
}

// Same listing, with reals equal within single precision.
inline ::testing::AssertionResult sameTokens(const std::vector<std::string>& ours,
                                             const std::vector<std::string>& gs) {
    const size_t n = std::min(ours.size(), gs.size());
    // Integers are reduced to their low 32 bits before they count as different: 4294967297 becomes
    // 1, and -2147483649 becomes 2147483647.
    for (size_t i = 0; i < n; ++i) {
        if (ours[i] == gs[i]) continue;
        // Integers are 32 bits here and wrap; Ghostscript's are 64.
        if (ours[i].rfind("I ", 0) == 0 && gs[i].rfind("I ", 0) == 0 &&
            std::to_string(int32_t(uint32_t(std::strtoull(gs[i].c_str() + 2 + (gs[i][2] == '-'), nullptr, 10) *
                                            (gs[i][2] == '-' ? ~0ull : 1ull)))) == ours[i].substr(2))
            continue;
        // The tolerance is relative above 1 and absolute below it: at 1000000 a difference of 1
        // passes, and 1e-10 equals 0.
        if (ours[i].rfind("R ", 0) == 0 && gs[i].rfind("R ", 0) == 0) {
            const double a = std::strtod(ours[i].c_str() + 2, nullptr), b = std::strtod(gs[i].c_str() + 2, nullptr);
            if (std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b))) continue;
        }
        return ::testing::AssertionFailure() << "token " << i << ": ours '" << ours[i] << "' gs '" << gs[i] << "'";
    }
    // Reached only when the common part agrees, so the first surplus token is the one worth
    // naming.
    if (ours.size() != gs.size())
        return ::testing::AssertionFailure() << "counts differ: ours " << ours.size() << " gs " << gs.size()
                                             << (ours.size() > n ? " next ours " + ours[n] : " next gs " + gs[n]);
    return ::testing::AssertionSuccess();
}

}  // namespace psitest
