// zlib's deflate and inflate streams for the engine: each entry is the library call of the
// same meaning on the caller's stream record, which the caller laid out with the zlib it
// was built against (the version text and record size say which).
#include <zlib.h>

#include <cstdint>

#define ZLIB_EXPORT extern "C" __attribute__((visibility("default")))

ZLIB_EXPORT int32_t iPNG_DeflateInitialize(z_stream* s, int32_t level, int32_t method, int32_t windowBits,
                                           int32_t memLevel, int32_t strategy, const char* version, int32_t size) {
    if (!s || !version) return Z_STREAM_ERROR;
    return deflateInit2_(s, level, method, windowBits, memLevel, strategy, version, size);
}

ZLIB_EXPORT int32_t iPNG_Deflate(z_stream* s, int32_t flush) { return s ? deflate(s, flush) : Z_STREAM_ERROR; }

ZLIB_EXPORT int32_t iPNG_DeflateEnd(z_stream* s) { return s ? deflateEnd(s) : Z_STREAM_ERROR; }

ZLIB_EXPORT int32_t iPNG_InflateInitialize(z_stream* s, int32_t windowBits, const char* version, int32_t size) {
    if (!s || !version) return Z_STREAM_ERROR;
    return inflateInit2_(s, windowBits, version, size);
}

ZLIB_EXPORT int32_t iPNG_Inflate(z_stream* s, int32_t flush) { return s ? inflate(s, flush) : Z_STREAM_ERROR; }

ZLIB_EXPORT int32_t iPNG_InflateEnd(z_stream* s) { return s ? inflateEnd(s) : Z_STREAM_ERROR; }
