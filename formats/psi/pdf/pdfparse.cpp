// PDF objects by number: parsed with the scanner's PDF mode from the file or an object stream,
// decrypted, cached; cross-reference streams read into the table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "FFs.h"
#include "filters.h"
#include "pdf.h"
#include "psrc4.h"
#include "ops.h"
#include "scan.h"
#include "vx/com.h"
#include "vx/msg.h"
#include "vx/rmm.h"

PdfReaderState g_pdfReader = {};

namespace {
// Objects being fetched now: a fetch that needs one of them gives NULL.
std::vector<int32_t>& fetching() {
    static std::vector<int32_t> v;
    return v;
}
struct FetchGuard {
    bool ok;
    explicit FetchGuard(int32_t n) {
        auto& f = fetching();
        ok = std::find(f.begin(), f.end(), n) == f.end() && f.size() < 64;
        if (ok) f.push_back(n);
    }
    ~FetchGuard() {
        if (ok) fetching().pop_back();
    }
};

PsStack* ostack() { return &g_ps->ostack; }
int32_t depth() { return PS_StackCount(ostack()); }
void popTo(int32_t d) {
    const int32_t n = depth() - d;
    if (n > 0) PS_Pop(n);
}

bool isMark(const PsObject* o, int32_t kind) { return o->type == PS_TMARK && o->v.i == kind; }

// The cells above the nearest open mark, collected into an array or a dictionary in place of
// the mark. False when there is no open mark above base.
bool closeContainer(int32_t base, bool dict) {
    const int32_t top = depth();
    int32_t k = 0;
    while (k < top - base && !isMark(PS_StackAt(ostack(), k), 0)) ++k;
    if (k >= top - base) return false;
    PsObject made;
    if (dict) {
        if (PS_MakeDict(&made, k / 2 + 1) != 0) return false;
        for (int32_t i = k - 1; i >= 1; i -= 2) {
            PsObject key = *PS_StackAt(ostack(), i), value = *PS_StackAt(ostack(), i - 1);
            if (key.type != PS_TNAME) continue;
            key.attr = 0;
            PS_DictPut(PS_DictOf(&made), &key, &value);
        }
    } else {
        if (PS_MakeArray(&made, 0, k) != 0) return false;
        for (int32_t i = k - 1; i >= 0; --i) PS_ArrayPut(&made, k - 1 - i, PS_StackAt(ostack(), i));
    }
    PS_Pop(k + 1);
    return PS_Push(&made) == 0;
}

// Parses objects from s until "endobj" or the end of s; what it built lies above base on
// the operand stack (a stream: its dictionary, then the stream record).
int parseRun(PsStream* s, int64_t limit = -1) {
    PsContext* c = g_ps;
    const int32_t savedMode = c->mode;
    if (c->mode != 2 && c->mode != 4) c->mode = 2;
    const int32_t base = depth();
    PsObject file;
    PS_MakeFile(&file, s);
    int32_t open = 0;
    int result = 0;
    bool afterStream = false;
    for (int32_t steps = 0; steps < 50000000; ++steps) {
        PsObject o;
        if (limit >= 0 && s->tell(s) > limit) break;
        const int rc = PS_ReadObject(&file, &o, 1);
        if (rc != 0) {
            c->error = 0;
            break;
        }
        if (afterStream) {
            // Only "endstream endobj" belongs after a stream's data.
            if (o.type == PS_TNAME && !std::strcmp(o.v.text, "endobj")) break;
            continue;
        }
        if (o.type == PS_TMARK) {
            if (o.v.i == 0 || o.v.i == 3) {
                if (++open > 256) {
                    result = 1;
                    break;
                }
                PsObject m;
                PS_MakeMark(&m, 0);
                PS_Push(&m);
            } else if (open > 0) {
                --open;
                if (!closeContainer(base, o.v.i == 2)) {
                    result = 1;
                    break;
                }
            }
            continue;
        }
        if (o.type == PS_TNAME && (o.attr & PS_AEXEC)) {
            const char* t = o.v.text;
            if (!std::strcmp(t, "endobj")) break;
            if (!std::strcmp(t, "obj")) {
                // The header of an object-stream member or of a repaired object.
                for (int k = 0; k < 2 && depth() > base && PS_StackAt(ostack(), 0)->type == PS_TINT; ++k) PS_Pop(1);
                continue;
            }
            if (!std::strcmp(t, "R")) {
                // "n g R": the two integers below become one reference.
                if (depth() - base >= 2 && PS_StackAt(ostack(), 0)->type == PS_TINT &&
                    PS_StackAt(ostack(), 1)->type == PS_TINT) {
                    const int32_t number = PS_StackAt(ostack(), 1)->v.i, generation = PS_StackAt(ostack(), 0)->v.i;
                    PS_Pop(2);
                    PS_MakeIndirectRef(&o, number, generation);
                    PS_Push(&o);
                }
                continue;
            }
            if (!std::strcmp(t, "endstream")) continue;
            if (!std::strcmp(t, "null")) PS_MakeNull(&o);
            else if (!std::strcmp(t, "true")) PS_MakeBoolean(&o, 1);
            else if (!std::strcmp(t, "false")) PS_MakeBoolean(&o, 0);
            else if (!std::strcmp(t, "startxref") || !std::strcmp(t, "trailer")) continue;
            else if (!std::strcmp(t, "xref")) break;
            else o.attr = 0;
        }
        if (PS_Push(&o) != 0) {
            result = 1;
            break;
        }
        if (o.type == PS_TDATA && open == 0) afterStream = true;
    }
    // Containers left open are closed as they stand.
    while (open-- > 0 && closeContainer(base, false)) {}
    c->mode = savedMode;
    return result;
}

void decryptBytes(PsObject* str, int32_t n, int32_t g) {
    if (str->type != PS_TSTRING || str->length <= 0) return;
    unsigned char key[16];
    const int32_t kn = pdf_ObjectKey(g_pdfReader.key, g_pdfReader.keyLength, n, g, key);
    if (kn <= 0) return;
    PsRc4State st;
    PS_Rc4Init(key, kn, &st);
    PS_Rc4Crypt(static_cast<unsigned char*>(PS_Ptr(str)), str->length, &st);
}

// Every string inside the object, at any depth: an encrypted file encrypts them all.
void decryptAll(PsObject* o, int32_t n, int32_t g, int level) {
    if (level > PDF_MAX_NESTING) return;
    if (o->type == PS_TSTRING) {
        decryptBytes(o, n, g);
    } else if (o->type == PS_TARRAY) {
        for (int32_t i = 0; i < o->length; ++i) decryptAll(PS_ArrayOf(o) + i, n, g, level + 1);
    } else if (o->type == PS_TDICT) {
        PsDict* d = PS_DictOf(o);
        if (!d || !d->table) return;
        for (int32_t i = 0; i < d->table->count; ++i) {
            PsObject pair[2];
            if (PS_DictGetByIndex(d, i, pair) != 0) break;
            if (pair[1].type == PS_TSTRING || pair[1].type == PS_TARRAY || pair[1].type == PS_TDICT)
                decryptAll(&pair[1], n, g, level + 1);
        }
    }
}

}  // namespace
int pdf_ParseRun(PsStream* s, int64_t limit) { return parseRun(s, limit); }
namespace {
PsObject* cacheCell(PsObject** cell, const PsObject* value) {
    if (!*cell) *cell = static_cast<PsObject*>(std::calloc(1, sizeof(PsObject)));
    if (!*cell) return nullptr;
    **cell = *value;
    return *cell;
}

void dropCell(PsObject** cell) {
    if (*cell && (*cell)->type == PS_TDATA) {
        PsStream* s = PS_StreamOf(*cell);
        if (s) PS_ReleaseStream(s);
    }
    std::free(*cell);
    *cell = nullptr;
}

int resolveLength(const PsObject* ref, int32_t* n) {
    PsObject* o = pdf_FetchObject(g_ps, ref->v.ref[0], ref->v.ref[1]);
    if (!o || o->type != PS_TINT || o->v.i < 0) return 1;
    *n = o->v.i;
    return 0;
}
int resolveReference(const PsObject* ref, PsObject* out) {
    PsObject* o = pdf_FetchObject(g_ps, ref->v.ref[0], ref->v.ref[1]);
    if (!o) return 1;
    *out = *o;
    return 0;
}
}  // namespace

void pdf_AttachReader(PdfFileRecord* record) {
    g_pdfReader.record = record;
    PS_LengthResolver = record ? resolveLength : nullptr;
    PS_ReferenceResolver = record ? resolveReference : nullptr;
}

int pdf_CheckObjectHeader(PsStream* s, int32_t n, int32_t g) {
    auto skip = [&](int c) {
        while (c == '\n' || c == '\r' || c == ' ') c = s->getc(s);
        return c;
    };
    auto digits = [&](int c, int32_t want) {
        char buf[16];
        int k = 0;
        while (c >= '0' && c <= '9' && k < 15) {
            buf[k++] = char(c);
            c = s->getc(s);
        }
        buf[k] = 0;
        return k > 0 && std::atol(buf) == want ? c : -2;
    };
    int c = digits(skip(s->getc(s)), n);
    if (c == -2) return 1;
    c = digits(skip(c), g);
    if (c == -2) return 1;
    c = skip(c);
    if (c != 'o' || s->getc(s) != 'b' || s->getc(s) != 'j') return 1;
    return 0;
}

void pdf_DecryptString(PsObject* str, int32_t n, int32_t g) {
    if (g_pdfReader.encrypted && str) decryptBytes(str, n, g);
}

namespace {
// The parsed top object of entry n from the extent [start, end]; stream data gets a stream of
// its own bounded to its bytes (decrypting when the document is encrypted).
PsObject* parseEntry(int32_t n, int32_t g) {
    PdfFileRecord* r = g_pdfReader.record;
    PdfXrefEntry* e = &g_pdf.table[n];
    PsStream* file = r->stream;
    const int32_t base = depth();
    for (int attempt = 0; attempt < 2; ++attempt) {
        e = &g_pdf.table[n];
        const int64_t start = e->start;
        const int64_t end = e->end > start ? e->end : r->fileSize - 1;
        if (start <= 0 || start >= r->fileSize) return nullptr;
        pdf_SetObjectExtent(r, start, end - start + 1);
        PsStream* seg = file;
        seg->seek(seg, start, 0);
        if (attempt == 0 && pdf_CheckObjectHeader(seg, n, g) != 0 && !g_pdfReader.repaired) {
            // One repair per document: the offsets are wrong, the headers tell where objects are.
            g_pdfReader.repaired = 1;
            pdf_DropContainerCache(r);
            int64_t ts = 0, tl = 0;
            pdf_RepairXref(file, &ts, &tl);
            continue;
        }
        if (attempt == 1) pdf_CheckObjectHeader(seg, n, g);
        parseRun(seg, end);
        PsObject top;
        bool any = depth() > base;
        if (any) top = *PS_StackAt(ostack(), 0);
        if (any && top.type == PS_TDATA) {
            PsObject dict;
            const bool hasDict = depth() > base + 1 && PS_StackAt(ostack(), 1)->type == PS_TDICT;
            if (hasDict) dict = *PS_StackAt(ostack(), 1);
            popTo(base);
            if (top.length <= 0 || !hasDict) {
                dropCell(&e->cached);
                return nullptr;
            }
            // The data is read through the document's stream from its absolute offset, as the
            // filters expect; an encrypted one through an RC4 stream that restarts there.
            PsStream* data = file;
            PS_AddRef(file);
            if (g_pdfReader.encrypted && n != g_pdfReader.encryptObject && !g_pdfReader.inXrefStream) {
                unsigned char key[16];
                const int32_t kn = pdf_ObjectKey(g_pdfReader.key, g_pdfReader.keyLength, n, g, key);
                PsRc4State st;
                PS_Rc4Init(key, kn, &st);
                PsStream* rc4 = PS_OpenRC4Stream(file, &st, 1);
                PS_ReleaseStream(file);
                if (!rc4) return nullptr;
                data = rc4;
            }
            // The scanner left the data's first byte unread: it begins where the scan stopped.
            const int32_t dataStart = top.extra;
            PsObject rec;
            PS_MakePdfStream(&rec, top.length, dataStart, data);
            dropCell(&e->cached);
            cacheCell(&e->streamDict, &dict);
            return cacheCell(&e->cached, &rec);
        }
        if (!any) return nullptr;
        popTo(base);
        if (g_pdfReader.encrypted && n != g_pdfReader.encryptObject) decryptAll(&top, n, g, 0);
        return cacheCell(&e->cached, &top);
    }
    return nullptr;
}
}  // namespace

PsObject* pdf_FetchObject(PsContext*, int32_t n, int32_t g) {
    if (!g_ps || !g_pdfReader.record || !g_pdf.table || n < 1 || n > g_pdf.count) return nullptr;
    PdfXrefEntry* e = &g_pdf.table[n];
    if (e->cached && e->cached->type != PS_TDATA) return e->cached;
    if (e->kind == 'f') return nullptr;
    FetchGuard guard(n);
    if (!guard.ok) return nullptr;
    if (e->kind == 's' && e->start == 0) {
        const int32_t c = e->streamObject;
        if (c < 1 || c > g_pdf.count || c == n) return nullptr;
        const PdfXrefEntry& box = g_pdf.table[c];
        if (box.kind == 's' || box.start == 0) return nullptr;
        pdf_LoadObjectStreamMember(c, n);
        return g_pdf.table[n].cached;
    }
    const int32_t gen = e->kind == 'n' ? e->generation : g;
    return parseEntry(n, gen);
}

PsObject* pdf_ResolveObject(int32_t n, int32_t g) {
    if (!g_ps) return nullptr;
    const int32_t d = depth();
    PsObject* o = pdf_FetchObject(g_ps, n, g);
    popTo(d);
    return o;
}

int pdf_DictGetResolved(PsContext* c, const PsObject* dict, const char* key, PsObject* out) {
    if (!dict || dict->type != PS_TDICT) return 255;
    PsObject v;
    if (PS_DictGetStr(PS_DictOf(dict), key, &v) != 0) return 255;
    if (v.type == PS_TREF) {
        PsObject* o = pdf_FetchObject(c, v.v.ref[0], v.v.ref[1]);
        if (!o) return 255;
        v = *o;
    }
    *out = v;
    return v.type;
}

int32_t pdf_ReadDecoded(PsObject* stream, const PsObject* dict, std::vector<unsigned char>* out, int64_t limit) {
    out->clear();
    if (!stream || stream->type != PS_TDATA) return -1;
    PsObject rec = *stream;
    PsStream* raw = PS_StreamOf(stream);
    const int32_t savedMode = g_ps->mode;
    g_ps->mode = 2;
    // Only the filters: predictors are undone by the readers that need them.
    PsObject only, filter, key;
    if (PS_MakeDict(&only, 2) != 0) return -1;
    if (PS_DictGetStr(PS_DictOf(dict), "Filter", &filter) == 0) {
        PS_MakeName(&key, "Filter");
        PS_DictPut(PS_DictOf(&only), &key, &filter);
    }
    PsObject* dec = pdf_DecodeStream(&rec, &only);
    g_ps->mode = savedMode;
    const bool filtered = dec && PS_StreamOf(dec) != raw;
    if (dec && !filtered && g_ps->error) dec = nullptr;
    g_ps->error = 0;
    if (!dec) return -1;
    PsStream* s = PS_StreamOf(dec);
    if (!s) return -1;
    // Positioning the decoded stream positions the data under it.
    s->seek(s, rec.extra, 0);
    unsigned char buf[8192];
    int64_t checked = 0;
    for (int32_t k; (k = s->read(s, buf, int32_t(sizeof buf))) > 0;) {
        if (int64_t(out->size()) + k > limit) {
            if (filtered) PS_ReleaseStream(s);
            return -1;
        }
        // Under the core's allocation limit the data grows a megabyte at a time while the
        // limit leaves room for it: a small stream that inflates without end stops there.
        if (RMM_IsAllocLimit() && int64_t(out->size()) + k > checked) {
            checked += int64_t(1) << 20;
            const int32_t mode = MSG_GetCurMode();
            MSG_ChangeMode(mode & ~2);
            const bool refused = COM_MemoryCheckBytes(34059, 0, int32_t(std::min<int64_t>(2 * checked, INT32_MAX))) == -1;
            MSG_ChangeMode(mode);
            if (refused) {
                if (filtered) PS_ReleaseStream(s);
                out->clear();
                out->shrink_to_fit();
                return -2;
            }
        }
        out->insert(out->end(), buf, buf + k);
        if (!filtered && int64_t(out->size()) >= rec.length) {
            out->resize(size_t(rec.length));
            break;
        }
    }
    if (filtered) PS_ReleaseStream(s);
    return int32_t(out->size());
}

namespace {
bool numberOf(const PsObject& o, int64_t* v) {
    if (o.type == PS_TINT) *v = o.v.i;
    else if (o.type == PS_TREAL) *v = int64_t(o.v.r);
    else return false;
    return true;
}
bool dictNumber(const PsObject* d, const char* key, int64_t* v) {
    PsObject o;
    return pdf_DictGetResolved(g_ps, d, key, &o) != 255 && numberOf(o, v);
}
bool isBlank(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
}  // namespace

namespace {
bool readObjectStream(int32_t c, std::vector<unsigned char>& data, std::vector<std::pair<int64_t, int64_t>>& pairs,
                      int64_t* firstOut) {
    PsObject* box = pdf_FetchObject(g_ps, c, 0);
    PdfXrefEntry& e = g_pdf.table[c];
    if (!box || box->type != PS_TDATA || !e.streamDict) return false;
    const PsObject dict = *e.streamDict;
    PsObject type;
    int64_t first = 0, count = 0;
    if (pdf_DictGetResolved(g_ps, &dict, "Type", &type) != PS_TNAME || std::strcmp(type.v.text, "ObjStm") != 0 ||
        !dictNumber(&dict, "First", &first) || !dictNumber(&dict, "N", &count) || count <= 0 || first < 0)
        return false;
    if (pdf_ReadDecoded(box, &dict, &data, 64 << 20) < 0) return false;
    const int64_t size = int64_t(data.size());
    if (first > size) return false;
    // The header: pairs of object number and offset, split at any white space.
    int64_t k = 0;
    auto next = [&](int64_t* v) {
        while (k < first && isBlank(data[size_t(k)])) ++k;
        if (k >= first || data[size_t(k)] < '0' || data[size_t(k)] > '9') return false;
        *v = 0;
        while (k < first && data[size_t(k)] >= '0' && data[size_t(k)] <= '9') {
            if (*v < (int64_t(1) << 40)) *v = *v * 10 + (data[size_t(k)] - '0');
            ++k;
        }
        return true;
    };
    for (int64_t i = 0; i < count; ++i) {
        int64_t num, off;
        if (!next(&num) || !next(&off)) break;
        if (off < 0 || first + off > size) break;  // past the data: the rest is refused too
        pairs.push_back({num, off});
    }
    *firstOut = first;
    return true;
}
}  // namespace

void pdf_DropContainerCache(PdfFileRecord* record) {
    if (!record) return;
    while (PdfContainerCache* k = record->container) {
        record->container = k->next;
        delete k;
    }
}

namespace {
// Containers decoded to more than this are not kept: all their members are parsed at once.
constexpr size_t kKeptContainerBytes = size_t(4) << 20;
// Pages take their objects from a few containers in turn: that many are kept, within the
// bytes of one.
constexpr int kKeptContainers = 4;

// Puts a container first, dropping the ones past the count or the bytes kept.
void keepFirst(PdfFileRecord* r, PdfContainerCache* k) {
    k->next = r->container;
    r->container = k;
    size_t bytes = k->data.size();
    int kept = 1;
    for (PdfContainerCache** at = &k->next; *at;) {
        bytes += (*at)->data.size();
        if (++kept > kKeptContainers || bytes > kKeptContainerBytes) {
            PdfContainerCache* gone = *at;
            *at = gone->next;
            delete gone;
            continue;
        }
        at = &(*at)->next;
    }
}

// Takes container c out of the kept ones; null when it is not kept.
PdfContainerCache* takeKept(PdfFileRecord* r, int32_t c) {
    for (PdfContainerCache** at = &r->container; *at; at = &(*at)->next)
        if ((*at)->container == c) {
            PdfContainerCache* k = *at;
            *at = k->next;
            k->next = nullptr;
            return k;
        }
    return nullptr;
}
}  // namespace

const PdfContainerCache* pdf_ObjectStreamData(int32_t c) {
    PdfFileRecord* r = g_pdfReader.record;
    if (!r || c < 1 || c > g_pdf.count) return nullptr;
    if (PdfContainerCache* kept = takeKept(r, c)) {
        keepFirst(r, kept);
        return kept;
    }
    auto* k = new (std::nothrow) PdfContainerCache();
    if (!k) return nullptr;
    bool ok;
    {
        FetchGuard guard(-c);
        ok = guard.ok && readObjectStream(c, k->data, k->pairs, &k->first) && k->data.size() <= kKeptContainerBytes;
    }
    if (!ok) {
        delete k;
        return nullptr;
    }
    k->container = c;
    keepFirst(r, k);
    return k;
}

namespace {
// Member i of the pairs parsed into its entry's cache cell.
void parseMember(const std::vector<unsigned char>& data, const std::vector<std::pair<int64_t, int64_t>>& pairs,
                 int64_t first, size_t i, PdfXrefEntry& m) {
    const int64_t size = int64_t(data.size());
    const int64_t from = first + pairs[i].second;
    int64_t to = i + 1 < pairs.size() ? first + pairs[i + 1].second : size;
    if (to < from || to > size) to = size;
    std::vector<unsigned char> text(data.begin() + from, data.begin() + to);
    static const char tail[] = " endobj\n\r";
    text.insert(text.end(), tail, tail + 9);
    PsStream* s = PS_OpenStringStream(text.data(), int32_t(text.size()));
    if (!s) return;
    const int32_t base = depth();
    parseRun(s);
    PS_ReleaseStream(s);
    if (depth() > base) {
        PsObject top = *PS_StackAt(ostack(), 0);
        popTo(base);
        if (top.type != PS_TDATA) cacheCell(&m.cached, &top);
    }
}
}  // namespace

void pdf_LoadObjectStreamMember(int32_t c, int32_t n) {
    const PdfContainerCache* k = pdf_ObjectStreamData(c);
    if (!k) {
        pdf_LoadObjectStream(c);
        return;
    }
    FetchGuard guard(-c);  // the container's own mark: members of it fetch no nested load
    if (!guard.ok) return;
    // As a whole load would: the members up to the first number past the table, the first
    // pair of a number.
    for (size_t i = 0; i < k->pairs.size(); ++i) {
        const int64_t num = k->pairs[i].first;
        if (num > g_pdf.count) return;
        if (num != n) continue;
        if (num < 1 || num == c) return;
        PdfXrefEntry& m = g_pdf.table[num];
        if (m.kind != 's' || m.streamObject != c || m.cached) return;
        // Held apart while the member parses: a fetch it makes may read other containers.
        PdfFileRecord* r = g_pdfReader.record;
        PdfContainerCache* held = takeKept(r, c);
        if (!held) return;
        parseMember(held->data, held->pairs, held->first, i, m);
        keepFirst(r, held);
        return;
    }
}

void pdf_LoadObjectStream(int32_t c) {
    if (c < 1 || c > g_pdf.count) return;
    FetchGuard guard(-c);  // the container's own mark: members of it fetch no nested load
    if (!guard.ok) return;
    std::vector<unsigned char> data;
    std::vector<std::pair<int64_t, int64_t>> pairs;
    int64_t first = 0;
    if (!readObjectStream(c, data, pairs, &first)) return;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int64_t num = pairs[i].first;
        if (num > g_pdf.count) break;
        if (num < 1 || num == c) continue;
        PdfXrefEntry& m = g_pdf.table[num];
        // Only the members the table places here: a newer revision elsewhere stays.
        if (m.kind != 's' || m.streamObject != c || m.cached) continue;
        parseMember(data, pairs, first, i, m);
    }
}

namespace {
// The rows of the cross-reference stream `number` at offset into the entries not yet set; its
// own entry is set first unless keepOwn and the table places it already. Its /Prev in *prev
// (-1 none); 1 when the stream cannot be read.
int readXrefStreamAt(PdfFileRecord* r, int64_t offset, int32_t number, bool keepOwn, int64_t* prev) {
    *prev = -1;
    if (number < 1 || number > pdf_ObjectLimit(r->fileSize) || !pdf_GrowTable(number)) return 1;
    PdfXrefEntry& e = g_pdf.table[number];
    if (!keepOwn || e.start <= 0 || e.kind == 'f') {
        e.kind = 'n';
        e.start = offset;
        e.end = 0;
        dropCell(&e.cached);
    }
    g_pdfReader.inXrefStream = 1;
    PsObject* st = pdf_FetchObject(g_ps, number, 0);
    g_pdfReader.inXrefStream = 0;
    if (!st || st->type != PS_TDATA || !g_pdf.table[number].streamDict) return 1;
    const PsObject dict = *g_pdf.table[number].streamDict;
    std::vector<unsigned char> data;
    if (pdf_ReadDecoded(st, &dict, &data, 64 << 20) < 0) return 1;
    PsObject w, parms, index;
    if (pdf_DictGetResolved(g_ps, &dict, "W", &w) != PS_TARRAY || w.length != 3) return 1;
    int32_t widths[3];
    for (int i = 0; i < 3; ++i) {
        PsObject v;
        int64_t x;
        if (PS_ArrayGet(&w, i, &v) != 0 || !numberOf(v, &x) || x < 0 || x > 8) return 1;
        widths[i] = int32_t(x);
    }
    int32_t rowWidth = widths[0] + widths[1] + widths[2];
    if (rowWidth < 1) return 1;
    int32_t rows = int32_t(data.size() / size_t(rowWidth));
    if (pdf_DictGetResolved(g_ps, &dict, "DecodeParms", &parms) == PS_TDICT) {
        int64_t predictor = 1, columns = 1;
        dictNumber(&parms, "Predictor", &predictor);
        dictNumber(&parms, "Columns", &columns);
        if (predictor > 1) {
            if (columns < 1 || columns > (1 << 20)) return 1;
            rows = predictor <= 2 ? pdf_UndoTiffPredictor(data.data(), int32_t(data.size()), int32_t(columns), 8, 1)
                                  : pdf_UndoPngPredictors(data.data(), int32_t(data.size()), int32_t(predictor),
                                                          int32_t(columns), 1);
            rowWidth = int32_t(columns);
            if (rowWidth < widths[0] + widths[1] + widths[2]) return 1;
        }
    }
    // Every (first, count) pair of Index; without one, the whole table from 0.
    std::vector<std::pair<int64_t, int64_t>> sections;
    if (pdf_DictGetResolved(g_ps, &dict, "Index", &index) == PS_TARRAY && index.length >= 2) {
        for (int32_t i = 0; i + 1 < index.length; i += 2) {
            PsObject a, b;
            int64_t f, n;
            if (PS_ArrayGet(&index, i, &a) || PS_ArrayGet(&index, i + 1, &b) || !numberOf(a, &f) || !numberOf(b, &n))
                break;
            sections.push_back({f, n});
        }
    } else {
        int64_t size = 0;
        dictNumber(&dict, "Size", &size);
        sections.push_back({0, size > 0 ? size : rows});
    }
    int64_t row = 0;
    for (const auto& [firstNumber, n] : sections) {
        if (firstNumber < 0 || n < 0 || row >= rows) break;
        const int64_t take = std::min<int64_t>(n, rows - row);
        if (firstNumber <= PDF_MAX_OBJECT)
            pdf_FillXrefFromRows(data.data() + row * rowWidth, int32_t(take), rowWidth, widths,
                                 int32_t(firstNumber));
        row += take;
    }
    int64_t back;
    if (dictNumber(&dict, "Prev", &back) && back >= 0 && back < r->fileSize) *prev = back;
    return 0;
}
}  // namespace

int pdf_ReadXrefStreams(PdfFileRecord* r) {
    pdf_AttachReader(r);
    if (!g_pdf.table) {
        const int32_t limit = pdf_ObjectLimit(r->fileSize);
        g_pdf.tableRoom = 0;
        const int32_t count = std::min(std::max(g_pdf.count, 0), limit);
        g_pdf.count = 0;
        if (!pdf_GrowTable(count)) return 1;
    }
    int64_t offset = r->extentStart;
    int32_t number = r->xrefStreamNumber;
    std::vector<int64_t> visited;
    while (true) {
        if (std::find(visited.begin(), visited.end(), offset) != visited.end()) break;
        visited.push_back(offset);
        int64_t prev;
        if (readXrefStreamAt(r, offset, number, false, &prev) != 0) return 1;
        int32_t prevNumber = 0;
        if (prev < 0 || !pdf_FindXrefStreamAt(r->stream, prev, &prevNumber)) break;
        offset = prev;
        number = prevNumber;
    }
    // The streams' own entries were set before their rows; the ends follow from all starts.
    pdf_ComputeEnds(r->fileSize);
    return 0;
}

int pdf_ReadHybridStreams(PdfFileRecord* r, const std::vector<int64_t>& offsets) {
    pdf_AttachReader(r);
    if (!g_pdf.table) return 1;
    for (const int64_t offset : offsets) {
        int32_t number = 0;
        int64_t prev;
        if (pdf_FindXrefStreamAt(r->stream, offset, &number)) readXrefStreamAt(r, offset, number, true, &prev);
    }
    pdf_ComputeEnds(r->fileSize);
    return 0;
}

void pdf_FreeObjectCache() {
    pdf_DropContainerCache(g_pdfReader.record);
    if (!g_pdf.table) return;
    for (int32_t n = 0; n < g_pdf.tableRoom; ++n) {
        dropCell(&g_pdf.table[n].cached);
        dropCell(&g_pdf.table[n].streamDict);
    }
}

