// The built-in definitions every job starts with: the encodings, then the PostScript text of
// builtins.inc run in systemdict.
#include <cstring>
#include <filesystem>

#include "FFs.h"
#include "exec.h"
#include "ops.h"

namespace {
#include "builtins.inc"

struct Encoding {
    const char* name;
    const char* glyphs[224];
};
const Encoding kEncodings[] = {
#define PS_ENCODING(name, ...) {#name, {__VA_ARGS__}},
#include "encodings.inc"
#undef PS_ENCODING
};
static_assert(sizeof kEncodings / sizeof kEncodings[0] == 7, "seven built-in encodings");

int defineInSystemDict(const char* key, const PsObject* value) {
    PsObject k;
    PS_MakeName(&k, key);
    return PS_DictPut(PS_DictOf(PS_SystemDict()), &k, value);
}

int makeEncodings() {
    for (const Encoding& e : kEncodings) {
        PsObject a;
        if (PS_MakeArray(&a, 0, 256) != 0) return 1;
        PsObject* cells = PS_ArrayOf(&a);
        for (int32_t code = 0; code < 256; ++code) {
            const char* g = code < 32 ? "" : e.glyphs[code - 32];
            PS_MakeName(&cells[code], g && *g ? g : ".notdef");
        }
        a.attr = (a.attr & ~PS_AACCESS) | 0x10;
        if (defineInSystemDict(e.name, &a) != 0) return 1;
    }
    return 0;
}
}  // namespace

namespace {
// keep: the text's stream stays on the live list until the end of the job, as a program's
// own file does; the built-in texts release theirs, which nothing can hold.
int runText(const char* text, bool keep) {
    PsStream* s = PS_OpenStringStream(text, int32_t(std::strlen(text)));
    if (!s) return 1;
    PsObject f;
    PS_MakeFile(&f, s);
    f.attr = PS_AEXEC;
    // Without the error dispatch an error stays in the word, and operators that test the word
    // would fail after it: each text starts clear and must end so.
    g_ps->error = 0;
    PS_RunObject(&f);
    const int failed = g_ps->error ? 1 : 0;
    if (!keep && PS_IsLive(s)) PS_ReleaseStream(s);
    return failed;
}
int builtinText(const char* text) { return runText(text, false); }
}  // namespace

int PS_RunText(const char* text) { return runText(text, true); }

int PS_CustomFontFolderExists() {
    if (!g_ps->fontsFolder[0]) return 0;
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(g_ps->fontsFolder) / "ps_custom", ec) ? 1 : 0;
}

int PS_DefineBuiltins() {
    if (makeEncodings() != 0) return 1;
    return builtinText(kBuiltinsBody);
}

void PS_BuiltinTexts(const char* texts[2], size_t lengths[2]) {
    texts[0] = kBuiltinsBody;
    texts[1] = kBuiltinsTail;
    lengths[0] = sizeof kBuiltinsBody - 1;
    lengths[1] = sizeof kBuiltinsTail - 1;
}

int PS_DefineBuiltinsTail() {
    const int failed = builtinText(kBuiltinsTail);
    // Registered without a handler and not defined again: undefined, as before any
    // defineuserobject.
    PsObject key;
    PS_MakeName(&key, "UserObjects");
    PS_DictUndef(PS_DictOf(PS_SystemDict()), &key);
    return failed;
}

int PS_DefineBuiltinsFinish() {
    int failed = builtinText(kHalftone);
    if ((g_ps->mode == 0 || g_ps->mode == 1) && PS_CustomFontFolderExists()) {
        g_ps->customFont = 1;
        failed |= builtinText(kCustomFonts);
    }
    failed |= builtinText(kStartFont);
    return failed;
}
