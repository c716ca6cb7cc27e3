// DCTDecode and DCTEncode: a thin adapter over libjpeg. The library's fatal errors come back
// through a setjmp in frames that hold nothing with a destructor; the codec is destroyed once.
// The library is opened at the first codec: linked, it was loaded and bound at every start of
// every program that reads PostScript or PDF, most of which hold no JPEG image.
#include <dlfcn.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "filters.h"
#include "limits.h"

struct PsDctCodec {
    int32_t decoder;
    int32_t live;      // the library's object exists and has not failed
    int32_t failed;
    jpeg_decompress_struct d;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    jpeg_destination_mgr dst;
    std::jmp_buf recovery;
    unsigned char small[256];
    unsigned char* transfer;   // small, or a larger block of the filter's (see newDecoder)
    int32_t transferSize;
    int32_t finished;          // the decompression was finished at the last row
    unsigned char* row;
    int32_t rowLength, rowPosition, rowsDone;
    int32_t width, height, components;
    JSAMPARRAY sample;
    int (*byteSource)(void*);
    int32_t (*blockSource)(void*, unsigned char*, int32_t);  // optional: a fill in one read
    int (*byteSink)(void*, int);
    // Optional: returns bytes read ahead of the image's end to the source.
    void (*giveBack)(void*, int32_t);
    void* owner;
};

namespace {
// The library's entries this adapter calls (field, entry), found once; `ok` false when the
// library or one of them is missing, and every codec then fails to start, as a damaged image does.
#define VX_JPEG_ENTRIES(X)                                                                           \
    X(std_error, jpeg_std_error) X(CreateDecompress, jpeg_CreateDecompress)                          \
    X(CreateCompress, jpeg_CreateCompress) X(destroy_decompress, jpeg_destroy_decompress)            \
    X(destroy_compress, jpeg_destroy_compress) X(resync_to_restart, jpeg_resync_to_restart)          \
    X(read_header, jpeg_read_header) X(start_decompress, jpeg_start_decompress)                      \
    X(read_scanlines, jpeg_read_scanlines) X(finish_decompress, jpeg_finish_decompress)              \
    X(abort_decompress, jpeg_abort_decompress) X(set_defaults, jpeg_set_defaults)                    \
    X(start_compress, jpeg_start_compress) X(write_scanlines, jpeg_write_scanlines)                  \
    X(finish_compress, jpeg_finish_compress) X(abort_compress, jpeg_abort_compress)
#define VX_JPEG_FIELD(field, entry) decltype(&::entry) field = nullptr;
#define VX_JPEG_BIND(field, entry) &&bind(dl, #entry, &l.field)
#define VX_JPEG_STR2(x) #x
#define VX_JPEG_STR(x) VX_JPEG_STR2(x)
struct JpegLibrary {
    bool ok = false;
    VX_JPEG_ENTRIES(VX_JPEG_FIELD)
};
template <class F>
bool bind(void* dl, const char* name, F* to) {
    *to = reinterpret_cast<F>(dlsym(dl, name));
    return *to != nullptr;
}
const JpegLibrary& jpeg() {
    static const JpegLibrary lib = [] {
        JpegLibrary l;
        // The library of the interface this was built against (libjpeg62-turbo: version 62).
        void* dl = dlopen("libjpeg.so." VX_JPEG_STR(JPEG_LIB_VERSION), RTLD_LAZY | RTLD_LOCAL);
        if (dl) l.ok = true VX_JPEG_ENTRIES(VX_JPEG_BIND);
        return l;
    }();
    return lib;
}

// The codec the library's callbacks work on: every entry point sets it first.
PsDctCodec* g_currentCodec = nullptr;
const JOCTET kEndOfImage[2] = {0xFF, 0xD9};

[[noreturn]] void errorExit(j_common_ptr) { std::longjmp(g_currentCodec->recovery, 1); }
void outputMessage(j_common_ptr) {}
void destroyLibrary(PsDctCodec* c) {
    if (!c->live) return;
    c->live = 0;
    if (c->decoder) jpeg().destroy_decompress(&c->d);
    else jpeg().destroy_compress(&c->c);
}

void srcInit(j_decompress_ptr) {}
boolean srcFill(j_decompress_ptr) {
    PsDctCodec* c = g_currentCodec;
    size_t n = 0;
    if (c->blockSource) {
        const int32_t got = c->blockSource(c->owner, c->transfer, c->transferSize);
        n = got > 0 ? size_t(got) : 0;
    }
    while (!c->blockSource && n < size_t(c->transferSize)) {
        const int b = c->byteSource(c->owner);
        if (b < 0) break;
        c->transfer[n++] = static_cast<unsigned char>(b);
    }
    if (n == 0) {
        // The source has ended: an end-of-image marker ends the image.
        c->src.next_input_byte = kEndOfImage;
        c->src.bytes_in_buffer = 2;
        return TRUE;
    }
    c->src.next_input_byte = c->transfer;
    c->src.bytes_in_buffer = n;
    return TRUE;
}
void srcSkip(j_decompress_ptr, long count) {
    PsDctCodec* c = g_currentCodec;
    if (count <= 0) return;
    const size_t buffered = c->src.bytes_in_buffer;
    if (size_t(count) <= buffered) {
        c->src.next_input_byte += count;
        c->src.bytes_in_buffer -= size_t(count);
        return;
    }
    count -= long(buffered);
    c->src.bytes_in_buffer = 0;
    while (count-- > 0)
        if (c->byteSource(c->owner) < 0) break;
}
void srcTerm(j_decompress_ptr) {}

void dstInit(j_compress_ptr) {
    PsDctCodec* c = g_currentCodec;
    c->dst.next_output_byte = c->small;
    c->dst.free_in_buffer = sizeof c->small;
}
boolean dstEmpty(j_compress_ptr) {
    PsDctCodec* c = g_currentCodec;
    for (unsigned char b : c->small) c->byteSink(c->owner, b);
    c->dst.next_output_byte = c->small;
    c->dst.free_in_buffer = sizeof c->small;
    return TRUE;
}
void dstTerm(j_compress_ptr) {
    PsDctCodec* c = g_currentCodec;
    const size_t used = sizeof c->small - c->dst.free_in_buffer;
    for (size_t i = 0; i < used; ++i) c->byteSink(c->owner, c->small[i]);
}

PsDctCodec* newCodec() {
    if (!jpeg().ok) return nullptr;
    auto* c = static_cast<PsDctCodec*>(PS_Calloc(sizeof(PsDctCodec)));
    if (!c) return nullptr;
    c->transfer = c->small;
    c->transferSize = int32_t(sizeof c->small);
    jpeg().std_error(&c->err);
    c->err.error_exit = errorExit;
    c->err.output_message = outputMessage;
    return c;
}
long memoryLimit() {
    return psi_limits::vmBudgetBytes > 0x7FFFFFFFLL ? 0x7FFFFFFFL : long(psi_limits::vmBudgetBytes);
}

// The steps that call the library: each is a frame of plain data with its own recovery point.
int startDecoder(PsDctCodec* c) {
    if (setjmp(c->recovery)) {
        c->failed = 1;
        destroyLibrary(c);
        return 1;
    }
    c->d.err = &c->err;
    jpeg().CreateDecompress(&c->d, JPEG_LIB_VERSION, sizeof c->d);
    c->live = 1;
    c->d.mem->max_memory_to_use = memoryLimit();
    c->src.init_source = srcInit;
    c->src.fill_input_buffer = srcFill;
    c->src.skip_input_data = srcSkip;
    c->src.resync_to_restart = jpeg().resync_to_restart;
    c->src.term_source = srcTerm;
    c->d.src = &c->src;
    if (jpeg().read_header(&c->d, TRUE) != JPEG_HEADER_OK) {
        c->failed = 1;
        destroyLibrary(c);
        return 1;
    }
    jpeg().start_decompress(&c->d);
    c->width = int32_t(c->d.output_width);
    c->height = int32_t(c->d.output_height);
    c->components = c->d.output_components;
    c->rowLength = c->width * c->components;
    c->sample = (*c->d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c->d), JPOOL_IMAGE,
                                          JDIMENSION(c->rowLength), 1);
    return 0;
}
int readRow(PsDctCodec* c, JSAMPROW to) {
    if (setjmp(c->recovery)) {
        c->failed = 1;
        destroyLibrary(c);
        return 1;
    }
    JSAMPROW rows[1] = {to};
    if (jpeg().read_scanlines(&c->d, rows, 1) != 1) return 1;
    return 0;
}
// After the last row: the library reads on to the end-of-image marker, and what the fills took
// beyond it goes back to the source, so a reader of the source after the image starts there.
void finishAtLastRow(PsDctCodec* c) {
    if (setjmp(c->recovery)) {
        c->failed = 1;
        destroyLibrary(c);
        return;
    }
    jpeg().finish_decompress(&c->d);
    c->finished = 1;
    const size_t left = c->src.bytes_in_buffer;
    c->src.bytes_in_buffer = 0;
    if (c->giveBack && left > 0 && c->src.next_input_byte >= c->transfer &&
        c->src.next_input_byte + left <= c->transfer + c->transferSize)
        c->giveBack(c->owner, int32_t(left));
}
void endDecoder(PsDctCodec* c) {
    if (setjmp(c->recovery)) {
        destroyLibrary(c);
        return;
    }
    if (c->live) {
        if (c->rowsDone >= c->height) {
            if (!c->finished) jpeg().finish_decompress(&c->d);
        } else {
            jpeg().abort_decompress(&c->d);
        }
    }
    destroyLibrary(c);
}
int startEncoder(PsDctCodec* c, int32_t columns, int32_t rows, int32_t colors) {
    if (setjmp(c->recovery)) {
        c->failed = 1;
        destroyLibrary(c);
        return 1;
    }
    c->c.err = &c->err;
    jpeg().CreateCompress(&c->c, JPEG_LIB_VERSION, sizeof c->c);
    c->live = 1;
    c->c.mem->max_memory_to_use = memoryLimit();
    c->dst.init_destination = dstInit;
    c->dst.empty_output_buffer = dstEmpty;
    c->dst.term_destination = dstTerm;
    c->c.dest = &c->dst;
    c->c.image_width = JDIMENSION(columns);
    c->c.image_height = JDIMENSION(rows);
    c->c.input_components = colors;
    c->c.in_color_space = colors == 1 ? JCS_GRAYSCALE : colors == 3 ? JCS_RGB : colors == 4 ? JCS_CMYK : JCS_UNKNOWN;
    jpeg().set_defaults(&c->c);
    jpeg().start_compress(&c->c, TRUE);
    return 0;
}
int writeRow(PsDctCodec* c) {
    if (setjmp(c->recovery)) {
        c->failed = 1;
        destroyLibrary(c);
        return 1;
    }
    JSAMPROW rows[1] = {c->row};
    jpeg().write_scanlines(&c->c, rows, 1);
    return 0;
}
void endEncoder(PsDctCodec* c) {
    if (setjmp(c->recovery)) {
        destroyLibrary(c);
        return;
    }
    if (c->live) {
        if (int32_t(c->c.next_scanline) >= c->height) jpeg().finish_compress(&c->c);
        else jpeg().abort_compress(&c->c);
    }
    destroyLibrary(c);
}
}  // namespace

namespace {
PsDctCodec* newDecoder(int (*byteSource)(void*), int32_t (*blockSource)(void*, unsigned char*, int32_t),
                       void (*giveBack)(void*, int32_t), int32_t transferSize, void* owner) {
    if (!byteSource) return nullptr;
    PsDctCodec* c = newCodec();
    if (!c) return nullptr;
    c->decoder = 1;
    c->byteSource = byteSource;
    c->blockSource = blockSource;
    c->giveBack = giveBack;
    c->owner = owner;
    if (transferSize > int32_t(sizeof c->small)) {
        c->transfer = static_cast<unsigned char*>(PS_Malloc(size_t(transferSize)));
        if (!c->transfer) {
            PS_Free(c);
            return nullptr;
        }
        c->transferSize = transferSize;
    }
    g_currentCodec = c;
    if (startDecoder(c)) {
        if (c->transfer != c->small) PS_Free(c->transfer);
        PS_Free(c);
        return nullptr;
    }
    c->row = static_cast<unsigned char*>(PS_Malloc(size_t(c->rowLength) + 1));
    if (!c->row) {
        destroyLibrary(c);
        if (c->transfer != c->small) PS_Free(c->transfer);
        PS_Free(c);
        return nullptr;
    }
    c->rowPosition = c->rowLength;
    return c;
}
}  // namespace

PsDctCodec* PS_DctNewDecoder(int (*byteSource)(void*), void* owner, int) {
    return newDecoder(byteSource, nullptr, nullptr, 0, owner);
}

// Decodes the next row into to (rowLength bytes); 0 at the end of the image or on a failure.
static int dctNextRow(PsDctCodec* c, unsigned char* to) {
    g_currentCodec = c;
    if (!c->live || c->failed || c->rowsDone >= c->height || readRow(c, to)) return 0;
    if (++c->rowsDone >= c->height) finishAtLastRow(c);
    return 1;
}

int PS_DctReadByte(PsDctCodec* c) {
    if (!c) return -1;
    g_currentCodec = c;
    if (c->rowPosition >= c->rowLength) {
        if (!dctNextRow(c, c->sample[0])) return -1;
        std::memcpy(c->row, c->sample[0], size_t(c->rowLength));
        c->rowPosition = 0;
    }
    return c->row[c->rowPosition++];
}

void PS_DctEndDecoder(PsDctCodec* c) {
    if (!c) return;
    g_currentCodec = c;
    endDecoder(c);
    if (c->transfer != c->small) PS_Free(c->transfer);
    PS_Free(c->row);
    PS_Free(c);
    g_currentCodec = nullptr;
}

PsDctCodec* PS_DctNewEncoder(int (*byteSink)(void*, int), void* owner, int, int32_t columns, int32_t rows,
                             int32_t colors) {
    if (!byteSink || columns < 1 || rows < 1 || colors < 1 || colors > 4) return nullptr;
    PsDctCodec* c = newCodec();
    if (!c) return nullptr;
    c->byteSink = byteSink;
    c->owner = owner;
    c->width = columns;
    c->height = rows;
    c->components = colors;
    c->rowLength = columns * colors;
    c->row = static_cast<unsigned char*>(PS_Malloc(size_t(c->rowLength) + 1));
    g_currentCodec = c;
    if (!c->row || startEncoder(c, columns, rows, colors)) {
        PS_Free(c->row);
        PS_Free(c);
        return nullptr;
    }
    return c;
}

void PS_DctWriteByte(PsDctCodec* c, int byte) {
    if (!c || !c->live || c->failed || c->rowsDone >= c->height) return;
    g_currentCodec = c;
    c->row[c->rowPosition++] = static_cast<unsigned char>(byte);
    if (c->rowPosition < c->rowLength) return;
    c->rowPosition = 0;
    if (writeRow(c) == 0) ++c->rowsDone;
}

void PS_DctEndEncoder(PsDctCodec* c) {
    if (!c) return;
    g_currentCodec = c;
    endEncoder(c);
    PS_Free(c->row);
    PS_Free(c);
    g_currentCodec = nullptr;
}

// ---- the filter ----
namespace {
struct Dct : PsFilter {
    PsDctCodec* codec;
    int32_t columns, rows, colors;
    int32_t deferred;
};
int sourceByte(void* owner) {
    PsStream* in = PS_FilterSource(static_cast<PsStream*>(owner));
    return in ? in->getc(in) : -1;
}
int targetByte(void* owner, int byte) {
    PsStream* out = PS_FilterSource(static_cast<PsStream*>(owner));
    return out ? out->putc(out, byte) : 0;
}
int32_t sourceBlock(void* owner, unsigned char* buf, int32_t n) {
    PsStream* in = PS_FilterSource(static_cast<PsStream*>(owner));
    return in ? in->read(in, buf, n) : 0;
}
void sourceGiveBack(void* owner, int32_t n) {
    PsStream* in = PS_FilterSource(static_cast<PsStream*>(owner));
    if (in) in->seek(in, -int64_t(n), 1);
}
// The library decodes its entropy-coded data fastest with a few kilobytes in hand, so the
// fills read large blocks where that takes nothing from a later reader: from sources that can
// step back over what the image did not use, and from filters, whose data ends at their own
// end marker. Other sources (a pipe, a terminal) are read 256 bytes at a time.
enum : int32_t { kLargeFill = 64 * 1024 };
bool create(Dct* f) {
    f->deferred = 0;
    PsStream* in = PS_FilterSource(f);
    const bool back = in && PS_StreamStepsBack(in);
    const bool large = back || (in && in->kind <= PSK_SUBFILE);
    if (f->readable(f))
        f->codec = newDecoder(sourceByte, sourceBlock, back ? sourceGiveBack : nullptr, large ? kLargeFill : 0, f);
    else f->codec = PS_DctNewEncoder(targetByte, f, 1, f->columns, f->rows, f->colors);
    return f->codec != nullptr;
}
int dctFill(PsFilter* base) {
    auto* f = static_cast<Dct*>(base);
    if (f->deferred && !create(f)) return 0;
    if (!f->codec) return 0;
    // Rows are decoded straight into the queue.
    const int32_t n = f->codec->rowLength;
    unsigned char* to = PS_FilterReserve(f, n);
    if (!to || !dctNextRow(f->codec, to)) return 0;
    f->queueEnd += n;
    return 1;
}
int dctPutc(PsStream* s, int byte) {
    auto* f = static_cast<Dct*>(s);
    if (f->deferred) create(f);
    PS_DctWriteByte(f->codec, byte);
    return 1;
}
void dctFinish(PsFilter* base) {
    auto* f = static_cast<Dct*>(base);
    if (!f->codec) return;
    if (f->codec->decoder) PS_DctEndDecoder(f->codec);
    else PS_DctEndEncoder(f->codec);
    f->codec = nullptr;
}
}  // namespace

PsStream* PS_OpenDCTFilter(PsStream* source, int32_t columns, int32_t rows, int32_t colors, int mode,
                           int deferred) {
    PsFilter* base = PS_NewFilter(source, mode, PSK_DCT, 256, sizeof(Dct));
    if (!base) return nullptr;
    auto* f = static_cast<Dct*>(base);
    f->columns = columns;
    f->rows = rows;
    f->colors = colors;
    f->deferred = deferred;
    f->finish = dctFinish;
    if (mode == 1) f->fill = dctFill;
    else f->putc = dctPutc;
    if (!deferred && !create(f)) {
        PS_ReleaseStream(f);
        return nullptr;
    }
    return f;
}
