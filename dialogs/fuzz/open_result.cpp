// The open dialog's result parse and the filter builder with arbitrary bytes: result
// buffers of any size with any file offset, in both styles, and "|" filters of any
// length, with the save dialogs' extension rules over their texts. Nothing may be read
// or written past a buffer, and every name comes back whole.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "opendlg.h"
#include "stndsave.h"
#include "vx/flr.h"
#include "vx/rmm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const bool explorer = data[0] & 1;
    const bool withOrder = data[0] & 2;
    const uint16_t offset = uint16_t(data[1] | data[2] << 8);
    const size_t split = data[3] % (size - 3);
    const uint8_t* body = data + 4;
    const size_t bodySize = size - 4;

    // The result buffer: exactly as large as the bytes given, so a read past it shows.
    std::vector<char> buffer(body, body + std::min(bodySize, split + 1));
    if (buffer.empty()) buffer.push_back(0);
    DLG_OpenFileNameA r{};
    r.file = buffer.data();
    r.maxFile = uint32_t(buffer.size());
    r.fileOffset = offset;
    std::string order;
    if (withOrder) order.assign(reinterpret_cast<const char*>(body), std::min<size_t>(bodySize, 64)), order += '\0';
    char** names = nullptr;
    if (dlg_ParseOpenResult(&names, &r, explorer, withOrder ? order.c_str() : nullptr) == 0 && names) {
        for (char** n = names; *n; ++n) {
            if (strlen(*n) >= FLR_FULLNAME_SIZE) __builtin_trap();
            RMM_Free(*n);
        }
        RMM_Free(names);
    }

    // The rest as an external filter: "|" becomes NUL, each pattern through the builder.
    std::string filter(reinterpret_cast<const char*>(body + std::min(bodySize, split)), bodySize - std::min(bodySize, split));
    DLG_FilterList list;
    dlg_StartFilterList(&list);
    size_t from = 0;
    while (from <= filter.size()) {
        size_t bar = filter.find('|', from);
        if (bar == std::string::npos) bar = filter.size();
        const std::string display = filter.substr(from, bar - from);
        size_t next = filter.find('|', bar + 1);
        if (next == std::string::npos) next = filter.size();
        const std::string pattern = bar < filter.size() ? filter.substr(bar + 1, next - bar - 1) : "";
        dlg_AddFilter(&list, display.c_str(), 0, pattern.c_str(), explorer);
        // The save dialogs' type change over the same texts: small buffers, never passed.
        char extension[16];
        const size_t n = dlg_DescriptionExtension(display.c_str(), extension, sizeof extension);
        if (n >= sizeof extension || strlen(extension) != n) __builtin_trap();
        char name[32] = {};
        memcpy(name, pattern.data(), std::min(pattern.size(), sizeof name - 1));
        if (dlg_ReplaceExtension(name, sizeof name, extension) && (strlen(name) >= sizeof name || strchr(name, '*')))
            __builtin_trap();
        if (list.used >= kFilterListSize) __builtin_trap();
        from = next + 1;
    }
    if (list.bytes[list.used] != 0) __builtin_trap();
    return 0;
}
