// The transfer object: renderings as records behind the items of a hidden list box, and
// the enumerator over a snapshot of their formats.
#include <cstring>
#include <new>

#include "os/window.h"
#include "tran_module.h"

namespace tran {

using namespace os::com;
using namespace os::ole;
namespace win = os::window;

namespace {

// One rendering: its format, the medium as handed out (whose release interface is the
// data object itself) and the release interface that came with SetData.
struct Record {
    FORMATETC format;
    STGMEDIUM medium;
    // Kept apart because SetData overwrites the medium's own pUnkForRelease; ReleaseAll puts this
    // one back before freeing.
    IUnknown* releaseWith = nullptr;
};

// The tymed fields are bit masks, so one shared bit is enough: a stream record (4) answers a
// request for stream or storage (12), since 4 & 12 is 4. Format and aspect must be equal; lindex
// and ptd are not compared.
bool Matches(const FORMATETC& have, const FORMATETC& want) {
    return have.cfFormat == want.cfFormat && (have.tymed & want.tymed) != 0 && have.dwAspect == want.dwAspect;
}

class TransferObject;

// Walks a private copy of the formats, so a later SetData or clearing does not disturb it. Every
// reference on the enumerator is doubled by one on the data object, which therefore outlives it.
class FormatEnum final : public IEnumFORMATETC {
public:
    // Takes over `snapshot` (task allocator).
    FormatEnum(TransferObject* owner, FORMATETC* snapshot, uint32_t count, uint32_t position);
    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IEnumFORMATETC)) return E_NOINTERFACE;
        *out = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT Next(uint32_t count, FORMATETC* out, uint32_t* fetched) override {
        if (fetched) *fetched = 0;
        if (!out) return E_POINTER;
        // The caller may leave out the fetched count only when asking for a single element.
        if (!fetched && count != 1) return E_POINTER;
        if (!snapshot_ || position_ >= count_) return S_FALSE;
        uint32_t n = 0;
        while (n < count && position_ < count_) out[n++] = snapshot_[position_++];
        if (fetched) *fetched = n;
        return S_OK;
    }
    HRESULT Skip(uint32_t count) override {
        // The sum is made in 64 bits so a huge count cannot wrap: position 2 plus 0xFFFFFFFF would
        // be 1 in 32 bits and pass the test. On S_FALSE the position stays put.
        if (uint64_t(position_) + count >= count_) return S_FALSE;
        position_ += count;
        return S_OK;
    }
    HRESULT Reset() override {
        position_ = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFORMATETC** out) override;

private:
    // Private, so the object can end only through Release.
    ~FormatEnum();
    uint32_t refs_ = 1;
    TransferObject* owner_;
    FORMATETC* snapshot_;
    uint32_t count_, position_;
};

class TransferObject final : public Object, public IDataObject {
public:
    explicit TransferObject(IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN

    bool Make() {
        box_ = win::CreateWindowEx(0, "listbox", "renderings", 0x80000010u, 0, 0, 100, 100, 0, 0, Module().module,
                                   nullptr);
        if (!box_) return false;
        ++Module().liveObjects;
        // Tells the destructor that this object was counted; after a failed Make it must not lower
        // a count it never raised.
        counted_ = true;
        return true;
    }

    HRESULT GetData(const FORMATETC* want, STGMEDIUM* medium) override {
        if (!want || !medium || !box_) return DV_E_FORMATETC;
        Record* r = Find(*want);
        if (!r) return DV_E_FORMATETC;
        *medium = r->medium;
        // The caller gets the record's own handle, not a copy. With pUnkForRelease set,
        // ReleaseStgMedium gives back the reference taken here and leaves the data itself to the
        // record.
        medium->pUnkForRelease = Self();
        Self()->AddRef();
        // ReleaseStgMedium also releases the interface pointer of a storage or stream medium, so
        // each needs a reference of its own beside the one on this object.
        if (medium->tymed == TYMED_ISTORAGE && medium->pstg) medium->pstg->AddRef();
        if (medium->tymed == TYMED_ISTREAM && medium->pstm) medium->pstm->AddRef();
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC* want, STGMEDIUM* medium) override {
        if (!want || !medium || !box_ || !(want->tymed & TYMED_ISTORAGE) || !medium->pstg) return DV_E_FORMATETC;
        // Narrowed to storage alone, because a request for 12 (storage or stream) could otherwise
        // match a stream record, whose union member is not a storage.
        FORMATETC storage = *want;
        storage.tymed = TYMED_ISTORAGE;
        Record* r = Find(storage);
        if (!r || !r->medium.pstg) return DV_E_FORMATETC;
        medium->tymed = TYMED_ISTORAGE;
        return r->medium.pstg->CopyTo(0, nullptr, nullptr, medium->pstg);
    }
    HRESULT QueryGetData(const FORMATETC* want) override {
        return want && box_ && Find(*want) ? S_OK : S_FALSE;
    }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, bool release) override {
        // Only media whose ownership passes to this object are taken; nothing here duplicates the
        // data for a caller who wants to keep it.
        if (!release) return E_FAIL;
        // A null format or medium is a command to drop every rendering, and it succeeds even when
        // there are none.
        if (!format || !medium) {
            ReleaseAll();
            return S_OK;
        }
        if (!box_) return E_OUTOFMEMORY;
        Record* r = new (std::nothrow) Record;
        if (!r) return E_OUTOFMEMORY;
        r->format = *format;
        r->format.ptd = nullptr;
        r->medium = *medium;
        r->releaseWith = medium->pUnkForRelease;
        // Stored without AddRef: a counted reference to itself would keep the object alive for
        // good. The pointer must therefore never reach ReleaseStgMedium from the record.
        r->medium.pUnkForRelease = Self();
        intptr_t at = win::SendMessage(box_, win::LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(r));
        // List box errors are negative. Only the record is deleted, so on failure the medium still
        // belongs to the caller.
        if (at < 0) {
            delete r;
            return E_OUTOFMEMORY;
        }
        // The item data carries the record pointer that At reads back, set at the index the box
        // chose.
        win::SendMessage(box_, win::LB_SETITEMDATA, uintptr_t(at), reinterpret_cast<intptr_t>(r));
        return S_OK;
    }
    HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (direction != DATADIR_GET) return E_FAIL;
        uint32_t n = Count();
        FORMATETC* snapshot = nullptr;
        // With no renderings the snapshot stays null, which Next and the destructor accept.
        if (n) {
            snapshot = static_cast<FORMATETC*>(CoTaskMemAlloc(sizeof(FORMATETC) * n));
            if (!snapshot) return E_OUTOFMEMORY;
            for (uint32_t i = 0; i < n; ++i) snapshot[i] = At(i)->format;
        }
        *out = new FormatEnum(this, snapshot, n, 0);
        return S_OK;
    }
    HRESULT DAdvise(const FORMATETC*, uint32_t, IAdviseSink*, uint32_t*) override { return E_FAIL; }
    HRESULT DUnadvise(uint32_t) override { return E_FAIL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_FAIL; }

protected:
    ~TransferObject() override {
        // Must come before the window is destroyed, since the list box holds the only pointers to
        // the records.
        ReleaseAll();
        if (box_) win::DestroyWindow(box_);
        if (counted_) --Module().liveObjects;
    }
    void* Lookup(const IID& iid) override {
        // The cast matters: with two bases, the IDataObject part has its own address, and a plain
        // this would lose it in the void pointer.
        return iid == IID_IDataObject ? static_cast<IDataObject*>(this) : nullptr;
    }

private:
    IUnknown* Self() { return Controlling(); }
    uint32_t Count() const {
        intptr_t n = box_ ? win::SendMessage(box_, win::LB_GETCOUNT, 0, 0) : 0;
        // A missing box or a negative error result counts as empty, so the loops over records do
        // nothing.
        return n > 0 ? uint32_t(n) : 0;
    }
    Record* At(uint32_t i) const {
        return reinterpret_cast<Record*>(win::SendMessage(box_, win::LB_GETITEMDATA, i, 0));
    }
    // Returns the first match in list order, so of two records with the same format the one at the
    // lower index answers.
    Record* Find(const FORMATETC& want) const {
        for (uint32_t i = 0, n = Count(); i < n; ++i)
            if (Record* r = At(i); r && Matches(r->format, want)) return r;
        return nullptr;
    }
    void ReleaseAll() {
        if (!box_) return;
        for (uint32_t i = 0, n = Count(); i < n; ++i) {
            Record* r = At(i);
            if (!r) continue;
            // Restores the interface that came with SetData, so the medium's real owner is told;
            // leaving Self there would drop a reference that was never taken.
            r->medium.pUnkForRelease = r->releaseWith;
            ReleaseStgMedium(&r->medium);
            delete r;
        }
        // Removes the items whose records are now deleted, so a later call finds a count of zero
        // and frees nothing twice.
        win::SendMessage(box_, win::LB_RESETCONTENT, 0, 0);
    }

    win::HWND box_ = 0;
    bool counted_ = false;
};

FormatEnum::FormatEnum(TransferObject* owner, FORMATETC* snapshot, uint32_t count, uint32_t position)
    : owner_(owner), snapshot_(snapshot), count_(count), position_(position) {
    // Pairs with refs_ starting at 1.
    owner_->AddRef();
}

FormatEnum::~FormatEnum() { CoTaskMemFree(snapshot_); }

uint32_t FormatEnum::AddRef() {
    owner_->AddRef();
    return ++refs_;
}

uint32_t FormatEnum::Release() {
    // Copied to a local because the member is gone after delete this. The owner is released last,
    // as this may be its final reference.
    TransferObject* owner = owner_;
    uint32_t left = --refs_;
    if (!left) delete this;
    owner->Release();
    return left;
}

HRESULT FormatEnum::Clone(IEnumFORMATETC** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Room for at least one element is requested even for an empty list, so a null result can only
    // mean failure.
    FORMATETC* copy = static_cast<FORMATETC*>(CoTaskMemAlloc(sizeof(FORMATETC) * (count_ ? count_ : 1)));
    if (!copy) return E_OUTOFMEMORY;
    if (count_) memcpy(copy, snapshot_, sizeof(FORMATETC) * count_);
    *out = new FormatEnum(owner_, copy, count_, position_);
    return S_OK;
}

} // namespace

HRESULT CreateTransferObject(IUnknown* outer, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Under aggregation the outer object must first receive the inner IUnknown, so no other
    // interface may be asked for.
    if (outer && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    TransferObject* obj = new (std::nothrow) TransferObject(outer);
    if (!obj) return E_OUTOFMEMORY;
    // Holds the object through Make and QueryInterface. The matching Release leaves the caller's
    // reference on success and lets the object go on failure.
    obj->Inner()->AddRef();
    HRESULT hr = obj->Make() ? obj->Inner()->QueryInterface(iid, out) : E_OUTOFMEMORY;
    obj->Inner()->Release();
    return hr;
}

} // namespace tran
