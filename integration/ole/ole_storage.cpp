// Structured-storage services for the file layer's OLE storage and OLE stream kinds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ole_module.h"
#include "os/safefile.h"
#include "os/storage.h"
#include "os/text.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/types.h"

using namespace os::ole;
using os::com::FAILED;
using os::com::HRESULT;
using os::com::S_OK;
using os::com::SUCCEEDED;

namespace vxole {

ModuleState& Module() {
    // Left uncleared: a buffer is read only as far as the conversion that fills it wrote, and
    // clearing the 160 KB cost every process that opens a compound file some 40 page faults.
    static ModuleState* state = new ModuleState;
    return *state;
}

namespace {

constexpr int32_t kShareViolation = -8201;
constexpr size_t kBlock = 65000;
constexpr uint32_t kAnsi = 0;

// The name in the wide buffer; nullptr when there is none or it does not fit.
const char16_t* Wide(const char* name) {
    if (!name) return nullptr;
    ModuleState& m = Module();
    const uint32_t codePage = os::text::GetACP();
    for (const ModuleState::RecentName& r : m.recent)
        if (r.units > 0 && r.codePage == codePage && strcmp(name, r.narrow) == 0) {
            memcpy(m.wide, r.wide, size_t(r.units) * sizeof(char16_t));
            return m.wide;
        }
    int n = os::text::MultiByteToWideChar(kAnsi, name, -1, m.wide, int(kNameBuffer));
    if (n <= 0) return nullptr;
    const size_t bytes = strlen(name) + 1;
    if (bytes <= ModuleState::kRecent && size_t(n) <= ModuleState::kRecent) {
        ModuleState::RecentName& r = m.recent[m.recentNext];
        m.recentNext = (m.recentNext + 1) % ModuleState::kRecentNames;
        memcpy(r.narrow, name, bytes);
        memcpy(r.wide, m.wide, size_t(n) * sizeof(char16_t));
        r.units = n;
        r.codePage = codePage;
    }
    return m.wide;
}

// A UTF-16 name in the narrow buffer; nullptr when it does not fit.
const char* Narrow(const char16_t* name) {
    if (!name) return nullptr;
    ModuleState& m = Module();
    int n = os::text::WideCharToMultiByte(kAnsi, name, -1, m.narrow, int(sizeof m.narrow), nullptr, nullptr);
    return n > 0 ? m.narrow : nullptr;
}

int32_t Failure(HRESULT hr) { return hr == STG_E_SHAREVIOLATION ? kShareViolation : -1; }

bool StorageAccess(int32_t mode, bool inParent, uint32_t* access) {
    switch (mode) {
    case FLR_READ: *access = STGM_READ | STGM_SHARE_DENY_WRITE; return true;
    case FLR_WRITE: *access = STGM_WRITE | STGM_SHARE_DENY_WRITE; return true;
    case FLR_READWRITE: *access = STGM_READWRITE | STGM_SHARE_DENY_WRITE; return true;
    case FLR_CREATE:
        *access = inParent ? STGM_CREATE | STGM_SHARE_DENY_READ | STGM_WRITE
                           : STGM_CREATE | STGM_SHARE_DENY_WRITE | STGM_WRITE;
        return true;
    default: return false;
    }
}

IStorage* AsStorage(VXLPARAM h) { return reinterpret_cast<IStorage*>(h); }
IStream* AsStream(VXLPARAM h) { return reinterpret_cast<IStream*>(h); }

} // namespace
} // namespace vxole

using namespace vxole;

extern "C" {

VX_EXPORT int32_t iOLE_IsStorageFile(const char* name) {
    const char16_t* w = Wide(name);
    return w && StgIsStorageFile(w) == S_OK ? 1 : 0;
}

VX_EXPORT int32_t iOLE_OpenStorageFile(VXLPARAM parent, const char* name, int32_t mode, VXLPARAM* out) {
    if (!out) return -1;
    *out = 0;
    uint32_t access = 0;
    if (!StorageAccess(mode, parent != 0, &access)) return -1;
    const char16_t* w = Wide(name);
    if (!w) return -1;
    IStorage* st = nullptr;
    HRESULT hr;
    if (parent) {
        if (mode == FLR_CREATE) {
            hr = AsStorage(parent)->CreateStorage(w, access, 0, 0, &st);
        } else {
            const uint32_t exclusive = (access & ~0x70u) | STGM_SHARE_EXCLUSIVE;
            hr = AsStorage(parent)->OpenStorage(w, nullptr, exclusive, nullptr, 0, &st);
        }
    } else if (mode == FLR_CREATE) {
        hr = StgCreateDocfile(w, access, 0, &st);
    } else {
        // The open reads the file's tables once. A plain file is refused as -1 even when the
        // name is held open against this mode: only then is the file's kind asked apart.
        hr = StgOpenStorage(w, nullptr, access, nullptr, 0, &st);
        if (hr == STG_E_SHAREVIOLATION && StgIsStorageFile(w) != S_OK) return -1;
    }
    if (FAILED(hr) || !st) return Failure(hr);
    *out = reinterpret_cast<VXLPARAM>(st);
    return 0;
}

// The element names, each in its own named allocation, in a list grown from 8 cells by
// doubling and trimmed to the count at the end; the caller frees both with RMM_Free.
VX_EXPORT int32_t iOLE_StorageContents(VXLPARAM storage, int32_t* count, char*** names) {
    if (!storage || !count || !names) return -1;
    *count = 0;
    *names = nullptr;
    IEnumSTATSTG* e = nullptr;
    if (FAILED(AsStorage(storage)->EnumElements(0, nullptr, 0, &e)) || !e) return -1;
    size_t cells = 8, n = 0;
    char** list = static_cast<char**>(RMM_AllocName(cells, sizeof(char*), "ole_storage", __LINE__));
    int32_t rc = list ? 0 : -1;
    STATSTG s;
    uint32_t got = 0;
    while (rc == 0 && e->Next(1, &s, &got) == S_OK && got == 1) {
        const char* a = Narrow(s.pwcsName);
        CoTaskMemFree(s.pwcsName);
        if (!a) continue;
        if (n == cells) {
            char** grown = static_cast<char**>(RMM_AllocName(cells * 2, sizeof(char*), "ole_storage", __LINE__));
            if (!grown) {
                rc = -1;
                break;
            }
            memcpy(grown, list, n * sizeof(char*));
            RMM_Free(list);
            list = grown;
            cells *= 2;
        }
        size_t len = strlen(a);
        char* copy = static_cast<char*>(RMM_AllocName(len + 1, 1, "ole_storage", __LINE__));
        if (!copy) {
            rc = -1;
            break;
        }
        memcpy(copy, a, len + 1);
        list[n++] = copy;
    }
    e->Release();
    if (rc == 0 && n != cells) {
        char** trimmed = static_cast<char**>(RMM_AllocName(n ? n : 1, sizeof(char*), "ole_storage", __LINE__));
        if (trimmed) {
            memcpy(trimmed, list, n * sizeof(char*));
            RMM_Free(list);
            list = trimmed;
        } else {
            rc = -1;
        }
    }
    if (rc != 0) {
        for (size_t i = 0; i < n; ++i) RMM_Free(list[i]);
        if (list) RMM_Free(list);
        return -1;
    }
    *count = int32_t(n);
    *names = list;
    return 0;
}

VX_EXPORT int32_t iOLE_OpenStreamInStorage(VXLPARAM storage, const char* name, int32_t mode, VXLPARAM* out) {
    if (!out) return -1;
    *out = 0;
    if (!storage) return -1;
    const char16_t* w = Wide(name);
    if (!w) return -1;
    IStream* s = nullptr;
    HRESULT hr;
    switch (mode) {
    case FLR_READ: hr = AsStorage(storage)->OpenStream(w, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s); break;
    case FLR_WRITE: hr = AsStorage(storage)->OpenStream(w, nullptr, STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, &s); break;
    case FLR_READWRITE:
        hr = AsStorage(storage)->OpenStream(w, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s);
        break;
    case FLR_CREATE:
        hr = AsStorage(storage)->CreateStream(w, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
        break;
    default: return -1;
    }
    if (FAILED(hr) || !s) return Failure(hr);
    *out = reinterpret_cast<VXLPARAM>(s);
    return 0;
}

VX_EXPORT int32_t iOLE_CloseStorage(VXLPARAM handle) {
    if (handle) reinterpret_cast<os::com::IUnknown*>(handle)->Release();
    return 0;
}

VX_EXPORT int32_t iOLE_CloseStream(VXLPARAM handle) { return iOLE_CloseStorage(handle); }

// The whole 64-bit size (the low half alone would be wrong past 4 GB).
VX_EXPORT int32_t iOLE_StreamStat(VXLPARAM stream, FLR_StatusRecord* record) {
    if (!stream || !record) return -1;
    STATSTG s;
    if (FAILED(AsStream(stream)->Stat(&s, STATFLAG_NONAME))) return -1;
    record->size = s.cbSize;
    return 0;
}

VX_EXPORT int32_t iOLE_StreamRead(VXLPARAM stream, void* buffer, int32_t count) {
    if (!stream || !buffer || count < 0) return -1;
    uint32_t got = 0;
    return FAILED(AsStream(stream)->Read(buffer, uint32_t(count), &got)) ? -1 : int32_t(got);
}

VX_EXPORT int32_t iOLE_StreamHugeRead(VXLPARAM stream, void* buffer, int32_t count) {
    return iOLE_StreamRead(stream, buffer, count);
}

VX_EXPORT int32_t iOLE_StreamWrite(VXLPARAM stream, const void* buffer, int32_t count) {
    if (!stream || !buffer || count < 0) return -1;
    uint32_t put = 0;
    return FAILED(AsStream(stream)->Write(buffer, uint32_t(count), &put)) ? -1 : int32_t(put);
}

VX_EXPORT int32_t iOLE_StreamHugeWrite(VXLPARAM stream, const void* buffer, int32_t count) {
    return iOLE_StreamWrite(stream, buffer, count);
}

// A position that does not fit the 32-bit answer is -1, never a wrapped number.
VX_EXPORT int32_t iOLE_StreamSeek(VXLPARAM stream, int32_t offset, int32_t origin) {
    if (!stream || origin < 1 || origin > 3) return -1;
    uint64_t at = 0;
    if (FAILED(AsStream(stream)->Seek(int64_t(offset), uint32_t(origin - 1), &at))) return -1;
    return at > uint64_t(INT32_MAX) ? -1 : int32_t(at);
}

// The stream's bytes into a new file written whole: a temporary beside the target, synced
// and renamed over it, so a failure part-way leaves the old file as it was.
VX_EXPORT int32_t iOLE_ExtractStreamToFile(const char* file, const char* streamName, const char* output) {
    if (!file || !streamName || !output || !*output) return -1;
    const char16_t* w = Wide(file);
    if (!w) return -1;
    IStorage* st = nullptr;
    if (FAILED(StgOpenStorage(w, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &st)) || !st) return -1;
    IStream* s = nullptr;
    int32_t rc = -1;
    if ((w = Wide(streamName)) && SUCCEEDED(st->OpenStream(w, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) && s) {
        os::safefile::Pending p;
        if (os::safefile::Begin(output, p)) {
            std::vector<uint8_t> block(kBlock);
            bool ok = true;
            for (;;) {
                uint32_t got = 0;
                if (FAILED(s->Read(block.data(), uint32_t(block.size()), &got))) {
                    ok = false;
                    break;
                }
                if (!got) break;
                size_t done = 0;
                while (done < got) {
                    ssize_t n = ::write(p.fd, block.data() + done, got - done);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    done += size_t(n);
                }
                if (done != got) {
                    ok = false;
                    break;
                }
            }
            if (ok && os::safefile::Commit(p)) rc = 0;
            else os::safefile::Abandon(p);
        }
        s->Release();
    }
    st->Release();
    return rc;
}

} // extern "C"
