// A scripted RTF file reader standing in for the office-document library's: it reads the
// named file into the source through the formatted-text library's append, deletes the
// file when asked, and fails for a missing file or one whose name begins with "fail".
#include "vx/flr.h"
#include "vx/stubs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) int32_t iTXT_RtfSrcRead(void* source, FLR_FileSpec* file,
                                                                          void* storage, int32_t remove) {
    (void)storage;
    if (!source || !file) return -1;
    if (std::strncmp(file->name, "fail", 4) == 0) return -1;
    const std::string path = std::string(file->folder) + "/" + file->name;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    ETX_SrcAppendRtf(source, text.data(), int32_t(text.size()));
    ETX_SrcAppendRtf(source, nullptr, 0);
    if (remove) std::remove(path.c_str());
    return 0;
}
