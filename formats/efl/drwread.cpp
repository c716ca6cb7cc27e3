// The drawing reader's file: records of a one- or three-byte length and a type byte, their
// data run-length coded; the records that end the drawing, the text records that complete
// simple and paragraph texts, and the entry that reads a layer inside the vector error log.
#include "drwread.h"
#include "efl_internal.h"
#include "file_offsets.h"

#include "vx/com.h"
#include "vx/doc.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace drwread;

namespace drwread {

namespace {
// The one state all record handlers share through S(). ReadDrawing sets it up for each read, so a
// second read must not start while one is running.
DrwReadState g_drw;
}

DrwReadState& S() { return g_drw; }

} // namespace drwread

namespace {

constexpr int32_t kUnit = 4096;
constexpr MSGID kMsgNoDestination = 33969, kMsgNoBlock = 1273, kMsgException = 2708;
constexpr uint16_t kMsgMemoryError = 1271, kMsgMemoryWarning = 1262;

int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

// The end of the file and a read error look alike: both set `eof` and return false.
bool Byte(OBJ_Object* h, uint8_t* b) {
    if (FLR_Read(h, b, 1) == 1) return true;
    S().eof = true;
    return false;
}

// Decodes `length` bytes into `to` (or only counts them when it is NULL); a run is cut at
// the length, and data cut short by the end of the file leaves zeros.
void Decode(OBJ_Object* h, int32_t length, uint8_t* to) {
    int32_t n = 0;
    uint8_t b = 0;
    while (n < length && Byte(h, &b)) {
        // A byte other than FF stands for itself; FF is followed by a count and a value. For a
        // length of 5, the bytes 41 FF 03 20 42 give 41 20 20 20 42. `length` counts decoded
        // bytes, so the record may take fewer or more in the file, and an FF in the data has to be
        // written as a run.
        if (b != 0xFF) {
            if (to) to[n] = b;
            ++n;
            continue;
        }
        uint8_t count = 0, value = 0;
        if (!Byte(h, &count) || !Byte(h, &value)) break;
        const int32_t run = std::min<int32_t>(count, length - n);
        if (to) memset(to + n, value, size_t(run));
        n += run;
    }
}

void Progress() {
    DrwReadState& s = S();
    // With no known size there is nothing to measure against, and the division below would be by
    // zero.
    if (s.bytes <= 0) return;
    const int64_t at = eflpos::tellOf(s.handle) - s.start;
    const int32_t percent = int32_t(std::clamp<int64_t>(at * 100 / s.bytes, 0, 100));
    // One step of the caller's indicator per percent passed; a cancel is not acted upon.
    SEL_UPDATE_Level* level = SEL_UPDATE_GetStartLevel();
    // `percent` starts at -1, so the step to 0 is passed without a hit and a complete drawing
    // makes at most 100.
    for (; s.percent < percent; ++s.percent)
        if (level && s.percent >= 0) SEL_UPDATE_Hit(level);
}

// The characters belong to the read buffer or to the paragraph's vector, so the pointer is taken
// out before the element is freed.
void FreeText(EEL_OBJECT* e) {
    if (!e) return;
    e->u.text.text = nullptr;
    EEL_FreeObject(e);
}

// Everything a read holds, released whichever way it ends.
void Release() {
    // Runs after a normal end and after an exception. Freed pointers are set to null, so nothing
    // is released twice, and the vectors are swapped with empty ones because clear() would keep
    // their storage in the global state.
    DrwReadState& s = S();
    if (s.buffer) RMM_Free(s.buffer);
    s.buffer = nullptr;
    if (s.paragraph.text) EEL_DestroyObject(s.paragraph.text);
    s.paragraph.text = nullptr;
    s.paragraph.pending = false;
    std::vector<char>().swap(s.paragraph.chars);
    s.shape.pending = s.simple.pending = false;
    std::vector<GroupEntry>().swap(s.groups);
    std::vector<EEL_POINT>().swap(s.collected);
    s.compoundPending = false;
}

// Completes the text whose position, size and colour an earlier record left in `simple`. A failed
// decode returns -1, which ends the read; a failed element returns 0 and the read goes on without
// this text.
int32_t SimpleText(OBJ_Object* h, int32_t length) {
    DrwReadState& s = S();
    PendingText& t = s.simple;
    uint8_t* data = drwread_DecodeRecord(h, length);
    if (!data) {
        MSG_DispError(1, kMsgNoBlock, kMsgNoBlock, 0, 0);
        return -1;
    }
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) {
        RMM_Free(data);
        return 0;
    }
    // The smallest of the announced count, the bytes present and the buffer less one, which leaves
    // room for the closing NUL.
    const int32_t n = std::min<int32_t>({int32_t(t.count), length, kBufferBytes - 1});
    char* text = reinterpret_cast<char*>(s.buffer);
    memcpy(text, data, size_t(n));
    text[n] = 0;
    RMM_Free(data);
    EEL_TextParms& p = e->u.text.parms;
    p.height.value = t.height;
    p.width.value = t.width;
    p.faceFlags = 0;
    p.colour = p.colour2 = t.colour;
    e->u.text.anchor = EEL_POINT{t.x * kUnit, t.y * kUnit};
    e->u.text.text = text;
    const int32_t r = drwread_PlaceElement(kText, e, s.root, &t.header, nullptr, 0, 0, s.view);
    FreeText(e);
    return r;
}

// Adds one line to the open paragraph. Byte 0 must be 4; 3 and 5 hold the offset from the
// paragraph's origin, 7 and 9 the width and height, 15 the character count, and the characters
// start at 17. A line that does not pass is left out and the paragraph stays open.
void TextLine(OBJ_Object* h, int32_t length) {
    DrwReadState& s = S();
    Paragraph& p = s.paragraph;
    uint8_t* data = drwread_DecodeRecord(h, length);
    if (!data) return;
    // Padded with zeros to the 17 bytes of the fixed part, so its fields can be read even from a
    // shorter record. `n` is then negative for such a record and the check below drops it.
    std::vector<uint8_t> line(size_t(std::max(length, 17)), 0);
    memcpy(line.data(), data, size_t(length));
    RMM_Free(data);
    const int32_t n = std::min<int32_t>(I16(&line[15]), length - 17);
    if (line[0] != 4 || n < 0 || p.chars.size() + size_t(n) + 2 > size_t(kBufferBytes)) return;
    EEL_OBJECT* fresh = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!fresh) return;
    EEL_TextParms& t = p.text->u.text.parms;
    // Starts again from the defaults of a new element for each line, so the size and anchor of the
    // last line are the ones the whole paragraph ends up with.
    t = fresh->u.text.parms;
    EEL_FreeObject(fresh);
    snprintf(t.fontName, sizeof t.fontName, "%s", "Roman");
    const uint16_t width = uint16_t(line[7] | line[8] << 8), height = uint16_t(line[9] | line[10] << 8);
    t.height.value = height;
    // The record gives the width of the whole line: 600 over 20 characters is 30 each. An empty
    // line keeps the default width.
    if (n != 0) t.width.value = width / n;
    t.faceFlags = 0;
    t.colour = p.colour;
    p.text->u.text.anchor = EEL_POINT{(p.x + I16(&line[3])) * kUnit, (p.y + I16(&line[5])) * kUnit};
    // Each line after the first follows a CR LF pair; the text ends two bytes before the end.
    std::vector<char>& c = p.chars;
    // The two NULs of the line before become the line break. "AB" is held as A B NUL NUL; adding
    // "C" makes it A B CR LF C NUL NUL.
    if (!c.empty()) c[c.size() - 2] = '\r', c[c.size() - 1] = '\n';
    c.insert(c.end(), line.begin() + 17, line.begin() + 17 + n);
    c.push_back(0), c.push_back(0);
}

// Places the collected lines as one text element and closes the paragraph, so a later line record
// is stepped over until another one is opened.
int32_t FinishParagraph() {
    DrwReadState& s = S();
    Paragraph& p = s.paragraph;
    p.pending = false;
    if (!p.text) return 0;
    // A paragraph without lines still needs a valid, terminated string.
    if (p.chars.empty()) p.chars.assign(2, 0);
    p.text->u.text.text = p.chars.data();
    const int32_t r = drwread_PlaceElement(kText, p.text, s.root, &p.header, nullptr, 0, 0, s.view);
    FreeText(p.text);
    p.text = nullptr;
    p.chars.clear();
    return r;
}

// Types that stop the read without an error. 44 is not among them and is skipped like other types
// without a case in Dispatch.
bool EndsRead(uint8_t type) {
    return type == 0 || (type >= 11 && type <= 13) || (type >= 38 && type <= 43) || (type >= 45 && type <= 253);
}

// Steps over bytes that are not run-length coded; the end of the file stops it quietly, and the
// next record heading then reports it.
int32_t Raw(OBJ_Object* h, int32_t n) {
    uint8_t b;
    for (int32_t i = 0; i < n && Byte(h, &b); ++i) {
    }
    return 0;
}

// Handles one record after its heading has been read. A negative result ends the read, so records
// of no interest must return 0. The Raw cases with a fixed number take that many bytes whatever
// the heading's length says.
int32_t Dispatch(OBJ_Object* h, uint8_t type, int32_t length) {
    DrwReadState& s = S();
    switch (type) {
    case 1: return Raw(h, 4);
    case 6: return drwread_ReadPoints(h, length, &s.shape, s.view);
    case 7: return drwread_ReadObject(h, length, &s.shape, &s.simple, &s.paragraph, s.view);
    case 8: return s.simple.pending ? SimpleText(h, length) : drwread_SkipRecord(h, length, true);
    case 10: case 16: case 17: case 25: case 29: case 33: return Raw(h, 2);
    case 24: return Raw(h, 1);
    case 34:
        // A line with no paragraph open is stepped over.
        if (!s.paragraph.pending) return drwread_SkipRecord(h, length, true);
        TextLine(h, length);
        return 0;
    case 36: {
        // The record's data is consumed first, so the file stands at the next heading whether or
        // not a paragraph is open.
        const int32_t r = drwread_SkipRecord(h, length, true);
        if (r != 0 || !s.paragraph.pending) return r;
        return FinishParagraph();
    }
    case 255: return Raw(h, length);
    default: return drwread_SkipRecord(h, length, true);
    }
}

} // namespace

// The caller owns the block and frees it with RMM_Free. At least one byte is asked for, so a
// record of length 0 is not mistaken for a failed allocation.
uint8_t* drwread_DecodeRecord(OBJ_Object* h, int32_t length) {
    auto* block = static_cast<uint8_t*>(RMM_CallocName(size_t(std::max(length, 1)), 1, VX_HERE));
    if (!block) return nullptr;
    Decode(h, length, block);
    return block;
}

int32_t drwread_SkipRecord(OBJ_Object* h, int32_t length, bool coded) {
    if (coded) Decode(h, length, nullptr);
    else Raw(h, length);
    return 0;
}

// Reads records until an ending type, a negative result from a handler, or the end of the file.
// Only a file that stops inside a heading gives kFail; the other two leave the status at 0, with
// the elements placed so far kept.
int32_t drwread_ReadRecords() {
    DrwReadState& s = S();
    s.buffer = static_cast<uint8_t*>(RMM_CallocName(kBufferBytes, 1, VX_HERE));
    if (!s.buffer) return kNoMemory;
    drwread_PlaceElement(kReset, nullptr, s.root, nullptr, nullptr, 0, 0, s.view);
    int32_t status = 0;
    for (;;) {
        Progress();
        uint8_t b = 0, type = 0;
        if (!Byte(s.handle, &b)) {
            status = kFail;
            break;
        }
        int32_t length = b;
        // Lengths up to 254 take one byte. FF announces two more, low byte first: FF 2C 01 is 300.
        if (b == 0xFF) {
            uint8_t w[2];
            if (!Byte(s.handle, &w[0]) || !Byte(s.handle, &w[1])) {
                status = kFail;
                break;
            }
            length = w[0] | w[1] << 8;
        }
        if (!Byte(s.handle, &type)) {
            status = kFail;
            break;
        }
        if (type == 254 || EndsRead(type)) break;
        if (Dispatch(s.handle, type, length) < 0) break;
    }
    Progress();
    Release();
    return status;
}

// Sets up the shared state and runs the records. No exception leaves this function: it becomes a
// message and kFail, after Release has freed what the read held.
int32_t drwread::ReadDrawing(EEL_OBJECT* root, const MPL_Map* map, OBJ_Object* view, OBJ_Object* handle) {
    DrwReadState& s = S();
    int32_t status;
    try {
        s.handle = handle, s.root = root, s.map = map, s.view = view;
        s.shape = PendingShape{}, s.simple = PendingText{};
        s.paragraph.pending = false, s.paragraph.text = nullptr, s.paragraph.chars.clear();
        s.eof = false;
        s.start = eflpos::tellOf(handle);
        const int64_t end = eflpos::sizeOf(handle);
        // Measured from the current position, since the drawing need not start at the beginning of
        // the file. An unknown or empty size becomes 0, which turns the progress steps off.
        s.bytes = s.start >= 0 && end > s.start ? end - s.start : 0;
        s.percent = -1;
        FLR_Buffer(handle);
        status = drwread_ReadRecords();
    } catch (...) {
        MSG_DispError(-1, kMsgException, kMsgException, 0, 0);
        Release();
        status = kFail;
    }
    s.root = nullptr;
    return status;
}

// Finds the layer's map, view and edit data, then reads the drawing into the root group. Every
// path passes through iEFL_TerminateErrorLog, so the log opened here is closed again also when
// there is no destination or too little memory.
EFL_EXPORT int32_t drwread_ReadFile(OBJ_Object* layer, VXLPARAM, OBJ_Object* handle) {
    auto* map = layer ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP)) : nullptr;
    auto* view = layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, 0, 0)) : nullptr;
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    EEL_EDTDESC* d = data ? EEL_GetEdtDesc(data) : nullptr;
    iEFL_InitializeErrorLog();
    int32_t status;
    if (!d || !d->root) {
        MSG_LogMsg(-1, kMsgNoDestination, 0, 0);
        status = kNoData;
    } else {
        const int64_t at = eflpos::tellOf(handle), end = eflpos::sizeOf(handle);
        const int64_t bytes = at >= 0 && end > at ? end - at : 0;
        // The bytes left in the file serve as the estimate of the memory needed, limited to what
        // the 32-bit parameter can carry.
        if (COM_MemoryCheckBytes(kMsgMemoryError, kMsgMemoryWarning, int32_t(std::min<int64_t>(bytes, INT32_MAX))) != 0) {
            MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_SHOW);
            status = kNoMemory;
        } else {
            status = ReadDrawing(d->root, map, view, handle);
        }
    }
    char base[FLR_NAME_SIZE + 2] = {};
    if (auto* source = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_SOURCE)) : nullptr)
        FLR_GetBaseFilename(source, base);
    iEFL_TerminateErrorLog(base);
    if (status >= 0) {
        d->formatId = uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT));
        // The root's rectangle is worked out only once all elements are in place, and before the
        // layer is given its extent.
        EEL_CalcObjectMer(map, d->root);
        MPL_Rect extent{};
        if (view && EEL_GetElementMer(view, &extent) == 0) ISL_SetProperty(layer, DOC_PROP_EXTENT, VXLPARAM(&extent));
    }
    return status;
}
