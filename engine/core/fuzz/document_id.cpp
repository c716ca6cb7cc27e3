// Files of any content asked for their document id: the id is always terminated inside the
// caller's buffer, whatever the file's bytes are.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "vx/com.h"
#include "vx/flr.h"
#include "temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = vxtest::MakeProcessTempDir("vx-docid-");
    static const std::string name = "vx-docid-" + std::to_string(getpid()) + ".bin";
    std::string path = folder + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", name.c_str());
    for (int32_t room : {1, 2, 8, 81, 300}) {
        char id[320];
        memset(id, 0x5A, sizeof id);
        int32_t rc = COM_GetID(&spec, id, room);
        if (rc == 0 && !memchr(id, 0, size_t(room))) __builtin_trap();
        for (size_t i = size_t(room); i < sizeof id; ++i)
            if (id[i] != 0x5A) __builtin_trap();
    }
    unlink(path.c_str());
    return 0;
}
