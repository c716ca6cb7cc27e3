// Bytes as an inflated element stream, deflated into the file-level part and the part of a 2D
// and a 3D model: the page resource counts, names and loads every page, so that the adapter's
// record callback converts whatever the storage reader's walks make of them.
#include "dgn8a.h"
#include "fuzz_dgn8h.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "os/folders.h"

#include <zlib.h>

namespace {

// A 2D design model (id 0) and a 3D one (id 1): the first page loaded is the 2D one, whose
// file-level data the storage reader decodes 3D.
std::string Index() {
    std::string body(16, '\0');
    const uint32_t count = 2;
    memcpy(&body[8], &count, 4);
    for (uint8_t id : {0, 1}) {
        std::string name = std::string("M\0", 2) + char('0' + id) + '\0';
        std::string fixed(32, '\0');
        fixed[2] = char(id == 1 ? 1 : 0);
        fixed[4] = char(id);
        const uint16_t size = uint16_t(32 + name.size()), bytes = uint16_t(name.size());
        memcpy(&fixed[16], &size, 2);
        memcpy(&fixed[18], &bytes, 2);
        body += fixed + name;
    }
    std::string out(compressBound(uLong(body.size())), '\0');
    uLongf n = uLongf(out.size());
    compress2(reinterpret_cast<Bytef*>(&out[0]), &n, reinterpret_cast<const Bytef*>(body.data()), uLong(body.size()), 6);
    out.resize(n);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#ifdef VX_ENGINE_DIR
    // Embedded rasters are built by the mark library's paste builder.
    static const bool engine = (os::folders::SetEngine(VX_ENGINE_DIR), true);
    (void)engine;
#endif
    const std::string part = dgn8fuzz::Part(data, size);
    if (part.empty()) return 0;
    if (!dgn8fuzz::Write({{"Dgn^Ix/Dgn~Mix", Index()},
                          {"Dgn^Nm/$1", part},
                          {"Dgn-Md/#000000/Dgn^G/$1", part},
                          {"Dgn-Md/#000001/Dgn^G/$1", part}}))
        return 0;
    if (auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))) {
        f->dgnMultipage = 1;
        f->dgnMultiView = 0;
        f->enableDgnDimensions = 1;
    }
    FLR_FileSpec spec{};
    const std::string& file = dgn8fuzz::File();
    snprintf(spec.name, sizeof spec.name, "in.dgn");
    snprintf(spec.folder, sizeof spec.folder, "%s", file.substr(0, file.size() - 7).c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    if (void* c = dgn8a::CreateContext(storage, dgn8a::kFormatV8)) {
        OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
        for (intptr_t n = 0; n < 2 && page; ++n) {
            OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
            if (!layer || OBJ_InsertObjectTrace(page, nullptr, layer, VX_HERE) != 0) break;
            intptr_t block[3] = {n, reinterpret_cast<intptr_t>(layer), 0};
            dgn8a::DynaCallback(3, c, reinterpret_cast<intptr_t>(block));
            char name[64] = {};
            intptr_t naming[3] = {n, reinterpret_cast<intptr_t>(name), intptr_t(sizeof name)};
            dgn8a::DynaCallback(7, c, reinterpret_cast<intptr_t>(naming));
        }
        dgn8a::DynaCallback(1, c, 0);
        if (page) OBJ_DestroyObjectTrace(page, VX_HERE);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
