// The file family: reading and writing through file objects, the current file, running
// files, file status, the printing operators and the object format. A document's program
// reads only the files in the document's own folder and in the fonts folder, writes no file, and deletes and
// renames only the interpreter's own temporary files.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FFs.h"
#include "filters.h"
#include "ops.h"
#include "scan.h"

namespace {
// The printable form comes back through text, which need not point at buf, so text is what gets
// written. It carries the = operator and stack; == and pstack go through PS_PrintObject instead.
int printText(const PsObject* o) {
    char buf[PS_TEXT_MAX];
    const char* text;
    const int32_t n = PS_ObjectToText(o, buf, &text);
    PS_WriteStdout(text, n);
    PS_WriteStdout("\n", 1);
    return 0;
}
int opEquals(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    // The object is copied because o points into the operand stack slot that the pop gives up.
    // Printing happens after the pop, so the operand is consumed whatever the output does.
    const PsObject c = *o;
    PS_Pop(1);
    return printText(&c);
}
int opEqualsEquals(int) {
    PsObject* o;
    if (PS_GetOperand(&o, 0)) return 1;
    const PsObject c = *o;
    PS_Pop(1);
    PS_PrintObject(&c);
    // PS_PrintObject's outcome is read from the interpreter's error field, which is how a failure
    // during printing reaches the caller.
    return g_ps->error ? 1 : 0;
}
int printStack(bool full) {
    const int32_t n = PS_StackCount(&g_ps->ostack);
    // Index 0 is the top of the stack, so objects come out top first and nothing is popped. The
    // error test in the loop condition ends the listing at the first object that fails to print.
    for (int32_t i = 0; i < n && !g_ps->error; ++i) {
        const PsObject* o = PS_StackAt(&g_ps->ostack, i);
        if (full) PS_PrintObject(o);
        else printText(o);
    }
    return g_ps->error ? 1 : 0;
}
int opStack(int) { return printStack(false); }
int opPstack(int) { return printStack(true); }

// Operand type masks for PS_GetTypedOperand and its multi-operand forms. They are single bits so
// that an operator can accept several types, as status and token do with M_FILE | M_STR.
enum : uint32_t { M_INT = 0x1, M_STR = 0x8, M_NAME = 0x10, M_FILE = 0x100, M_PROC = 0x1000 };
// Longest texts accepted, not counting the terminating zero; buffers are declared one byte larger
// for it.
enum : int32_t { kNameMax = 255, kFileNameMax = 511, kAccessMax = 63 };

// Sets the error and returns true, so an operator can write "return fail(...)" and hand back 1,
// while a bool helper writes "return !fail(...)" and hands back false.
bool fail(int code) {
    PS_SetError(code);
    return true;
}
bool isStdStream(const PsStream* s) {
    for (PsStream* f : g_ps->stdFiles)
        if (f == s) return true;
    return false;
}
// The null test comes first, so PS_IsLiveStream is asked about non-null pointers only. A file
// object can outlast its stream, which is why operators ask this before calling through the
// stream's function pointers.
bool live(PsStream* s) { return s && PS_IsLiveStream(s); }
char* bytesOf(const PsObject* o) { return static_cast<char*>(PS_Ptr(o)); }
// Tests the whole access field, so any restriction bit makes the object count as not writable.
bool readOnly(const PsObject* o) { return (o->attr & PS_AACCESS) != 0; }

// Fetches the file operand at the given depth, 0 being the top. A null result means the error is
// already set, so callers just return 1. Nothing is popped here, and the operands are still in
// place after a failure.
PsStream* readableFile(int32_t depth) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, depth)) return nullptr;
    PsStream* s = PS_StreamOf(f);
    if (PS_CheckReadable(s) != 0) {
        PS_SetError(PSE_INVALIDACCESS);
        return nullptr;
    }
    return s;
}
PsStream* writableFile(int32_t depth) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, depth)) return nullptr;
    PsStream* s = PS_StreamOf(f);
    if (PS_CheckWritable(s) != 0) {
        PS_SetError(PSE_INVALIDACCESS);
        return nullptr;
    }
    return s;
}
// The file and string operands of the read operators; the string must be writable.
bool fileAndString(PsStream** s, PsObject** str) {
    // Both pointers refer to live stack slots: the string on top and the file under it. readResult
    // relies on exactly this layout, so nothing may be pushed or popped between the two calls.
    if (PS_GetTypedOperand(M_STR, str, 0)) return false;
    if (!(*s = readableFile(1))) return false;
    if (readOnly(*str)) return !fail(PSE_INVALIDACCESS);
    return true;
}
// Replaces the file and string operands by the substring read and the boolean.
int readResult(PsObject* str, int32_t n, bool flag) {
    // The string object is copied before its slot is overwritten by the boolean. The result shares
    // the operand's bytes and differs in length: a 10-byte string that received 4 bytes yields a
    // 4-byte string over the same storage. Two operands become two results, so the stack depth
    // does not change.
    PsObject sub = *str;
    sub.length = n;
    PsObject* below = PS_StackAt(&g_ps->ostack, 1);
    *below = sub;
    PS_MakeBoolean(str, flag);
    return 0;
}

int opRead(int) {
    PsStream* s = readableFile(0);
    if (!s) return 1;
    const int c = s->getc(s);
    if (c < 0) {
        // At the end of the file the file operand itself turns into false. Otherwise its slot
        // takes the byte, and true is pushed above it.
        PS_MakeBoolean(PS_StackAt(&g_ps->ostack, 0), 0);
        return 0;
    }
    PS_MakeInteger(PS_StackAt(&g_ps->ostack, 0), c & 0xFF);
    return PS_PushBoolean(1);
}
int opReadString(int) {
    PsStream* s;
    PsObject* str;
    if (!fileAndString(&s, &str)) return 1;
    int32_t n = 0;
    auto* b = reinterpret_cast<unsigned char*>(bytesOf(str));
    // A read may deliver fewer bytes than asked for, so the loop goes on until the string is full
    // or the stream gives nothing. The boolean tells whether the string was filled; a zero-length
    // string reads nothing and gives true.
    while (n < str->length) {
        const int32_t k = s->read(s, b + n, str->length - n);
        if (k <= 0) break;
        n += k;
    }
    return readResult(str, n, n == str->length);
}
int hexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') c += 'a' - 'A';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
int opReadHexString(int) {
    PsStream* s;
    PsObject* str;
    if (!fileAndString(&s, &str)) return 1;
    auto* b = reinterpret_cast<unsigned char*>(bytesOf(str));
    int32_t n = 0;
    // Holds the first digit of a pair, or -1 when none is waiting. Characters that are not hex
    // digits are skipped even between the two digits: "4 8" stores the single byte 0x48, from 4 <<
    // 4 | 8.
    int high = -1;
    while (n < str->length) {
        const int c = s->getc(s);
        if (c < 0) break;
        const int d = hexDigit(c);
        if (d < 0) continue;
        if (high < 0) {
            high = d;
        } else {
            b[n++] = uint8_t(high << 4 | d);
            high = -1;
        }
    }
    return readResult(str, n, n == str->length);
}
int opReadLine(int) {
    PsStream* s;
    PsObject* str;
    if (!fileAndString(&s, &str)) return 1;
    auto* b = reinterpret_cast<unsigned char*>(bytesOf(str));
    int32_t n = 0;
    // One terminator byte ends the line: after CR LF the LF starts an empty line.
    while (n < str->length) {
        // Peeking separates the end of the file from a byte before anything is consumed. The
        // terminator is taken from the stream but not stored in the string.
        const int c = s->peek(s);
        if (c < 0) return readResult(str, n, false);
        s->advance(s);
        if (c == '\r' || c == '\n') return readResult(str, n, true);
        b[n++] = uint8_t(c);
    }
    // The string is full, yet a line that fits exactly must still succeed, so one more byte is
    // examined. With a 3-byte string, "abc" and a newline gives true. "abcd" gives rangecheck with
    // the "d" left unread, and the end of the file gives false.
    const int c = s->peek(s);
    if (c == '\r' || c == '\n') {
        s->advance(s);
        return readResult(str, n, true);
    }
    if (c >= 0) return fail(PSE_RANGECHECK);
    return readResult(str, n, false);
}
int opWrite(int) {
    PsObject* v;
    if (PS_GetTypedOperand(M_INT, &v, 0)) return 1;
    PsStream* s = writableFile(1);
    if (!s) return 1;
    // The low eight bits are written, so 321 writes byte 65. The operands are popped after the
    // write succeeded and so remain on the stack when it fails.
    if (s->putc(s, v->v.i & 0xFF) != 1) return fail(PSE_IOERROR);
    return PS_Pop(2);
}
int opWriteString(int) {
    PsObject* str;
    if (PS_GetTypedOperand(M_STR, &str, 0)) return 1;
    PsStream* s = writableFile(1);
    if (!s) return 1;
    if (s->write(s, reinterpret_cast<unsigned char*>(bytesOf(str)), str->length) != str->length)
        return fail(PSE_IOERROR);
    return PS_Pop(2);
}
int opWriteHexString(int) {
    PsObject* str;
    if (PS_GetTypedOperand(M_STR, &str, 0)) return 1;
    PsStream* s = writableFile(1);
    if (!s) return 1;
    static const char kHex[] = "0123456789abcdef";
    unsigned char piece[256];
    const auto* b = reinterpret_cast<const unsigned char*>(bytesOf(str));
    for (int32_t i = 0; i < str->length;) {
        int32_t k = 0;
        // Each source byte takes two places and 256 is even, so a piece holds exactly 128 source
        // bytes and the second store cannot pass its end. The index i carries over to the next
        // piece.
        for (; k < 256 && i < str->length; ++i) {
            piece[k++] = uint8_t(kHex[b[i] >> 4]);
            piece[k++] = uint8_t(kHex[b[i] & 15]);
        }
        if (s->write(s, piece, k) != k) return fail(PSE_IOERROR);
    }
    return PS_Pop(2);
}
int opFlush(int) {
    if (PsStream* s = g_ps->stdFiles[1]) s->flush(s);
    return 0;
}
int opFlushFile(int) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, 0)) return 1;
    PsStream* s = PS_StreamOf(f);
    if (!live(s)) return fail(PSE_IOERROR);
    s->flush(s);
    return PS_Pop(1);
}
int opPrint(int) {
    PsObject* str;
    if (PS_GetTypedOperand(M_STR, &str, 0)) return 1;
    PS_WriteStdout(bytesOf(str), str->length);
    return PS_Pop(1);
}
int opBytesAvailable(int) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, 0)) return 1;
    PsStream* s = PS_StreamOf(f);
    // The answer stays -1 when the stream is closed or cannot be positioned, so the operator
    // reports no error for either. A real count is held within 0 to INT32_MAX, because it must fit
    // an integer object.
    int64_t n = -1;
    if (live(s) && s->seekable(s)) {
        n = s->size(s) - s->tell(s);
        if (n > INT32_MAX) n = INT32_MAX;
        if (n < 0) n = 0;
    }
    PS_MakeInteger(f, int32_t(n));
    return 0;
}
int opFilePosition(int) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, 0)) return 1;
    PsStream* s = PS_StreamOf(f);
    if (!live(s) || !s->seekable(s)) return fail(PSE_IOERROR);
    const int64_t at = s->tell(s);
    PS_MakeInteger(f, int32_t(at > INT32_MAX ? INT32_MAX : at));
    return 0;
}
int opSetFilePosition(int) {
    PsObject* p;
    if (PS_GetTypedOperand(M_INT, &p, 0)) return 1;
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, 1)) return 1;
    // The offset is tested before the stream, so a negative position gives rangecheck even on a
    // closed file.
    if (p->v.i < 0) return fail(PSE_RANGECHECK);
    PsStream* s = PS_StreamOf(f);
    if (!live(s) || !s->seekable(s)) return fail(PSE_IOERROR);
    s->seek(s, p->v.i, 0);
    return PS_Pop(2);
}
int opResetFile(int) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, 0)) return 1;
    PsStream* s = PS_StreamOf(f);
    if (!live(s)) return fail(PSE_IOERROR);
    s->rewind(s);
    return PS_Pop(1);
}
int opCloseFile(int) {
    PsObject* f;
    if (PS_GetTypedOperand(M_FILE, &f, 0)) return 1;
    // Closing the file of an embedded font program: the scanner passes over its trailing zeros.
    if (g_ps->fontFlags & 0x1) g_ps->fontFlags |= 0x10;
    PsStream* s = PS_StreamOf(f);
    // A file closing itself while it is being interpreted still has an entry on the execution
    // stack. That entry has to go along with the stream, or the interpreter would return to a file
    // that is closed.
    PsStack* es = &g_ps->psExec->stack;
    const int32_t n = PS_StackCount(es);
    for (int32_t i = 0; i < n; ++i) {
        PsObject* e = PS_StackAt(es, i);
        // Entries that are not files are passed over, and the file nearest the top settles the
        // matter: if it is another stream, the execution stack stays as it is.
        if (e->type != PS_TFILE) continue;
        if (PS_StreamOf(e) == s) {
            // Entries above the file move one place down and the top slot is dropped. With the
            // file at index 2, entry 1 is copied to 2 and 0 to 1, then top advances. Going from
            // the deep end upward keeps each entry from being overwritten before it is copied.
            for (int32_t k = i; k > 0; --k) *PS_StackAt(es, k) = *PS_StackAt(es, k - 1);
            ++es->top;
        }
        break;
    }
    // A stream already closed, or one of the context's standard files, is not released again.
    if (live(s) && !isStdStream(s)) PS_ReleaseStream(s);
    return PS_Pop(1);
}

// A text operand copied into a buffer of room + 1 bytes; longer is limitcheck.
bool textOperand(const PsObject* o, int32_t room, char* out) {
    if (o->length > room) return !fail(PSE_LIMITCHECK);
    // Names and strings keep their text in different places. Neither is treated as zero-terminated
    // here; the length field governs the copy and the terminator is added afterwards.
    const char* t = o->type == PS_TNAME ? o->v.text : bytesOf(o);
    std::memcpy(out, t, size_t(o->length));
    out[o->length] = 0;
    return true;
}

int opFile(int) {
    PsObject *name, *access;
    if (PS_GetTypedOperands2(M_STR, M_STR, &name, &access, 1)) return 1;
    char text[kFileNameMax + 1], mode[kAccessMax + 1];
    if (!textOperand(name, kFileNameMax, text) || !textOperand(access, kAccessMax, mode)) return 1;
    bool special = false;
    // These names stand for streams rather than files on disk, so they skip both the read-only
    // rule and the folder test and reach PS_OpenFileObject unchanged.
    for (const char* known : {"%stdin", "%stdout", "%stderr", "%statementedit", "%lineedit"})
        special = special || std::strcmp(text, known) == 0;
    // Disk files must be opened with a mode starting with "r". The next test turns down "r+" as
    // well, since a plus would add writing; an empty mode fails here.
    if (!special && mode[0] != 'r') return fail(PSE_INVALIDFILEACCESS);
    if (!special && std::strchr(mode, '+')) return fail(PSE_INVALIDFILEACCESS);
    char path[1024];
    if (!special && PS_ConfineReadName(text, int32_t(std::strlen(text)), path) != 0)
        return fail(PSE_UNDEFINEDFILENAME);
    PsObject out;
    if (PS_OpenFileObject(&out, special ? text : path, mode) != 0) return 1;
    // The strings are popped once the file is open, so a failed open leaves them on the stack.
    if (PS_Pop(2)) return 1;
    return PS_Push(&out);
}
int opDeleteFile(int) {
    PsObject* name;
    if (PS_GetTypedOperand(M_STR, &name, 0)) return 1;
    char text[kNameMax + 1];
    if (!textOperand(name, kNameMax, text)) return 1;
    if (PS_DeleteFile(text) != 0) return 1;
    return PS_Pop(1);
}
int opRenameFile(int) {
    PsObject *from, *to;
    if (PS_GetTypedOperands2(M_STR, M_STR, &from, &to, 1)) return 1;
    char a[kNameMax + 1], b[kNameMax + 1];
    if (!textOperand(from, kNameMax, a) || !textOperand(to, kNameMax, b)) return 1;
    if (PS_RenameFile(a, b) != 0) return 1;
    return PS_Pop(2);
}
int opStatus(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_FILE | M_STR, &o, 0)) return 1;
    if (o->type == PS_TFILE) {
        // For a file object the answer is one boolean: whether its stream is still open.
        PS_MakeBoolean(o, live(PS_StreamOf(o)));
        return 0;
    }
    char text[kNameMax + 1], path[1024];
    if (!textOperand(o, kNameMax, text)) return 1;
    // A refused name and a file that does not open both end as a null stream, so the program sees
    // false and no error in either case.
    PsStream* s = PS_ConfineReadName(text, o->length, path) == 0 ? PS_OpenFileStream(path, 1) : nullptr;
    if (!s) {
        PS_MakeBoolean(o, 0);
        return 0;
    }
    int64_t size = s->seekable(s) ? s->size(s) : 0;
    PS_ReleaseStream(s);
    if (size > INT32_MAX) size = INT32_MAX;
    // The size takes the operand's slot and four more values follow. A 5000-byte file leaves 5000
    // 5000 0 0 true, with true on top.
    PS_MakeInteger(o, int32_t(size));
    if (PS_PushInteger(int32_t(size)) || PS_PushInteger(0) || PS_PushInteger(0)) return 1;
    return PS_PushBoolean(1);
}
int opRun(int) {
    PsObject* name;
    if (PS_GetTypedOperand(M_STR, &name, 0)) return 1;
    char text[kNameMax + 1], path[1024];
    if (!textOperand(name, kNameMax, text)) return 1;
    PsExecStack* es = PS_CurrentExecStack();
    // This name is not looked up on disk. The file object lying under it is made executable and
    // pushed on the execution stack, then both operands are popped.
    if (std::strcmp(text, "FontFile") == 0) {
        PsObject* f;
        if (PS_GetTypedOperand(M_FILE, &f, 1)) return 1;
        PsObject file = *f;
        file.attr |= PS_AEXEC;
        if (PS_StackPush(&es->stack, &file)) return 1;
        return PS_Pop(2);
    }
    if (PS_ConfineReadName(text, name->length, path) != 0) return fail(PSE_UNDEFINEDFILENAME);
    // The file being interpreted, run again with a start offset: the page's ranges only.
    char current[1024];
    // Both sides go through PS_ConfineReadName before they are compared, so different spellings of
    // one path count as the same file.
    const bool again = g_ps->startOffset && g_ps->currentFile[0] &&
                       PS_ConfineReadName(g_ps->currentFile, int32_t(std::strlen(g_ps->currentFile)), current) == 0 &&
                       std::strcmp(current, path) == 0;
    // In the PDF object modes the current file runs from the start offset to its end.
    const bool pdfObjects = g_ps->mode == 2 || g_ps->mode == 4;
    const bool isCurrent = g_ps->currentFile[0] &&
                           PS_ConfineReadName(g_ps->currentFile, int32_t(std::strlen(g_ps->currentFile)), current) == 0 &&
                           std::strcmp(current, path) == 0;
    // The order of the cases matters: the current file in a PDF object mode would often satisfy
    // "again" too, and must take the range from the start offset. Any other file is opened whole,
    // with page number 0 and no page source.
    PsStream* s = pdfObjects && isCurrent ? PS_OpenSubFileRange(path, g_ps->startOffset, 0)
                  : again                 ? PS_OpenInputFile(path, g_ps->pageNumber, g_ps->pageSource)
                                          : PS_OpenInputFile(path, 0, nullptr);
    if (!s) return fail(PSE_UNDEFINEDFILENAME);
    // The flag is set once, when the file opened is the document itself, and the first test then
    // spares later runs the path comparison.
    if (!g_ps->documentRun && g_ps->documentPath[0] &&
        PS_ConfineReadName(g_ps->documentPath, int32_t(std::strlen(g_ps->documentPath)), current) == 0 &&
        std::strcmp(current, path) == 0)
        g_ps->documentRun = 1;
    PsObject file;
    PS_MakeFile(&file, s);
    file.attr = PS_AEXEC;
    // The operator does not interpret the file itself. It leaves an executable file object on the
    // execution stack and returns.
    if (PS_StackPush(&es->stack, &file)) return 1;
    return PS_Pop(1);
}
// The file glue enumerates no names, so the procedure never runs.
int opFilenameForall(int) {
    PsObject *tmpl, *proc, *scratch;
    if (PS_GetTypedOperands3(M_STR, M_PROC, M_STR, &tmpl, &proc, &scratch, 2)) return 1;
    return PS_Pop(3);
}
// writeobject's binary object sequence: the top entry, then each composite's children
// contiguous, depth first, then the texts of names and strings.
struct Sequence {
    // Entries and texts grow separately because the offset of the first text is unknown until the
    // last entry is laid. Until then a name or string holds its offset within texts, and
    // opWriteObject adds the size of objects at the end.
    std::string objects, texts;
    bool lowFirst;
    int32_t depth = 0;
    void put32(size_t at, uint32_t v) {
        // With lowFirst, 0x01020304 is stored as 04 03 02 01, otherwise as 01 02 03 04.
        for (int i = 0; i < 4; ++i)
            objects[at + size_t(i)] = char(lowFirst ? v >> (8 * i) : v >> (8 * (3 - i)));
    }
    void put16(size_t at, uint32_t v) {
        objects[at] = char(lowFirst ? v : v >> 8);
        objects[at + 1] = char(lowFirst ? v >> 8 : v);
    }
    // Writes the entry at slot e; a composite's value is fixed up when its children are laid.
    bool entry(size_t e, const PsObject& o, int tag) {
        // An entry is 8 bytes: the type with 0x80 for executable, the tag, two bytes of length and
        // four of value. The slot must already exist in objects, as entry overwrites bytes and
        // does not append.
        const size_t at = e * 8;
        int type = 0;
        uint32_t length = 0, value = 0;
        switch (o.type) {
        case PS_TNULL: type = 0; break;
        case PS_TINT: type = 1; value = uint32_t(o.v.i); break;
        case PS_TREAL: type = 2; std::memcpy(&value, &o.v.r, 4); break;
        case PS_TBOOL: type = 4; value = o.v.i != 0; break;
        case PS_TMARK: type = 10; break;
        case PS_TNAME: case PS_TSTRING: {
            type = o.type == PS_TNAME ? 3 : 5;
            length = uint32_t(o.length);
            value = uint32_t(texts.size());
            texts.append(o.type == PS_TNAME ? o.v.text : bytesOf(&o), size_t(o.length));
            break;
        }
        case PS_TARRAY: type = 9; length = uint32_t(o.length); break;
        // A dictionary is laid out as alternating keys and values, so its length is twice the
        // number of pairs. By the limit below, 32767 pairs still fit and 32768 do not.
        case PS_TDICT: type = 15; length = uint32_t(PS_DictLength(PS_DictOf(&o)) * 2); break;
        default: return !fail(PSE_TYPECHECK);
        }
        if (length > 0xFFFF) return !fail(PSE_LIMITCHECK);
        objects[at] = char(type | ((o.attr & PS_AEXEC) ? 0x80 : 0));
        objects[at + 1] = char(tag);
        put16(at + 2, length);
        put32(at + 4, value);
        return true;
    }
    bool children(size_t e, const PsObject& o) {
        if (o.type != PS_TARRAY && o.type != PS_TDICT) return true;
        // Self-holding composites would never end.
        if (++depth > 64 || objects.size() > (16u << 20)) return !fail(PSE_LIMITCHECK);
        // The children are gathered before any recursion. The walk's position lives in the hash
        // table itself, so a dictionary met again further down would rewind a walk still in
        // progress.
        std::vector<PsObject> kids;
        if (o.type == PS_TARRAY) {
            kids.assign(PS_ArrayOf(&o), PS_ArrayOf(&o) + o.length);
        } else {
            PsDict* d = PS_DictOf(&o);
            PS_HashRewind(d->table);
            while (auto* pair = static_cast<PsObject*>(PS_HashNext(d->table))) {
                kids.push_back(pair[0]);
                kids.push_back(pair[1]);
            }
        }
        // For [1 [2 3]] the outer array is slot 0 and its children take slots 1 and 2, so slot 0
        // gets the value 8. The inner array's children then take slots 3 and 4, and slot 2 gets
        // 24.
        const size_t first = objects.size() / 8;
        objects.resize(objects.size() + kids.size() * 8);
        put32(e * 8 + 4, uint32_t(first * 8));
        // All entries of this level are written before the first recursion, because deeper levels
        // append to objects and this composite's children must stay side by side.
        for (size_t i = 0; i < kids.size(); ++i)
            if (!entry(first + i, kids[i], 0)) return false;
        for (size_t i = 0; i < kids.size(); ++i)
            if (!children(first + i, kids[i])) return false;
        --depth;
        return true;
    }
};
int opWriteObject(int) {
    PsObject *obj, *tag;
    if (PS_GetTypedOperand(M_INT, &tag, 0) || PS_GetOperand(&obj, 1)) return 1;
    PsStream* s = writableFile(2);
    if (!s) return 1;
    const int32_t format = PS_ObjectFormat();
    if (format == 0) return fail(PSE_UNDEFINED);
    if (tag->v.i < 0 || tag->v.i > 255) return fail(PSE_RANGECHECK);
    Sequence q;
    q.lowFirst = format == 2 || format == 4;
    // Makes room for the top entry, which entry(0, ...) fills. It alone carries the caller's tag;
    // children are written with tag 0.
    q.objects.resize(8);
    if (!q.entry(0, *obj, tag->v.i) || !q.children(0, *obj)) return 1;
    // Text offsets count from the first object entry.
    const uint32_t base = uint32_t(q.objects.size());
    for (size_t e = 0; e < q.objects.size() / 8; ++e) {
        // The executable bit is masked off so that executable names and strings are adjusted too.
        // With three entries, base is 24 and a text at offset 5 ends up with 29.
        const int type = uint8_t(q.objects[e * 8]) & 0x7F;
        if (type != 3 && type != 5) continue;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const uint32_t b = uint8_t(q.objects[e * 8 + 4 + size_t(i)]);
            v |= q.lowFirst ? b << (8 * i) : b << (8 * (3 - i));
        }
        q.put32(e * 8 + 4, v + base);
    }
    const size_t body = q.objects.size() + q.texts.size();
    std::string head;
    // Formats 1 to 4 give the token bytes 128 to 131. The even ones put the low byte first,
    // matching lowFirst.
    const char token = char(127 + format);
    auto bytes = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) head.push_back(char(q.lowFirst ? v >> (8 * i) : v >> (8 * (n - 1 - i))));
    };
    head.push_back(token);
    // The short header is 4 bytes with a two-byte total, the long one 8 bytes with a four-byte
    // total, and both totals include the header. A literal integer 5 with tag 7 in format 2 has a
    // body of 8, so the header is 130 1 12 0 and the entry 1 7 0 0 5 0 0 0.
    if (body < 32751) {
        head.push_back(1);
        bytes(uint32_t(body + 4), 2);
    } else {
        head.push_back(0);
        bytes(1, 2);
        bytes(uint32_t(body + 8), 4);
    }
    for (const std::string* part : {&head, &q.objects, &q.texts})
        if (s->write(s, reinterpret_cast<const unsigned char*>(part->data()), int32_t(part->size())) !=
            int32_t(part->size()))
            return fail(PSE_IOERROR);
    return PS_Pop(3);
}
// The tokens after an opening brace up to its closing one, as a procedure.
int collectProcedure(const PsObject* file, PsObject* out, int depth) {
    // Depth grows by one for each nested brace, which bounds the recursion however deeply the
    // input nests.
    if (depth > 256) return fail(PSE_LIMITCHECK);
    std::vector<PsObject> items;
    for (;;) {
        PsObject e;
        const int k = PS_ReadObject(file, &e, 0);
        // Running out of input is an error here, unlike in scanObject, because the closing brace
        // is still owed.
        if (k < 0) return fail(PSE_SYNTAXERROR);
        if (k > 0) return 1;
        if (e.type == PS_TMARK) {
            if (e.v.i == 4) break;
            // Braces arrive as marks, 3 opening and 4 closing. A nested procedure replaces the
            // mark in e with the finished array, so the type test that follows applies just to the
            // other marks, which become executable.
            if (e.v.i == 3 && collectProcedure(file, &e, depth + 1) != 0) return 1;
            if (e.type == PS_TMARK) e.attr |= PS_AEXEC;
        }
        if (items.size() >= 65535) return fail(PSE_LIMITCHECK);
        items.push_back(e);
    }
    // The tokens wait in a vector because the array needs its size when it is made.
    if (PS_MakeArray(out, PS_AEXEC, int32_t(items.size())) != 0) return 1;
    for (size_t i = 0; i < items.size(); ++i) PS_ArrayOf(out)[i] = items[i];
    return 0;
}
// One object from the file. 0 with an object, -1 at the end, 1 on an error.
int scanObject(const PsObject* file, PsObject* out) {
    const int r = PS_ReadObject(file, out, 0);
    // End and error codes pass straight through, as does any object that is not a mark. A closing
    // brace at this level has no partner and is a syntaxerror.
    if (r != 0 || out->type != PS_TMARK) return r;
    if (out->v.i == 4) return fail(PSE_SYNTAXERROR);
    if (out->v.i == 3) return collectProcedure(file, out, 1);
    out->attr |= PS_AEXEC;
    return 0;
}
int opToken(int) {
    PsObject* o;
    if (PS_GetTypedOperand(M_FILE | M_STR, &o, 0)) return 1;
    PsObject tok;
    if (o->type == PS_TFILE) {
        if (PS_CheckReadable(PS_StreamOf(o)) != 0) return fail(PSE_INVALIDACCESS);
        // The file object is copied, since the scan works from it while the operand's slot is due
        // to be popped.
        const PsObject file = *o;
        const int r = scanObject(&file, &tok);
        if (r > 0) return 1;
        if (PS_Pop(1)) return 1;
        if (r < 0) return PS_PushBoolean(0);
        if (PS_Push(&tok)) return 1;
        return PS_PushBoolean(1);
    }
    // A string is scanned through a temporary stream, so scanObject serves both kinds of operand.
    PsStream* s = PS_OpenStringStream(PS_Ptr(o), o->length);
    if (!s) return 1;
    PsObject file;
    PS_MakeFile(&file, s);
    const int r = scanObject(&file, &tok);
    // Bytes the stream has taken in but not yet handed out are subtracted, leaving what the token
    // used up. It has to be read before the stream is released.
    const int64_t used = s->position - s->pending;
    PS_ReleaseStream(s);
    if (r > 0) return 1;
    if (r < 0) {
        PS_MakeBoolean(o, 0);
        return 0;
    }
    // The operand becomes the unread tail, sharing the same bytes: with 3 of 10 bytes used it
    // starts at byte 3 and has length 7. The token and true go above it.
    PsObject rest = *o;
    const int32_t n = int32_t(used < 0 ? 0 : used > o->length ? o->length : used);
    PS_SetPtr(&rest, static_cast<char*>(PS_Ptr(o)) + n);
    rest.length = o->length - n;
    *o = rest;
    if (PS_Push(&tok)) return 1;
    return PS_PushBoolean(1);
}
int opCurrentObjectFormat(int) { return PS_PushInteger(PS_ObjectFormat()); }
int opSetObjectFormat(int) {
    PsObject* n;
    if (PS_GetTypedOperand(M_INT, &n, 0)) return 1;
    if (n->v.i < 0 || n->v.i > 4) return fail(PSE_RANGECHECK);
    PS_SetObjectFormat(n->v.i);
    return PS_Pop(1);
}
int opCurrentFile(int) {
    PsStack* es = &g_ps->psExec->stack;
    const int32_t n = PS_StackCount(es);
    for (int32_t i = 0; i < n; ++i) {
        const PsObject* e = PS_StackAt(es, i);
        if (e->type == PS_TFILE) {
            PsObject f = *e;
            // The pushed copy loses its executable and run bits, so the program gets the file as
            // data; the entry on the execution stack keeps them.
            f.attr &= uint8_t(~(PS_AEXEC | PS_ARUN));
            return PS_Push(&f);
        }
    }
    // With no file on the execution stack the first standard file is the answer.
    PsObject f;
    PS_MakeFile(&f, g_ps->stdFiles[0]);
    return PS_Push(&f);
}

// Pairs operator numbers with handlers. The count handed to PS_RegisterFamily is computed from the
// array's size, so a row can be added without changing anything else here.
const PsHandlerEntry kFileOps[] = {
    {31, opCurrentFile}, {65, opFile}, {70, opFlush}, {71, opFlushFile}, {118, opPrint},
    {123, opRead}, {124, opReadHexString}, {125, opReadLine}, {126, opReadString}, {171, opToken},
    {188, opWrite}, {189, opWriteHexString}, {190, opWriteObject}, {191, opWriteString}, {256, opEquals},
    {257, opEqualsEquals}, {264, opBytesAvailable}, {266, opCloseFile},
    {283, opCurrentObjectFormat}, {291, opDeleteFile}, {302, opFilenameForall},
    {303, opFilePosition}, {329, opRenameFile}, {331, opResetFile}, {335, opRun},
    {342, opSetFilePosition}, {347, opSetObjectFormat}, {357, opStack}, {358, opStatus},
    {443, opPstack}, {217, PS_OpFilter}};
}  // namespace

void PS_SetFileFolders(const char* documentPath, const char* fontsFolder) {
    // A null name, or one of 1024 bytes or more, leaves the destination empty instead of cut
    // short. PS_ConfineReadName takes an empty path as one that is not set.
    auto copy = [](char* dst, const char* src) {
        dst[0] = 0;
        if (src && std::strlen(src) < 1024) std::strcpy(dst, src);
    };
    copy(g_ps->documentPath, documentPath);
    copy(g_ps->fontsFolder, fontsFolder);
}

// Turns a name into the resolved path that may be read: 0 with out filled, 1 when refused. out
// needs room for 1024 bytes. No interpreter error is set, so each caller picks its own answer,
// such as false in status and undefinedfilename in file.
int PS_ConfineReadName(const char* name, int32_t length, char* out) {
    namespace fs = std::filesystem;
    // The length must agree with strlen, so a name passed with its operand length is refused if it
    // holds a zero byte.
    if (!g_ps || length <= 0 || int32_t(std::strlen(name)) != length) return 1;
    const fs::path given(name);
    // Whole path components are compared: "a/../b" is refused while "a..b" is an ordinary name.
    for (const fs::path& part : given)
        if (part == "..") return 1;
    const fs::path doc(g_ps->documentPath);
    const fs::path fonts(g_ps->fontsFolder);
    fs::path target;
    std::error_code ec;
    // A relative name is looked for beside the document, then in the fonts folder; the
    // document's own name, as it was opened from the working folder, is the document.
    if (given.is_absolute() || (!doc.empty() && given == doc)) target = given;
    else if (!doc.empty() && (fonts.empty() || fs::exists(doc.parent_path() / given, ec))) target = doc.parent_path() / given;
    else if (!fonts.empty()) target = fonts / given;
    else return 1;
    // Links are resolved before the folders are compared, so a link is judged by where it leads.
    // The weak form accepts a path that does not exist; a missing file therefore passes here and
    // fails when it is opened.
    const fs::path real = fs::weakly_canonical(target, ec);
    if (ec) return 1;
    // A file is read only from a folder named here, never from one below it: a document saved
    // in a home folder, or a fonts folder holding other things, would otherwise open it all.
    auto directlyIn = [&](const fs::path& folder) {
        // An unset folder admits nothing.
        if (folder.empty()) return false;
        std::error_code e2;
        const fs::path f = fs::weakly_canonical(folder, e2);
        return !e2 && !f.empty() && real.parent_path() == f;
    };
    std::error_code e3;
    // The document itself is accepted by its own path, whether or not its folder passes the test
    // below.
    const bool isDoc = !doc.empty() && real == fs::weakly_canonical(doc, e3) && !e3;
    // Besides the document's folder and the fonts folder, the fonts folder's ps_custom subfolder
    // is allowed, and it too must hold the file directly.
    if (!isDoc && !(!doc.empty() && directlyIn(doc.parent_path())) && !directlyIn(fonts) &&
        !(!fonts.empty() && directlyIn(fonts / "ps_custom")))
        return 1;
    const std::string r = real.string();
    if (r.size() >= 1024) return 1;
    std::memcpy(out, r.c_str(), r.size() + 1);
    return 0;
}

int PS_RegisterFileOps() {
    return PS_RegisterFamily(PSF_FILE, kFileOps, int32_t(sizeof kFileOps / sizeof kFileOps[0]));
}
