// File-level data: the "Dgn^Nm" walk that gathers the level, font, dimension style and
// line-style tables and the views of every model, and passes every other element on.
#include "dgn8h_internal.h"

#include "vx/rmm.h"

#include <algorithm>
#include <cstring>

namespace dgn8h {

namespace {

// Walks the stream element by element and routes each by type: type 96 headers size the tables,
// type 95 entries fill their next record, type 98 gives views, and types without a case go
// straight to the caller through SendElement. Gathered carries the tables and the next free
// positions from one element to the next, so entries count only after their header. At the end the
// tables go out through SendPointer and change owner. The model table in r->table must be filled
// beforehand, or no views are kept.
DGN8H_Table* NewTable(uint32_t count, size_t record) {
    auto* t = static_cast<DGN8H_Table*>(RMM_Calloc(1, sizeof(DGN8H_Table)));
    if (!t) return nullptr;
    count = std::min(count, kTableCap);
    if (count) {
        t->entries = RMM_Calloc(count, record);
        if (!t->entries) count = 0;
    }
    t->count = count;
    return t;
}

// The table grows by `more` records (kept, the new ones zero), at most to the cap.
void Grow(DGN8H_Table* t, uint32_t more, size_t record) {
    // The sum is taken in 64 bits so that a large stored count meets the cap instead of wrapping
    // to a small one.
    const uint32_t count = uint32_t(std::min<uint64_t>(uint64_t(t->count) + more, kTableCap));
    if (count == t->count) return;
    void* grown = RMM_ReAlloc(t->entries, count, record);
    // If growing fails the old records and count stay valid, and later entries beyond them are
    // dropped.
    if (!grown) return;
    memset(static_cast<uint8_t*>(grown) + size_t(t->count) * record, 0, size_t(count - t->count) * record);
    t->entries = grown;
    t->count = count;
}

// The tables gathered so far and the index of the next record in each. latestCount is what the
// last header of whatever subtype claimed; justOpened holds from a header to the next entry;
// levelPending says that level entries are being accepted.
struct Gathered {
    DGN8H_Table* levels = nullptr;
    DGN8H_Table* fonts = nullptr;
    DGN8H_Table* dims = nullptr;
    DGN8H_Table* lineStyles = nullptr;
    DGN8H_Table* views = nullptr;
    uint32_t levelAt = 0, fontAt = 0, dimAt = 0, lineStyleAt = 0;
    uint32_t latestCount = 0;
    bool justOpened = false;
    bool levelPending = false;
    // What was not handed over (a failed record, a callback that threw) is freed here.
    ~Gathered() {
        FreeTable(HREADER_KIND_LEVEL_TABLE, levels);
        FreeTable(HREADER_KIND_FONT_TABLE, fonts);
        FreeTable(HREADER_KIND_DIMSTYLE_TABLE, dims);
        FreeTable(HREADER_KIND_LINE_STYLE_TABLE, lineStyles);
        FreeTable(HREADER_KIND_VIEW_TABLE, views);
    }
};

// The decoded entry's fixed bytes and its text (taken over) into the table's next record.
template <typename Rec, typename Text>
void TakeEntry(DGN8H_Table* t, uint32_t& at, void* data, size_t fixed, size_t textAt, Text Rec::*text) {
    if (t && at < t->count && data) {
        Rec& rec = static_cast<Rec*>(t->entries)[at];
        RMM_Free(rec.*text);
        memcpy(rec.data, data, fixed);
        // The pointer moves into the record and is zeroed in the decoded data; otherwise
        // dgn8h_Release, which the walk calls next, would free the text that the table now owns.
        memcpy(&(rec.*text), static_cast<uint8_t*>(data) + textAt, sizeof(void*));
        memset(static_cast<uint8_t*>(data) + textAt, 0, sizeof(void*));
    }
    // The position moves on even when the entry could not be stored, so later entries keep their
    // places. Without a table it stays.
    if (t && at < kTableCap) ++at;
}

void Entry(Gathered& g, const Element& e, const uint8_t* bytes, void* data, DGN8H_Linkage* links) {
    switch (e.header.subKind) {
    case 1: {
        if (!g.levelPending) break;
        // A level entry whose attribute offset equals its total size ends the level run. Right
        // after the header it leaves the gathered levels alone; after other entries it drops them.
        // Further level entries are then ignored until the next level header.
        if (e.header.attrWords == e.header.totalWords) {
            g.levelPending = false;
            if (!g.justOpened) {
                FreeTable(HREADER_KIND_LEVEL_TABLE, g.levels);
                g.levels = nullptr;
                g.levelAt = 0;
            }
            break;
        }
        if (!g.levels) g.levels = NewTable(g.latestCount, sizeof(DGN8H_LevelRecord));
        // Levels are stored only while the table has the size the last header claimed, so entries
        // under a header with another count do not touch it.
        if (g.levels && g.levels->count == std::min(g.latestCount, kTableCap)) {
            if (g.levelAt < g.levels->count) {
                auto& rec = static_cast<DGN8H_LevelRecord*>(g.levels->entries)[g.levelAt];
                memset(rec.data, 0, sizeof rec.data);
                memcpy(rec.data, bytes, size_t(std::min<uint64_t>(64, e.Length())));
                // The name comes from the first string linkage; the zeroed extra byte ends it.
                for (const DGN8H_Linkage* l = links; l; l = l->next) {
                    const uint8_t* text;
                    uint32_t n;
                    if (!StringLinkage(l, &text, &n)) continue;
                    RMM_Free(rec.name);
                    rec.name = static_cast<char*>(RMM_Calloc(1, size_t(n) + 1));
                    if (rec.name) memcpy(rec.name, text, n);
                    break;
                }
            }
            if (g.levelAt < kTableCap) ++g.levelAt;
        }
        break;
    }
    case 2: TakeEntry(g.fonts, g.fontAt, data, 16, DGN8H_PTR_95_FONT, &DGN8H_FontRecord::name); break;
    case 5: TakeEntry(g.dims, g.dimAt, data, 740, DGN8H_PTR_95_DIMSTYLE, &DGN8H_DimStyleRecord::text); break;
    case 7:
        if (g.lineStyles && g.lineStyleAt < g.lineStyles->count) {
            uint8_t* rec = static_cast<uint8_t*>(g.lineStyles->entries) + size_t(g.lineStyleAt) * DGN8H_LINE_STYLE_RECORD;
            memset(rec, 0, DGN8H_LINE_STYLE_RECORD);
            memcpy(rec, bytes, size_t(std::min<uint64_t>(DGN8H_LINE_STYLE_RECORD, e.Length())));
        }
        if (g.lineStyles && g.lineStyleAt < kTableCap) ++g.lineStyleAt;
        break;
    default: break;
    }
    g.justOpened = false;
}

void Header(Gathered& g, const Element& e, const uint8_t* bytes) {
    const uint32_t count = e.Length() >= 4 ? U32At(bytes, e.Length(), 0) : 0;
    g.latestCount = count;
    g.justOpened = true;
    switch (e.header.subKind) {
    case 1: g.levelPending = true; break;
    case 2:
    case 5: {
        DGN8H_Table*& t = e.header.subKind == 2 ? g.fonts : g.dims;
        const size_t record = e.header.subKind == 2 ? sizeof(DGN8H_FontRecord) : sizeof(DGN8H_DimStyleRecord);
        // A second header extends the table instead of replacing it, and the position runs on:
        // after 10 entries under a count of 10, a header of 5 makes 15 records and its first entry
        // goes to index 10.
        if (t) Grow(t, count, record);
        else if (count > 0) t = NewTable(count, record);
        break;
    }
    case 7:
        // The earlier table is dropped, not left behind unreferenced.
        FreeTable(HREADER_KIND_LINE_STYLE_TABLE, g.lineStyles);
        g.lineStyles = NewTable(count, DGN8H_LINE_STYLE_RECORD);
        break;
    default: break;
    }
}

void View(Gathered& g, const DGN8H_ModelTable* table, const uint8_t* data) {
    // The view table's entries may have failed to allocate: no view is kept then.
    if (!g.views || !g.views->entries || !data || !table || !table->models || table->header[2] == 0) return;
    int16_t number;
    uint32_t modelId;
    // Decoding gives type 98 a block of 272 bytes, zero-filled if the element is short, so these
    // reads stay inside it.
    memcpy(&number, data + 232, 2);
    memcpy(&modelId, data + 236, 4);
    if (number < 0 || number > 7) return;
    // A view whose model is not in the table falls to the last model. The guard above rules out
    // zero models, so this cannot wrap.
    uint32_t m = table->header[2] - 1;
    for (uint32_t i = 0; i < table->header[2]; ++i)
        if (table->models[i].modelId == modelId) {
            m = i;
            break;
        }
    if (size_t(m) * 8 + size_t(number) >= g.views->count) return;
    // Each model has eight slots in a row: view 3 of the model at index 2 goes to 2 * 8 + 3 = 19.
    // A later view with the same model and number overwrites the earlier one.
    memcpy(static_cast<uint8_t*>(g.views->entries) + (size_t(m) * 8 + size_t(number)) * DGN8H_VIEW_RECORD, data,
           DGN8H_VIEW_RECORD);
}

} // namespace

// `kind` must match the table, since it alone tells the record type; only levels, fonts and
// dimension styles own a text per record.
void FreeTable(uint32_t kind, DGN8H_Table* t) {
    if (!t) return;
    for (uint32_t i = 0; t->entries && i < t->count; ++i) {
        if (kind == HREADER_KIND_LEVEL_TABLE) RMM_Free(static_cast<DGN8H_LevelRecord*>(t->entries)[i].name);
        if (kind == HREADER_KIND_FONT_TABLE) RMM_Free(static_cast<DGN8H_FontRecord*>(t->entries)[i].name);
        if (kind == HREADER_KIND_DIMSTYLE_TABLE) RMM_Free(static_cast<DGN8H_DimStyleRecord*>(t->entries)[i].text);
    }
    RMM_Free(t->entries);
    RMM_Free(t);
}

int32_t dgn8h_DeliverFileLevelData(Reader* r, OBJ_Object* file, HReaderEnumBlock* b) {
    StreamHold hold(dgn8h_StreamOpen(file, "Dgn^Nm", kPartHeader, true));
    Stream* s = hold.s;
    const DGN8H_ModelTable* table = r->table;
    const uint32_t models = table && table->models ? table->header[2] : 0;
    int32_t is3D = 0;
    // One 3D model is enough to have every element of this stream decoded as 3D; the releases
    // below use the same flag.
    for (uint32_t i = 0; i < models; ++i) is3D |= table->models[i].is3D & 1;
    Gathered g;
    if (table) {
        g.views = static_cast<DGN8H_Table*>(RMM_Calloc(1, sizeof(DGN8H_Table)));
        if (g.views && models) {
            g.views->entries = RMM_Calloc(size_t(models) * 8, DGN8H_VIEW_RECORD);
            g.views->count = g.views->entries ? models * 8 : 0;
        }
    }
    r->status = 1;
    int32_t result = 0;
    bool failed = false;
    Element e;
    while (s && r->status == 1) {
        if ((result = dgn8h_ReadElementHeader(s, &e)) != 0) break;
        const uint64_t n = e.Length();
        // An element too big for the reader's buffer is passed over without being decoded or sent.
        if (n > r->bufferSize) {
            if ((result = dgn8h_StreamSkip(s, n)) != 0) break;
            continue;
        }
        if ((result = dgn8h_StreamRead(s, r->buffer, n)) != 0) break;
        void* data = dgn8h_Decode(&e.header, n, is3D, r->buffer);
        DGN8H_Linkage* links = dgn8h_ParseLinkages(r->buffer + e.dataLength, e.linkageLength);
        bool send = false;
        switch (e.header.type) {
        case 9: r->activeModelId = n > 560 ? r->buffer[560] : 0; break;
        case 5: send = e.header.subKind == 1; break;
        case 96: Header(g, e, r->buffer); break;
        case 95: Entry(g, e, r->buffer, data, links); break;
        case 98: View(g, table, static_cast<const uint8_t*>(data)); break;
        default: send = true; break;
        }
        if (send) {
            // Once sent, the data and linkages are the receiver's and must not be touched here. If
            // sending fails they are still ours and are freed, and no table goes out.
            if (!SendElement(r, b, &e, data, links)) {
                dgn8h_Release(&e.header, is3D, &data);
                dgn8h_ReleaseLinkages(&links);
                result = HREADER_ERR_MEMORY;
                failed = true;
                break;
            }
        } else {
            dgn8h_Release(&e.header, is3D, &data);
            dgn8h_ReleaseLinkages(&links);
        }
    }
    // Sent whatever the status, in this order; each is the receiver's from its call on, and
    // one not sent is freed with the rest.
    bool sent = !failed;
    // The slot is emptied before the call, so a callback that throws cannot have its table freed
    // again by Gathered. On failure the table is put back for Gathered to free, and the later ones
    // are not sent.
    auto send = [&](DGN8H_Table*& t, uint32_t kind, bool always) {
        if (!sent || (!t && !always)) return;
        DGN8H_Table* given = t;
        t = nullptr;
        if (!SendPointer(r, b, kind, given)) {
            t = given;
            sent = false;
        }
    };
    // The level table is announced even when it is null; the others only when they exist.
    send(g.levels, HREADER_KIND_LEVEL_TABLE, true);
    send(g.lineStyles, HREADER_KIND_LINE_STYLE_TABLE, false);
    send(g.views, HREADER_KIND_VIEW_TABLE, false);
    send(g.fonts, HREADER_KIND_FONT_TABLE, false);
    send(g.dims, HREADER_KIND_DIMSTYLE_TABLE, false);
    return sent ? result : HREADER_ERR_MEMORY;
}

} // namespace dgn8h
