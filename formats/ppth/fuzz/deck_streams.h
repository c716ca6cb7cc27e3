// Fuzz input as the three streams of a presentation, cut at each "\nSTREAM\nX": "PowerPoint
// Document", "Current User" and "Pictures", written to `file` as a compound file by our own
// writer. Shared by the reader's and the adapter's fuzz targets.
#pragma once

#include "os/storage.h"
#include "os/text.h"

#include <string>

namespace pptfuzz {

inline bool WriteDeckStreams(const std::string& file, const std::string& in) {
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

}  // namespace pptfuzz
