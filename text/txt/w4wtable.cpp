// The W4W table converter: codes of a spreadsheet filter's W4W file to the tokens of one
// table per sheet. Codes begin with 0x1B 0x1D, hold a three-letter name and fields after
// 0x1F, and end with 0x1B 0x1E; any other 0x1B is dropped.
#include "w4wtable.h"

#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <cstring>

namespace txt {
namespace {
namespace table {

// Token ids of the control words the converter writes.
enum : int32_t {
    // The numbers are token ids passed on as they are in EtxToken::id, so their order here carries
    // no meaning.
    kB = 52, kBrdrw = 106, kCaps = 114, kCell = 118, kF = 273, kFontTableWord = 303, kFs = 319, kI = 360, kIntbl = 364,
    kMargB = 401, kMargL = 403, kMargR = 406, kMargT = 408, kOutl = 452, kPgh = 468, kPgw = 486, kQc = 571,
    kQj = 572, kQl = 573, kQr = 574, kRow = 587, kRtfWord = 594, kScaps = 612, kSect = 614, kShad = 618,
    kSoftLine = 652, kSoftPage = 653, kCellX = 663, kExpandX = 696, kExpandY = 697, kAuto = 702, kSpreadsheet = 710,
    kLineQc = 691, kStrike = 733, kSub = 736, kSuper = 739, kTab = 742, kBorderBottom = 760, kBorderH = 761,
    kBorderLeft = 762, kBorderRight = 763, kBorderTop = 764, kBorderV = 765, kGap = 766, kTrowd = 770, kUl = 777,
    kUlDouble = 779, kUlNone = 780, kV = 783, kVertCentre = 787,
};

constexpr uint8_t kEsc = 0x1B, kBegin = 0x1D, kEnd = 0x1E, kSep = 0x1F;
// Bits of the reader's flags. The row and cell bits record what has been opened, so CloseCell and
// CloseRow write their token once even when several ending codes follow. kHNP clears all three.
constexpr uint32_t kColumnsDefined = 1, kRowOpen = 2, kCellOpen = 4;
constexpr int32_t kFieldMax = kW4wBufferSize;   // a longer field is cut

enum Code {
    kOther, kTAB, kHCB, kECG, kECM, kBRO, kBCO, kCDS, kHNP, kEOP, kELP, kHF, kHFX, kFDT, kSPF, kAPO,
    kSimple,   // one fixed token
};

struct Simple {
    char name[4];
    int32_t id;
    int16_t number;
};
// The number -1 is what Put uses for a token that carries no number. Paired codes share an id and
// differ in the number: BBT gives kB with 1, EBT gives kB with 0.
constexpr Simple kSimpleCodes[] = {
    {"BCA", kQc, -1},     {"BRJ", kQj, -1},     {"AFR", kQr, -1},      {"BRA", kQr, -1},     {"EAT", kQl, -1},
    {"ERJ", kQl, -1},     {"CTB", kLineQc, -1}, {"CPG", kVertCentre, -1}, {"BBT", kB, 1},    {"EBT", kB, 0},
    {"ITO", kI, 1},       {"ITF", kI, 0},       {"BUL", kUl, 1},       {"EUL", kUl, 0},      {"BDU", kUlDouble, 1},
    {"EDU", kUlNone, -1}, {"BOL", kOutl, 1},    {"EOL", kOutl, 0},     {"BSO", kStrike, 1},  {"ESO", kStrike, 0},
    {"BSP", kShad, 1},    {"ESP", kShad, 0},    {"SBS", kSub, 1},      {"EBS", kSub, 0},     {"SPS", kSuper, 1},
    {"EPS", kSuper, 0},   {"BCS", kScaps, 1},   {"ECS", kScaps, 0},    {"BCU", kCaps, 1},    {"ECU", kCaps, 0},
    {"BHT", kV, 1},       {"EHT", kV, 0},
};

struct Named {
    char name[4];
    Code code;
};
constexpr Named kCodes[] = {
    {"TAB", kTAB}, {"HCB", kHCB}, {"ECG", kECG}, {"ECM", kECM}, {"BRO", kBRO}, {"BCO", kBCO},
    {"CDS", kCDS}, {"HNP", kHNP}, {"EOP", kEOP}, {"ELP", kELP}, {"HF1", kHF},  {"HF2", kHF},
    {"HFX", kHFX}, {"FDT", kFDT}, {"SPF", kSPF}, {"APO", kAPO}, {"APF", kAPO},
};

// The state of one conversion. It is kept across reads, so a code, its name or a field may begin
// in one buffer and end in the next. Zeroed memory is the starting state.
struct W4wTableReader {
    void* source;
    char code[3];
    int32_t codeLength;
    Code current;
    const Simple* simple;
    int32_t field;       // index of the field being read, -1 before the first
    char fieldText[kFieldMax + 1];
    int32_t fieldLength;
    int32_t fontFields;
    int32_t columnCount;
    int32_t firstColumn;
    int32_t cellEdge;
    // Raised by HF1 and HF2, lowered by HFX. Above zero it holds back the text outside codes and
    // the actions of kBCO, kCDS and kSPF.
    int32_t skip;
    uint32_t flags;
    bool cdsActive;      // this column definition is the one that counts
    int32_t depth;       // codes open, the outermost included; deeper than one are ignored
    int32_t groupsOpen;  // groups opened by a code and not yet closed
    int32_t count;
    EtxToken tokens[kW4wTokens];
    // Texts the tokens point at until they are appended.
    char pool[kW4wBufferSize];
    int32_t poolUsed;
};

// Hands over the waiting tokens. With none waiting it makes no call, because an append of zero
// tokens is what ends the stream.
void Flush(W4wTableReader* r) {
    if (r->count > 0) ETX_SrcAppendTokens(r->source, r->tokens, r->count);
    r->count = 0;
    r->poolUsed = 0;
}

// Adds one token, emptying a full array first. Only the pointer of a text is stored, not its
// bytes, so a caller must leave those bytes alone until they have been appended.
void Put(W4wTableReader* r, int32_t id, int16_t number = -1, const void* text = nullptr, int32_t length = 0) {
    if (r->count == kW4wTokens) Flush(r);
    EtxToken& t = r->tokens[r->count++];
    t = EtxToken{};
    t.id = id;
    t.number = number;
    t.text = text;
    t.length = length;
}

// A text kept in the pool until the next append.
void PutText(W4wTableReader* r, const char* text, int32_t length) {
    if (length <= 0) return;
    if (r->poolUsed + length > kW4wBufferSize) Flush(r);
    if (length > kW4wBufferSize) length = kW4wBufferSize;
    char* at = r->pool + r->poolUsed;
    std::memcpy(at, text, size_t(length));
    r->poolUsed += length;
    Put(r, ETX_TOKEN_TEXT, -1, at, length);
}

// Written at the start and again for each kHNP. The cell edges are not part of it; they follow as
// kCellX tokens from the next kCDS.
void RowDefinition(W4wTableReader* r) {
    Put(r, kTrowd);
    Put(r, kIntbl, 1);
    Put(r, kGap, 72);
    for (int32_t border : {kBorderH, kBorderV, kBorderTop, kBorderLeft, kBorderBottom, kBorderRight}) {
        Put(r, border);
        Put(r, kBrdrw, 1);
    }
}

// Reads an optional minus and the digits after it, stopping at any other byte: "12.5" gives 12 and
// an empty field gives 0. Digits are no longer added once v reaches 0x7FFFFFFF, so the 64-bit sum
// cannot overflow, and the result stays within plus or minus 2147483647.
int32_t FieldNumber(const W4wTableReader* r) {
    int64_t v = 0;
    int32_t i = 0;
    bool negative = false;
    if (i < r->fieldLength && r->fieldText[i] == '-') negative = true, ++i;
    for (; i < r->fieldLength && r->fieldText[i] >= '0' && r->fieldText[i] <= '9'; ++i)
        if (v < 0x7FFFFFFF) v = v * 10 + (r->fieldText[i] - '0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    return int32_t(negative ? -v : v);
}

// Clamps instead of cutting bits off: 40000 becomes 32767, where a plain cast would give -25536.
int16_t Short(int64_t v) { return int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

void CloseCell(W4wTableReader* r) {
    if (r->flags & kCellOpen) Put(r, kCell);
    r->flags &= ~kCellOpen;
}

void CloseRow(W4wTableReader* r) {
    if (r->flags & kRowOpen) Put(r, kRow);
    r->flags &= ~kRowOpen;
}

// The code's action on its name.
void OnName(W4wTableReader* r) {
    r->current = kOther;
    r->simple = nullptr;
    // The code bytes have no terminator, so exactly three are compared. A name found in neither
    // table stays kOther, and its fields are read but have no effect.
    for (const Named& n : kCodes)
        if (std::memcmp(n.name, r->code, 3) == 0) r->current = n.code;
    if (r->current == kOther)
        for (const Simple& s : kSimpleCodes)
            if (std::memcmp(s.name, r->code, 3) == 0) r->simple = &s, r->current = kSimple;
    switch (r->current) {
    case kTAB: Put(r, kTab); break;
    case kHCB: CloseCell(r); break;
    case kECG:
        CloseCell(r);
        CloseRow(r);
        break;
    case kECM:
        // Unlike kECG, this writes no kCell for a cell still open; its flag is just cleared.
        CloseRow(r);
        r->flags &= ~kCellOpen;
        break;
    case kBRO:
        // A row that no code has ended is ended by the start of the next one. The flag stays set
        // because the new row is open at once.
        if (r->flags & kRowOpen) Put(r, kRow);
        r->flags |= kRowOpen;
        break;
    case kCDS:
        // Decided once, at the name, and kept for all fields of the code. The first definition
        // outside a skipped part wins; later ones are ignored until kHNP clears kColumnsDefined.
        r->cdsActive = r->skip == 0 && !(r->flags & kColumnsDefined);
        break;
    case kHNP:
        // Leaves the table and ends the section before the next row layout. Clearing the flags and
        // the edge lets the next kCDS count and measure its cells from 0 again.
        Put(r, kIntbl, 0);
        Put(r, kSect);
        RowDefinition(r);
        r->flags = 0;
        r->cellEdge = 0;
        r->columnCount = 0;
        break;
    case kEOP: Put(r, kSect); break;
    case kELP:
        Put(r, kSoftLine);
        Put(r, kSoftPage);
        break;
    case kHF: ++r->skip; break;
    case kHFX:
        // An HFX without a matching start must not take the count below zero, or the test for zero
        // in Text would drop all later text.
        if (r->skip > 0) --r->skip;
        break;
    case kFDT:
        // The group stays open while the fields arrive, so that the font entries land inside it;
        // OnCodeEnd closes it.
        Put(r, ETX_TOKEN_GROUP_START);
        Put(r, kFontTableWord);
        ++r->groupsOpen;
        r->fontFields = 0;
        break;
    case kAPO:
        Put(r, ETX_TOKEN_GROUP_START);
        Put(r, ETX_TOKEN_UNKNOWN_DEST);
        Put(r, ETX_TOKEN_GROUP_END);
        break;
    case kSimple: Put(r, r->simple->id, r->simple->number); break;
    default: break;
    }
}

// The code's action on a complete field.
void OnField(W4wTableReader* r) {
    const int32_t field = r->field;
    switch (r->current) {
    case kBCO:
        if (r->skip > 0) break;
        // The cell counts as open once its first field is complete, even if that field is empty.
        // Field 4 then picks the alignment: 3 gives kQr, and a number other than 1, 2 or 3 gives
        // kQl.
        if (field == 0) r->flags |= kCellOpen;
        if (field == 4) {
            const int32_t a = FieldNumber(r);
            Put(r, a == 1 ? kAuto : a == 2 ? kQc : a == 3 ? kQr : kQl);
        }
        break;
    case kCDS:
        if (!r->cdsActive) break;
        if (field == 1) r->columnCount = FieldNumber(r);
        else if (field == 2) r->firstColumn = FieldNumber(r);
        else if (field >= 3 && r->columnCount > 0) {
            // From field 3 on, fields come in pairs: the odd one yields an edge, the even one
            // counts a column off. When the count reaches 0 the remaining fields are ignored.
            if (field % 2 == 1) {
                // With firstColumn 1 and a field of 10, the width is (10 - 1 + 1) * 144 / 20 = 72,
                // which is added to the edge so far. The sum is made in 64 bits and clamped, since
                // the field may hold any number.
                const int64_t width = (int64_t(FieldNumber(r)) - r->firstColumn + 1) * 144 / 20;
                const int64_t edge = int64_t(r->cellEdge) + width;
                r->cellEdge = int32_t(edge > 0x7FFFFFFF ? 0x7FFFFFFF : edge < -0x7FFFFFFF ? -0x7FFFFFFF : edge);
                Put(r, kCellX, Short(r->cellEdge));
            } else {
                --r->columnCount;
            }
        }
        break;
    case kFDT:
        if (field == 1) r->fontFields = FieldNumber(r);
        else if (field >= 2 && r->fontFields > 0) {
            // Field 1 says how many fields each font has. With 3, fields 2 to 4 are the first font
            // and 5 to 7 the second: field 5 gives k = 0, the number, and field 6 gives k = 1, the
            // name, closed by a semicolon.
            const int32_t k = (field - 2) % r->fontFields;
            if (k == 0) Put(r, kF, Short(FieldNumber(r)));
            else if (k == 1) {
                PutText(r, r->fieldText, r->fieldLength);
                PutText(r, ";", 1);
            }
        }
        break;
    case kSPF:
        if (r->skip > 0) break;
        if (field == 3) Put(r, kF, Short(FieldNumber(r)));
        if (field == 4) Put(r, kFs, Short(FieldNumber(r) / 10));
        break;
    default: break;
    }
}

// Called at each separator and at the end of the code. Before the first separator the index is -1
// and there is no field to act on.
void EndField(W4wTableReader* r) {
    if (r->field >= 0) OnField(r);
    r->fieldLength = 0;
}

void OnCodeEnd(W4wTableReader* r) {
    // The last field has no separator after it, so it is acted on here. This must come before the
    // group is closed, or a font name in that field would fall outside the font table.
    EndField(r);
    if (r->current == kCDS && r->cdsActive) r->flags |= kColumnsDefined;
    if (r->current == kFDT && r->groupsOpen > 0) {
        Put(r, ETX_TOKEN_GROUP_END);
        --r->groupsOpen;
    }
    r->current = kOther;
}

// Bytes of the outermost code: its name, then its fields.
void CodeText(W4wTableReader* r, const uint8_t* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = p[i];
        // The name may arrive in pieces, so its bytes are counted across calls. OnName runs
        // exactly once, at the third byte; a code that ends sooner does nothing.
        if (r->codeLength < 3) {
            r->code[r->codeLength++] = char(c);
            if (r->codeLength == 3) OnName(r);
            continue;
        }
        if (c == kSep) {
            EndField(r);
            // Bytes between the name and the first separator are not kept, because the index is
            // still -1 there. The first separator makes it 0.
            ++r->field;
        } else if (r->field >= 0 && r->fieldLength < kFieldMax) {
            r->fieldText[r->fieldLength++] = char(c);
        }
    }
}

void Text(W4wTableReader* r, const uint8_t* p, int32_t n) {
    if (n <= 0) return;
    // Only text outside codes obeys skip. Code bytes are read even in a skipped part, otherwise
    // the HFX that ends it would never be seen.
    if (r->depth == 0) {
        if (r->skip == 0) Put(r, ETX_TOKEN_TEXT, -1, p, n);
    } else if (r->depth == 1) {
        CodeText(r, p, n);
    }
}

void BeginCode(W4wTableReader* r) {
    if (r->depth++ > 0) return;   // a code inside a code is ignored
    r->codeLength = 0;
    r->current = kOther;
    r->field = -1;
    r->fieldLength = 0;
}

void EndCode(W4wTableReader* r) {
    // An end mark with no code open is ignored, which keeps depth from going negative.
    if (r->depth == 0) return;
    if (--r->depth == 0) OnCodeEnd(r);
}

}  // namespace table
}  // namespace

int32_t W4wConvertTable(void* source, OBJ_Object* file) {
    using namespace table;
    auto* buffer = static_cast<uint8_t*>(RMM_Alloc(kW4wBufferSize, 1));
    auto* r = static_cast<W4wTableReader*>(RMM_Calloc(1, sizeof(W4wTableReader)));
    if (!buffer || !r) {
        RMM_Free(buffer);
        RMM_Free(r);
        return -1;
    }
    r->source = source;
    Put(r, ETX_TOKEN_GROUP_START);
    Put(r, kRtfWord, 1);
    Put(r, kExpandX, 1);
    Put(r, kExpandY, 1);
    Put(r, kSpreadsheet);
    for (int32_t margin : {kMargL, kMargR, kMargT, kMargB}) Put(r, margin, 180);
    Put(r, kPgw, 361);
    Put(r, kPgh, 361);
    RowDefinition(r);
    for (;;) {
        // Tokens point into the buffer: they go before it is read again.
        Flush(r);
        // A null file and a failed read both count as the end: the opening and closing tokens are
        // still written and the result is 0.
        const int32_t n = file ? FLR_Read(file, buffer, kW4wBufferSize) : 0;
        if (n <= 0) break;
        int32_t i = 0;
        // The mark after 0x1B decides by itself, and 0x1B is only stepped over. A pair split
        // between two buffers therefore needs no special care.
        while (i < n) {
            int32_t j = i;
            while (j < n && buffer[j] != kEsc && buffer[j] != kBegin && buffer[j] != kEnd) ++j;
            Text(r, buffer + i, j - i);
            if (j == n) break;
            if (buffer[j] == kBegin) BeginCode(r);
            else if (buffer[j] == kEnd) EndCode(r);
            i = j + 1;
        }
    }
    // A file that ends inside a code ends the conversion there, everything it opened closed.
    if (r->depth > 0) {
        r->depth = 1;
        EndCode(r);
    }
    // The cell is closed before its row, and both before kIntbl 0 leaves the table.
    CloseCell(r);
    CloseRow(r);
    for (; r->groupsOpen > 0; --r->groupsOpen) Put(r, ETX_TOKEN_GROUP_END);
    Put(r, kIntbl, 0);
    Put(r, ETX_TOKEN_GROUP_END);
    Flush(r);
    // The one empty append of the conversion. It comes after the last Flush, since nothing may
    // follow the end of the stream.
    ETX_SrcAppendTokens(source, nullptr, 0);
    RMM_Free(r);
    RMM_Free(buffer);
    return 0;
}

}  // namespace txt
