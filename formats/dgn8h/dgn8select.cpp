// The model table and the selectors: what one enumeration delivers, and which model a "Model: "
// or "Page: " selector names.
#include "dgn8h_internal.h"

#include "vx/cfg.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace dgn8h {

namespace {

// Answers one selector of an enumeration by bringing the reader's model table into place, picking
// a model and delivering its elements. dgn8h_HandleSelector reopens the file as OLE storage, has
// DeliverModelTable read and send the table when the reader holds none or it is asked for, then
// sends the file-level data and the model's elements as the selector needs. The table stays in
// r->table between calls, and both the "Model: " and "Page: " searches index it, so it must be
// there before a model is chosen. A file without the index storage gets a table of one model named
// "Default".
DGN8H_ModelTable* DefaultTable(OBJ_Object* file) {
    auto* t = static_cast<DGN8H_ModelTable*>(RMM_Calloc(1, sizeof(DGN8H_ModelTable)));
    if (!t) return nullptr;
    t->header[1] = 64;
    t->models = static_cast<DGN8H_ModelEntry*>(RMM_Calloc(1, sizeof(DGN8H_ModelEntry)));
    if (!t->models) return t;
    // Counted once the entry exists, so a table whose entry could not be allocated reports no
    // models.
    t->header[2] = 1;
    DGN8H_ModelEntry& m = t->models[0];
    int32_t is3D = 0;
    dgn8h_Is3DModel(file, 0, &is3D);
    m.is3D = uint8_t(is3D ? 1 : 0);
    m.nameBytes = 14;
    static const char kName[] = "Default";
    // Seven two-byte characters make the 14 of nameBytes, and the last two of these 16 bytes end
    // the text.
    m.name = static_cast<uint8_t*>(RMM_Calloc(1, 16));
    if (m.name)
        for (int i = 0; i < 7; ++i) m.name[2 * i] = uint8_t(kName[i]);
    return t;
}

// A text of `bytes` bytes and two zero bytes after it; false when the stream ends first.
bool ReadText(Stream* s, uint16_t bytes, uint8_t** out) {
    *out = static_cast<uint8_t*>(RMM_Calloc(1, size_t(bytes) + 2));
    if (!*out) return false;
    // After a short read the block stays in *out for the caller to free. A length of 0 succeeds
    // even at the stream's end.
    return dgn8h_StreamRead(s, *out, bytes) == 0;
}

// NULL when the header cannot be read.
DGN8H_ModelTable* ReadModelTable(OBJ_Object* file) {
    OBJ_Object* index = nullptr;
    if (FLR_OpenOleStorageInStorageFile(file, "Dgn^Ix", FLR_READ, &index) != 0) return DefaultTable(file);
    Stream* s = dgn8h_StreamOpen(index, "Dgn~Mix", 0, false);
    FLR_Close(index);
    if (!s) return nullptr;
    auto* t = static_cast<DGN8H_ModelTable*>(RMM_Calloc(1, sizeof(DGN8H_ModelTable)));
    uint8_t head[16];
    // A missing "Dgn~Mix" shows up here: dgn8h_StreamOpen still returns a stream, and its first
    // read fails.
    if (!t || dgn8h_StreamRead(s, head, 16) != 0) {
        RMM_Free(t);
        dgn8h_StreamDestroy(s);
        return nullptr;
    }
    memcpy(t->header, head, 16);
    const uint32_t wanted = std::min<uint32_t>(t->header[2], kTableCap);
    uint32_t read = 0, room = 0;
    while (read < wanted) {
        // Room goes 16, 32, 64 and so on, cut to the count: for 40 entries it is 16, 32, 40.
        if (read == room) {
            // Grown as entries arrive: the stored count alone sizes nothing.
            const uint32_t more = std::min<uint32_t>(wanted, room ? room * 2 : 16);
            auto* grown = static_cast<DGN8H_ModelEntry*>(RMM_ReAlloc(t->models, more, sizeof(DGN8H_ModelEntry)));
            if (!grown) break;
            t->models = grown;
            room = more;
        }
        DGN8H_ModelEntry& m = t->models[read];
        // If the name cannot be read, the second ReadText is not reached, and the cleanup below
        // needs secondText to be null.
        memset(&m, 0, sizeof m);
        if (dgn8h_StreamRead(s, &m, 32) != 0) break;
        m.is3D &= 1;
        if (!ReadText(s, m.nameBytes, &m.name) || !ReadText(s, m.secondTextBytes, &m.secondText)) {
            RMM_Free(m.name);
            RMM_Free(m.secondText);
            break;
        }
        ++read;
        // entrySize covers the 32 fixed bytes, both texts and padding: 80 with texts of 14 and 10
        // leaves 24 to skip. Signed 64-bit arithmetic lets a size that is too small come out
        // negative and skip nothing.
        const int64_t pad = int64_t(m.entrySize) - m.nameBytes - m.secondTextBytes - 32;
        if (pad > 0 && dgn8h_StreamSkip(s, uint64_t(pad)) != 0) break;
    }
    // The count becomes the number of complete entries, so a stream that ends early still gives a
    // table whose loops stay inside models.
    t->header[2] = read;
    dgn8h_StreamDestroy(s);
    return t;
}

void DeliverModelTable(Reader* r, OBJ_Object* file, HReaderEnumBlock* b) {
    r->status = -1;
    const bool fresh = !r->table;
    if (fresh) r->table = ReadModelTable(file);
    const int32_t active = dgn8h_ActiveModelId(r, file);
    if (!r->table) return;
    r->table->activeModelId = uint32_t(active);
    if (!SendPointer(r, b, HREADER_KIND_MODEL_TABLE, r->table)) {
        r->status = -1;
        // A table read here and never received is nobody's: freed, and read again next time.
        if (fresh) {
            FreeModelTable(r->table);
            r->table = nullptr;
        }
    }
}

// Blanks, a sign and digits, as a C library's atoi reads them (saturating).
int64_t PageNumber(const char* p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t n = 0;
    // Clamping at each digit keeps the product within 64 bits: "99999999999" ends as 2147483647.
    // Text without digits gives 0, the first page.
    for (; *p >= '0' && *p <= '9'; ++p) n = std::min<int64_t>(n * 10 + (*p - '0'), INT32_MAX);
    return negative ? -n : n;
}

uint32_t ModelCount(const Reader* r) { return r->table && r->table->models ? r->table->header[2] : 0; }

} // namespace

int32_t dgn8h_HandleSelector(Reader* r, HReaderEnumBlock* b) {
    if (!r->buffer) return HREADER_ERR_MEMORY;
    char full[FLR_FULLNAME_SIZE + 16] = {};
    if (!FLR_GetFullFilename(b->file, full)) return HREADER_ERR_NOT_STORAGE;
    OBJ_Object* file = nullptr;
    if (FLR_OpenOleStorageFile(full, FLR_READ, &file) != 0 || !file) return HREADER_ERR_NOT_STORAGE;
    // Closes the reopened storage on each return below.
    struct Hold {
        OBJ_Object* h;
        ~Hold() { FLR_Close(h); }
    } hold{file};
    char selector[HREADER_SELECTOR_SIZE];
    memcpy(selector, b->selector, sizeof selector);
    selector[sizeof selector - 1] = 0;
    r->status = 1;
    const bool modelTable = strcmp(selector, "ModelTable") == 0;
    const bool fileLevel = strcmp(selector, "FileLevelData") == 0;
    // Whatever the selector, a reader without a table gets one first; "ModelTable" sends the kept
    // one again.
    if (!r->table || modelTable) DeliverModelTable(r, file, b);
    if (!modelTable) {
        if (!r->fileLevelDelivered || fileLevel) {
            dgn8h_DeliverFileLevelData(r, file, b);
            // Set after the delivery, since a receiver may read the flag to tell file-level
            // elements from a model's, as the fuzz targets' Sink does.
            r->fileLevelDelivered = true;
        }
        if (!fileLevel) {
            const uint32_t count = ModelCount(r);
            // currentModel is an index into the table, not a model id. The active model is the
            // default, and index 0 when no id matches.
            r->currentModel = 0;
            for (uint32_t i = 0; i < count; ++i)
                if (int64_t(r->table->models[i].modelId) == int64_t(r->activeModelId)) {
                    r->currentModel = int32_t(i);
                    break;
                }
            if (strncmp(selector, "Model: ", 7) == 0) {
                const char* wanted = selector + 7;
                // An empty name means the first model, not the active one; a name that matches
                // nothing leaves the active one.
                if (!*wanted) {
                    r->currentModel = 0;
                } else {
                    for (uint32_t i = 0; i < count; ++i) {
                        const DGN8H_ModelEntry& m = r->table->models[i];
                        char narrow[512] = {};
                        // The bound takes in the two zero bytes ReadText adds, and 511 leaves
                        // narrow its final zero.
                        for (uint32_t k = 0; m.name && k < 511 && k * 2 + 1 < uint32_t(m.nameBytes) + 2; ++k) {
                            if (!m.name[2 * k] && !m.name[2 * k + 1]) break;
                            // Only the low byte of each character is compared, so U+0141 matches
                            // "A" (0x41).
                            narrow[k] = char(m.name[2 * k]);
                        }
                        // The limit is what fits in a selector behind "Model: ", so a longer name
                        // can match by that much of its start.
                        if (strncmp(narrow, wanted, HREADER_SELECTOR_SIZE - 7 - 1) == 0) {
                            r->currentModel = int32_t(i);
                            break;
                        }
                    }
                }
            }
            if (strncmp(selector, "Page: ", 6) == 0) {
                int64_t n = PageNumber(selector + 6);
                const auto* settings = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
                const int16_t multipage = settings ? settings->dgnMultipage : 1;
                // Read as a 16-bit value, as the setting was once stored.
                const int32_t multiView = settings ? int16_t(settings->dgnMultiView) : 0;
                if (multipage != 0) {
                    for (uint32_t i = 0; i < count && n >= 0; ++i) {
                        const DGN8H_ModelEntry& m = r->table->models[i];
                        // With a 3D model of 8 pages before a 2D one, pages 0 to 7 name the first,
                        // and page 8 becomes 0 after the subtraction and names the second. A
                        // negative page or one past the end leaves the active model.
                        const int64_t span = (m.is3D && m.modelType == 0 && multiView == 1) ? 8 : 1;
                        if (n < span) {
                            r->currentModel = int32_t(i);
                            break;
                        }
                        n -= span;
                    }
                }
            }
            dgn8h_DeliverModelElements(r, file, b);
        }
    }
    return r->status == 0 || r->status == 1 ? 0 : r->status;
}

} // namespace dgn8h
