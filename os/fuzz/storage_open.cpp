// Structured storage over arbitrary bytes on a global block: open, list every storage a
// few levels deep, read every stream to its end (once a page a call, then again in larger
// parts), seek, and copy the whole into a new storage and write it out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/gmem.h"
#include "os/storage.h"

namespace {

using namespace os::ole;

void Walk(IStorage* st, int depth) {
    IEnumSTATSTG* e = nullptr;
    if (st->EnumElements(0, nullptr, 0, &e) != os::com::S_OK || !e) return;
    STATSTG s;
    uint32_t got = 0;
    constexpr int64_t kPage = 4096;
    std::vector<uint8_t> buf(kPage), wide(kPage + kPage / 2);
    while (e->Next(1, &s, &got) == os::com::S_OK && got == 1) {
        if (s.type == STGTY_STREAM) {
            IStream* stream = nullptr;
            if (st->OpenStream(s.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) == os::com::S_OK) {
                uint32_t n = 0;
                while (stream->Read(buf.data(), uint32_t(buf.size()), &n) == os::com::S_OK && n) {
                }
                // Large parts asked for again and again, across page ends: read straight
                // through at first, then kept.
                for (int pass = 0; pass < 5; ++pass) {
                    uint64_t at = 0;
                    if (stream->Seek(pass == 4 ? kPage - 1 : 0, STREAM_SEEK_SET, &at) != os::com::S_OK) break;
                    while (stream->Read(wide.data(), uint32_t(wide.size()), &n) == os::com::S_OK && n) {
                    }
                }
                uint64_t at = 0;
                stream->Seek(-1, STREAM_SEEK_END, &at);
                stream->Read(buf.data(), 7, &n);
                stream->Release();
            }
        } else if (s.type == STGTY_STORAGE && depth < 4) {
            IStorage* sub = nullptr;
            if (st->OpenStorage(s.pwcsName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub) ==
                os::com::S_OK) {
                Walk(sub, depth + 1);
                sub->Release();
            }
        }
        CoTaskMemFree(s.pwcsName);
    }
    e->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    os::gmem::HGLOBAL block = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, data, size);
    if (!block) return 0;
    ILockBytes* bytes = nullptr;
    if (CreateILockBytesOnHGlobal(block, true, &bytes) != os::com::S_OK) {
        os::gmem::GlobalFree(block);
        return 0;
    }
    IStorage* st = nullptr;
    if (StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &st) ==
        os::com::S_OK) {
        Walk(st, 0);
        ILockBytes* outBytes = nullptr;
        IStorage* copy = nullptr;
        if (CreateILockBytesOnHGlobal(0, true, &outBytes) == os::com::S_OK) {
            if (StgCreateDocfileOnILockBytes(outBytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &copy) ==
                os::com::S_OK) {
                st->CopyTo(0, nullptr, nullptr, copy);
                copy->Commit(0);
                copy->Release();
            }
            outBytes->Release();
        }
        st->Release();
    }
    bytes->Release();
    return 0;
}
