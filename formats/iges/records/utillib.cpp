// The IGES record layer. Every count and offset taken from the file is checked against the
// file's size: the scan bounds the sections, the fetch bounds the record, and the field
// reader never reads past the last Parameter Data record.
#include "utillib.h"

#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/sel_num.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRecordBuffer = 512;
constexpr int32_t kTokenLimit = 512;
constexpr int32_t kParamColumns = 64;
constexpr int32_t kFirstLines = 20;
constexpr int32_t kScanLine = 128;

struct UtlState {
    OBJ_Object* Handle = nullptr;
    int64_t Size = 0;
    IgesSections Sec{};
    std::vector<int64_t> LineStarts;  // start of every non-empty line, in line mode
    char Record[kRecordBuffer + 1] = {};
    std::string Text;
    size_t Cursor = 0;
    int32_t NextRecord = 0;
    bool Refillable = false;
    std::string Token;
    bool TokenEmpty = true;
    char ParamDelim = ',';
    char RecordDelim = ';';
    IgesGlobal Global{};
    int32_t FieldStatus = 0;
};

UtlState g;

bool SeekTo(int64_t pos) {
    int32_t high = int32_t(pos >> 32);
    FLR_Seek(g.Handle, int32_t(uint32_t(pos & 0xFFFFFFFFu)), &high, FLR_SEEK_SET);
    return true;
}

int64_t StorageSize() {
    int32_t high = 0;
    const uint32_t low = uint32_t(FLR_Seek(g.Handle, 0, &high, FLR_SEEK_END));
    const int64_t size = (int64_t(high) << 32) | low;
    return size < 0 ? 0 : size;
}

// Reads up to n bytes at pos; the count read.
int32_t ReadAt(int64_t pos, char* out, int32_t n) {
    SeekTo(pos);
    int32_t got = 0;
    while (got < n) {
        const int32_t r = FLR_Read(g.Handle, out + got, n - got);
        if (r <= 0) break;
        got += r;
    }
    return got;
}

void Mask(char* rec) {
    for (int i = 0; i < 80 && rec[i]; i++) rec[i] = char(rec[i] & 0x7F);
}

int32_t Column(const char* rec, int first, int last) {
    char field[16] = {};
    std::memcpy(field, rec + first - 1, size_t(last - first + 1));
    return SEL_OS_atol(field);
}

char* CopyString(const std::string& s) {
    char* p = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, "utillib", __LINE__));
    if (!p) {
        g.FieldStatus = IGES_NO_MEMORY;
        return nullptr;
    }
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = 0;
    return p;
}

// Appends the next Parameter Data record's 64 columns; false at the section's end.
bool RefillOne() {
    if (!g.Refillable || g.NextRecord > g.Sec.LastParameter) return false;
    if (utl_ReadRecord(g.NextRecord) < 0) {
        g.Refillable = false;
        return false;
    }
    g.NextRecord++;
    g.Text.erase(0, g.Cursor);
    g.Cursor = 0;
    g.Text.append(g.Record, kParamColumns);
    return true;
}

void RefillIfShort() {
    if (g.Text.size() - g.Cursor < size_t(kParamColumns)) RefillOne();
}

bool AtDelimiter(char c) { return c == g.ParamDelim || c == g.RecordDelim; }

// Characters the fields still to be read can take: what the buffer holds and the records
// after it.
int64_t RemainingText() {
    int64_t n = int64_t(g.Text.size() - g.Cursor);
    if (g.Refillable && g.NextRecord <= g.Sec.LastParameter)
        n += int64_t(g.Sec.LastParameter - g.NextRecord + 1) * kParamColumns;
    return n;
}

void FreeGlobal() {
    char** strings[] = {&g.Global.ParamDelimiter, &g.Global.RecordDelimiter, &g.Global.SenderProduct,
                        &g.Global.FileName, &g.Global.NativeSystem, &g.Global.PreprocessorVersion,
                        &g.Global.ReceiverProduct, &g.Global.UnitsName, &g.Global.FileDate,
                        &g.Global.Author, &g.Global.Organisation, &g.Global.ModelDate,
                        &g.Global.Protocol};
    for (char** s : strings)
        if (*s) RMM_Free(*s);
    g.Global = IgesGlobal{};
}

int32_t ReadGlobal() {
    std::string text;
    for (int32_t i = g.Sec.FirstGlobal; i <= g.Sec.LastGlobal; i++) {
        const int32_t r = utl_ReadRecord(i);
        if (r < 0) return r;
        text.append(g.Record, 72);
    }
    utl_BeginText(text.data(), int32_t(text.size()));
    IgesGlobal& gl = g.Global;
    // A field that ends on the record delimiter in force stops on it; when the new
    // delimiters make that character the parameter delimiter, it ends the field after all.
    auto stoodOnEnd = [] { return g.Cursor < g.Text.size() && g.Text[g.Cursor] == g.RecordDelim; };
    auto passIfParamDelim = [](bool stood) {
        if (stood && g.Text[g.Cursor] == g.ParamDelim && g.ParamDelim != g.RecordDelim) g.Cursor++;
    };
    utl_ReadString(&gl.ParamDelimiter);
    bool stood = stoodOnEnd();
    if (gl.ParamDelimiter) g.ParamDelim = gl.ParamDelimiter[0];
    if (stood && g.Text[g.Cursor] == g.ParamDelim) g.Cursor++;
    utl_ReadString(&gl.RecordDelimiter);
    stood = stoodOnEnd();
    if (gl.RecordDelimiter) g.RecordDelim = gl.RecordDelimiter[0];
    passIfParamDelim(stood);
    utl_ReadString(&gl.SenderProduct);
    utl_ReadString(&gl.FileName);
    utl_ReadString(&gl.NativeSystem);
    utl_ReadString(&gl.PreprocessorVersion);
    utl_ReadInt(&gl.IntegerBits);
    utl_ReadInt(&gl.SingleMagnitude);
    utl_ReadInt(&gl.SingleSignificance);
    utl_ReadInt(&gl.DoubleMagnitude);
    utl_ReadInt(&gl.DoubleSignificance);
    utl_ReadString(&gl.ReceiverProduct);
    utl_ReadReal(&gl.ModelScale);
    utl_ReadInt(&gl.UnitsFlag);
    utl_ReadString(&gl.UnitsName);
    utl_ReadInt(&gl.LineWeightGradations);
    utl_ReadReal(&gl.MaxLineWeight);
    utl_ReadString(&gl.FileDate);
    utl_ReadReal(&gl.Resolution);
    utl_ReadReal(&gl.MaxCoordinate);
    utl_ReadString(&gl.Author);
    utl_ReadString(&gl.Organisation);
    utl_ReadInt(&gl.VersionFlag);
    utl_ReadInt(&gl.DraftingStandard);
    utl_ReadString(&gl.ModelDate);
    utl_ReadString(&gl.Protocol);
    return g.FieldStatus == IGES_NO_MEMORY ? IGES_NO_MEMORY : 0;
}

struct Counts {
    int64_t S = 0, G = 0, D = 0, P = 0, T = 0;
};

int32_t SetBounds(const Counts& c) {
    g.Sec.FirstGlobal = int32_t(c.S);
    g.Sec.LastGlobal = int32_t(c.S + c.G - 1);
    g.Sec.LastDirectory = int32_t(c.S + c.G + c.D - 1);
    g.Sec.LastParameter = int32_t(c.S + c.G + c.D + c.P - 1);
    return 0;
}

int32_t ReadSectionsImpl(OBJ_Object* handle) {
    utl_EndRead();
    g.Handle = handle;
    g.Sec = IgesSections{};
    g.Sec.RecordLength = 127;
    g.ParamDelim = ',';
    g.RecordDelim = ';';
    g.Text.clear();
    g.Cursor = 0;
    g.NextRecord = 0;
    g.Refillable = false;
    g.FieldStatus = 0;

    std::memset(g.Record, 0, sizeof g.Record);
    if (ReadAt(0, g.Record, 127) < 80) return IGES_NOT_IGES;
    int32_t len = 80;
    if (g.Record[80] == '\r' && g.Record[81] == '\n') len = 82;
    else if (g.Record[80] == '\n') len = 81;
    g.Sec.RecordLength = len;
    g.Size = StorageSize();

    // The scan, line by line, in blocks.
    Counts c;
    bool lineStructure = true;
    bool lineMode = false;
    std::vector<char> block(1 << 16);
    std::string line;
    int64_t lineStart = 0, pos = 0;
    bool fail = false, stop = false;
    auto endLine = [&](int64_t start) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            if (c.T == 0) lineMode = true;
            return;
        }
        if (line.size() > size_t(kScanLine)) {
            lineStructure = false;
            stop = true;
            return;
        }
        if (line.size() < 80) {
            fail = true;
            return;
        }
        switch (line[72] & 0x7F) {
        case 'S': c.S++; break;
        case 'G': c.G++; break;
        case 'D': c.D++; break;
        case 'P': c.P++; break;
        case 'T': c.T++; break;
        default: fail = true; return;
        }
        g.LineStarts.push_back(start);
    };
    SeekTo(0);
    while (!fail && !stop) {
        const int32_t r = FLR_Read(handle, block.data(), int32_t(block.size()));
        if (r <= 0) break;
        // A line's characters are taken up to its end or the block's in one piece; one past
        // the longest line allowed stops the scan.
        for (int32_t i = 0; i < r && !fail && !stop;) {
            const char* from = block.data() + i;
            const char* nl = static_cast<const char*>(std::memchr(from, '\n', size_t(r - i)));
            const size_t piece = nl ? size_t(nl - from) : size_t(r - i);
            const size_t room = line.size() <= size_t(kScanLine) ? size_t(kScanLine) + 1 - line.size() : 0;
            line.append(from, std::min(piece, room));
            if (piece > room) {
                lineStructure = false;
                stop = true;
                break;
            }
            i += int32_t(piece);
            if (!nl) break;
            endLine(lineStart);
            line.clear();
            lineStart = pos + ++i;
        }
        pos += r;
    }
    if (!fail && !stop && !line.empty()) endLine(lineStart);
    if (fail) return IGES_NOT_IGES;

    const int64_t present = (g.Size + 4) / len;
    if (!lineStructure) {
        g.LineStarts.clear();
        g.Sec.RecordLength = len = 80;
        const int64_t t = (g.Size + 4) / len - 1;
        if (t < 0 || t > INT32_MAX || utl_ReadRecord(int32_t(t)) < 0) return IGES_NOT_IGES;
        if (g.Record[72] != 'T' || g.Record[79] != '1') return IGES_NOT_IGES;
        c.S = Column(g.Record, 2, 8);
        c.G = Column(g.Record, 10, 16);
        c.D = Column(g.Record, 18, 24);
        c.P = Column(g.Record, 26, 32);
        if (c.S < 0 || c.G < 0 || c.D < 0 || c.P < 0 || c.S + c.G + c.D + c.P > t)
            return IGES_NOT_IGES;
    } else {
        if (c.T != 1) return IGES_NOT_IGES;
        if (lineMode) {
            g.Sec.LineMode = 1;
        } else {
            g.LineStarts.clear();
            g.LineStarts.shrink_to_fit();
            if (c.S + c.G + c.D + c.P + c.T > present) return IGES_NOT_IGES;
        }
    }
    SetBounds(c);
    const int32_t r = ReadGlobal();
    if (r == IGES_NO_MEMORY) return r;
    if (r < 0) return -1;
    return int32_t(c.D - 1);
}

}  // namespace

int32_t utl_ReadSections(OBJ_Object* handle) {
    try {
        return ReadSectionsImpl(handle);
    } catch (const std::bad_alloc&) {
        return IGES_NO_MEMORY;
    }
}

int32_t utl_ReadRecord(int32_t index) {
    std::memset(g.Record, 0, sizeof g.Record);
    if (index < 0 || !g.Handle) return IGES_NO_RECORD;
    if (g.Sec.LineMode) {
        if (size_t(index) >= g.LineStarts.size()) return IGES_NO_RECORD;
        const int32_t got = ReadAt(g.LineStarts[size_t(index)], g.Record, kRecordBuffer);
        int32_t n = 0;
        while (n < got && g.Record[n] != '\n' && g.Record[n] != '\r') n++;
        std::memset(g.Record + n, 0, size_t(kRecordBuffer + 1 - n));
        if (n == 0) return IGES_NO_RECORD;
    } else {
        const int32_t len = g.Sec.RecordLength;
        const int64_t at = int64_t(index) * len;
        if (at + len > g.Size || ReadAt(at, g.Record, len) < len) {
            std::memset(g.Record, 0, sizeof g.Record);
            return IGES_NO_RECORD;
        }
    }
    Mask(g.Record);
    if (index != 0) g.Record[80] = 0;
    return index;
}

const char* utl_Record() { return g.Record; }
const IgesSections& utl_Sections() { return g.Sec; }
IgesGlobal& utl_Global() { return g.Global; }

void utl_EndRead() {
    FreeGlobal();
    g.LineStarts.clear();
    g.LineStarts.shrink_to_fit();
    g.Text.clear();
    g.Text.shrink_to_fit();
    g.Token.clear();
    g.Token.shrink_to_fit();
    g.Refillable = false;
}

void utl_BeginText(const char* text, int32_t length) {
    g.Text.assign(text, size_t(std::max(length, 0)));
    g.Cursor = 0;
    g.Refillable = false;
    g.FieldStatus = 0;
}

int32_t utl_BeginParameters(const IgesEntity& entity) {
    g.Text.clear();
    g.Cursor = 0;
    g.FieldStatus = 0;
    g.Refillable = false;
    if (entity.ParamPointer < 1) return IGES_NO_RECORD;
    const int64_t first = int64_t(entity.ParamPointer) + g.Sec.LastDirectory;
    if (first > g.Sec.LastParameter) return IGES_NO_RECORD;
    g.NextRecord = int32_t(first);
    const int32_t lines = std::clamp(entity.ParamLineCount, 0, kFirstLines);
    for (int32_t i = 0; i < lines && g.NextRecord <= g.Sec.LastParameter; i++) {
        const int32_t r = utl_ReadRecord(g.NextRecord);
        if (r < 0) return r;
        g.NextRecord++;
        g.Text.append(g.Record, kParamColumns);
    }
    g.Refillable = true;
    utl_NextToken();
    return 0;
}

int32_t utl_NextToken() {
    g.Token.clear();
    g.TokenEmpty = true;
    RefillIfShort();
    if (g.Cursor >= g.Text.size() || g.Text[g.Cursor] == g.RecordDelim) return IGES_KIND_END;
    // The field's characters up to a delimiter or a string's 'H', taken in one piece.
    const size_t start = g.Cursor, stop = std::min(g.Text.size(), start + size_t(kTokenLimit));
    while (g.Cursor < stop) {
        const char c = g.Text[g.Cursor];
        if (AtDelimiter(c) || c == 'H') break;
        g.Cursor++;
    }
    g.Token.assign(g.Text, start, g.Cursor - start);
    int32_t kind;
    const size_t lead = g.Token.find_first_not_of(' ');
    g.Token.erase(0, lead == std::string::npos ? g.Token.size() : lead);
    if (g.Cursor < g.Text.size() && g.Text[g.Cursor] == 'H') {
        g.Cursor++;
        int64_t n = g.Token.empty() ? 0 : SEL_OS_atol(g.Token.c_str());
        if (n < 0) n = 0;
        g.Token.clear();
        // The string may run over many records; a count beyond the section's end ends it there.
        while (int64_t(g.Text.size() - g.Cursor) < n && RefillOne()) {
        }
        const size_t take = size_t(std::min<int64_t>(n, int64_t(g.Text.size() - g.Cursor)));
        g.Token.assign(g.Text, g.Cursor, take);
        g.Cursor += take;
        for (;;) {
            if (g.Cursor >= g.Text.size() && !RefillOne()) break;
            if (AtDelimiter(g.Text[g.Cursor])) break;
            g.Cursor++;
        }
        kind = IGES_KIND_STRING;
    } else if (g.Token.find_first_of(".dDeE") == std::string::npos) {
        kind = IGES_KIND_INT;
    } else {
        kind = IGES_KIND_REAL;
        const size_t d = g.Token.find_first_of("dD");
        if (d != std::string::npos && d > 0) g.Token[d] = 'E';
    }
    g.TokenEmpty = g.Token.empty();
    if (g.Cursor < g.Text.size() && g.Text[g.Cursor] != g.RecordDelim) g.Cursor++;
    return kind;
}

const char* utl_Token() { return g.Token.c_str(); }
int32_t utl_TokenEmpty() { return g.TokenEmpty ? 1 : 0; }
int32_t utl_FieldStatus() { return g.FieldStatus; }

void utl_ReadInt(int32_t* out) {
    utl_NextToken();
    if (!g.TokenEmpty) *out = SEL_OS_atol(g.Token.c_str());
}

void utl_ReadReal(double* out) {
    utl_NextToken();
    if (!g.TokenEmpty) SEL_OS_atof(g.Token.c_str(), out);
}

void utl_ReadRealAlways(double* out) {
    *out = 0.0;
    utl_ReadReal(out);
}

void utl_ReadString(char** out) {
    utl_NextToken();
    *out = g.TokenEmpty ? nullptr : CopyString(g.Token);
}

void utl_ReadPoint2(IgesPoint2* out) {
    utl_ReadReal(&out->x);
    utl_ReadReal(&out->y);
}

void utl_ReadPoint3(IgesPoint3* out) {
    utl_ReadRealAlways(&out->x);
    utl_ReadRealAlways(&out->y);
    utl_ReadRealAlways(&out->z);
    out->w = 1.0;
}

void utl_ReadValue(IgesValue* out) {
    const int32_t kind = utl_NextToken();
    out->Kind = kind;
    if (kind == IGES_KIND_STRING) {
        out->Value.S = g.TokenEmpty ? nullptr : CopyString(g.Token);
    } else if (kind == IGES_KIND_INT && !g.TokenEmpty) {
        out->Value.I = SEL_OS_atol(g.Token.c_str());
    } else if (kind == IGES_KIND_REAL && !g.TokenEmpty) {
        SEL_OS_atof(g.Token.c_str(), &out->Value.R);
    }
}

void utl_ReadValueOfKind(void* out, int32_t kind) {
    if (kind == IGES_KIND_REAL) utl_ReadReal(static_cast<double*>(out));
    else if (kind == IGES_KIND_STRING) utl_ReadString(static_cast<char**>(out));
    else utl_ReadInt(static_cast<int32_t*>(out));
}

namespace {

// A count the remaining text cannot hold (every field takes at least its delimiter) is
// refused before anything is allocated, so a block is never larger than the file.
template <class T>
int32_t AllocArray(T** out, int32_t count, int32_t fields) {
    *out = nullptr;
    if (count < 0 || int64_t(count) * fields > RemainingText()) {
        if (g.FieldStatus == 0) g.FieldStatus = IGES_REFUSED;
        return IGES_REFUSED;
    }
    if (count == 0) return 0;
    *out = static_cast<T*>(RMM_CallocName(size_t(count), sizeof(T), "utillib", __LINE__));
    if (!*out) {
        g.FieldStatus = IGES_NO_MEMORY;
        return IGES_NO_MEMORY;
    }
    return 0;
}

template <class T, class F>
int32_t ReadArray(T** out, int32_t count, int32_t fields, F read) {
    const int32_t r = AllocArray(out, count, fields);
    if (r != 0 || !*out) return r;
    for (int32_t i = 0; i < count; i++) read(&(*out)[i]);
    return 0;
}

}  // namespace

void* utl_AllocBounded(int32_t count, size_t size, int32_t fields) {
    unsigned char* p = nullptr;
    if (count < 0 || int64_t(count) * fields > RemainingText()) {
        if (g.FieldStatus == 0) g.FieldStatus = IGES_REFUSED;
        return nullptr;
    }
    if (count == 0) return nullptr;
    p = static_cast<unsigned char*>(RMM_CallocName(size_t(count), size, "utillib", __LINE__));
    if (!p) g.FieldStatus = IGES_NO_MEMORY;
    return p;
}

int32_t utl_ReadIntArray(int32_t** out, int32_t count) { return ReadArray(out, count, 1, utl_ReadInt); }
int32_t utl_ReadPoint2Array(IgesPoint2** out, int32_t count) {
    return ReadArray(out, count, 2, utl_ReadPoint2);
}
int32_t utl_ReadPoint3Array(IgesPoint3** out, int32_t count) {
    return ReadArray(out, count, 3, utl_ReadPoint3);
}
int32_t utl_ReadRealArray(double** out, int32_t count) { return ReadArray(out, count, 1, utl_ReadReal); }
int32_t utl_ReadStringArray(char*** out, int32_t count) {
    return ReadArray(out, count, 1, utl_ReadString);
}
int32_t utl_ReadValueArray(IgesValue** out, int32_t count) {
    return ReadArray(out, count, 1, utl_ReadValue);
}
