// A Type 1 program's Subrs and CharStrings entries read straight from its decrypted bytes.
// Scanning each "dup i n RD <bytes> NP" and "/name n RD <bytes> ND" token by token, with
// their procedures run step by step, was most of an embedded font's load. An entry is read
// here only when every name in it stands for the usual definition at this moment; it then
// runs the same operators in the same order on the same stacks, and the file is read as far
// as the scanner would have read it. Anything else is left to the interpreter.
#include <cstring>
#include <string>
#include <vector>

#include "exec.h"
#include "filters.h"
#include "pstype1.h"
#include "scan.h"

namespace {
bool white(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 26 || c == 32; }
// A byte a name or number token can hold (ASCII only: a byte of 128 or more may begin a
// binary token).
bool regular(unsigned char c) { return c > 32 && c < 127 && !PS_RegularTokenStops[c]; }

// The bytes ahead of the file, decrypted as far as asked.
struct Ahead {
    PsEexecView view{};
    std::vector<unsigned char> bytes;
    bool Begin(PsStream* s) {
        if (!PS_EexecView(s, &view)) return false;
        bytes.assign(view.queue, view.queue + view.queued);
        return true;
    }
    // Whether byte i can be seen.
    bool Has(size_t i) { return i < bytes.size() || More(i); }
    bool More(size_t i) {
        while (i >= bytes.size()) {
            const size_t at = bytes.size();
            const int64_t want = int64_t(i - at) + 128;
            bytes.resize(at + size_t(want));
            const int64_t got = PS_EexecViewDecrypt(&view, bytes.data() + at, want);
            bytes.resize(at + size_t(got));
            if (got <= 0) return i < bytes.size();
        }
        return true;
    }
};

// One entry as read: where its parts lie in the bytes ahead.
struct Entry {
    bool subr = false;
    size_t nameAt = 0, nameLength = 0;  // the glyph's name (CharStrings)
    int32_t index = 0, length = 0;
    size_t dataAt = 0;                  // the string's bytes: the RD procedure reads them
    size_t end = 0;                     // past the white space after the closing name
    size_t rdAt = 0, rdLength = 0, closeAt = 0, closeLength = 0;
};

// A regular token at i: its length, 0 when there is none or it is cut by the end of the bytes.
size_t tokenAt(Ahead& a, size_t i) {
    size_t n = 0;
    while (a.Has(i + n) && regular(a.bytes[i + n])) {
        if (++n > 127) return 0;
    }
    // The token must end in white space that can be seen.
    return n > 0 && a.Has(i + n) && white(a.bytes[i + n]) ? n : 0;
}
size_t skipWhite(Ahead& a, size_t i) {
    while (a.Has(i) && white(a.bytes[i])) ++i;
    return i;
}
bool numberAt(Ahead& a, size_t i, size_t n, int32_t* v) {
    if (n == 0 || n > 9) return false;
    int32_t x = 0;
    for (size_t k = 0; k < n; ++k) {
        const unsigned char c = a.bytes[i + k];
        if (c < '0' || c > '9') return false;
        x = x * 10 + (c - '0');
    }
    *v = x;
    return true;
}

// Reads the entry that starts at i (a token's first byte); false when it is not one in full.
bool readEntry(Ahead& a, size_t i, Entry* e) {
    size_t n;
    if (!a.Has(i)) return false;
    if (a.bytes[i] == '/') {
        e->subr = false;
        e->nameAt = i + 1;
        n = 0;
        while (a.Has(i + 1 + n) && regular(a.bytes[i + 1 + n]) && n < 128) ++n;
        if (n == 0 || n > 127 || !a.Has(i + 1 + n) || !white(a.bytes[i + 1 + n])) return false;
        e->nameLength = n;
        i = skipWhite(a, i + 1 + n);
    } else {
        e->subr = true;
        n = tokenAt(a, i);
        if (n != 3 || std::memcmp(&a.bytes[i], "dup", 3) != 0) return false;
        i = skipWhite(a, i + n);
        n = tokenAt(a, i);
        if (!numberAt(a, i, n, &e->index)) return false;
        i = skipWhite(a, i + n);
    }
    n = tokenAt(a, i);
    if (!numberAt(a, i, n, &e->length) || e->length > 65535) return false;
    i = skipWhite(a, i + n);
    n = tokenAt(a, i);
    if (n == 0) return false;
    e->rdAt = i, e->rdLength = n;
    // The scanner takes one white byte after the name; a CR may take a LF with it, so only
    // a space, a tab or a LF is read here.
    const unsigned char ender = a.bytes[i + n];
    if (ender != ' ' && ender != '\t' && ender != '\n') return false;
    e->dataAt = i + n + 1;
    if (!a.Has(e->dataAt + size_t(e->length))) return false;
    i = skipWhite(a, e->dataAt + size_t(e->length));
    n = tokenAt(a, i);
    if (n == 0) return false;
    e->closeAt = i, e->closeLength = n;
    e->end = skipWhite(a, i + n);
    // The next token must be seen begun, or the scan after this entry is left to the scanner.
    return a.Has(e->end);
}

// An operator by its systemdict name.
bool operatorOf(const char* name, int32_t* index) {
    PsObject v;
    if (PS_SystemDictGet(name, &v) != 0 || v.type != PS_TOPER || !(v.attr & PS_AEXEC)) return false;
    *index = v.v.i;
    return true;
}
// The operator a procedure element runs when executed now, -1 for anything else.
int32_t elementOperator(const PsObject& o) {
    if (!(o.attr & PS_AEXEC)) return -1;
    if (o.type == PS_TOPER) return o.v.i;
    if (o.type != PS_TNAME) return -1;
    PsObject v;
    if (PS_Load(&o, &v) != 0 || v.type != PS_TOPER || !(v.attr & PS_AEXEC)) return -1;
    return v.v.i;
}
// The operators an executed name runs: a procedure of operators, each stated at this moment.
bool procedureOf(const unsigned char* text, size_t n, std::vector<int32_t>* ops, std::vector<std::string>* names) {
    PsObject key, v;
    PS_MakeName(&key, reinterpret_cast<const char*>(text), int32_t(n));
    key.attr = PS_AEXEC;
    if (PS_Load(&key, &v) != 0) return false;
    ops->clear();
    if (v.type == PS_TOPER && (v.attr & PS_AEXEC)) {
        ops->push_back(v.v.i);
        return true;
    }
    if (v.type != PS_TARRAY || !(v.attr & PS_AEXEC) || v.length <= 0 || v.length > 8) return false;
    for (int32_t k = 0; k < v.length; ++k) {
        PsObject o;
        if (PS_ArrayGet(&v, k, &o) != 0) return false;
        const int32_t op = elementOperator(o);
        if (op < 0) return false;
        if (o.type == PS_TNAME) names->emplace_back(o.v.text, size_t(o.length));
        ops->push_back(op);
    }
    return true;
}

struct Plan {
    std::string rd, close;
    bool subr = false;
    std::vector<int32_t> rdOps, closeOps;
    int32_t dup = -1;
    std::vector<std::string> watched;  // names whose meaning a definition could change
};

bool runOperator(PsExecStack* es, int32_t index) {
    g_ps->currentOperator = index;
    PsOperatorHandler h = es->handlers[index];
    if (!h) h = es->handlers[139];
    if (!h) return false;
    h(0);
    return g_ps->error == 0;
}

// Takes n bytes of the file as the scanner would. They are the ones seen by construction; were
// they not, the program is failed rather than read wrong.
bool take(PsStream* s, const Ahead& a, size_t from, size_t n) {
    unsigned char buf[512];
    while (n > 0) {
        const int32_t k = int32_t(n < sizeof buf ? n : sizeof buf);
        if (s->read(s, buf, k) != k || std::memcmp(buf, &a.bytes[from], size_t(k)) != 0) {
            PS_SetError(PSE_IOERROR);
            return false;
        }
        from += size_t(k), n -= size_t(k);
    }
    return true;
}
}  // namespace

void PS_ReadType1Entries(PsExecStack* es, PsStream* s) {
    // Cheap refusals first: this runs before every token of a font program's private part.
    int64_t queued = 0;
    if (!s || s->kind != PSK_EEXEC || s->pending > 0) return;
    const unsigned char* q = PS_FilterQueueRest(s, &queued);
    if (!q || queued <= 0) return;
    int64_t k = 0;
    while (k < queued && white(q[k])) ++k;
    if (k == queued || (q[k] != 'd' && q[k] != '/')) return;
    Ahead a;
    if (!a.Begin(s)) return;
    // at: where the next entry starts; taken: how far the file has been read (the white space
    // before the first entry is read with it).
    size_t at = size_t(k), taken = 0;
    Plan plan;
    bool planned = false;
    for (;;) {
        Entry e;
        if (!readEntry(a, at, &e)) return;
        const std::string rd(reinterpret_cast<const char*>(&a.bytes[e.rdAt]), e.rdLength);
        const std::string close(reinterpret_cast<const char*>(&a.bytes[e.closeAt]), e.closeLength);
        if (!planned) {
            // The usual definitions: RD {string currentfile exch readstring pop}, NP
            // {noaccess put} (or readonly), ND {noaccess def} (or readonly), dup the operator.
            plan.subr = e.subr;
            plan.rd = rd, plan.close = close;
            std::vector<std::string>& w = plan.watched;
            int32_t want[5];
            if (!procedureOf(&a.bytes[e.rdAt], e.rdLength, &plan.rdOps, &w) || plan.rdOps.size() != 5 ||
                !operatorOf("string", &want[0]) || !operatorOf("currentfile", &want[1]) ||
                !operatorOf("exch", &want[2]) || !operatorOf("readstring", &want[3]) || !operatorOf("pop", &want[4]))
                return;
            for (int i = 0; i < 5; ++i)
                if (plan.rdOps[size_t(i)] != want[i]) return;
            int32_t noaccess, readonly, last;
            if (!procedureOf(&a.bytes[e.closeAt], e.closeLength, &plan.closeOps, &w) || plan.closeOps.size() != 2 ||
                !operatorOf("noaccess", &noaccess) || !operatorOf("readonly", &readonly) ||
                !operatorOf(e.subr ? "put" : "def", &last))
                return;
            if ((plan.closeOps[0] != noaccess && plan.closeOps[0] != readonly) || plan.closeOps[1] != last) return;
            if (e.subr) {
                PsObject key, v;
                PS_MakeName(&key, "dup");
                key.attr = PS_AEXEC;
                if (!operatorOf("dup", &plan.dup) || PS_Load(&key, &v) != 0 || v.type != PS_TOPER ||
                    !(v.attr & PS_AEXEC) || v.v.i != plan.dup)
                    return;
                w.emplace_back("dup");
            }
            w.push_back(rd);
            w.push_back(close);
            planned = true;
        }
        if (e.subr != plan.subr || rd != plan.rd || close != plan.close) return;
        // What would make the operators fail is left to the interpreter, with its error.
        if (e.subr) {
            const PsObject* top = PS_StackAt(&g_ps->ostack, 0);
            if (!top || top->type != PS_TARRAY || (top->attr & PS_AACCESS) || e.index >= top->length)
                return;
        } else {
            const PsObject* d = PS_StackAt(&g_ps->dstack, 0);
            if (!d || d->type != PS_TDICT || (d->attr & PS_AACCESS) || PS_DictOf(d)->access) return;
            // A glyph named as one of the names read here would change what they stand for.
            const std::string name(reinterpret_cast<const char*>(&a.bytes[e.nameAt]), e.nameLength);
            for (const std::string& n : plan.watched)
                if (n == name) return;
        }
        // The tokens before the string's bytes, then the RD procedure (which reads them), the
        // white space and the closing name, then its procedure.
        if (!take(s, a, taken, e.dataAt - taken)) return;
        if (e.subr) {
            if (!runOperator(es, plan.dup)) return;
            PsObject v;
            PS_MakeInteger(&v, e.index);
            if (PS_Push(&v)) return;
        } else {
            PsObject v;
            PS_MakeName(&v, reinterpret_cast<const char*>(&a.bytes[e.nameAt]), int32_t(e.nameLength));
            if (PS_Push(&v)) return;
        }
        PsObject n;
        PS_MakeInteger(&n, e.length);
        if (PS_Push(&n)) return;
        for (const int32_t op : plan.rdOps)
            if (!runOperator(es, op)) return;
        const size_t after = e.dataAt + size_t(e.length);
        if (!take(s, a, after, e.end - after)) return;
        for (const int32_t op : plan.closeOps)
            if (!runOperator(es, op)) return;
        at = taken = e.end;
    }
}

namespace {
// A procedure body's token as read ahead: its kind and where its text lies.
enum TokenKind : uint8_t { kOpen, kClose, kExecutable, kLiteral };
struct BodyToken {
    TokenKind kind;
    size_t at, n;
    int number;                // PST_INT, PST_REAL or 0 (a name)
    unsigned char value[4];
};
// Ends a name or number token as the body reader takes it: white space or a brace or slash,
// seen.
bool endsToken(Ahead& a, size_t i) {
    if (!a.Has(i)) return false;
    const unsigned char c = a.bytes[i];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '{' || c == '}' || c == '/';
}
}  // namespace

bool PS_ReadType1Procedure(PsExecStack* es, PsStream* s) {
    // Cheap refusals first, as for the entries: the next byte read must open a body.
    int64_t queued = 0;
    if (!s || s->kind != PSK_EEXEC || s->pending > 0) return false;
    const unsigned char* q = PS_FilterQueueRest(s, &queued);
    if (!q || queued <= 0) return false;
    int64_t k = 0;
    while (k < queued && (q[k] == ' ' || q[k] == '\t' || q[k] == '\n' || q[k] == '\r')) ++k;
    if (k == queued || q[k] != '{') return false;
    Ahead a;
    if (!a.Begin(s)) return false;
    // The body's tokens up to its closing brace, and the most cells the interpreter's reading
    // would hold on the operand stack meanwhile (each token one, a body's closing brace
    // leaving one for all of it).
    std::vector<BodyToken> tokens;
    std::vector<int32_t> levels;   // cells held by the bodies open
    int32_t held = 0, most = 0;
    size_t i = size_t(k), end = 0;
    for (;;) {
        if (!a.Has(i) || tokens.size() >= 65536) return false;
        const unsigned char c = a.bytes[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '{') {
            tokens.push_back({kOpen, i, 1, 0, {}});
            levels.push_back(held++);
            ++i;
        } else if (c == '}') {
            tokens.push_back({kClose, i, 1, 0, {}});
            held = levels.back() + 1;
            levels.pop_back();
            ++i;
            if (levels.empty()) {
                end = i;
                break;
            }
        } else {
            // A name or number; "//name" (looked up as it is read), strings, comments, arrays,
            // dictionaries and binary tokens are the interpreter's.
            const bool literal = c == '/';
            const size_t from = literal ? i + 1 : i;
            size_t n = 0;
            while (a.Has(from + n) && regular(a.bytes[from + n])) {
                if (++n > 127) return false;
            }
            if (n == 0 || !endsToken(a, from + n)) return false;
            BodyToken t{literal ? kLiteral : kExecutable, from, n, 0, {}};
            if (!literal) {
                char text[128];
                std::memcpy(text, &a.bytes[from], n);
                text[n] = 0;
                t.number = PS_RegularNumber(reinterpret_cast<unsigned char*>(text), int32_t(n), t.value);
                if (t.number != 0 && t.number != PST_INT && t.number != PST_REAL) return false;
            }
            tokens.push_back(t);
            ++held;
            i = from + n;
        }
        most = held > most ? held : most;
    }
    // Room for what the interpreter would push: were there none, it would fail part way.
    PsStack* os = &g_ps->ostack;
    if (os->maxCells > 0 && PS_StackCount(os) + most > os->maxCells) return false;
    if (es->stack.maxCells > 0 && PS_StackCount(&es->stack) >= es->stack.maxCells) return false;
    // The cells as the interpreter holds them: each token made as its reader makes it, each
    // body's array made at its closing brace (so in the same order), from the cells above its
    // mark.
    std::vector<PsObject> cells;
    std::vector<size_t> marks;
    cells.reserve(size_t(most));
    for (const BodyToken& t : tokens) {
        PsObject o;
        if (t.kind == kOpen) {
            PS_MakeMark(&o, 3);
            marks.push_back(cells.size());
            cells.push_back(o);
            continue;
        }
        if (t.kind == kClose) {
            const size_t mark = marks.back();
            const int32_t n = int32_t(cells.size() - mark - 1);
            if (PS_MakeArray(&o, PS_AEXEC, n) != 0) {
                // Out of room: the interpreter stops here, every cell still on the stack and
                // this body no longer open, the file read up to this brace.
                for (const PsObject& cell : cells)
                    if (PS_Push(&cell)) break;
                es->deferred = int32_t(marks.size()) - 1;
                const int error = g_ps->error;
                g_ps->error = 0;
                if (take(s, a, 0, t.at + 1)) g_ps->error = error;
                return true;
            }
            for (int32_t e = 0; e < n; ++e) PS_ArrayOf(&o)[e] = cells[mark + 1 + size_t(e)];
            cells.resize(mark);
            marks.pop_back();
            cells.push_back(o);
            continue;
        }
        if (t.number == PST_INT) {
            int32_t v;
            std::memcpy(&v, t.value, 4);
            PS_MakeInteger(&o, v);
        } else if (t.number == PST_REAL) {
            float f;
            std::memcpy(&f, t.value, 4);
            PS_MakeReal(&o, f);
        } else {
            char text[128];
            std::memcpy(text, &a.bytes[t.at], t.n);
            text[t.n] = 0;
            PS_MakeName(&o, text);
            if (t.kind == kExecutable) o.attr = PS_AEXEC;
        }
        cells.push_back(o);
    }
    if (!take(s, a, 0, end)) return true;
    PS_Push(&cells[0]);
    return true;
}
