// Argument texts from outside bytes for the command rows with built-in handlers, run through
// API_ProcessCommand without a document: the first byte picks the row, the rest are its
// arguments. Rows that open, save, print or end the engine are left out; every reply stays
// inside its 64,000 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vx/api_dde.h"
#include "vx/rmm.h"

namespace {

bool LeftOut(const char* name) {
    static const char* const kPrefixes[] = {"Open", "Save", "Export", "Import", "Load", "Print", "Fax", "Terminate",
                                            "End", "ProcessCmdLine", "DocumentDebugInfo", "Xlat", "CheckIn",
                                            "NewDocument", "ReplaceDocument", "Set", "Stamp", "Close", "Delete",
                                            "Unload", "Register", "Unregister", "Show", "Internet", "Http", "Ftp",
                                            "FileUpload", "FlushDownload", "StartScan", "StopScan", "Attach",
                                            "CreatePreview", "OCRRegion", "ExtractText", "Dump", "Invoke"};
    // Setters may write settings out and transfers reach other hosts: the reading rows and the
    // parsing of every argument mark are what is fuzzed.
    for (const char* p : kPrefixes)
        if (strncmp(name, p, strlen(p)) == 0) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    static std::vector<std::pair<std::string, uint32_t>> rows = [] {
        std::vector<std::pair<std::string, uint32_t>> out;
        const char* name = nullptr;
        for (int32_t i = 0; DSVR_CommandArgs(i, &name, nullptr, nullptr) == 0; ++i) {
            uint32_t flags = 0;
            if (!LeftOut(name) && DSVR_FindCommand(name, nullptr, &flags) == 0) out.emplace_back(name, flags);
        }
        return out;
    }();
    if (rows.empty()) return 0;
    const auto& row = rows[data[0] % rows.size()];
    const int32_t kind = (row.second & 2) ? 2 : 1;
    std::string text = row.first + "(" + std::string(reinterpret_cast<const char*>(data + 1), size - 1) + ")";
    if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
    if (kind == 1) text = "[" + text + "]";
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    char* reply = nullptr;
    API_ProcessCommand(kind, copy.data(), kind == 2 ? &reply : nullptr);
    if (reply) {
        if (memchr(reply, 0, 64000) == nullptr) __builtin_trap();
        RMM_Free(reply);
    }
    return 0;
}
