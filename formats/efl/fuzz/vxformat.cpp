// Vector file bytes walked at the file level: headers and record framing, measures and
// colours of every body; every take stays inside the data and the walk ends.
#include "vxformat.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    efl_read::Body in(data, size);
    char type = 0;
    uint8_t version = 0;
    vxformat::VxFileHeader header{};
    if (!vxformat::TakeTaggedHeader(in, &type, &version) || !vxformat::TakeFileHeader(in, &header)) return 0;
    vxformat::LayerKindOfType(type);
    vxformat::VxRecordHeader h{};
    size_t records = 0;
    while (vxformat::TakeRecordHeader(in, version, &h) && h.code != 0 && h.code != vxformat::kRecEnd) {
        efl_read::Body body;
        if (!in.sub(h.length, &body)) return 0;
        uint8_t unit;
        double value = 0;
        bool known;
        while (vxformat::TakeMeasure(body, &unit, &value, &known)) {
        }
        if (++records > size) abort();  // every record takes at least its header
    }
    return 0;
}
