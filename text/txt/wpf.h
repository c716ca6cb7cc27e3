// WordPerfect 5 and 6 documents read into code trees, and the token writers that hand them
// to the formatted-text library. The byte reader, the colour list and the token blocks are
// shared by both versions.
//
// Ownership: a document owns its nodes, packets and colours; a source owns its document and
// its token blocks. Tokens point into the document's bytes, so both live until the source is
// freed.
#pragma once

#include "vx/etx_token.h"
#include "vx/flr.h"
#include "vx/obj.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace txt::wpf {

// The buffered byte reader over a storage; offsets are file positions.
struct WpfStream {
    OBJ_Object* file = nullptr;
    int64_t first = 0;   // file position of buf[0]
    uint16_t index = 0;  // read index into buf
    uint16_t count = 0;  // valid bytes in buf
    int64_t size = 0;    // the storage's length, for bounds on what is kept
    uint8_t buf[256] = {};
};

void WpfStream_Open(WpfStream* s, OBJ_Object* file);
uint16_t WpfStream_Read(WpfStream* s, void* out, uint16_t n);
int64_t WpfStream_Seek(WpfStream* s, int64_t offset, int mode);  // 1 absolute, 2 relative
uint8_t WpfStream_Peek(WpfStream* s, int k);
inline int64_t WpfStream_Tell(const WpfStream* s) { return s->first + s->index; }

struct WpfColour {
    uint16_t number = 0;
    uint8_t red = 0, green = 0, blue = 0;
    WpfColour* next = nullptr;
};

WpfColour* WpfColour_Find(WpfColour* list, uint8_t r, uint8_t g, uint8_t b);
WpfColour* WpfColour_Add(WpfColour** list, uint8_t r, uint8_t g, uint8_t b);
void WpfColour_Number(WpfColour* list, uint16_t first);
void WpfColour_Free(WpfColour** list);

// Little-endian reads of a node's data; 0 when the data is too short to hold them.
inline uint16_t U16(const std::vector<uint8_t>& d, size_t at) {
    return at + 2 <= d.size() ? uint16_t(d[at] | d[at + 1] << 8) : 0;
}
inline int16_t I16(const std::vector<uint8_t>& d, size_t at) { return int16_t(U16(d, at)); }
inline uint8_t Byte(const std::vector<uint8_t>& d, size_t at) { return at < d.size() ? d[at] : 0; }
inline bool Has(const std::vector<uint8_t>& d, size_t bytes) { return d.size() >= bytes; }
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
// WordPerfect units (1/1200 inch) in twips.
inline int32_t Twips(int32_t wpu) { return wpu * 6 / 5; }

// ---- WordPerfect 5 ----

enum WpfKind { kControl = 0, kRun = 1, kSingle = 2, kFixed = 3, kVariable = 4 };

struct WpfNode {
    int32_t kind = 0;
    uint8_t code = 0;
    uint16_t length = 0;         // bytes kept (1 for kinds 0 and 2)
    std::vector<uint8_t> data;   // from the code byte on (kinds 1, 3, 4)
    WpfNode* children = nullptr; // headers, footers and comments
    WpfNode* next = nullptr;
    uint8_t sub() const { return Byte(data, 1); }
};

struct WpfField {
    const uint8_t* text = nullptr;
    uint16_t length = 0;
};

struct WpfFont {
    uint16_t tag = 0;
    uint8_t descriptor[86] = {};
};

struct WpfDocument {
    uint8_t prefix[16] = {};
    bool encrypted = false;
    bool hasSummary = false;
    std::vector<uint8_t> summary;
    WpfField fields[10];
    std::vector<WpfFont> fonts;
    std::vector<uint8_t> pool;
    WpfColour* colours = nullptr;
    std::vector<WpfNode*> chunks;  // each the first node of a list cut after its last node
    std::deque<WpfNode> nodes;     // every node; freed with the document
};

WpfDocument* WpfDoc_Open(OBJ_Object* file, int64_t limit);
void WpfDoc_Free(WpfDocument* doc);
// Appends the nodes of one level to *tail; depth counts the embedded levels above it.
void WpfDoc_ParseCodes(WpfDocument* doc, WpfStream* s, int64_t budget, WpfNode** head, int depth);

// ---- Token blocks, shared by both writers ----

constexpr int kBlockTokens = 1024;
constexpr int kBatchTokens = 64;

struct TokenChain {
    std::deque<std::vector<EtxToken>> blocks;  // front newest
    void Add(int32_t id) { Push(EtxToken{id, nullptr, 0, -1, 0}); }
    void Add(int32_t id, int32_t value) { Push(EtxToken{id, nullptr, 0, int16_t(uint16_t(value)), 0}); }
    void Text(const void* p, int32_t n);
    void Push(const EtxToken& t);
    // One batch: the oldest block, or -1 at the end. step runs one state and says false when
    // the state machine is done.
    template <typename Step>
    int32_t Next(Step step, const EtxToken** out, int16_t* count) {
        if (blocks.size() > 1) blocks.pop_back();
        else if (!blocks.empty()) blocks.front().clear();
        while (blocks.size() <= 1 && (blocks.empty() || blocks.front().size() < kBatchTokens))
            if (!step()) break;
        if (blocks.empty() || (blocks.size() == 1 && blocks.front().empty())) return -1;
        *out = blocks.back().data();
        *count = int16_t(blocks.back().size());
        return 0;
    }
};

// ---- WordPerfect 5 token writer and its format state ----

struct WpfFormat {
    uint16_t flags = 0;
    uint16_t attributes = 0;
    const WpfNode* lineHeight = nullptr;
    const WpfNode* margins = nullptr;
    const WpfNode* spacing = nullptr;
    const WpfNode* tabs = nullptr;
    const WpfNode* topBottom = nullptr;
    const WpfNode* justify = nullptr;
    const WpfNode* suppress = nullptr;
    const WpfNode* d0x8 = nullptr;
    const WpfNode* font = nullptr;
    const WpfNode* columns = nullptr;
    const WpfNode* table = nullptr;
    const WpfNode* headers[4] = {};
    const WpfNode* paraSpacing = nullptr;
    const WpfNode* row = nullptr;
    int32_t pageH = 0, pageW = 0;
};

enum WpfFlag : uint16_t {
    kSectChanged = 0x01,
    kParaChanged = 0x02,
    kKeep = 0x04,
    kRowOpen = 0x08,
    kCellOpen = 0x10,
    kParallel = 0x20,
    kColumnMode = 0x40,
    kPagePending = 0x80,
};

struct WpfSource {
    WpfDocument* doc = nullptr;
    int state = 0;
    uint16_t fontCount = 0;
    size_t fontAt = 0;
    WpfColour* colourAt = nullptr;
    size_t chunkAt = 0;
    const WpfNode* nodeAt = nullptr;
    WpfFormat fmt;
    int depth = 0;  // headers and footers being written, nested
    TokenChain tokens;
};

inline void Group(WpfSource* s) { s->tokens.Add(ETX_TOKEN_GROUP_START); }
inline void End(WpfSource* s) { s->tokens.Add(ETX_TOKEN_GROUP_END); }
inline void Word(WpfSource* s, int32_t id) { s->tokens.Add(id); }
inline void Value(WpfSource* s, int32_t id, int32_t v) { s->tokens.Add(id, v); }

WpfSource* WpfSrc_Create(OBJ_Object* file);
int32_t WpfSrc_NextBatch(WpfSource* src, const EtxToken** tokens, int16_t* count);
void WpfSrc_Free(WpfSource* src);
void WpfSrc_Dispatch(WpfSource* src, const WpfNode* node);
// The code-page 1252 byte of an extended character, or nullptr.
const uint8_t* WpfSrc_MapCharacter(uint8_t set, uint8_t character);

void WpfFmt_Store(WpfSource* src, const WpfNode* node);
void WpfFmt_FlushParagraph(WpfSource* src);
void WpfFmt_FlushSection(WpfSource* src);
void WpfFmt_EndFlush(WpfSource* src);
void WpfFmt_PageBreak(WpfSource* src);
void WpfFmt_PageSize(WpfSource* src, const WpfNode* node);
void WpfFmt_BeginColumns(WpfSource* src);
void WpfFmt_EndColumns(WpfSource* src);
void WpfFmt_Columns(WpfSource* src);
void WpfFmt_Table(WpfSource* src, const WpfNode* node);
void WpfFmt_HeaderFooter(WpfSource* src, const WpfNode* node);
void WpfFmt_Suppression(WpfSource* src);
int32_t WpfFmt_FontSize(const WpfSource* src, uint16_t mask);

// ---- WordPerfect 6 ----

enum Wpf6Kind { k6Run = 0, k6Single = 1, k6Variable = 2, k6Fixed = 3 };

struct Wpf6Node {
    Wpf6Node* next = nullptr;
    uint8_t code = 0;
    uint8_t sub = 0;
    int32_t kind = 0;
    std::vector<uint16_t> ids;
    std::vector<uint8_t> data;
};

struct Wpf6Packet {
    uint8_t type = 0;
    uint16_t number = 0;
    std::vector<Wpf6Node*> streams;  // 0x08
    uint16_t firstChild = 0;         // 0x25
    bool hasChild = false;
    int32_t initialSize = 0;
    int32_t family = 0;              // 0x55: a control-word id
    int32_t charset = 0;
    std::vector<char> name;
};

struct Wpf6Document {
    uint8_t prefix[16] = {};
    bool encrypted = false;
    std::deque<Wpf6Packet> packets;
    std::vector<Wpf6Node*> chunks;
    WpfColour* colours = nullptr;
    std::deque<Wpf6Node> nodes;
};

Wpf6Document* Wpf6Doc_Open(OBJ_Object* file, int64_t limit);
void Wpf6Doc_Free(Wpf6Document* doc);
void Wpf6_ParseCodeStream(Wpf6Document* doc, WpfStream* s, int64_t budget, Wpf6Node** head);

struct Wpf6Source {
    Wpf6Document* doc = nullptr;
    int state = 0;
    int undo = 0;
    size_t chunkAt = 0;
    const Wpf6Node* nodeAt = nullptr;
    const Wpf6Node* dateFormat = nullptr;
    const Wpf6Node* tableDef = nullptr;
    uint16_t flags = 0;
    int32_t cellEdge = 0;
    int32_t marginL = 1440, marginR = 1440;
    int32_t indentL = 0, indentR = 0;
    int depth = 0;
    TokenChain tokens;
};

Wpf6Source* Wpf6Src_Create(OBJ_Object* file);
int32_t Wpf6Src_NextBatch(Wpf6Source* src, const EtxToken** tokens, int16_t* count);
void Wpf6Src_Free(Wpf6Source* src);
void Wpf6Src_Dispatch(Wpf6Source* src, const Wpf6Node* node);

// Logs once a process that a document is encrypted and is not read.
void LogEncrypted(const char* what);

}  // namespace txt::wpf

extern "C" {
VX_EXPORT int32_t iTXT_WpfSrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* storage);
VX_EXPORT int32_t iTXT_Wpf6SrcRead(void* source, FLR_FileSpec* spec, OBJ_Object* storage);
}
