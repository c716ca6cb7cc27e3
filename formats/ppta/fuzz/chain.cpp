// Bytes as the three streams of a presentation, cut at each "\nSTREAM\nX": "PowerPoint
// Document", "Current User" and "Pictures", written as a compound file by our own writer; the
// page resource opens it, builds every slide's page (its RTF laid out when the layout library
// is at hand) and unloads it.
#include "ppta.h"

#include "os/storage.h"
#include "os/text.h"
#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& Dir() {
    static std::string dir;
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir("fuzzppta");
        if (dir.empty()) abort();
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return dir;
}

bool Write(const std::string& file, const std::string& in) {
    using namespace os::ole;
    static const char* const kNames[] = {"PowerPoint Document", "Current User", "Pictures"};
    static const std::string kCut = "\nSTREAM\nX";
    os::com::Ptr<IStorage> root;
    if (StgCreateDocfile(os::text::Utf8ToUtf16(file).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                         root.put()) != os::com::S_OK)
        return false;
    size_t from = 0;
    for (const char* name : kNames) {
        const size_t cut = in.find(kCut, from);
        const std::string bytes = in.substr(from, cut == std::string::npos ? std::string::npos : cut - from);
        os::com::Ptr<IStream> s;
        if (root->CreateStream(os::text::Utf8ToUtf16(name).c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               s.put()) != os::com::S_OK)
            return false;
        uint32_t put = 0;
        if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()), &put);
        if (cut == std::string::npos) break;
        from = cut + kCut.size();
    }
    return root->Commit(0) == os::com::S_OK;
}

struct LoadRecord {
    intptr_t index;
    OBJ_Object* page;
    OBJ_Object* out;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = Dir();
    if (!Write(dir + "/in.ppt", std::string(reinterpret_cast<const char*>(data), size))) return 0;
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "in.ppt");
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    if (void* c = ppta::CreateContext(storage, 0x32130000u)) {
        for (intptr_t i = 0; i < 16; ++i) {
            LoadRecord r{i, nullptr, nullptr};
            if (ppta::PptDyna_Callback(3, c, reinterpret_cast<intptr_t>(&r)) != 0) break;
            ppta::PptDyna_Callback(4, c, i);
        }
        ppta::PptDyna_Callback(1, c, 0);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
