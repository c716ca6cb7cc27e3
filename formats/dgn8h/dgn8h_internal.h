// The DGN V8 storage reader's own parts: the compressed streams, the reader object, element
// framing, the storage walks and the element decoder.
#pragma once

#include "vx/dgn8h.h"
#include "vx/obj.h"

#include <cstdint>
#include <zlib.h>

namespace dgn8h {

constexpr uint32_t kChunk = 16384;
constexpr uint32_t kPartHeader = 16;
constexpr uint32_t kElementBuffer = 64000;
// What one element may claim in the model pass, which alone reads elements past the buffer.
constexpr uint64_t kLargestElement = 16u << 20;
constexpr uint32_t kTableCap = 65535;
constexpr size_t kPendingSize = 1024;
constexpr int64_t kUnsetLow = INT64_MIN;
constexpr int64_t kUnsetHigh = INT64_MAX;

// A sequential reader over one deflated stream, single or in numbered parts.
struct Stream {
    OBJ_Object* storage = nullptr; // parted: the storage of the parts
    OBJ_Object* stream = nullptr;  // the open single stream or current part
    int32_t part = -1;
    bool parted = false;
    uint32_t inChunk = kChunk, outChunk = kChunk;
    uint32_t chunk = kChunk;   // the output chunk asked for at the open
    uint32_t headerSize = 0;
    uint32_t readPos = 0;
    uint8_t* in = nullptr;
    uint8_t* out = nullptr;
    z_stream z{};
    bool inflating = false;
    // Kept: the chunks inflated so far stay, in order (the one being filled is `out`), so that
    // a rewind after a walk to the end replays them instead of inflating again; replaying:
    // reads come from them, each freed once read (`out` is the one being read).
    bool keep = false;
    bool replaying = false;
    bool ended = false;   // a read ran past the last byte the parts give
    uint64_t keptBytes = 0, keptLimit = 0;
    int32_t keptCount = 0, replayAt = 0;
    uint8_t* kept[64] = {};
    uint32_t keptLength[64] = {};
};

Stream* dgn8h_StreamOpen(OBJ_Object* storage, const char* name, uint32_t headerSize, bool parted,
                         uint32_t inChunk = kChunk, uint32_t outChunk = kChunk);
int32_t dgn8h_StreamRead(Stream* s, void* destination, uint64_t n);
int32_t dgn8h_StreamSkip(Stream* s, uint64_t n);
// The next n bytes in place, passed over, when a replayed stream holds them together; else
// NULL and nothing read.
const uint8_t* dgn8h_StreamView(Stream* s, uint64_t n);
int32_t dgn8h_StreamRewind(Stream* s);
// Keeps what the next walk inflates for the walk after the rewind that follows it.
// `expected`, the parts' own count of their bytes, sizes the buffer (a hint: it may be wrong).
void dgn8h_StreamKeep(Stream* s, int64_t expected);
int64_t dgn8h_StreamTotalCount(Stream* s);
void dgn8h_StreamDestroy(Stream* s);

// Destroys its stream however the walk that holds it ends (a callback may throw).
struct StreamHold {
    Stream* s;
    explicit StreamHold(Stream* stream) : s(stream) {}
    ~StreamHold() { dgn8h_StreamDestroy(s); }
    StreamHold(const StreamHold&) = delete;
    StreamHold& operator=(const StreamHold&) = delete;
};

// One element's framing as read.
struct Element {
    DGN8H_ElementHeader header{};
    int64_t range[9]{};
    bool hasRange = false;
    uint64_t dataLength = 0;
    uint64_t linkageLength = 0;
    uint64_t Length() const { return dataLength + linkageLength; }
};

bool IsRangeType(uint32_t type);
// 0, or -1 when the stream ends or the header's lengths do not add up.
int32_t dgn8h_ReadElementHeader(Stream* s, Element* e);
DGN8H_Linkage* dgn8h_ParseLinkages(const uint8_t* bytes, uint64_t length);
// The text of a string linkage (not terminated) and its length; false for other linkages.
bool StringLinkage(const DGN8H_Linkage* l, const uint8_t** text, uint32_t* length);

struct Reader {
    uint8_t* buffer = nullptr;
    uint32_t bufferSize = 0;
    char pending[kPendingSize] = {};
    DGN8H_ModelTable* table = nullptr;
    int32_t currentModel = -1;
    int32_t activeModelId = -1;
    bool fileLevelDelivered = false;
    int32_t status = 1;
};

Reader* CreateReader();
void DestroyReader(Reader* r);

// "Dgn-Md" / "#%06x" of the model id: its open storage, NULL when either is missing.
OBJ_Object* ModelStorage(OBJ_Object* file, uint32_t modelId);
// The 2D/3D test: the last skip's result, *is3D 1 for a 3D model.
int32_t dgn8h_Is3DModel(OBJ_Object* file, uint32_t modelId, int32_t* is3D);
int32_t dgn8h_ActiveModelId(Reader* r, OBJ_Object* file);
int32_t dgn8h_HandleSelector(Reader* r, HReaderEnumBlock* block);
int32_t dgn8h_DeliverFileLevelData(Reader* r, OBJ_Object* file, HReaderEnumBlock* block);
int32_t dgn8h_DeliverModelElements(Reader* r, OBJ_Object* file, HReaderEnumBlock* block);

void* dgn8h_Decode(const DGN8H_ElementHeader* header, uint64_t length, int32_t is3D, const uint8_t* buffer);
void dgn8h_Release(const DGN8H_ElementHeader* header, int32_t is3D, void** data);
void dgn8h_ReleaseLinkages(DGN8H_Linkage** first);
// Frees a table of a record kind (6, 7, 9, 10, 11) with its entries' texts, as its receiver does.
void FreeTable(uint32_t kind, DGN8H_Table* table);
// Frees a model table, its entries and their texts.
void FreeModelTable(DGN8H_ModelTable* table);

// Records: sends one (allocated and freed around the call) and takes the answer as the status;
// false when the record cannot be allocated.
bool SendPointer(Reader* r, HReaderEnumBlock* b, uint32_t kind, void* pointer);
bool SendValue(Reader* r, HReaderEnumBlock* b, uint32_t kind, uint32_t value);
bool SendRange(Reader* r, HReaderEnumBlock* b, const double low[3], const double high[3]);
bool SendElement(Reader* r, HReaderEnumBlock* b, Element* e, void* data, DGN8H_Linkage* linkages);

// Little-endian fields of a byte block, 0 past its end.
inline uint32_t U32At(const uint8_t* p, uint64_t length, uint64_t at) {
    if (at + 4 > length) return 0;
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}
inline uint16_t U16At(const uint8_t* p, uint64_t length, uint64_t at) {
    if (at + 2 > length) return 0;
    return uint16_t(p[at] | p[at + 1] << 8);
}

} // namespace dgn8h
