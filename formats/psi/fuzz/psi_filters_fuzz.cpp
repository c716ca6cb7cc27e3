// Every decoding filter over outside bytes (a selector byte, the parameters from the next
// bytes), and the encoder-to-decoder round trips over random data: the output is bounded
// and a round trip gives its input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FFs.h"
#include "filters.h"
#include "ps.h"
#include "os/folders.h"

namespace {
// Ends at n <= 0, whether that is end of data or an error. The cap is tested before each read, so
// the result can pass it by up to 4095 bytes.
std::string drain(PsStream* f, size_t cap) {
    std::string out;
    unsigned char buf[4096];
    while (out.size() < cap) {
        const int32_t n = f->read(f, buf, int32_t(sizeof buf));
        if (n <= 0) break;
        out.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    return out;
}
struct Sink {
    std::string text;
};
// The callbacks in makeSink capture nothing, so they reach the current Sink through this pointer.
// It must be set before the encoder writes, and the Sink must outlive the encoder.
Sink* g_sink;
PsStream* makeSink() {
    PsStream* s = PS_NewStream(sizeof(PsStream), 2);
    if (!s) return nullptr;
    s->flags = 2;
    s->putc = [](PsStream*, int b) {
        if (g_sink->text.size() < (8u << 20)) g_sink->text.push_back(char(b));
        return 1;
    };
    s->flush = [](PsStream*) {};
    return s;
}
// Mode 1 decodes and mode 2 encodes. The run-length record size matters to the encoder alone, so
// decoding passes 0.
PsStream* open(int which, PsStream* s, int mode, const PsCcittParams& p) {
    switch (which) {
    case 0: return PS_OpenASCIIHexFilter(s, mode);
    case 1: return PS_OpenASCII85Filter(s, mode);
    case 2: return PS_OpenLZWFilter(s, mode);
    case 3: return PS_OpenRunLengthFilter(s, mode == 2 ? p.rows : 0, mode);
    case 4: return PS_OpenCCITTFilter(s, &p, mode);
    default: return nullptr;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
#ifdef VX_ENGINE_DIR
    static const bool engine = (os::folders::SetEngine(VX_ENGINE_DIR), true);
    (void)engine;
#endif
    PsContext* c = PS_NewContext();
    if (!c) return 0;
    const uint8_t sel = data[0];
    // The second value runs from -5 to 5 and the fifth from 1 to 1024: bits 4 and 5 of data[1]
    // become bits 8 and 9, so data[1] = 0x10 with data[3] = 0xFF gives 1 + 511 = 512.
    PsCcittParams p{data[1] & 1, int8_t(data[2]) % 6, (data[1] >> 1) & 1, (data[1] >> 2) & 1,
                    1 + (data[3] | (data[1] & 0x30) << 4), 0, (data[1] >> 6) & 1, (data[1] >> 7) & 1};
    if (sel & 0x80) {
        // A round trip: the rest of the input is the plain data.
        const int which = sel % 5;
        p.rows = data[3] & 15;  // the run-length record size
        Sink sink;
        g_sink = &sink;
        PsStream* out = makeSink();
        PsStream* enc = out ? open(which, out, 2, p) : nullptr;
        // The encoder goes on writing to this stream after the release, so the filter has to keep
        // its own hold on it.
        if (out) PS_ReleaseStream(out);
        std::string plain(reinterpret_cast<const char*>(data + 4), size - 4);
        // CCITT codes whole rows, so a partial last row is cut: 20 columns take 3 bytes, and 10
        // bytes of input become 9.
        if (which == 4) plain.resize(plain.size() / size_t((p.columns + 7) / 8) * size_t((p.columns + 7) / 8));
        if (enc) {
            for (unsigned char b : plain) enc->putc(enc, b);
            // The sink is read only after this release, so that whatever the encoder writes on
            // closing is included.
            PS_ReleaseStream(enc);
            PsStream* in = PS_OpenStringStream(sink.text.data(), int32_t(sink.text.size()));
            PsStream* dec = open(which, in, 1, p);
            PS_ReleaseStream(in);
            if (dec) {
                std::string back = drain(dec, plain.size() + 16);
                PS_ReleaseStream(dec);
                if (which == 4) {
                    // Bits past Columns come back white.
                    const size_t rb = size_t((p.columns + 7) / 8);
                    // With 20 columns the pad mask is 0x0F and the loop visits bytes 2, 5, 8 and
                    // so on, the last of each row. White is 0 under blackIs1 and 1 otherwise. When
                    // Columns is a multiple of 8 there is no padding and the loop does not run.
                    const unsigned char pad = static_cast<unsigned char>(0xFF >> (p.columns & 7));
                    for (size_t i = rb - 1; (p.columns & 7) && i < plain.size(); i += rb)
                        plain[i] = char(p.blackIs1 ? plain[i] & ~pad : plain[i] | pad);
                }
                if (back != plain) std::abort();
            }
        }
    } else {
        if (sel & 0x40) c->mode = 2;  // PDF objects: LZW's back-off, Flate read whole at once
        PsStream* in = PS_OpenStringStream(data + 4, int32_t(size - 4));
        PsStream* f = nullptr;
        // The filter number comes from the whole selector, flag bits included: 0x11 is 17, and 17
        // % 9 = 8 picks eexec with bit 0x10 set.
        const int which = sel % 9;
        if (which < 5) {
            f = open(which, in, 1, p);
        } else if (which == 5) {
            f = PS_OpenFlateFilter(in, 1, sel & 0x10);
        } else if (which == 6) {
            f = PS_OpenDCTFilter(in, 0, 0, 0, 1, sel & 0x10);
        } else if (which == 7) {
            f = PS_OpenSubFileFilter(in, data[2] & 7, data + 3, 1, 1);  // data[3]: the one-byte end string
        } else {
            f = PS_OpenEexecFilter(in);
            // The comparison drains f, so it is skipped when bit 0x20 asks for the inline image
            // search below, which needs f unread.
            if (f && (sel & 0x10) && !(sel & 0x20)) {
                // The same bytes as page ranges read a block at a time decrypt alike and leave
                // the same rest.
                PsStream* whole = PS_OpenStringStream(data + 4, int32_t(size - 4));
                // data[2] sets the split point: 128 with 1000 bytes gives two ranges of 500. When
                // half is 0 the empty first range is left out and the second covers everything.
                const int64_t n = int64_t(size - 4), half = n * data[2] / 256, offsets[2] = {0, half},
                              lengths[2] = {half, n - half};
                PsStream* ranges = whole ? PS_OpenOwnSegmentedStream(whole, half > 0 ? 2 : 1, half > 0 ? offsets : offsets + 1,
                                                                    half > 0 ? lengths : lengths + 1)
                                         : nullptr;
                PsStream* g = ranges ? PS_OpenEexecFilter(ranges) : nullptr;
                if (g) {
                    const std::string a = drain(f, 16u << 20), b = drain(g, 16u << 20);
                    if (a != b || in->tell(in) != ranges->tell(ranges)) std::abort();
                    PS_ReleaseStream(g);
                }
                if (ranges) PS_ReleaseStream(ranges);
                if (whole) PS_ReleaseStream(whole);
            }
        }
        PS_ReleaseStream(in);
        if (f) {
            if (sel & 0x20) {
                // An inline image's end search first, in one of the three search modes.
                static const int kModes[3] = {0, 1, 4};
                unsigned char buf[4096];
                int term;
                f->readUntil(f, buf, int32_t(sizeof buf), reinterpret_cast<const unsigned char*>("EI"), 2, &term,
                             kModes[data[2] % 3]);
            }
            drain(f, 16u << 20);
            PS_ReleaseStream(f);
        }
    }
    PS_EndContext(c);
    return 0;
}
