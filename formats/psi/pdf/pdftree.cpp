// The trailer (object count, catalog, reader choice, password check), the page tree walked into
// a flat page list as far as the pages asked for, and the outline tree.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FFs.h"
#include "pdf.h"
#include "vx/msg.h"

namespace {
PsStack* ostack() { return &g_ps->ostack; }
bool intOf(const PsObject& o, int64_t* v) {
    if (o.type == PS_TINT) *v = o.v.i;
    else if (o.type == PS_TREAL) *v = int64_t(o.v.r);
    else return false;
    return true;
}
bool refOf(const PsObject* d, const char* key, int32_t* n) {
    PsObject v;
    if (PS_DictGetStr(PS_DictOf(d), key, &v) != 0 || v.type != PS_TREF) return false;
    *n = v.v.ref[0];
    return true;
}
bool nameIs(const PsObject* d, const char* key, const char* name) {
    PsObject v;
    return pdf_DictGetResolved(g_ps, d, key, &v) == PS_TNAME && std::strcmp(v.v.text, name) == 0;
}
const unsigned char* bytesOf(const PsObject& o, int32_t* n) {
    *n = o.type == PS_TSTRING ? o.length : 0;
    return o.type == PS_TSTRING ? static_cast<const unsigned char*>(PS_Ptr(&o)) : nullptr;
}

void failDocument(int32_t message) {
    MSG_DispError_Named(-1, 0, message, 0, 0, "pdftree", __LINE__);
    g_pdfReader.lastMessage = message;
    pdf_FreeObjectCache();
    std::free(g_pdf.table);
    g_pdf.table = nullptr;
    g_pdf.tableRoom = 0;
}

// 0 opened, 1 wrong password, 2 a handler or revision RC4 cannot open.
int checkPassword(const PsObject* encrypt, const PsObject* id, const char* password) {
    if (!nameIs(encrypt, "Filter", "Standard")) return 2;
    PdfSecurityInput in{};
    PsObject v;
    int64_t x;
    if (pdf_DictGetResolved(g_ps, encrypt, "V", &v) == 255 || !intOf(v, &x)) return 1;
    in.v = int32_t(x);
    if (pdf_DictGetResolved(g_ps, encrypt, "R", &v) == 255) return 1;
    in.r = intOf(v, &x) ? int32_t(x) : 2;
    if (pdf_DictGetResolved(g_ps, encrypt, "Length", &v) != 255 && intOf(v, &x)) in.lengthBits = int32_t(x);
    // AES crypt filters and revisions 4 and above are not RC4's.
    if (in.v >= 4 || in.r >= 4 || in.r < 2) return 2;
    PsObject o, u, p;
    if (pdf_DictGetResolved(g_ps, encrypt, "O", &o) == PS_TSTRING) in.o = bytesOf(o, &in.oLength);
    if (pdf_DictGetResolved(g_ps, encrypt, "U", &u) == PS_TSTRING) in.u = bytesOf(u, &in.uLength);
    if (pdf_DictGetResolved(g_ps, encrypt, "P", &p) != 255 && intOf(p, &x)) in.p = int32_t(x), in.hasP = 1;
    PsObject first;
    if (id && id->type == PS_TARRAY && PS_ArrayGet(id, 0, &first) == 0 && first.type == PS_TSTRING)
        in.id = bytesOf(first, &in.idLength);
    unsigned char key[16];
    const int32_t n = pdf_ComputeFileKey(&in, reinterpret_cast<const unsigned char*>(password),
                                         int32_t(std::strlen(password)), key);
    if (n == 0) return 2;
    if (pdf_CheckUserKey(&in, key, n) != 0) return 1;
    std::memcpy(g_pdfReader.key, key, size_t(n));
    g_pdfReader.keyLength = n;
    return 0;
}
}  // namespace

int pdf_RunTrailerExtent(PdfFileRecord* r) {
    pdf_AttachReader(r);
    if (r->xrefStream) {
        // The stream object's own text: its dictionary and the stream record.
        PsStream* s = r->stream;
        s->seek(s, r->extentStart, 0);
        const int32_t base = PS_StackCount(ostack());
        pdf_ParseRun(s, r->fileSize);
        return PS_StackCount(ostack()) > base ? 0 : 1;
    }
    int64_t start, length;
    pdf_GetStreamExtent(r, &start, &length);
    PsStream* s = r->stream;
    s->seek(s, start, 0);
    const int32_t base = PS_StackCount(ostack());
    pdf_ParseRun(s, start + length);
    // A repaired file's trailer has no startxref after it: its number stands in.
    if (PS_StackCount(ostack()) > base && PS_StackAt(ostack(), 0)->type == PS_TDICT) {
        PsObject zero;
        PS_MakeInteger(&zero, 0);
        PS_Push(&zero);
    }
    return PS_StackCount(ostack()) > base + 1 ? 0 : 1;
}

int pdf_ReadTrailer(PsContext* c, PsStream*, const char* password, int32_t length) {
    PdfFileRecord* r = g_pdfReader.record;
    g_pdfReader.lastMessage = 0;
    if (!r || PS_StackCount(ostack()) < 2) return 1;
    const PsObject top = *PS_StackAt(ostack(), 0);
    if (!r->xrefStream && top.type != PS_TINT) return 1;
    const PsObject dict = *PS_StackAt(ostack(), 1);
    if (dict.type != PS_TDICT) return 1;
    PS_Pop(2);
    PsObject v;
    int64_t x;
    if (PS_DictGetStr(PS_DictOf(&dict), "Size", &v) == 0 && intOf(v, &x) && g_pdf.count == 0 && x > 0)
        g_pdf.count = int32_t(std::min<int64_t>(x, pdf_ObjectLimit(r->fileSize)));
    if (!refOf(&dict, "Root", &g_pdfReader.catalog)) return 1;
    refOf(&dict, "Info", &g_pdfReader.info);
    if (!g_pdf.table) {
        if (r->xrefStream && nameIs(&dict, "Type", "XRef")) {
            if (pdf_ReadXrefStreams(r) != 0) return 1;
        } else {
            std::vector<int64_t> hybrid;
            if (pdf_ReadXrefTable(r->stream, &hybrid) != 0) return 1;
            if (!hybrid.empty()) pdf_ReadHybridStreams(r, hybrid);
        }
    }
    if (!g_pdf.table) return 1;
    if (!g_pdf.table[0].cached) g_pdf.table[0].cached = static_cast<PsObject*>(std::calloc(1, sizeof(PsObject)));
    if (g_pdf.table[0].cached) *g_pdf.table[0].cached = dict;
    PsObject encryptRef;
    g_pdfReader.encrypted = 0;
    if (PS_DictGetStr(PS_DictOf(&dict), "Encrypt", &encryptRef) == 0) {
        g_pdfReader.encrypted = 0;  // the Encrypt dictionary itself is read in clear
        if (encryptRef.type == PS_TREF) g_pdfReader.encryptObject = encryptRef.v.ref[0];
        PsObject id, enc;
        const bool hasId = pdf_DictGetResolved(c, &dict, "ID", &id) == PS_TARRAY;
        if (hasId) {
            if (pdf_DictGetResolved(c, &dict, "Encrypt", &enc) != PS_TDICT) {
                failDocument(2929);
                return 1;
            }
            // The password lives here only, and is wiped on the way out.
            char given[128] = {0};
            if (password && length > 0)
                std::memcpy(given, password, size_t(std::min<int32_t>(length, int32_t(sizeof given) - 1)));
            int rc = checkPassword(&enc, &id, given);
            if (rc == 1 && given[0]) rc = checkPassword(&enc, &id, "");
            volatile char* wipe = given;
            for (size_t k = 0; k < sizeof given; ++k) wipe[k] = 0;
            if (rc != 0) {
                failDocument(rc == 2 ? 2929 : 3642);
                return 1;
            }
        }
        g_pdfReader.encrypted = 1;
        // Objects fetched before the key was known were read in clear: read them again.
        pdf_FreeObjectCache();
        g_pdf.table[0].cached = static_cast<PsObject*>(std::calloc(1, sizeof(PsObject)));
        if (g_pdf.table[0].cached) *g_pdf.table[0].cached = dict;
    }
    pdf_FetchObject(c, g_pdfReader.catalog, 0);
    return 0;
}

int pdf_AddPage(int32_t position, int32_t number) {
    if (number < 1 || position < 0) return 1;
    if (!g_pdf.pageList) {
        // Room for Count + 4 pages, but never more than the file has objects.
        int64_t room = int64_t(g_pdf.pageCount) + 4;
        room = std::min<int64_t>(room, int64_t(g_pdf.count) + 1);
        if (room < 1) room = 1;
        g_pdf.pageList = static_cast<int32_t*>(std::calloc(size_t(room), sizeof(int32_t)));
        if (!g_pdf.pageList) return 1;
        g_pdf.pageRoom = int32_t(room);
    }
    if (position < g_pdf.pageRoom) g_pdf.pageList[position] = number;
    return 0;
}


namespace {
// A page leaf told from its bytes without parsing it: the object k g in the file is a
// dictionary whose own Type is the name Page, followed by endobj. Anything this reading does
// not settle (object streams, references, escapes in names, other kinds, objects already
// read) is left to the full fetch, so the page list is the same either way; the page is then
// parsed when it is loaded.
class LeafScan {
public:
    LeafScan(const unsigned char* p, size_t n) : p_(p), n_(n) {}
    // With a header "k g obj" and endobj after the dictionary; without (an object-stream
    // member), the dictionary alone up to the bytes' end.
    bool isPage(int32_t k, int32_t g, bool header) {
        if (header && (!number(k) || !number(g) || !word("obj"))) return false;
        blanks();
        if (!two('<', '<')) return false;
        bool page = false;
        for (;;) {
            blanks();
            if (at_ >= n_) return false;
            if (two('>', '>')) break;
            if (p_[at_] != '/') return false;
            size_t key = 0;
            if (!name(&key)) return false;
            const bool type = key == 4 && std::memcmp(p_ + at_ - 4, "Type", 4) == 0;
            blanks();
            if (at_ < n_ && p_[at_] == '/') {
                size_t value = 0;
                if (!name(&value)) return false;
                if (type) page = value == 4 && std::memcmp(p_ + at_ - 4, "Page", 4) == 0;
                continue;
            }
            if (type) return false;
            if (!skipValue(0)) return false;
        }
        blanks();
        return page && (header ? word("endobj") : at_ >= n_);
    }

private:
    static bool delimiter(unsigned char c) {
        switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%': return true;
        default: return false;
        }
    }
    static bool white(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
    void blanks() {
        while (at_ < n_) {
            if (white(p_[at_])) {
                ++at_;
            } else if (p_[at_] == '%') {
                while (at_ < n_ && p_[at_] != 10 && p_[at_] != 13) ++at_;
            } else {
                break;
            }
        }
    }
    bool two(char a, char b) {
        if (at_ + 1 < n_ && p_[at_] == a && p_[at_ + 1] == b) {
            at_ += 2;
            return true;
        }
        return false;
    }
    bool number(int32_t want) {
        blanks();
        int64_t v = 0;
        size_t from = at_;
        while (at_ < n_ && p_[at_] >= '0' && p_[at_] <= '9' && at_ - from < 10) v = v * 10 + (p_[at_++] - '0');
        return at_ > from && v == want && (at_ >= n_ || white(p_[at_]));
    }
    bool word(const char* w) {
        blanks();
        const size_t len = std::strlen(w);
        if (at_ + len > n_ || std::memcmp(p_ + at_, w, len) != 0) return false;
        at_ += len;
        return at_ >= n_ || white(p_[at_]) || delimiter(p_[at_]);
    }
    // A name after its slash: its length, the bytes ending at the position reached.
    bool name(size_t* length) {
        const size_t from = ++at_;  // past the slash
        while (at_ < n_ && !white(p_[at_]) && !delimiter(p_[at_])) {
            if (p_[at_] == '#') return false;
            ++at_;
        }
        *length = at_ - from;
        return at_ < n_ && *length > 0;
    }
    // One value of any kind, nested ones whole; false where the bytes end or look wrong.
    bool skipValue(int depth) {
        if (depth > PDF_MAX_NESTING) return false;
        blanks();
        if (at_ >= n_) return false;
        const unsigned char c = p_[at_];
        if (c == '/') {
            size_t ignored = 0;
            return name(&ignored);
        }
        if (c == '(') return skipString();
        if (c == '<' && (at_ + 1 >= n_ || p_[at_ + 1] != '<')) return skipHex();
        if (c == '<' || c == '[') return skipNested();
        if (delimiter(c)) return false;
        // A number or a keyword; "n g R" as one value.
        const bool digits = token();
        const size_t after = at_;
        if (digits) {
            blanks();
            if (at_ < n_ && p_[at_] >= '0' && p_[at_] <= '9' && token()) {
                blanks();
                if (at_ < n_ && p_[at_] == 'R' && (at_ + 1 >= n_ || white(p_[at_ + 1]) || delimiter(p_[at_ + 1]))) {
                    ++at_;
                    return true;
                }
            }
        }
        at_ = after;
        return true;
    }
    bool skipString() {
        int open = 0;
        for (; at_ < n_; ++at_) {
            const unsigned char b = p_[at_];
            if (b == '\\') ++at_;
            else if (b == '(') ++open;
            else if (b == ')' && --open == 0) return ++at_ <= n_;
        }
        return false;
    }
    bool skipHex() {
        while (at_ < n_ && p_[at_] != '>') ++at_;
        return ++at_ <= n_;
    }
    // A dictionary or array with everything in it, its closers matching its openers.
    bool skipNested() {
        char open[PDF_MAX_NESTING];
        int depth = 0;
        while (at_ < n_) {
            const unsigned char b = p_[at_];
            if (b == '(') {
                if (!skipString()) return false;
                continue;
            }
            if (b == '%') {
                while (at_ < n_ && p_[at_] != 10 && p_[at_] != 13) ++at_;
                continue;
            }
            if (b == '<') {
                if (at_ + 1 < n_ && p_[at_ + 1] == '<') {
                    if (depth == PDF_MAX_NESTING) return false;
                    open[depth++] = '<';
                    at_ += 2;
                } else if (!skipHex()) {
                    return false;
                }
            } else if (b == '[') {
                if (depth == PDF_MAX_NESTING) return false;
                open[depth++] = '[';
                ++at_;
            } else if (b == '>') {
                if (at_ + 1 >= n_ || p_[at_ + 1] != '>' || depth == 0 || open[depth - 1] != '<') return false;
                at_ += 2;
                if (--depth == 0) return true;
            } else if (b == ']') {
                if (depth == 0 || open[depth - 1] != '[') return false;
                ++at_;
                if (--depth == 0) return true;
            } else if (b == '{' || b == '}' || b == ')') {
                return false;
            } else {
                ++at_;
            }
        }
        return false;
    }
    // One regular token; true when it is all digits.
    bool token() {
        bool digits = true;
        const size_t from = at_;
        for (; at_ < n_ && !white(p_[at_]) && !delimiter(p_[at_]); ++at_) digits = digits && p_[at_] >= '0' && p_[at_] <= '9';
        return digits && at_ > from;
    }
    const unsigned char* p_;
    size_t n_;
    size_t at_ = 0;
};

bool quickMember(int32_t k, const PdfXrefEntry& e) {
    const PdfContainerCache* cache = pdf_ObjectStreamData(e.streamObject);
    if (!cache) return false;
    const int64_t size = int64_t(cache->data.size());
    for (size_t i = 0; i < cache->pairs.size(); ++i) {
        // As the member's own load: nothing past a number beyond the table, its first pair.
        if (cache->pairs[i].first > g_pdf.count) return false;
        if (cache->pairs[i].first != k) continue;
        const int64_t from = cache->first + cache->pairs[i].second;
        int64_t to = i + 1 < cache->pairs.size() ? cache->first + cache->pairs[i + 1].second : size;
        if (to < from || to > size) to = size;
        LeafScan scan(cache->data.data() + from, size_t(to - from));
        return scan.isPage(k, 0, false);
    }
    return false;
}

bool quickPage(int32_t k, int32_t g) {
    if (k < 1 || k > g_pdf.count || !g_pdf.table || !g_pdfReader.record || !g_pdfReader.record->stream) return false;
    const PdfXrefEntry& e = g_pdf.table[k];
    if (e.cached) return false;
    if (e.kind == 's') return e.streamObject > 0 && e.streamObject != k && quickMember(k, e);
    if ((e.kind != 'n' && e.kind != 0) || e.start <= 0 || e.generation != g) return false;
    PdfFileRecord* r = g_pdfReader.record;
    if (e.start >= r->fileSize) return false;
    int64_t n = (e.end > e.start ? e.end : r->fileSize - 1) - e.start + 1;
    if (n > 4096) n = 4096;
    unsigned char buf[4096];
    PsStream* s = r->stream;
    if (!s->seek(s, e.start, 0)) return false;
    const int32_t got = s->read(s, buf, int32_t(n));
    if (got <= 0) return false;
    LeafScan scan(buf, size_t(got));
    return scan.isPage(k, g, true);
}

}  // namespace

// The walk as a stack of the nodes entered and the next kid of each, so that it stops once the
// page asked for is in the list and goes on from there when a later one is asked for. The order
// and every rule are those of a walk to the end: the list is the same whenever it is read.
struct PdfPageWalk {
    struct Frame {
        int32_t node, next;
    };
    std::vector<Frame> path;
    int32_t a = 0;  // the next position; negative once the tree proved unreadable
    bool running = false;
};

namespace {
void addPage(PdfPageWalk* w, int32_t number) { w->a = pdf_AddPage(w->a, number) ? -w->a : w->a + 1; }

bool onPath(const PdfPageWalk& w, int32_t node) {
    for (const PdfPageWalk::Frame& f : w.path)
        if (f.node == node) return true;
    return false;
}

// A node reached: a page is listed, a node with kids is entered; a cycle, a tree nested too
// deep or a node that is no dictionary is skipped.
void enter(PsContext* c, PdfPageWalk* w, int32_t node) {
    if (w->a < 0 || int32_t(w->path.size()) >= PDF_MAX_NESTING || onPath(*w, node)) return;
    PsObject* o = pdf_FetchObject(c, node, 0);
    if (!o || o->type != PS_TDICT) return;
    const PsObject d = *o;
    PsObject kids, type, count;
    if (pdf_DictGetResolved(c, &d, "Kids", &kids) == 255) return;
    const bool hasType = pdf_DictGetResolved(c, &d, "Type", &type) == PS_TNAME;
    if (!hasType && pdf_DictGetResolved(c, &d, "Count", &count) == 255) {
        w->a = -1;
        return;
    }
    if (hasType && !std::strcmp(type.v.text, "Page")) return addPage(w, node);
    if (kids.type != PS_TARRAY || kids.length < 1) {
        w->a = -1;
        return;
    }
    w->path.push_back({node, 0});
}

// One kid of the innermost node entered (or that node left when it has no more); false when
// the walk is over.
bool step(PsContext* c, PdfPageWalk* w) {
    if (w->a < 0 || w->path.empty()) return false;
    PdfPageWalk::Frame& f = w->path.back();
    // The node's Kids again: objects live in the cache, and nothing is held across runs.
    PsObject* o = pdf_FetchObject(c, f.node, 0);
    PsObject kids;
    if (!o || o->type != PS_TDICT || pdf_DictGetResolved(c, o, "Kids", &kids) != PS_TARRAY ||
        f.next >= kids.length) {
        w->path.pop_back();
        return true;
    }
    PsObject kid;
    if (PS_ArrayGet(&kids, f.next++, &kid) != 0 || kid.type != PS_TREF || kid.v.ref[0] == 0) return true;
    const int32_t k = kid.v.ref[0];
    if (quickPage(k, kid.v.ref[1])) {
        addPage(w, k);
        return true;
    }
    PsObject* ko = pdf_FetchObject(c, k, kid.v.ref[1]);
    if (!ko || ko->type != PS_TDICT) return true;
    const PsObject kd = *ko;
    PsObject kt, kk, kc;
    if (pdf_DictGetResolved(c, &kd, "Type", &kt) != PS_TNAME) {
        if (pdf_DictGetResolved(c, &kd, "Kids", &kk) == 255 || pdf_DictGetResolved(c, &kd, "Count", &kc) == 255) {
            w->a = -1;
            return false;
        }
        enter(c, w, k);
    } else if (!std::strcmp(kt.v.text, "Page")) {
        addPage(w, k);
    } else {
        enter(c, w, k);
    }
    return true;
}

// Walks on until position is listed or the walk ends; the position reached (negative: failed).
int32_t walkTo(PsContext* c, PdfPageWalk* w, int32_t position) {
    if (w->running) return w->a;  // a fetch on the way asked for a page: no walk inside the walk
    w->running = true;
    while (w->a >= 0 && w->a <= position && step(c, w)) {
    }
    w->running = false;
    if (w->a < 0 || w->path.empty()) w->path = {};
    return w->a;
}
}  // namespace

void pdf_FreePageWalk() {
    delete g_pdf.pageWalk;
    g_pdf.pageWalk = nullptr;
}

int32_t pdf_WalkPageTree(PsContext* c, int32_t node, int32_t a) {
    PdfPageWalk w;
    w.a = a;
    enter(c, &w, node);
    return walkTo(c, &w, INT32_MAX);
}

int32_t pdf_PageObjectNumber(int32_t position) {
    if (!g_pdf.pageList || position < 0 || position >= g_pdf.pageRoom) return 0;
    PdfPageWalk* w = g_pdf.pageWalk;
    if (w && w->a >= 0 && w->a <= position && !w->path.empty() && g_ps) walkTo(g_ps, w, position);
    return g_pdf.pageList[position];
}
int32_t pdf_PageObjectOrNone(int32_t position) { return g_pdf.pageList ? pdf_PageObjectNumber(position) : -1; }

int pdf_ReadPageTree(PsContext* c) {
    pdf_FreePageWalk();
    PsObject* cat = pdf_FetchObject(c, g_pdfReader.catalog, 0);
    if (!cat || cat->type != PS_TDICT) return 1;
    const PsObject catalog = *cat;
    int32_t outlines;
    if (nameIs(&catalog, "PageMode", "UseOutlines") && refOf(&catalog, "Outlines", &outlines) && outlines > 0 &&
        outlines <= g_pdf.count)
        pdf_FetchObject(c, outlines, 0);
    int32_t root;
    if (!refOf(&catalog, "Pages", &root)) return 1;
    g_pdfReader.pageRoot = root;
    PsObject* ro = pdf_FetchObject(c, root, 0);
    if (!ro || ro->type != PS_TDICT) return 1;
    const PsObject rd = *ro;
    PsObject count;
    int64_t n;
    if (pdf_DictGetResolved(c, &rd, "Count", &count) == 255 || count.type != PS_TINT) return 1;
    n = count.v.i;
    if (n < 0) n = 0;
    g_pdf.pageCount = int32_t(n);
    // The count is the root's: only the way to the first page is walked now, so a tree that
    // fails before it fails the open; the pages after it are reached when they are asked for.
    auto* w = new (std::nothrow) PdfPageWalk;
    if (!w) return 1;
    enter(c, w, root);
    if (walkTo(c, w, 0) < 0) {
        delete w;
        return 1;
    }
    if (w->path.empty()) delete w;
    else g_pdf.pageWalk = w;
    return 0;
}

namespace {
PdfOutline* build(PsContext* c, const PsObject& item, std::vector<int32_t>* seen, int level);

PdfOutline* buildRef(PsContext* c, const PsObject& ref, std::vector<int32_t>* seen, int level) {
    if (ref.type != PS_TREF) return nullptr;
    const int32_t n = ref.v.ref[0];
    if (n < 1 || n > g_pdf.count || std::find(seen->begin(), seen->end(), n) != seen->end()) return nullptr;
    seen->push_back(n);
    PsObject* o = pdf_FetchObject(c, n, ref.v.ref[1]);
    return o && o->type == PS_TDICT ? build(c, *o, seen, level) : nullptr;
}

// A title as a C string: PDFDocEncoding bytes as they are, UTF-16BE (after its byte-order mark)
// as UTF-8, since its zero bytes would end a plain copy at once.
char* titleText(const PsObject& t) {
    const auto* p = static_cast<const unsigned char*>(PS_Ptr(&t));
    const int32_t n = p ? t.length : 0;
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        std::string out;
        for (int32_t k = 2; k + 1 < n; k += 2) {
            uint32_t u = uint32_t(p[k]) << 8 | p[k + 1];
            if (u >= 0xD800 && u < 0xDC00 && k + 3 < n) {
                const uint32_t lo = uint32_t(p[k + 2]) << 8 | p[k + 3];
                if (lo >= 0xDC00 && lo < 0xE000) u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00), k += 2;
            }
            if (u == 0) continue;
            if (u < 0x80) out += char(u);
            else if (u < 0x800) out += char(0xC0 | u >> 6), out += char(0x80 | (u & 63));
            else if (u < 0x10000) out += char(0xE0 | u >> 12), out += char(0x80 | ((u >> 6) & 63)), out += char(0x80 | (u & 63));
            else out += char(0xF0 | u >> 18), out += char(0x80 | ((u >> 12) & 63)), out += char(0x80 | ((u >> 6) & 63)),
                 out += char(0x80 | (u & 63));
        }
        char* r = static_cast<char*>(std::calloc(out.size() + 1, 1));
        if (r) std::memcpy(r, out.data(), out.size());
        return r;
    }
    char* r = static_cast<char*>(std::calloc(size_t(n) + 1, 1));
    if (r && n > 0) std::memcpy(r, p, size_t(n));
    return r;
}

// A node of one outline item: its title, destination and children (not its siblings).
PdfOutline* itemNode(PsContext* c, const PsObject& d, std::vector<int32_t>* seen, int level) {
    auto* node = static_cast<PdfOutline*>(std::calloc(1, sizeof(PdfOutline)));
    if (!node) return nullptr;
    PsObject title, dest, first;
    if (pdf_DictGetResolved(c, &d, "Title", &title) == PS_TSTRING) node->title = titleText(title);
    if (PS_DictGetStr(PS_DictOf(&d), "Dest", &dest) == 0 && dest.type == PS_TARRAY && dest.length > 0) {
        PsObject e;
        PS_ArrayGet(&dest, 0, &e);
        node->destination = e.type == PS_TREF ? e.v.ref[0] : e.type == PS_TINT ? e.v.i : 0;
    }
    if (PS_DictGetStr(PS_DictOf(&d), "First", &first) == 0) node->first = buildRef(c, first, seen, level + 1);
    return node;
}

PdfOutline* build(PsContext* c, const PsObject& d, std::vector<int32_t>* seen, int level) {
    if (d.type != PS_TDICT || level > PDF_MAX_NESTING) return nullptr;
    PdfOutline* node = itemNode(c, d, seen, level);
    // Siblings along the chain iteratively: a long list nests no deeper.
    PdfOutline* tail = node;
    PsObject cur = d, next;
    while (tail && PS_DictGetStr(PS_DictOf(&cur), "Next", &next) == 0 && next.type == PS_TREF) {
        const int32_t n = next.v.ref[0];
        if (n < 1 || n > g_pdf.count || std::find(seen->begin(), seen->end(), n) != seen->end()) break;
        seen->push_back(n);
        PsObject* o = pdf_FetchObject(c, n, next.v.ref[1]);
        if (!o || o->type != PS_TDICT) break;
        cur = *o;
        tail->next = itemNode(c, cur, seen, level);
        tail = tail->next;
    }
    return node;
}
}  // namespace

PdfOutline* pdf_BuildOutlineNode(PsContext* c, const PsObject* item) {
    if (!item) return nullptr;
    std::vector<int32_t> seen;
    if (item->type == PS_TREF) return buildRef(c, *item, &seen, 0);
    return build(c, *item, &seen, 0);
}

PdfOutline* pdf_ReadOutlines(PsContext* c) {
    PsObject* cat = pdf_FetchObject(c, g_pdfReader.catalog, 0);
    if (!cat || cat->type != PS_TDICT) return nullptr;
    PsObject o;
    if (PS_DictGetStr(PS_DictOf(cat), "Outlines", &o) != 0) return nullptr;
    return pdf_BuildOutlineNode(c, &o);
}

void pdf_FreeOutlines(PdfOutline* node) {
    while (node) {
        PdfOutline* next = node->next;
        pdf_FreeOutlines(node->first);
        std::free(node->title);
        std::free(node);
        node = next;
    }
}
