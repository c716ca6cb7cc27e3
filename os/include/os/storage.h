// Structured storage: IStorage and IStream (os/ole.h) over compound files, read with os/cfb
// and written by our own writer (version 3: 512-byte sectors, FAT, mini FAT, directory).
// A storage holds its tree in memory; committing the root (and releasing a root opened for
// writing) writes the whole compound file: for a file, to a temporary beside it that is
// synced and renamed over it; for lock bytes, into them. Within the process a file opened
// by one storage is checked against the sharing modes of the others (STG_E_SHAREVIOLATION);
// an element open once in its parent cannot be opened again (STG_E_ACCESSDENIED).
#pragma once

#include <cstdint>
#include <vector>

#include "os/gmem.h"
#include "os/ole.h"

OS_API_BEGIN
namespace os::ole {

inline constexpr Guid IID_ILockBytes{0x0000000A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct ILockBytes : IUnknown {
    virtual HRESULT ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT WriteAt(uint64_t offset, const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual HRESULT Flush() = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;

protected:
    ~ILockBytes() = default;
};

// Lock bytes on a global block (a new one for 0); with deleteOnRelease the block is freed
// with the last reference.
HRESULT CreateILockBytesOnHGlobal(gmem::HGLOBAL block, bool deleteOnRelease, ILockBytes** out);
HRESULT GetHGlobalFromILockBytes(ILockBytes* bytes, gmem::HGLOBAL* out);

// S_OK for a compound file, S_FALSE for another file, STG_E_FILENOTFOUND when it cannot be read.
HRESULT StgIsStorageFile(const OLECHAR* name);
HRESULT StgCreateDocfile(const OLECHAR* name, uint32_t mode, uint32_t reserved, IStorage** out);
HRESULT StgOpenStorage(const OLECHAR* name, IStorage* priority, uint32_t mode, OLECHAR** exclude,
                       uint32_t reserved, IStorage** out);
HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, uint32_t mode, uint32_t reserved, IStorage** out);
HRESULT StgOpenStorageOnILockBytes(ILockBytes* bytes, IStorage* priority, uint32_t mode, OLECHAR** exclude,
                                   uint32_t reserved, IStorage** out);

// The class id, then the user type and clipboard format in a "\1CompObj" stream.
HRESULT WriteClassStg(IStorage* storage, const Guid& clsid);
HRESULT ReadClassStg(IStorage* storage, Guid* out);
HRESULT WriteFmtUserTypeStg(IStorage* storage, uint32_t format, const OLECHAR* userType);

// Open root storages of the process, for leak checks.
size_t OpenStorageCount();

} // namespace os::ole
OS_API_END
