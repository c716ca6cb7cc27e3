// The reader object, element framing (header, range block, data, linkages), the linkage list,
// the records handed to the callback and the two small storage walks: a model's 2D/3D test and
// the active model id of the design header.
#include "dgn8h_internal.h"

#include "vx/flr.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace dgn8h {

// The header is read from the stream straight into this struct, so a padded or resized field would
// shift every later read.
static_assert(sizeof(DGN8H_ElementHeader) == 36, "the stored element header");
static_assert(sizeof(HReaderElementRecord) == sizeof(HReaderRecord) + 4 * sizeof(void*), "four pointers");
static_assert(sizeof(HReaderRangeRecord) == sizeof(HReaderRecord) + 48, "six doubles");

// Decides framing as well as kind: for these types ReadElementHeader takes 72 bytes off the front
// of the data as the range block. A type wrongly listed would lose its first data bytes to the
// range.
bool IsRangeType(uint32_t t) {
    return (t >= 1 && t <= 4) || (t >= 6 && t <= 8) || (t >= 10 && t <= 19) || (t >= 21 && t <= 24) || t == 27 ||
           (t >= 33 && t <= 37) || t == 87 || t == 88 || (t >= 101 && t <= 103) || t == 105;
}

int32_t dgn8h_ReadElementHeader(Stream* s, Element* e) {
    e->hasRange = false;
    e->dataLength = e->linkageLength = 0;
    if (dgn8h_StreamRead(s, &e->header, sizeof e->header) != 0) return -1;
    // Both lengths count 16-bit words and are widened first, so the doubling runs in 64 bits. With
    // attrWords 60 and totalWords 70, the data is 60 * 2 - 32 = 88 bytes and the linkages are 20.
    // For a range type the block then takes 72, leaving 16 bytes of data.
    const uint64_t attr = e->header.attrWords, total = e->header.totalWords;
    // A damaged header whose lengths would wrap ends the walk.
    if (attr * 2 < 32 || total < attr) return -1;
    e->dataLength = attr * 2 - 32;
    e->linkageLength = (total - attr) * 2;
    // Data shorter than 72 bytes stays whole, and hasRange remains false.
    if (IsRangeType(e->header.type) && e->dataLength >= 72) {
        if (dgn8h_StreamRead(s, e->range, sizeof e->range) != 0) return -1;
        e->hasRange = true;
        e->dataLength -= 72;
    }
    return 0;
}

DGN8H_Linkage* dgn8h_ParseLinkages(const uint8_t* bytes, uint64_t length) {
    DGN8H_Linkage* first = nullptr;
    DGN8H_Linkage** tail = &first;
    uint64_t at = 0;
    // The span is checked before `at` advances, so `at` never passes `length` and the unsigned
    // subtraction cannot wrap.
    while (bytes && length - at > 4) {
        const uint8_t words = bytes[at];
        // The count byte leaves out the linkage's first word: 5 words span 12 bytes, 4 of them
        // header and 8 payload. The minimum of 2 words gives 6 bytes, so the payload is never
        // empty.
        const uint64_t span = uint64_t(words) * 2 + 2;
        if (words < 2 || length - at < span) break;
        auto* node = static_cast<DGN8H_Linkage*>(RMM_Calloc(1, sizeof(DGN8H_Linkage)));
        // Running out of memory ends the list early; the nodes linked so far are still returned.
        if (!node) break;
        node->data = static_cast<uint8_t*>(RMM_Alloc(1, span - 4));
        if (!node->data) {
            RMM_Free(node);
            break;
        }
        node->words = words;
        node->flags = bytes[at + 1];
        node->linkageId = U16At(bytes, length, at + 2);
        memcpy(node->data, bytes + at + 4, span - 4);
        *tail = node;
        tail = &node->next;
        at += span;
    }
    return first;
}

bool StringLinkage(const DGN8H_Linkage* l, const uint8_t** text, uint32_t* length) {
    if (!l || l->linkageId != DGN8H_STRING_LINKAGE || !l->data) return false;
    // Matches the payload size that ParseLinkages allocated (span - 4). The stored text length is
    // cut to what follows the first 8 bytes: with 10 words the payload is 18 bytes, so a stored
    // length of 40 gives 10. The text points into the node and lives only as long as it does.
    const uint64_t bytes = uint64_t(l->words) * 2 - 2;
    const uint32_t n = U32At(l->data, bytes, 4);
    *text = l->data + 8;
    *length = bytes >= 8 ? uint32_t(std::min<uint64_t>(n, bytes - 8)) : 0;
    return true;
}

Reader* CreateReader() {
    void* at = RMM_Calloc(1, sizeof(Reader));
    if (!at) return nullptr;
    // Construction is needed on top of the zeroed memory: it sets status to 1 and both model
    // fields to -1, and the walks depend on those values.
    Reader* r = new (at) Reader;
    r->buffer = static_cast<uint8_t*>(RMM_Alloc(1, kElementBuffer));
    // A failed buffer does not fail the creation; the reader then has a null buffer of size 0.
    r->bufferSize = r->buffer ? kElementBuffer : 0;
    return r;
}

void DestroyReader(Reader* r) {
    if (!r) return;
    RMM_Free(r->buffer);
    r->~Reader();
    RMM_Free(r);
}

namespace {

// "Dgn-Md" / "#%06x": the model's storage, NULL when either is missing.
OBJ_Object* OpenModelStorage(OBJ_Object* file, uint32_t modelId) {
    OBJ_Object* models = nullptr;
    if (FLR_OpenOleStorageInStorageFile(file, "Dgn-Md", FLR_READ, &models) != 0) return nullptr;
    char name[16];
    // Lowercase hex padded to six digits: model 18 opens "#000012". The largest id needs eight
    // digits, which still fits the 16 bytes.
    snprintf(name, sizeof name, "#%06x", modelId);
    OBJ_Object* model = nullptr;
    if (FLR_OpenOleStorageInStorageFile(models, name, FLR_READ, &model) != 0) model = nullptr;
    // Only the parent is closed here; the returned model storage is the caller's to close.
    FLR_Close(models);
    return model;
}

template <typename Fn>
bool SendRecord(Reader* r, HReaderEnumBlock* b, uint32_t kind, size_t bytes, uint32_t payload, Fn fill) {
    // `bytes` is the whole allocation, while `payload` is the figure the receiver sees in `size`.
    // The callback's answer replaces the reader's status, and the element loops run only while
    // that is 1. A callback that stops the walk therefore still gives true here.
    auto* head = static_cast<HReaderRecord*>(RMM_Calloc(1, bytes));
    if (!head) return false;
    // Frees the record even when the callback throws, so the receiver must not keep a pointer to
    // it.
    struct Hold {
        void* p;
        ~Hold() { RMM_Free(p); }
    } hold{head};
    head->userData = b->userData;
    head->kind = kind;
    head->size = payload;
    fill(head);
    r->status = b->callback(head);
    return true;
}

} // namespace

OBJ_Object* ModelStorage(OBJ_Object* file, uint32_t modelId) { return OpenModelStorage(file, modelId); }

bool SendPointer(Reader* r, HReaderEnumBlock* b, uint32_t kind, void* pointer) {
    return SendRecord(r, b, kind, sizeof(HReaderPointerRecord), sizeof(void*),
                      [&](HReaderRecord* h) { reinterpret_cast<HReaderPointerRecord*>(h)->pointer = pointer; });
}

bool SendValue(Reader* r, HReaderEnumBlock* b, uint32_t kind, uint32_t value) {
    return SendRecord(r, b, kind, sizeof(HReaderValueRecord), 4,
                      [&](HReaderRecord* h) { reinterpret_cast<HReaderValueRecord*>(h)->value = value; });
}

bool SendRange(Reader* r, HReaderEnumBlock* b, const double low[3], const double high[3]) {
    return SendRecord(r, b, HREADER_KIND_MODEL_RANGE, sizeof(HReaderRangeRecord), 48, [&](HReaderRecord* h) {
        auto* rec = reinterpret_cast<HReaderRangeRecord*>(h);
        memcpy(rec->low, low, sizeof rec->low);
        memcpy(rec->high, high, sizeof rec->high);
    });
}

bool SendElement(Reader* r, HReaderEnumBlock* b, Element* e, void* data, DGN8H_Linkage* linkages) {
    // Header and range point into the caller's Element and hold only during the callback. Data and
    // linkages pass to the receiver: the callers release them only when this returns false.
    return SendRecord(r, b, HREADER_KIND_ELEMENT, sizeof(HReaderElementRecord), 4 * sizeof(void*), [&](HReaderRecord* h) {
        auto* rec = reinterpret_cast<HReaderElementRecord*>(h);
        rec->header = &e->header;
        rec->range = e->hasRange ? e->range : nullptr;
        rec->data = data;
        rec->linkages = linkages;
    });
}

int32_t dgn8h_Is3DModel(OBJ_Object* file, uint32_t modelId, int32_t* is3D) {
    *is3D = 0;
    // Walks "Dgn^G" until an element settles the question by its type or data length. If the
    // stream ends first, the result is 0 and the model counts as 2D.
    OBJ_Object* model = OpenModelStorage(file, modelId);
    if (!model) return -1;
    Stream* s = dgn8h_StreamOpen(model, "Dgn^G", kPartHeader, true);
    FLR_Close(model);
    if (!s) return -1;
    int32_t result = 0;
    Element e;
    while (dgn8h_ReadElementHeader(s, &e) == 0) {
        const uint32_t t = e.header.type;
        uint64_t count = 0;
        uint64_t rest = e.Length();
        // These types begin with a point count, which is needed to tell the sizes apart. The 4
        // bytes read here come off `rest` so that the skip lands on the next header.
        if ((t == 4 || t == 6 || t == 11) && e.dataLength >= 4) {
            uint8_t word[4];
            if ((result = dgn8h_StreamRead(s, word, 4)) != 0) break;
            count = U32At(word, 4, 0);
            rest -= 4;
        }
        // Skipped before deciding, so an element whose bytes cannot be passed over returns an
        // error and leaves *is3D at 0.
        if ((result = dgn8h_StreamSkip(s, rest)) != 0) break;
        const uint64_t d = e.dataLength;
        int32_t decided = -1;
        switch (t) {
        case 2: decided = d > 88; break;
        case 3: decided = d > 32; break;
        case 4:
        case 6:
        // The limit is 16 bytes a point plus 8: for 5 points it is 88, so 88 bytes or fewer mean
        // 2D and anything longer means 3D.
        case 11: decided = d > count * 16 + 8; break;
        case 15: decided = d > 40; break;
        case 16: decided = d > 56; break;
        case 18:
        case 19:
        case 23:
        case 24:
        // The mere presence of one of these types makes the model 3D, whatever its length.
        case 25: decided = 1; break;
        default: break;
        }
        if (decided >= 0) {
            *is3D = decided;
            break;
        }
    }
    dgn8h_StreamDestroy(s);
    return result;
}

int32_t dgn8h_ActiveModelId(Reader* r, OBJ_Object* file) {
    if (r->activeModelId != -1) return r->activeModelId;
    // Set before the stream is opened, so a failed lookup is remembered as model 0 and not tried
    // again.
    r->activeModelId = 0;
    Stream* s = dgn8h_StreamOpen(file, "Dgn^Nm", kPartHeader, true);
    if (!s) return 0;
    Element e;
    while (r->buffer && dgn8h_ReadElementHeader(s, &e) == 0) {
        const uint64_t n = e.Length();
        // The first element of type 9 that fits the buffer ends the search; larger ones are
        // skipped like other types.
        if (n <= r->bufferSize && e.header.type == 9) {
            if (dgn8h_StreamRead(s, r->buffer, n) != 0) break;
            // One byte holds the id, so it lies between 0 and 255; a shorter element gives 0.
            r->activeModelId = n > 560 ? r->buffer[560] : 0;
            break;
        }
        if (dgn8h_StreamSkip(s, n) != 0) break;
    }
    dgn8h_StreamDestroy(s);
    return r->activeModelId;
}

} // namespace dgn8h
