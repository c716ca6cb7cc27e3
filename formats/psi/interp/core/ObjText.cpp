// Object text (cvs, =, ==), equality and ordering, string search and wildcard matching.
#include <cstdio>
#include <cstring>

#include "limits.h"
#include "ops.h"

namespace {
const char* textBytes(const PsObject* o) {
    return o->type == PS_TNAME ? o->v.text : static_cast<const char*>(PS_Ptr(o));
}

int32_t realText(double v, char* buf) {
    std::snprintf(buf, PS_TEXT_MAX, "%f", v);
    size_t n = std::strlen(buf);
    if (std::strchr(buf, '.'))
        while (n > 0 && buf[n - 1] == '0') buf[--n] = 0;
    return int32_t(n);
}
}  // namespace

int32_t PS_ObjectToText(const PsObject* o, char* buffer, const char** text) {
    *text = buffer;
    switch (o->type) {
    case PS_TINT:
        return std::snprintf(buffer, PS_TEXT_MAX, "%ld", long(o->v.i));
    case PS_TREAL:
        return realText(o->v.r, buffer);
    case PS_TBOOL:
        std::strcpy(buffer, o->v.i ? "true" : "false");
        return int32_t(std::strlen(buffer));
    case PS_TNAME: case PS_TSTRING:
        *text = textBytes(o);
        return o->length;
    default:
        std::strcpy(buffer, "--nostringval--");
        return 15;
    }
}

namespace {
void out(const char* s, size_t n) { PS_WriteStdout(s, int32_t(n)); }
void out(const char* s) { out(s, std::strlen(s)); }

int64_t g_printed = 0;

int printAt(const PsObject* o, int depth) {
    if (depth > psi_limits::recursionDepth || ++g_printed > 10000000) {
        PS_SetError(PSE_LIMITCHECK);
        return 1;
    }
    char buf[PS_TEXT_MAX];
    const char* t;
    switch (o->type) {
    case PS_TNULL: out("null"); return 0;
    case PS_TINT: case PS_TREAL: case PS_TBOOL: {
        const int32_t n = PS_ObjectToText(o, buf, &t);
        out(t, size_t(n));
        return 0;
    }
    case PS_TOPER: {
        const char* name = PS_OperatorName(g_ps->psExec, o->v.i);
        out("--");
        if (name) out(name);
        out("--");
        return 0;
    }
    case PS_TMARK: out("-mark-"); return 0;
    case PS_TFILE: out("-file-"); return 0;
    case PS_TSAVE: out("-save-"); return 0;
    case PS_TDICT: out("-dict-"); return 0;
    case PS_TGSTATE: out("-gstate-"); return 0;
    case PS_TARRAY: case PS_TBOS: {
        const bool exec = (o->attr & PS_AEXEC) != 0;
        out(exec ? "{" : "[");
        const PsObject* cells = PS_ArrayOf(o);
        for (int32_t i = 0; i < o->length; ++i) {
            if (i) out(" ");
            if (printAt(&cells[i], depth + 1) != 0 && g_ps->error) return 1;
        }
        out(exec ? "}" : "]");
        return 0;
    }
    case PS_TNAME:
        if (!(o->attr & PS_AEXEC)) out("/");
        out(o->v.text, size_t(o->length));
        return 0;
    case PS_TSTRING: {
        out("(");
        const auto* p = static_cast<const unsigned char*>(PS_Ptr(o));
        int32_t run = 0;
        for (int32_t i = 0; i < o->length; ++i) {
            if (p[i] >= 32 && p[i] <= 126) {
                ++run;
                continue;
            }
            if (run) out(reinterpret_cast<const char*>(p + i - run), size_t(run));
            run = 0;
            std::snprintf(buf, sizeof buf, "\\%03o", unsigned(p[i]));
            out(buf);
        }
        if (run) out(reinterpret_cast<const char*>(p + o->length - run), size_t(run));
        out(")");
        return 0;
    }
    default:
        return 1;
    }
}

// Arrays shared many times over would make the walk exponential: it has a budget of cells.
constexpr int64_t kWalkBudget = 10000000;
int64_t g_walked = 0;

int equalAt(const PsObject* a, const PsObject* b, int depth) {
    if (depth > psi_limits::recursionDepth || ++g_walked > kWalkBudget) {
        PS_SetError(PSE_LIMITCHECK);
        return 0;
    }
    const bool textA = a->type == PS_TNAME || a->type == PS_TSTRING;
    const bool textB = b->type == PS_TNAME || b->type == PS_TSTRING;
    if (textA && textB)
        return a->length == b->length &&
               (a->length == 0 || std::memcmp(textBytes(a), textBytes(b), size_t(a->length)) == 0);
    if (a->type != b->type) {
        if (a->type == PS_TINT && b->type == PS_TREAL) return float(a->v.i) == b->v.r;
        if (a->type == PS_TREAL && b->type == PS_TINT) return a->v.r == float(b->v.i);
        return 0;
    }
    switch (a->type) {
    case PS_TREAL:
        return a->v.r == b->v.r;
    case PS_TARRAY: case PS_TBOS: {
        if (a->length != b->length) return 0;
        const PsObject* ca = PS_ArrayOf(a);
        const PsObject* cb = PS_ArrayOf(b);
        for (int32_t i = 0; i < a->length; ++i) {
            const int r = equalAt(&ca[i], &cb[i], depth + 1);
            if (!r || g_ps->error == PSE_LIMITCHECK) return 0;
        }
        return 1;
    }
    case PS_TDICT: case PS_TFILE: case PS_TGSTATE: case PS_TDATA:
        return PS_Ptr(a) == PS_Ptr(b);
    case PS_TREF:
        return a->v.ref[0] == b->v.ref[0] && a->v.ref[1] == b->v.ref[1];
    default:
        return a->v.i == b->v.i;
    }
}
}  // namespace

int PS_PrintObject(const PsObject* o) {
    g_printed = 0;
    const int r = printAt(o, 0);
    if (g_ps->printDepth == 0) out("\n");
    return r;
}

int PS_ObjectsEqual(const PsObject* a, const PsObject* b) {
    g_walked = 0;
    return equalAt(a, b, 0);
}

void PS_PromoteReals(PsObject* a, PsObject* b) {
    if (a->type == PS_TREAL || b->type == PS_TREAL) {
        PS_IntToReal(a);
        PS_IntToReal(b);
    }
}

int PS_CompareTop(int relation) {
    PsObject *a, *b;
    if (PS_GetTypedOperands2(0xB, 0xB, &a, &b, 1) != 0) return -1;
    int cmp;
    if (a->type == PS_TSTRING || b->type == PS_TSTRING) {
        if (a->type != b->type) {
            PS_SetError(PSE_TYPECHECK);
            return -1;
        }
        const int32_t n = a->length < b->length ? a->length : b->length;
        cmp = n > 0 ? std::memcmp(PS_Ptr(a), PS_Ptr(b), size_t(n)) : 0;
        if (cmp == 0) cmp = a->length < b->length ? -1 : (a->length > b->length ? 1 : 0);
    } else if (a->type == PS_TINT && b->type == PS_TINT) {
        cmp = a->v.i < b->v.i ? -1 : (a->v.i > b->v.i ? 1 : 0);
    } else {
        const float x = a->type == PS_TINT ? float(a->v.i) : a->v.r;
        const float y = b->type == PS_TINT ? float(b->v.i) : b->v.r;
        cmp = x < y ? -1 : (x > y ? 1 : 0);
        if (!(x == x) || !(y == y)) cmp = 2;  // NaN: every relation false
    }
    int r;
    switch (relation) {
    case 0: r = cmp == 0 || cmp == 1; break;
    case 1: r = cmp == 1; break;
    case 2: r = cmp == 0 || cmp == -1; break;
    default: r = cmp == -1; break;
    }
    PS_Pop(2);
    PS_PushBoolean(r);
    return r;
}

int PS_SearchString(int anchored) {
    PsObject *t, *s;
    if (PS_GetTypedOperands2(0x8, 0x8, &t, &s, 1) != 0) return 1;
    if (s->length > t->length) {
        PS_MakeBoolean(s, 0);
        return 0;
    }
    const auto* tb = static_cast<const unsigned char*>(PS_Ptr(t));
    const auto* sb = static_cast<const unsigned char*>(PS_Ptr(s));
    const int32_t n = s->length, m = t->length;
    int32_t at = -1;
    if (n == 0) {
        at = 0;
    } else if (anchored) {
        if (std::memcmp(tb, sb, size_t(n)) == 0) at = 0;
    } else {
        // Scanned strings reach megabytes: a linear search, so that no text and pattern
        // can make one search run for hours inside a single step.
        const void* hit = memmem(tb, size_t(m), sb, size_t(n));
        if (hit) at = int32_t(static_cast<const unsigned char*>(hit) - tb);
    }
    if (at < 0) {
        PS_MakeBoolean(s, 0);
        return 0;
    }
    const PsObject whole = *t;
    PsObject post = whole, match = whole, pre = whole;
    PS_SetPtr(&post, tb + at + n);
    post.length = m - at - n;
    PS_SetPtr(&match, tb + at);
    match.length = n;
    pre.length = at;
    *t = post;
    *s = match;
    if (!anchored && PS_Push(&pre) != 0) return 1;
    return PS_PushBoolean(1);
}

int PS_WildMatch(const char* text, int32_t n, const char* pattern, int32_t m) {
    int32_t i = 0, j = 0;
    while (j < m) {
        const char c = pattern[j];
        if (c == '*') {
            ++j;
            if (j >= m) return 1;
            // The literal run after the star, up to the next wildcard.
            char run[256];
            int32_t r = 0, k = j;
            while (k < m && pattern[k] != '*' && pattern[k] != '?' && r < int32_t(sizeof run)) {
                if (pattern[k] == '\\' && k + 1 < m) ++k;
                run[r++] = pattern[k++];
            }
            if (r == 0) continue;
            int32_t found = -1;
            for (int32_t p = i; p + r <= n; ++p)
                if (std::memcmp(text + p, run, size_t(r)) == 0) {
                    found = p;
                    break;
                }
            if (found < 0) return 0;
            i = found + r;
            j = k;
            continue;
        }
        if (i >= n) return 0;
        if (c == '?') {
            ++i;
            ++j;
            continue;
        }
        char lit = c;
        if (c == '\\' && j + 1 < m) lit = pattern[++j];
        if (text[i] != lit) return 0;
        ++i;
        ++j;
    }
    return i == n;
}

int PS_IsNumberText(const char* text) {
    if (!*text) return 0;
    for (const char* p = text; *p; ++p)
        if (*p != '-' && *p != '.' && (*p < '0' || *p > '9')) return 0;
    return 1;
}
