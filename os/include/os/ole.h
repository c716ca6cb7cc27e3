// The OLE layer on os::com (never a second object model): the data transfer types
// (FORMATETC, STGMEDIUM, IDataObject, IEnumFORMATETC), the storage interfaces, the task
// allocator, the counted OleInitialize and the OLE clipboard over os::clipboard. Numbers
// that travel (results, formats, media, aspects) carry the platform's values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/com.h"
#include "os/gmem.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::ole {

using com::Guid;
using com::HRESULT;
using com::IID;
using com::IUnknown;
using com::OLECHAR;

// ---- results ----
inline constexpr HRESULT DV_E_FORMATETC = com::Hr(0x80040064), DV_E_TYMED = com::Hr(0x80040069),
    DV_E_DVASPECT = com::Hr(0x8004006B), DATA_S_SAMEFORMATETC = com::Hr(0x00040130),
    OLE_E_ADVISENOTSUPPORTED = com::Hr(0x80040003), OLE_S_USEREG = com::Hr(0x00040000),
    OLE_E_PROMPTSAVECANCELLED = com::Hr(0x8004000C), OLEOBJ_S_INVALIDVERB = com::Hr(0x00040180),
    CLIPBRD_E_CANT_OPEN = com::Hr(0x800401D0), CLIPBRD_E_CANT_SET = com::Hr(0x800401D2),
    CLIPBRD_E_CANT_CLOSE = com::Hr(0x800401D4), CO_E_NOTINITIALIZED = com::Hr(0x800401F0),
    STG_E_FILENOTFOUND = com::Hr(0x80030002), STG_E_ACCESSDENIED = com::Hr(0x80030005),
    STG_E_INVALIDFUNCTION = com::Hr(0x80030001), STG_E_SHAREVIOLATION = com::Hr(0x80030020),
    STG_E_READFAULT = com::Hr(0x8003001E), STG_E_WRITEFAULT = com::Hr(0x8003001D),
    STG_E_INVALIDPOINTER = com::Hr(0x80030009), STG_E_FILEALREADYEXISTS = com::Hr(0x80030050),
    STG_E_INVALIDNAME = com::Hr(0x800300FC), STG_E_INVALIDHEADER = com::Hr(0x800300FB);

inline constexpr Guid IID_IDataObject{0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IEnumFORMATETC{0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IAdviseSink{0x0000010F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IEnumSTATDATA{0x00000105, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IStream{0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IStorage{0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDropSource{0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDropTarget{0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// ---- data transfer types ----
enum : uint32_t {
    TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8,
    TYMED_GDI = 16, TYMED_MFPICT = 32, TYMED_ENHMF = 64,
};
enum : uint32_t { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
enum : uint32_t { DATADIR_GET = 1, DATADIR_SET = 2 };

struct DVTARGETDEVICE; // never looked into: renderings here are device independent

struct FORMATETC {
    uint16_t cfFormat = 0;
    DVTARGETDEVICE* ptd = nullptr;
    uint32_t dwAspect = DVASPECT_CONTENT;
    int32_t lindex = -1;
    uint32_t tymed = TYMED_NULL;
};

struct IStream;
struct IStorage;

// The medium: one of a block, a bitmap or metafile-picture block (both os/ handles), a file
// name from the task allocator, a stream or a storage; pUnkForRelease, when set, is
// released instead of the medium.
struct STGMEDIUM {
    uint32_t tymed = TYMED_NULL;
    Handle handle = 0;             // TYMED_HGLOBAL, TYMED_GDI, TYMED_MFPICT, TYMED_ENHMF
    OLECHAR* lpszFileName = nullptr; // TYMED_FILE
    IStream* pstm = nullptr;       // TYMED_ISTREAM
    IStorage* pstg = nullptr;      // TYMED_ISTORAGE
    IUnknown* pUnkForRelease = nullptr;
};

// Frees what a medium holds and clears it. With pUnkForRelease set, that is released
// instead of freeing a block, bitmap or file name; a stream or storage is released either
// way. A metafile picture's block is freed together with the metafile it names.
void ReleaseStgMedium(STGMEDIUM* medium);

struct IEnumFORMATETC : IUnknown {
    virtual HRESULT Next(uint32_t count, FORMATETC* out, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** out) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

struct IAdviseSink;
struct IEnumSTATDATA;

struct IDataObject : IUnknown {
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, bool release) = 0;
    virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) = 0;
    virtual HRESULT DAdvise(const FORMATETC* format, uint32_t flags, IAdviseSink* sink, uint32_t* connection) = 0;
    virtual HRESULT DUnadvise(uint32_t connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** out) = 0;

protected:
    ~IDataObject() = default;
};

// ---- structured storage interfaces (platform slot order) ----
enum : uint32_t {
    STGM_READ = 0x0, STGM_WRITE = 0x1, STGM_READWRITE = 0x2,
    STGM_SHARE_DENY_NONE = 0x40, STGM_SHARE_DENY_READ = 0x30, STGM_SHARE_DENY_WRITE = 0x20,
    STGM_SHARE_EXCLUSIVE = 0x10, STGM_CREATE = 0x1000, STGM_TRANSACTED = 0x10000,
    STGM_DELETEONRELEASE = 0x4000000,
};
enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum : uint32_t { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };

struct STATSTG {
    OLECHAR* pwcsName = nullptr; // task allocator; none with STATFLAG_NONAME
    uint32_t type = 0;
    uint64_t cbSize = 0;
    uint32_t grfMode = 0;
    Guid clsid{};
};

struct IEnumSTATSTG : IUnknown {
    virtual HRESULT Next(uint32_t count, STATSTG* out, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATSTG** out) = 0;

protected:
    ~IEnumSTATSTG() = default;
};

struct IStream : IUnknown {
    virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;

protected:
    ~IStream() = default;
};

struct IStorage : IUnknown {
    virtual HRESULT CreateStream(const OLECHAR* name, uint32_t mode, uint32_t r1, uint32_t r2, IStream** out) = 0;
    virtual HRESULT OpenStream(const OLECHAR* name, void* r1, uint32_t mode, uint32_t r2, IStream** out) = 0;
    virtual HRESULT CreateStorage(const OLECHAR* name, uint32_t mode, uint32_t r1, uint32_t r2, IStorage** out) = 0;
    virtual HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, uint32_t mode, OLECHAR** exclude,
                                uint32_t r, IStorage** out) = 0;
    virtual HRESULT CopyTo(uint32_t excludeCount, const IID* exclude, OLECHAR** excludeNames, IStorage* target) = 0;
    virtual HRESULT MoveElementTo(const OLECHAR* name, IStorage* target, const OLECHAR* newName, uint32_t flags) = 0;
    virtual HRESULT Commit(uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT EnumElements(uint32_t r1, void* r2, uint32_t r3, IEnumSTATSTG** out) = 0;
    virtual HRESULT DestroyElement(const OLECHAR* name) = 0;
    virtual HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) = 0;
    virtual HRESULT SetElementTimes(const OLECHAR* name, const void* c, const void* a, const void* m) = 0;
    virtual HRESULT SetClass(const Guid& clsid) = 0;
    virtual HRESULT SetStateBits(uint32_t bits, uint32_t mask) = 0;
    virtual HRESULT Stat(STATSTG* out, uint32_t flags) = 0;

protected:
    ~IStorage() = default;
};

// ---- task allocator ----
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);
// Tests: the next `count` allocations fail.
void FailTaskAllocations(int count);

// ---- initialisation: counted; S_OK for the first call, S_FALSE for later ones ----
HRESULT OleInitialize(void* reserved);
void OleUninitialize();
int OleInitCount();

// ---- the OLE clipboard over os::clipboard ----
// Takes the clipboard for `data` (referenced): every format its EnumFormatEtc offers is put
// on the clipboard for delayed rendering, asked of the object only when someone reads it.
// NULL empties the clipboard (when this process's object was on it). CO_E_NOTINITIALIZED
// before OleInitialize; CLIPBRD_E_CANT_OPEN when the clipboard is held by another window.
HRESULT OleSetClipboard(IDataObject* data);
// Renders every delayed format of the object on the clipboard into plain clipboard data
// (blocks, bitmaps, metafile pictures; streams and storages into blocks of their bytes),
// then releases the object. S_OK also when no object of ours is on the clipboard.
HRESULT OleFlushClipboard();
// S_OK when `data` is the object on the clipboard, else S_FALSE.
HRESULT OleIsCurrentClipboard(IDataObject* data);
// The object on the clipboard (referenced), or E_FAIL when none of this process is on it.
HRESULT OleGetClipboard(IDataObject** out);
// The hidden window that owns the clipboard for the OLE layer (0 before the first set).
window::HWND ClipboardWindow();

// Tests: forget the clipboard object, the init count and allocation failures.
void ResetAll();

} // namespace os::ole
OS_API_END
