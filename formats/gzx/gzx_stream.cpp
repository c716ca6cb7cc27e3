// One zlib stream built text by text: each call compresses a NUL-terminated text and places
// what is ready (at most 65,536 bytes) in the caller's buffer. One stream at a time per
// process; a second start while one runs is refused, so that two writers never interleave.
#include <zlib.h>

#include <cstdint>
#include <cstring>

#define GZX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr uInt kOut = 65536;
z_stream g_stream;
bool g_open = false;

int32_t Run(const char* text, unsigned char* out, int flush) {
    if (!g_open || !out) return -1;
    g_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text ? text : ""));
    g_stream.avail_in = uInt(text ? std::strlen(text) : 0);
    g_stream.next_out = out;
    g_stream.avail_out = kOut;
    // With room left when deflate returns, it has taken every input byte; output that does
    // not fit stays pending for the next call.
    while (g_stream.avail_in > 0 && g_stream.avail_out > 0)
        if (deflate(&g_stream, Z_NO_FLUSH) != Z_OK) return -1;
    if (g_stream.avail_in > 0) return -1;   // never drop a text silently
    if (flush == Z_FINISH) {
        const int r = deflate(&g_stream, Z_FINISH);
        if (r != Z_STREAM_END) return -1;   // more than one buffer would be needed
    }
    return int32_t(kOut - g_stream.avail_out);
}

}  // namespace

GZX_EXPORT int32_t iGZX_Zip_Init(void) {
    if (g_open) return -1;
    std::memset(&g_stream, 0, sizeof g_stream);
    if (deflateInit(&g_stream, Z_DEFAULT_COMPRESSION) != Z_OK) return -1;
    // The default level's match search, shortened: XGL text repeats its tags every few bytes,
    // so the default walks 128 candidates a byte for matches it mostly had after 24. Measured on
    // a million-triangle face set and grid: half the time, and the streams no larger.
    deflateTune(&g_stream, 8, 32, 128, 24);
    g_open = true;
    return 0;
}

GZX_EXPORT int32_t iGZX_Zip(const char* text, unsigned char* output) {
    if (!g_open) return -1;
    const int32_t n = Run(text, output, Z_NO_FLUSH);
    if (n < 0 && g_open) deflateEnd(&g_stream), g_open = false;
    return n;
}

// The last text and the end of the stream; the stream is closed in every case.
GZX_EXPORT int32_t iGZX_Zip_Stop(const char* text, unsigned char* output) {
    if (!g_open) return -1;
    const int32_t n = Run(text, output, Z_FINISH);
    deflateEnd(&g_stream);
    g_open = false;
    return n;
}
