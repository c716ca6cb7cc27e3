// Tagged streams from outside: the header and tag reader on a handle, and the memory form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/tfl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 1) return 0;
    // The first byte picks the reader's buffer size, so short buffers and skips are met.
    int32_t bufferSize = data[0] < 128 ? data[0] : 64 * data[0];
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize) + 1);
    ++data;
    --size;

    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ, int32_t(size), &h) != 0) return 0;
    int32_t type = 0;
    if (TFL_ReadFileType(h, &type) >= 0) {
        for (int i = 0; i < 100000; ++i) {
            int32_t tag, dataType, length;
            int32_t rc = TFL_ReadTag(h, &tag, &dataType, &length, buffer.data(), bufferSize);
            if (rc != 0 && rc != TFL_ERR_BUFFER) break;
        }
    }
    FLR_Seek(h, TFL_HEADER_SIZE, nullptr, FLR_SEEK_SET);
    for (int i = 0; i < 1000; ++i) {
        int32_t tag, dataType, length;
        if (TFL_ReadTagType(h, &tag, &dataType, &length) != 0) break;
        if (TFL_ReadInfo(h, buffer.data(), bufferSize, length, dataType == TFL_TEXT) != 0) break;
    }
    FLR_Close(h);

    std::vector<uint8_t> copy(data, data + size);
    TFL_MemCursor cursor{copy.data()};
    int32_t remaining = int32_t(size);
    for (int i = 0; i < 100000 && remaining > 0; ++i) {
        int32_t tag, dataType;
        if (TFL_ReadMemTag(&cursor, &remaining, &tag, &dataType, buffer.data(), bufferSize) != 0)
            break;
    }
    return 0;
}
