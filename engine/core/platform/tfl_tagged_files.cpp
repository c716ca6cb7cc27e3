// Tagged files: the header with its type character and version, and the tags, on an open
// handle and in memory.
#include "vx/tfl.h"

#include <cstring>

#include "vx/flr.h"
#include "vx/msg.h"

namespace {

// Five fixed bytes open every header. The type character follows at offset 5 and the version at
// offset 6.
constexpr uint8_t kMagic[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};
// Text length is stored negated in the signed type byte, and -128 is the lowest value that byte
// can hold.
constexpr int32_t kMaxInline = 128;
constexpr int32_t kMaxPacked = 1020; // data bytes of a type 7 or 8 tag

// Ties a file type to its header character. The character written and those accepted are kept
// apart, so files with older or alternative characters can still be read.
struct TypeChar {
    int32_t type;
    // 0 marks a type that can be read but not written: TFL_GetFileId then returns 0, which its
    // callers take as a failure.
    char written;
    // Every character in this string is read as the type. An empty string means that no header is
    // read as this type.
    const char* read;
};

// Order matters when reading, as the first entry that has the character wins. Type 36 writes 'X',
// but 'X' reads back as type 6.
constexpr TypeChar kTypes[] = {
    {1, 'W', "WLd"}, {6, 'x', "xX"}, {7, 'M', "MB"}, {11, 'D', "D"}, {12, 'e', "e"},
    {14, 'E', "EF"}, {16, 'R', "R"}, {17, 'Y', "Y"}, {18, 'h', "h"}, {20, 'A', "A"},
    {21, 'S', "S"},  {22, 'P', "P"}, {23, 'r', "r"}, {24, 'v', "v"}, {25, 'C', "C"},
    {33, '0', "0"},  {34, 0, "Q"},   {35, 'j', "j"}, {36, 'X', ""},
};

// Headers with these characters are turned away as not tagged, without a message, before the table
// is searched.
constexpr char kRetired[] = "!#%&()*8HIJb|";

// Works by shifts, so the file gets the least significant byte first on any host: 0x0102 in 2
// bytes becomes 02 01.
void PutLE(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Goes from the last byte down to the first: for 02 01 v is 1, then 1 << 8 | 2 = 258.
uint32_t GetLE(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

// Native values of types 1 to 4 in file order.
int ValueBytes(int32_t type) { return type == 1 ? 1 : type == 2 ? 2 : 4; }

// Null data writes a zero of the type's width. Otherwise data has to point to a native value of
// that width, since it is read through a typed pointer.
void PackValue(uint8_t* out, int32_t type, const void* data) {
    uint32_t v = 0;
    if (data) {
        if (type == 1) v = *static_cast<const uint8_t*>(data);
        else if (type == 2) v = *static_cast<const uint16_t*>(data);
        else v = *static_cast<const uint32_t*>(data);
    }
    PutLE(out, v, ValueBytes(type));
}

// Values of 16 or 32 bits from native order into file order.
void PackArray(uint8_t* out, const void* data, int32_t length, int width) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    int32_t i = 0;
    // Whole values are converted one by one, and odd bytes at the end are copied as they are.
    // Length 5 with width 2 gives two values and one plain byte.
    for (; i + width <= length; i += width) {
        uint32_t v = 0;
        if (width == 2) {
            uint16_t s;
            // Copied and not read through a cast pointer, because the caller's data need not be
            // aligned.
            memcpy(&s, in + i, 2);
            v = s;
        } else {
            memcpy(&v, in + i, 4);
        }
        PutLE(out + i, v, width);
    }
    if (i < length) memcpy(out + i, in + i, size_t(length - i));
}

// A short write counts as a failure. Nothing to write is a success and doesn't touch the handle.
int32_t WriteAll(OBJ_Object* h, const void* data, int32_t n) {
    if (n == 0) return 0;
    return FLR_Write(h, data, n) == n ? 0 : TFL_ERR_WRITE;
}

// Shows the message and hands back the code, so a caller can report and return in one statement.
int32_t BadType(int32_t routine, int32_t type) {
    MSG_DispError(routine, TFL_ERR_DATATYPE, 2457, type, 0);
    return TFL_ERR_DATATYPE;
}

// Reads a tag head: the tag number sign-extended, the data type and its length.
int32_t ReadHead(OBJ_Object* h, int32_t* tag, int32_t* type, int32_t* length) {
    uint8_t head[2];
    if (FLR_Read(h, head, 2) != 2) return TFL_ERR_EOF;
    *tag = int8_t(head[0]);
    // The sign separates text from the other types: byte 0xFB is -5, text of 5 characters, and
    // 0x80 is text of 128.
    int32_t t = int8_t(head[1]);
    if (t < 0) {
        *type = TFL_TEXT;
        *length = -t;
        return 0;
    }
    *type = t;
    switch (t) {
    case 0:
        *length = 0;
        return 0;
    case 1:
    case 2:
    case 3:
    case 4:
        *length = ValueBytes(t);
        return 0;
    case 6:
    case 7:
    case 8: {
        uint8_t c[2];
        if (FLR_Read(h, c, 2) != 2) return TFL_ERR_EOF;
        *length = int32_t(GetLE(c, 2));
        return 0;
    }
    case 9: {
        uint8_t c[4];
        if (FLR_Read(h, c, 4) != 4) return TFL_ERR_EOF;
        // Read as unsigned first, so a count with its top bit set is caught by the test below
        // instead of becoming a negative length.
        uint32_t n = GetLE(c, 4);
        // No data of ours is that long; a count like that is damage.
        if (n > 0x7FFFFFFF) return TFL_ERR_EOF;
        *length = int32_t(n);
        return 0;
    }
    // A literal 5 ends here too, because text is marked by a negative byte. Tag and type are
    // already set, so the caller can see what was refused.
    default:
        *length = 0;
        return BadType(-1, t);
    }
}

} // namespace

// 0 stands both for an unknown type and for one that has no character to write.
int32_t TFL_GetFileId(int32_t type) {
    for (const TypeChar& t : kTypes)
        if (t.type == type) return uint8_t(t.written);
    return 0;
}

// Fills a header in memory. An unwritable type is reported with a message, whereas
// TFL_WriteFileType returns -1 silently. Just the low byte of version is kept, and it reads back
// as a signed value.
VXSTATUS TFL_BuildFileId(uint8_t* header, int32_t type, int32_t version) {
    int32_t c = TFL_GetFileId(type);
    if (!c) {
        MSG_DispError(2101, TFL_ERR_FILETYPE, 2458, type, 0);
        return TFL_ERR_FILETYPE;
    }
    if (!header) return -1;
    memcpy(header, kMagic, 5);
    header[5] = uint8_t(c);
    header[6] = uint8_t(version);
    return 0;
}

VXSTATUS TFL_WriteFileType(OBJ_Object* h, int32_t type, int32_t version) {
    int32_t c = TFL_GetFileId(type);
    if (!c) return -1;
    uint8_t header[TFL_HEADER_SIZE];
    memcpy(header, kMagic, 5);
    header[5] = uint8_t(c);
    header[6] = uint8_t(version);
    return FLR_Write(h, header, TFL_HEADER_SIZE) == TFL_HEADER_SIZE ? 0 : TFL_ERR_WRITE;
}

// One result carries two meanings: the version as a signed byte when the header is recognised,
// otherwise an error code. `type` is set on success and left alone on failure. The header must
// have its full size.
int32_t TFL_CheckFileId(const uint8_t* header, int32_t* type) {
    if (!header || memcmp(header, kMagic, 5) != 0) return TFL_ERR_NOTTAGGED;
    char c = char(header[5]);
    if ((c && strchr(kRetired, c)) || (c == 'S' && header[6] == '?')) return TFL_ERR_NOTTAGGED;
    for (const TypeChar& t : kTypes) {
        // The test for 0 is needed because strchr also finds the terminator: a zero character
        // would otherwise match the first entry of the table.
        if (c && strchr(t.read, c)) {
            if (type) *type = t.type;
            return int8_t(header[6]);
        }
    }
    MSG_DispError(-1, TFL_ERR_FILETYPE, 2458, uint8_t(c), 0);
    return TFL_ERR_FILETYPE;
}

int32_t TFL_ReadFileType(OBJ_Object* h, int32_t* type) {
    uint8_t header[TFL_HEADER_SIZE];
    if (FLR_Read(h, header, TFL_HEADER_SIZE) != TFL_HEADER_SIZE) return TFL_ERR_EOF;
    return TFL_CheckFileId(header, type);
}

// Opens, reads and closes the file itself. The outcome goes to both `result` and the return value,
// and a null spec gives -1 without opening anything.
int32_t TFL_DetermineFileType(FLR_FileSpec* spec, int32_t* type, int32_t* result) {
    OBJ_Object* h = nullptr;
    int32_t rc = spec ? FLR_OpenFile(spec, FLR_READ, &h) : -1;
    if (rc == 0) {
        rc = TFL_ReadFileType(h, type);
        FLR_Close(h);
    }
    if (result) *result = rc;
    return rc;
}

// Writes a head and its data at the current position. Types 0 to 4 ignore length, as the type
// fixes it. Type 5 is turned into the negative-length form that ReadHead expects.
VXSTATUS TFL_WriteTag(OBJ_Object* h, int32_t tag, int32_t type, int32_t length, const void* data) {
    if (type < 0 || type > 9) return BadType(2102, type);
    // Large enough for a type 7 or 8 tag with its 4-byte head, so converted values never touch the
    // caller's data and the tag goes out in a single write.
    uint8_t buf[4 + kMaxPacked];
    buf[0] = uint8_t(tag);
    buf[1] = uint8_t(type);
    switch (type) {
    case 0:
        return WriteAll(h, buf, 2);
    case 1:
    case 2:
    case 3:
    case 4:
        PackValue(buf + 2, type, data);
        return WriteAll(h, buf, 2 + ValueBytes(type));
    case 5:
        if (length < 1 || length > kMaxInline || !data) return TFL_ERR_BUFFER;
        // Length 5 is stored as 0xFB. Zero is refused above because a zero byte here would read
        // back as type 0.
        buf[1] = uint8_t(-length);
        memcpy(buf + 2, data, size_t(length));
        return WriteAll(h, buf, 2 + length);
    case 7:
    case 8:
        if (length < 0 || length > kMaxPacked || (length > 0 && !data)) return TFL_ERR_BUFFER;
        PutLE(buf + 2, uint32_t(length), 2);
        if (length) PackArray(buf + 4, data, length, type == 7 ? 2 : 4);
        return WriteAll(h, buf, 4 + length);
    case 6:
        if (length < 0 || length > 0xFFFF || (length > 0 && !data)) return TFL_ERR_BUFFER;
        PutLE(buf + 2, uint32_t(length), 2);
        // Raw data may be much larger than the buffer, so it goes out straight from the caller in
        // a second write. If that write fails, the head is already in the file.
        if (int32_t rc = WriteAll(h, buf, 4)) return rc;
        return WriteAll(h, data, length);
    default: // 9
        if (length < 0 || (length > 0 && !data)) return TFL_ERR_BUFFER;
        PutLE(buf + 2, uint32_t(length), 4);
        if (int32_t rc = WriteAll(h, buf, 6)) return rc;
        return WriteAll(h, data, length);
    }
}

// Writes a head without data. The caller writes the data next and, if the length wasn't known,
// corrects it with TFL_UpdateDataTagLength. The same longFlag has to be used in both calls, since
// it decides the width of the count.
VXSTATUS TFL_WriteDataTagType(OBJ_Object* h, int32_t tag, int32_t length, int32_t longFlag) {
    uint8_t buf[6];
    buf[0] = uint8_t(tag);
    buf[1] = uint8_t(longFlag ? TFL_HUGE : TFL_DATA);
    PutLE(buf + 2, uint32_t(length), longFlag ? 4 : 2);
    return WriteAll(h, buf, longFlag ? 6 : 4);
}

// Overwrites the count of a tag written earlier and returns to where the handle was. headPosition
// is the place of the tag's first byte; the count starts 2 bytes later, after tag and type.
VXSTATUS TFL_UpdateDataTagLength(OBJ_Object* h, int32_t headPosition, int32_t length,
                                 int32_t longFlag) {
    if (!h || headPosition <= 0) return TFL_ERR_WRITE;
    int32_t hereHigh = 0;
    int32_t here = FLR_Seek(h, 0, &hereHigh, FLR_SEEK_CUR);
    // A position comes in two halves, and a low half of -1 can be a valid part of one. Both halves
    // have to be -1 for a failure.
    if (here == -1 && hereHigh == -1) return TFL_ERR_WRITE;
    int32_t high = 0;
    if (FLR_Seek(h, headPosition + 2, &high, FLR_SEEK_SET) == -1 && high == -1) return TFL_ERR_WRITE;
    uint8_t c[4];
    PutLE(c, uint32_t(length), longFlag ? 4 : 2);
    int32_t rc = WriteAll(h, c, longFlag ? 4 : 2);
    // Goes back even when the write failed, using both halves of the saved position, so the
    // caller's next write lands after its data.
    FLR_Seek(h, here, &hereHigh, FLR_SEEK_SET);
    return rc;
}

// Reads just the head and leaves the handle at the first data byte, ready for TFL_ReadInfo with
// the length returned here. The outputs are set on failure too, and each may be null.
VXSTATUS TFL_ReadTagType(OBJ_Object* h, int32_t* tag, int32_t* type, int32_t* length) {
    int32_t t = 0, d = 0, n = 0;
    int32_t rc = ReadHead(h, &t, &d, &n);
    if (tag) *tag = t;
    if (type) *type = d;
    if (length) *length = n;
    return rc;
}

VXSTATUS TFL_ReadInfo(OBJ_Object* h, void* buffer, int32_t bufferSize, int32_t length,
                      int32_t nulFlag) {
    if (length < 0) return TFL_ERR_EOF;
    // Computed in 64 bits, because the largest length plus the NUL would overflow 32.
    int64_t need = int64_t(length) + (nulFlag ? 1 : 0);
    // Checked before reading, so after this error the handle is still at the data and the call can
    // be repeated with a larger buffer.
    if (!buffer || bufferSize < need) return TFL_ERR_BUFFER;
    if (length > 0 && FLR_HugeRead(h, buffer, length) != length) return TFL_ERR_EOF;
    if (nulFlag) static_cast<char*>(buffer)[length] = 0;
    return 0;
}

// Reads a head and its data in one call. If the buffer is too small it takes what fits, skips the
// rest and returns TFL_ERR_BUFFER, with the full size in `length`; the handle is then at the next
// tag. A null buffer thus serves to skip a tag.
VXSTATUS TFL_ReadTag(OBJ_Object* h, int32_t* tag, int32_t* type, int32_t* length, void* buffer,
                     int32_t bufferSize) {
    int32_t t = 0, d = 0, n = 0;
    int32_t rc = ReadHead(h, &t, &d, &n);
    if (tag) *tag = t;
    if (type) *type = d;
    if (length) *length = n;
    if (rc != 0) return rc;
    if (d == TFL_NONE || n == 0) {
        if (d == TFL_TEXT && buffer && bufferSize > 0) static_cast<char*>(buffer)[0] = 0;
        return 0;
    }
    if (!buffer || bufferSize < 0) bufferSize = 0;
    bool text = d == TFL_TEXT;
    int64_t need = int64_t(n) + (text ? 1 : 0);
    if (bufferSize < need) {
        // Text keeps one byte for the NUL. Text of 10 characters and a buffer of 4 give fit = 3, a
        // NUL at index 3, and a seek over the other 7.
        int32_t fit = text ? (bufferSize > 0 ? bufferSize - 1 : 0) : bufferSize;
        if (fit > n) fit = n;
        if (fit > 0 && FLR_HugeRead(h, buffer, fit) != fit) return TFL_ERR_EOF;
        if (text && bufferSize > 0) static_cast<char*>(buffer)[fit] = 0;
        int32_t high = 0;
        if (FLR_Seek(h, n - fit, &high, FLR_SEEK_CUR) == -1 && high == -1) return TFL_ERR_EOF;
        return TFL_ERR_BUFFER;
    }
    if (FLR_HugeRead(h, buffer, n) != n) return TFL_ERR_EOF;
    if (text) static_cast<char*>(buffer)[n] = 0;
    return 0;
}

// Appends a tag at the cursor. The first switch checks the arguments and adds up the size, the
// second writes, so a refused tag leaves cursor, remaining and memory untouched. Types 7 and 8
// aren't written here.
VXSTATUS TFL_WriteMemTag(TFL_MemCursor* cursor, int32_t* remaining, int32_t tag, int32_t type,
                         int32_t length, const void* data) {
    if (type < 0 || type > 9 || type == 7 || type == 8) return BadType(2106, type);
    if (!cursor || !cursor->next || !remaining) return TFL_ERR_BUFFER;
    int64_t room = *remaining > 0 ? *remaining : 0;
    int64_t need = 2;
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
        need += ValueBytes(type);
        break;
    case 5:
        if (length < 1 || length > kMaxInline || !data) return TFL_ERR_BUFFER;
        need += length;
        break;
    case 6:
        if (length < 0 || length > 0xFFFF || (length > 0 && !data)) return TFL_ERR_BUFFER;
        need += 2 + length;
        break;
    case 9:
        if (length < 0 || (length > 0 && !data)) return TFL_ERR_BUFFER;
        // Widened before adding, since a length near the 32-bit limit plus the head would
        // overflow.
        need += 4 + int64_t(length);
        break;
    default:
        break;
    }
    // A type 6 tag with 10 bytes needs 2 + 2 + 10 = 14. Passing this test also guarantees that
    // need fits the 32-bit subtraction at the end.
    if (need > room) return TFL_ERR_BUFFER;
    uint8_t* p = cursor->next;
    p[0] = uint8_t(tag);
    p[1] = uint8_t(type == 5 ? -length : type);
    p += 2;
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
        PackValue(p, type, data);
        p += ValueBytes(type);
        break;
    case 5:
        memcpy(p, data, size_t(length));
        p += length;
        break;
    case 6:
    case 9: {
        int c = type == 6 ? 2 : 4;
        PutLE(p, uint32_t(length), c);
        p += c;
        if (length) memcpy(p, data, size_t(length));
        p += length;
        break;
    }
    default:
        break;
    }
    cursor->next = p;
    *remaining -= int32_t(need);
    return 0;
}

// Reads one tag and moves the cursor past it on success. On any error the cursor and remaining
// stay put, so the caller can try again with a larger buffer. Unlike TFL_ReadTag, it copies no
// part of data that doesn't fit.
VXSTATUS TFL_ReadMemTag(TFL_MemCursor* cursor, int32_t* remaining, int32_t* tag, int32_t* type,
                        void* buffer, int32_t bufferSize) {
    if (!cursor || !cursor->next || !remaining) return TFL_ERR_BUFFER;
    int64_t room = *remaining > 0 ? *remaining : 0;
    const uint8_t* p = cursor->next;
    if (room < 2) return TFL_ERR_BUFFER;
    int32_t t = int8_t(p[0]);
    int32_t d = int8_t(p[1]);
    int64_t used = 2;
    int64_t n = 0;
    if (d < 0) {
        n = -d;
        d = TFL_TEXT;
    } else if (d == 0) {
        n = 0;
    } else if (d <= 4) {
        n = ValueBytes(d);
    } else if (d >= 6 && d <= 9) {
        int c = d == 9 ? 4 : 2;
        // The count itself has to lie within the remaining bytes before it can be read.
        if (room < used + c) return TFL_ERR_BUFFER;
        // Held in 64 bits, so even a count of 0xFFFFFFFF stays positive and is refused by the
        // comparison with room.
        n = GetLE(p + used, c);
        used += c;
    } else {
        if (tag) *tag = t;
        if (type) *type = d;
        return BadType(-1, d);
    }
    if (tag) *tag = t;
    if (type) *type = d;
    bool text = d == TFL_TEXT;
    if (used + n > room) return TFL_ERR_BUFFER;
    // Text needs one byte more for its NUL. A null buffer counts as size 0, which is enough for
    // tags without data.
    if (n + (text ? 1 : 0) > (buffer ? (bufferSize > 0 ? bufferSize : 0) : 0) && n > 0)
        return TFL_ERR_BUFFER;
    if (n > 0) memcpy(buffer, p + used, size_t(n));
    if (text && buffer && bufferSize > n) static_cast<char*>(buffer)[n] = 0;
    cursor->next += used + n;
    *remaining -= int32_t(used + n);
    return 0;
}
