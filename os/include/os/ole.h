// The OLE layer on os::com (never a second object model): the data transfer types
// (FORMATETC, STGMEDIUM, IDataObject, IEnumFORMATETC), the storage interfaces, the task
// allocator, the counted OleInitialize and the OLE clipboard over os::clipboard. Numbers
// that travel (results, formats, media, aspects) carry the platform's values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals, from the task allocator.
HRESULT StringFromCLSID(const Guid& clsid, OLECHAR** out);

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

// ---- objects, sinks and advise holders ----
enum : uint32_t { DRAGDROP_S_DROP = 0x00040100, DRAGDROP_S_CANCEL = 0x00040101, DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102 };
inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = com::Hr(0x80040100),
    DRAGDROP_E_ALREADYREGISTERED = com::Hr(0x80040101), DRAGDROP_E_INVALIDHWND = com::Hr(0x80040102),
    CONNECT_E_NOCONNECTION = com::Hr(0x80040200), OLE_E_NOCONNECTION = com::Hr(0x80040004);
enum : uint32_t { DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4 };
enum : uint32_t { OLECLOSE_SAVEIFDIRTY = 0, OLECLOSE_NOSAVE = 1, OLECLOSE_PROMPTSAVE = 2 };
enum : int32_t { OLEIVERB_PRIMARY = 0, OLEIVERB_SHOW = -1, OLEIVERB_OPEN = -2, OLEIVERB_HIDE = -3 };

inline constexpr Guid IID_IPersist{0x0000010C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IPersistStorage{0x0000010A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IOleObject{0x00000112, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IOleClientSite{0x00000118, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IOleAdviseHolder{0x00000111, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IDataAdviseHolder{0x00000110, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct IMoniker;

struct SIZEL {
    int32_t cx = 0, cy = 0;
};
struct POINTL {
    int32_t x = 0, y = 0;
};

struct IAdviseSink : IUnknown {
    virtual void OnDataChange(const FORMATETC* format, const STGMEDIUM* medium) = 0;
    virtual void OnViewChange(uint32_t aspect, int32_t index) = 0;
    virtual void OnRename(IMoniker* moniker) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};

// One advise connection as the holders list it.
struct STATDATA {
    FORMATETC format;
    uint32_t advf = 0;
    IAdviseSink* sink = nullptr; // referenced
    uint32_t connection = 0;
};

struct IEnumSTATDATA : IUnknown {
    virtual HRESULT Next(uint32_t count, STATDATA* out, uint32_t* fetched) = 0;
    virtual HRESULT Skip(uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumSTATDATA** out) = 0;

protected:
    ~IEnumSTATDATA() = default;
};

struct IOleAdviseHolder : IUnknown {
    virtual HRESULT Advise(IAdviseSink* sink, uint32_t* connection) = 0;
    virtual HRESULT Unadvise(uint32_t connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
    virtual HRESULT SendOnRename(IMoniker* moniker) = 0;
    virtual HRESULT SendOnSave() = 0;
    virtual HRESULT SendOnClose() = 0;

protected:
    ~IOleAdviseHolder() = default;
};

enum : uint32_t { ADVF_NODATA = 1, ADVF_PRIMEFIRST = 2, ADVF_ONLYONCE = 4 };

struct IDataAdviseHolder : IUnknown {
    virtual HRESULT Advise(IDataObject* data, const FORMATETC* format, uint32_t advf, IAdviseSink* sink,
                           uint32_t* connection) = 0;
    virtual HRESULT Unadvise(uint32_t connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
    // Renders each connection's format from `data` (none with ADVF_NODATA) and calls its sink
    // in Advise order; ADVF_ONLYONCE connections go after their call.
    virtual HRESULT SendOnDataChange(IDataObject* data, uint32_t reserved, uint32_t advf) = 0;

protected:
    ~IDataAdviseHolder() = default;
};

// Holders whose sinks are called synchronously, in Advise order; a sink unadvised during a
// round is not called again. Connections count from 1.
HRESULT CreateOleAdviseHolder(IOleAdviseHolder** out);
HRESULT CreateDataAdviseHolder(IDataAdviseHolder** out);

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(Guid* out) = 0;

protected:
    ~IPersist() = default;
};

struct IPersistStorage : IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage* storage) = 0;
    virtual HRESULT Load(IStorage* storage) = 0;
    virtual HRESULT Save(IStorage* storage, bool sameAsLoad) = 0;
    virtual HRESULT SaveCompleted(IStorage* storage) = 0;
    virtual HRESULT HandsOffStorage() = 0;

protected:
    ~IPersistStorage() = default;
};

struct IOleClientSite : IUnknown {
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) = 0;
    virtual HRESULT GetContainer(IUnknown** out) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(bool show) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

struct IOleObject : IUnknown {
    virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** out) = 0;
    virtual HRESULT SetHostNames(const OLECHAR* containerApp, const OLECHAR* containerObject) = 0;
    virtual HRESULT Close(uint32_t saveOption) = 0;
    virtual HRESULT SetMoniker(uint32_t which, IMoniker* moniker) = 0;
    virtual HRESULT GetMoniker(uint32_t assign, uint32_t which, IMoniker** out) = 0;
    virtual HRESULT InitFromData(IDataObject* data, bool creation, uint32_t reserved) = 0;
    virtual HRESULT GetClipboardData(uint32_t reserved, IDataObject** out) = 0;
    virtual HRESULT DoVerb(int32_t verb, const window::Message* msg, IOleClientSite* site, int32_t index,
                           window::HWND parent, const window::Rect* position) = 0;
    virtual HRESULT EnumVerbs(IUnknown** out) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT IsUpToDate() = 0;
    virtual HRESULT GetUserClassID(Guid* out) = 0;
    virtual HRESULT GetUserType(uint32_t form, OLECHAR** out) = 0;
    virtual HRESULT SetExtent(uint32_t aspect, const SIZEL* size) = 0;
    virtual HRESULT GetExtent(uint32_t aspect, SIZEL* size) = 0;
    virtual HRESULT Advise(IAdviseSink* sink, uint32_t* connection) = 0;
    virtual HRESULT Unadvise(uint32_t connection) = 0;
    virtual HRESULT EnumAdvise(IEnumSTATDATA** out) = 0;
    virtual HRESULT GetMiscStatus(uint32_t aspect, uint32_t* status) = 0;
    virtual HRESULT SetColorScheme(const void* palette) = 0;

protected:
    ~IOleObject() = default;
};

// Class objects of this process: over the one class registry of os::com, so this process's
// CoCreateInstance finds a local-server class too; the cookie revokes it.
inline constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
enum : uint32_t { REGCLS_SINGLEUSE = 0, REGCLS_MULTIPLEUSE = 1 };
HRESULT CoRegisterClassObject(const Guid& clsid, IUnknown* factory, uint32_t context, uint32_t flags,
                              uint32_t* cookie);
HRESULT CoRevokeClassObject(uint32_t cookie);

// Across processes: a class registered with CLSCTX_LOCAL_SERVER is also published in the
// per-user runtime folder (0700, private files), together with what starts this program
// again: its own executable and the arguments SetLocalServerArguments gave (none set: not
// published as startable). CoCreateInstance with CLSCTX_LOCAL_SERVER in another process of
// the user finds the live server, or starts the program so registered with "-Automation"
// after its arguments (no shell; the program comes only from that registration) and waits at
// most 30 s for its class. The instance is a proxy whose dispatch calls travel over os::ipc;
// the server holds its reference for that peer until released or until the peer's channel
// closes. A call on a server that has gone fails with RPC_E_DISCONNECTED.
void SetLocalServerArguments(const std::vector<std::string>& args);
// References this process holds for peers' proxies.
int RemoteReferenceCount();
inline constexpr HRESULT RPC_E_DISCONNECTED = com::Hr(0x80010108), CO_E_SERVER_EXEC_FAILURE = com::Hr(0x80080005);

// A block interface: a dual interface whose slots after IDispatch's are two object
// properties and one method taking a byte array (VT_ARRAY | VT_UI1) and giving a result.
// Registering its id lets a proxy answer QueryInterface for it with this shape: the method
// travels as Invoke of `dispid` (the array by reference, its bytes copied back into the
// caller's array), the properties answer E_NOTIMPL (no interface travels).
struct IBlockCall : com::IDispatch {
    virtual HRESULT get_Application(com::IDispatch** r) = 0;
    virtual HRESULT get_Parent(com::IDispatch** r) = 0;
    virtual HRESULT CallServer(const com::Variant& v, int32_t* result) = 0;

protected:
    ~IBlockCall() = default;
};
void RegisterBlockInterface(const IID& iid, com::DISPID dispid);
// A class of another process whose every instance is that server's one object (an
// application's): an instance of it let go of by this process, its release still waiting to
// be sent (it goes with the next packet to the server or when this process next waits), is
// taken back by the next create of the class instead of asking the server again.
void RegisterSharedInstanceClass(const com::CLSID& clsid);
// Whether the object is a proxy of another process's object (its release is safe whatever
// became of that process).
bool IsProxy(IUnknown* object);

// ---- monikers and the running object table ----
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = com::Hr(0x000401E7), MK_E_UNAVAILABLE = com::Hr(0x800401E3),
    MK_E_NOOBJECT = com::Hr(0x800401E5);
inline constexpr Guid IID_IMoniker{0x0000000F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_IRunningObjectTable{0x00000010, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
enum : uint32_t { ROTFLAGS_REGISTRATIONKEEPSALIVE = 1, ROTFLAGS_ALLOWANYCLIENT = 2 };

// A moniker as far as the table needs one: its display name and equality (the platform's
// slots from IPersist on are not offered).
struct IMoniker : IUnknown {
    virtual HRESULT GetDisplayName(OLECHAR** out) = 0;   // task allocator
    virtual HRESULT IsEqual(IMoniker* other) = 0;        // S_OK or S_FALSE

protected:
    ~IMoniker() = default;
};
// An item moniker: delimiter and item, displayed as their concatenation.
HRESULT CreateItemMoniker(const OLECHAR* delimiter, const OLECHAR* item, IMoniker** out);

struct IRunningObjectTable : IUnknown {
    virtual HRESULT Register(uint32_t flags, IUnknown* object, IMoniker* name, uint32_t* cookie) = 0;
    virtual HRESULT Revoke(uint32_t cookie) = 0;
    virtual HRESULT IsRunning(IMoniker* name) = 0;
    virtual HRESULT GetObject(IMoniker* name, IUnknown** out) = 0;

protected:
    ~IRunningObjectTable() = default;
};

// The table of the user's processes. Each registration is a private file in the per-user
// runtime folder (os::shm::RuntimeFolder, 0700 and owner-checked) naming the registering
// process; a name that a live process of the user holds already is registered here too but
// answered with MK_S_MONIKERALREADYREGISTERED, and that process keeps it. Objects of this
// process are held (one reference) until revoked; for another process's object GetObject
// answers a dispatch proxy whose GetIDsOfNames and Invoke travel over os::ipc's socket
// (os/ole_wire.h), and the holder serves them from its socket loop (os::ipc::Service).
HRESULT GetRunningObjectTable(uint32_t reserved, IRunningObjectTable** out);
// RegisterActiveObject and GetActiveObject name a class by the item moniker "!" + class id.
HRESULT RegisterActiveObject(IUnknown* object, const Guid& clsid, uint32_t flags, uint32_t* cookie);
HRESULT RevokeActiveObject(uint32_t cookie, void* reserved);
HRESULT GetActiveObject(const Guid& clsid, void* reserved, IUnknown** out);
// Tests: every registration of this process revoked.
void ResetRunningObjects();

// External locks: a lock holds one reference on the object's behalf; CoDisconnectObject
// lets every external lock of the object go (this process has no proxies to cut).
HRESULT CoLockObjectExternal(IUnknown* object, bool lock, bool lastUnlockReleases);
HRESULT CoDisconnectObject(IUnknown* object, uint32_t reserved);
int ExternalLockCount(IUnknown* object);

// ---- drag and drop within the process ----
struct IDropSource : IUnknown {
    virtual HRESULT QueryContinueDrag(bool escapePressed, uint32_t keyState) = 0;
    virtual HRESULT GiveFeedback(uint32_t effect) = 0;

protected:
    ~IDropSource() = default;
};

struct IDropTarget : IUnknown {
    virtual HRESULT DragEnter(IDataObject* data, uint32_t keyState, POINTL at, uint32_t* effect) = 0;
    virtual HRESULT DragOver(uint32_t keyState, POINTL at, uint32_t* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, uint32_t keyState, POINTL at, uint32_t* effect) = 0;

protected:
    ~IDropTarget() = default;
};

// Targets are windows of this process (held with a reference until revoked or destroyed).
HRESULT RegisterDragDrop(window::HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(window::HWND window);
// The drag as a modal loop under capture: it takes the queued mouse and key messages
// (os::window::input posts them), asks the source after each whether to go on, and tells
// the registered target under the pointer (the window or its nearest registered ancestor).
// Escape cancels; the left button's release drops. Headless, nothing waits for input: when
// the queue runs dry while the source would go on, the drag ends as cancelled. Gives
// DRAGDROP_S_DROP or DRAGDROP_S_CANCEL and the effect the target chose (NONE on cancel).
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, uint32_t okEffects, uint32_t* effect);
// Tests: every target let go.
void ResetDragDrop();

// Tests: forget the clipboard object, the init count, allocation failures and drop targets.
void ResetAll();

} // namespace os::ole
OS_API_END
