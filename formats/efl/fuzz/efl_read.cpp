// Record streams walked the way a vector reader walks them: a count, then records of a type
// and a length whose bodies are taken field by field. Every take stays inside its body.
#include "vx/efl_read.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    efl_read::Body file(data, size);
    uint32_t count = 0;
    if (!file.u32(&count) || !efl_read::FitsCount(count, 6, file.left())) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t type = 0;
        uint32_t length = 0;
        efl_read::Body body;
        if (!file.u16(&type) || !file.u32(&length) || !file.sub(length, &body)) return 0;
        const uint8_t* end = body.here() + body.size();
        switch (type % 4) {
        case 0: {
            uint16_t n = 0;
            if (body.u16(&n) && efl_read::FitsCount(n, 8, body.left()))
                for (uint16_t k = 0; k < n; ++k) {
                    int32_t x, y;
                    if (!body.i32(&x) || !body.i32(&y)) abort();  // the count was checked
                }
            break;
        }
        case 1: {
            char text[16];
            uint8_t n = 0;
            if (body.u8(&n)) body.text(n, text, sizeof text);
            break;
        }
        case 2: {
            uint32_t at = 0;
            double d;
            if (body.u32be(&at) && body.seek(at)) body.f64be(&d);
            break;
        }
        default: body.skip(type);
        }
        if (body.ok() && body.here() && body.here() > end) abort();
    }
    return 0;
}
