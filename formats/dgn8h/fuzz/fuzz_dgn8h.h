// What the storage reader's fuzz targets share: a design file written from streams by our own
// structured-storage writer, and every enumeration of it with every record freed as it comes.
#pragma once

#include "dgn8h_internal.h"

#include "os/storage.h"
#include "os/text.h"
#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace dgn8fuzz {

using Streams = std::vector<std::pair<std::string, std::string>>;   // path ("a/b/c"), bytes

inline const std::string& File() {
    static std::string file;
    if (file.empty()) {
        const std::string dir = vxtest::MakeProcessTempDir("fuzzdgn8h");
        if (dir.empty()) abort();
        file = dir + "/in.dgn";
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return file;
}

// The streams as a compound file; false when it cannot be written.
inline bool Write(const Streams& streams) {
    using namespace os::ole;
    os::com::Ptr<IStorage> root;
    if (StgCreateDocfile(os::text::Utf8ToUtf16(File()).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE,
                         0, root.put()) != os::com::S_OK)
        return false;
    for (const auto& [path, bytes] : streams) {
        os::com::Ptr<IStorage> at = root;
        size_t from = 0;
        for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
            const std::u16string name = os::text::Utf8ToUtf16(path.substr(from, slash - from));
            os::com::Ptr<IStorage> sub;
            if (at->OpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.put()) !=
                    os::com::S_OK &&
                at->CreateStorage(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.put()) !=
                    os::com::S_OK)
                return false;
            at = sub;
        }
        os::com::Ptr<IStream> s;
        if (at->CreateStream(os::text::Utf8ToUtf16(path.substr(from)).c_str(),
                             STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.put()) != os::com::S_OK)
            return false;
        uint32_t put = 0;
        if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()), &put);
    }
    return root->Commit(0) == os::com::S_OK;
}

// Bytes as one stored part: the 16-byte part header (the inflated size first) and their zlib
// stream; empty when they cannot be compressed.
inline std::string Part(const uint8_t* data, size_t size) {
    std::string out(16 + compressBound(uLong(size)), '\0');
    uLongf n = uLongf(out.size() - 16);
    if (compress2(reinterpret_cast<Bytef*>(&out[16]), &n, data, uLong(size), 1) != Z_OK) return {};
    out.resize(16 + n);
    const uint32_t word = uint32_t(size);
    memcpy(&out[0], &word, 4);
    return out;
}

struct Sink {
    const dgn8h::Reader* reader = nullptr;
    bool fileLevel = false;
    DGN8H_ModelTable* table = nullptr;
    int32_t count = 0;
    // The dimensions the reader decoded an element in, which its release must be given: the
    // current model's, or any model's for the file-level data (asked for by name, or sent
    // ahead of the first selector's own elements), where one flag for all models took a 2D
    // model's text as 3D.
    int32_t Is3D() const {
        const DGN8H_ModelTable* t = reader ? reader->table : nullptr;
        const uint32_t models = t && t->models ? t->header[2] : 0;
        int32_t any = 0;
        for (uint32_t i = 0; i < models; ++i) any |= t->models[i].is3D & 1;
        if (fileLevel || !reader || !reader->fileLevelDelivered) return any;
        const int32_t m = reader->currentModel;
        return m >= 0 && uint32_t(m) < models ? t->models[m].is3D & 1 : 0;
    }
};

// Touches what a record carries and frees what it hands over; the 200th record stops the loops.
inline int32_t Receive(HReaderRecord* r) {
    auto* sink = static_cast<Sink*>(r->userData);
    ++sink->count;
    switch (r->kind) {
    case HREADER_KIND_ELEMENT: {
        auto* e = reinterpret_cast<HReaderElementRecord*>(r);
        auto* h = static_cast<DGN8H_ElementHeader*>(e->header);
        volatile uint8_t touch = h->type;
        if (e->range) touch = touch + static_cast<uint8_t*>(e->range)[71];
        (void)touch;
        auto* links = static_cast<DGN8H_Linkage*>(e->linkages);
        dgn8h::dgn8h_Release(h, sink->Is3D(), &e->data);
        dgn8h::dgn8h_ReleaseLinkages(&links);
        break;
    }
    case HREADER_KIND_MODEL_TABLE: {
        auto* t = static_cast<DGN8H_ModelTable*>(reinterpret_cast<HReaderPointerRecord*>(r)->pointer);
        sink->table = t;
        break;
    }
    case HREADER_KIND_PROGRESS_TOTAL:
    case HREADER_KIND_MODEL_RANGE: break;
    default: dgn8h::FreeTable(r->kind, static_cast<DGN8H_Table*>(reinterpret_cast<HReaderPointerRecord*>(r)->pointer)); break;
    }
    return sink->count < 200 ? 1 : 0;
}

// The file's reader through every kind of selector.
inline void EnumerateAll() {
    FLR_FileSpec spec{};
    const std::string& f = File();
    const size_t slash = f.rfind('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", f.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", f.substr(slash + 1).c_str());
    OBJ_Object* file = FLR_CreateFileStorage(&spec, 0, 0);
    if (!file) return;
    HReaderOpenBlock open{};
    open.file = file;
    Sink sink;
    if (DGN8H_OpenReader(&open) == 0) {
        sink.reader = static_cast<const dgn8h::Reader*>(open.handle);
        for (const char* selector : {"Page: 0", "FileLevelData", "Model: ", "Page: 1", "ModelTable", "Other"}) {
            HReaderEnumBlock b{};
            b.handle = open.handle;
            b.file = file;
            snprintf(b.selector, sizeof b.selector, "%s", selector);
            b.userData = &sink;
            b.callback = &Receive;
            sink.count = 0;
            sink.fileLevel = std::string(selector) == "FileLevelData";
            DGN8H_EnumerateData(&b);
        }
        HReaderPropertyBlock p{};
        p.handle = open.handle;
        p.propertyId = HREADER_PROPERTY_MESSAGE;
        DGN8H_QueryProperty(&p);
        DGN8H_CloseReader(&open.handle);
    }
    dgn8h::FreeModelTable(sink.table);
    OBJ_DestroyObjectTrace(file, VX_HERE);
}

} // namespace dgn8fuzz
