// Bytes as an R2004 container: the file header, the second header, the page map and the
// section map, then every section the map names read whole and bit by bit across its pages
// (the header section's variables parsed too):
// -1 or 0, nothing outside the buffers, no hang, no block left once the container is reset.
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg2004_container.h"
#include "vx/flr.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* file = nullptr;
    if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &file) != 0 || !file) return 0;
    Dwg2004Container c{};
    cBuffer_Attach(&c, file);
    if (dwg2004_IsR2004File(file) == 0 && cBuffer_OpenContainer(&c) == 0) {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < c.sectionCount && i < 16; ++i) {
            const std::string name(c.sections[i].name);
            if (cBuffer_OpenSection(&c, name.c_str()) != 0) continue;
            // No more than the file could hold decompressed, as a reader of objects would.
            const uint64_t n = c.streamLength < (uint64_t(size) * 64 + 65536) ? c.streamLength : uint64_t(size) * 64 + 65536;
            bytes.resize(size_t(n));
            cBuffer_ReadBytes(&c, bytes.data(), uint32_t(n));
            // The header section's variables by R2004's rules, over exactly its bytes.
            if (name == "AcDb:Header") {
                std::vector<uint8_t> header(bytes.begin(), bytes.end());
                AcdHeaderVars h{};
                dwg2004_ReadHeaderSection(header.data(), uint32_t(header.size()), &h);
            }
            cBuffer_Seek(&c, n / 3);
            int32_t ok = 1;
            for (int k = 0; k < 64 && ok; ++k) cBuffer_ReadBits(&c, 1 + k % 32, &ok);
            cBuffer_CloseSection(&c, name.c_str());
        }
    }
    cBuffer_Reset(&c);
    FLR_Close(file);
    return 0;
}
