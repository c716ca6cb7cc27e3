// Safe arrays: bounds, element type and size, a lock count, checked element access.
#include <cstdlib>
#include <cstring>
#include <new>

#include "os/com.h"

namespace os::com {

namespace {

// Creates, copies, destroys and indexes typed arrays of up to 64 dimensions, with the elements in
// one flat zeroed block. ElementSize decides which types are possible, and Offset turns a list of
// indices into an element number for SafeArrayPtrOfIndex, on which reading and writing an element
// both rest. Strings, interface pointers and variants are owned by the array, so clearing, copying
// and element access each branch on vt. Within these functions a nonzero lock count stops only
// SafeArrayDestroy.
uint32_t ElementSize(VARTYPE vt) {
    switch (vt) {
    case VT_I2: case VT_BOOL: return 2;
    case VT_I4: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: return 8;
    case VT_UI1: return 1;
    case VT_BSTR: case VT_UNKNOWN: case VT_DISPATCH: return sizeof(void*);
    case VT_VARIANT: return sizeof(Variant);
    default: return 0;
    }
}

// Releases what the elements own, leaving them zeroed.
void ClearElements(SafeArray* a) {
    size_t n = a->Count();
    if (a->vt == VT_BSTR) {
        auto* p = static_cast<BSTR*>(a->data);
        for (size_t i = 0; i < n; ++i) SysFreeString(std::exchange(p[i], nullptr));
    } else if (a->vt == VT_UNKNOWN || a->vt == VT_DISPATCH) {
        auto* p = static_cast<IUnknown**>(a->data);
        for (size_t i = 0; i < n; ++i)
            if (p[i]) std::exchange(p[i], nullptr)->Release();
    } else if (a->vt == VT_VARIANT) {
        auto* p = static_cast<Variant*>(a->data);
        // Destructors are run by hand because the variants were placed into a calloc block, and
        // free runs none.
        for (size_t i = 0; i < n; ++i) p[i].~Variant();
    }
}

// The first index varies fastest. With bounds of 3 elements from 1 and 4 elements from 0, indices
// {2, 3} give 1 * 1, then 3 * 3, so element 10.
bool Offset(const SafeArray* a, const int32_t* idx, size_t* out) {
    if (!a || !idx) return false;
    size_t off = 0, stride = 1;
    for (uint32_t d = 0; d < a->dims; ++d) {
        const SafeArrayBound& b = a->bounds[d];
        // Widened first: index 2147483647 less a lower bound of -1 does not fit 32 bits. A
        // dimension with no elements refuses every index.
        int64_t k = int64_t(idx[d]) - b.lowerBound;
        if (k < 0 || k >= int64_t(b.elements)) return false;
        off += size_t(k) * stride;
        stride *= b.elements;
    }
    *out = off;
    return true;
}

} // namespace

size_t SafeArray::Count() const {
    // Without dimensions the product starts at 0, not 1, so such an array counts as empty.
    size_t n = dims ? 1 : 0;
    for (const SafeArrayBound& b : bounds) n *= b.elements;
    return n;
}

// The span looks straight into the array's block, so it lasts only as long as the array. Its
// element 0 is the one at the lower bound.
bool SafeArrayAsBool(const SafeArray* a, std::span<VARIANT_BOOL>* out) {
    *out = {};
    if (!a || a->vt != VT_BOOL || a->dims != 1) return false;
    *out = std::span<VARIANT_BOOL>(static_cast<VARIANT_BOOL*>(a->data), a->bounds[0].elements);
    return true;
}

SafeArray* SafeArrayCreate(VARTYPE vt, uint32_t dims, const SafeArrayBound* bounds) {
    AssertThread();
    uint32_t size = ElementSize(vt);
    if (!size || dims == 0 || dims > 64 || !bounds) return nullptr;
    size_t count = 1;
    for (uint32_t d = 0; d < dims; ++d) {
        // Dividing before multiplying keeps the product at or below 2^40 without computing a
        // larger one. Dimensions of 2^20 and 2^20 pass, and a third of 2 is then refused. The
        // first test avoids dividing by zero.
        if (bounds[d].elements && count > (size_t(1) << 40) / bounds[d].elements) return nullptr;
        count *= bounds[d].elements;
    }
    auto* a = new (std::nothrow) SafeArray;
    if (!a) return nullptr;
    a->vt = vt;
    a->dims = uint16_t(dims);
    a->elementSize = size;
    a->bounds.assign(bounds, bounds + dims);
    if (count) {
        // Zeroed memory reads as null strings and null interface pointers, so a new array can be
        // cleared, or have an element replaced, before anything was stored in it.
        a->data = calloc(count, size);
        if (!a->data) { delete a; return nullptr; }
        if (vt == VT_VARIANT)
            for (size_t i = 0; i < count; ++i) new (static_cast<Variant*>(a->data) + i) Variant();
    }
    return a;
}

SafeArray* SafeArrayCreateVector(VARTYPE vt, int32_t lowerBound, uint32_t elements) {
    SafeArrayBound b{elements, lowerBound};
    return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SafeArray* a) {
    if (!a) return S_OK;
    // A refused destroy changes nothing: the caller still owns the whole array. VariantClear
    // passes this code on.
    if (a->locks) return DISP_E_ARRAYISLOCKED;
    ClearElements(a);
    free(a->data);
    delete a;
    return S_OK;
}

HRESULT SafeArrayLock(SafeArray* a) {
    if (!a) return E_INVALIDARG;
    // Wrapping to 0 would make a locked array look unlocked.
    if (a->locks == UINT32_MAX) return E_UNEXPECTED;
    ++a->locks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SafeArray* a) {
    if (!a) return E_INVALIDARG;
    if (!a->locks) return E_UNEXPECTED;
    --a->locks;
    return S_OK;
}

HRESULT SafeArrayCopy(const SafeArray* a, SafeArray** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!a) return S_OK;
    // Bounds and type carry over but the lock count does not, so a copy of a locked array can be
    // destroyed.
    SafeArray* c = SafeArrayCreate(a->vt, a->dims, a->bounds.data());
    if (!c) return E_OUTOFMEMORY;
    size_t n = a->Count();
    if (a->vt == VT_BSTR) {
        auto* s = static_cast<BSTR*>(a->data);
        auto* d = static_cast<BSTR*>(c->data);
        for (size_t i = 0; i < n; ++i) d[i] = s[i] ? SysAllocStringLen(s[i], SysStringLen(s[i])) : nullptr;
    } else if (a->vt == VT_VARIANT) {
        auto* s = static_cast<Variant*>(a->data);
        auto* d = static_cast<Variant*>(c->data);
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
    } else if (a->vt == VT_UNKNOWN || a->vt == VT_DISPATCH) {
        auto* s = static_cast<IUnknown**>(a->data);
        auto* d = static_cast<IUnknown**>(c->data);
        // The copy shares the objects and holds its own reference to each, which ClearElements
        // later gives back.
        for (size_t i = 0; i < n; ++i)
            if ((d[i] = s[i])) d[i]->AddRef();
    } else if (n) {
        memcpy(c->data, a->data, n * a->elementSize);
    }
    *out = c;
    return S_OK;
}

uint32_t SafeArrayGetDim(const SafeArray* a) { return a ? a->dims : 0; }

HRESULT SafeArrayGetLBound(const SafeArray* a, uint32_t dim, int32_t* out) {
    if (!a || !out) return E_INVALIDARG;
    // Dimensions are numbered from 1 here, while bounds is indexed from 0.
    if (dim < 1 || dim > a->dims) return DISP_E_BADINDEX;
    *out = a->bounds[dim - 1].lowerBound;
    return S_OK;
}

// The upper bound is inclusive: 5 elements from 1 give 5, and an empty dimension from 0 gives -1.
HRESULT SafeArrayGetUBound(const SafeArray* a, uint32_t dim, int32_t* out) {
    if (!a || !out) return E_INVALIDARG;
    if (dim < 1 || dim > a->dims) return DISP_E_BADINDEX;
    *out = int32_t(int64_t(a->bounds[dim - 1].lowerBound) + a->bounds[dim - 1].elements - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(const SafeArray* a, VARTYPE* out) {
    if (!a || !out) return E_INVALIDARG;
    *out = a->vt;
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(const SafeArray* a, const int32_t* indices, void** out) {
    size_t off;
    if (!out) return E_INVALIDARG;
    // Offset also refuses a null array, so that case ends here with DISP_E_BADINDEX before a is
    // read.
    if (!Offset(a, indices, &off)) return DISP_E_BADINDEX;
    *out = static_cast<uint8_t*>(a->data) + off * a->elementSize;
    return S_OK;
}

// What out held before is overwritten without being released, so it should point at storage that
// owns nothing. The caller then owns the string, reference or variant it receives.
HRESULT SafeArrayGetElement(const SafeArray* a, const int32_t* indices, void* out) {
    void* p;
    if (!out) return E_INVALIDARG;
    HRESULT hr = SafeArrayPtrOfIndex(a, indices, &p);
    if (FAILED(hr)) return hr;
    switch (a->vt) {
    case VT_BSTR: {
        BSTR s = *static_cast<BSTR*>(p);
        // Copying by stored length keeps any null characters inside the string.
        BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        if (s && !c) return E_OUTOFMEMORY;
        *static_cast<BSTR*>(out) = c;
        return S_OK;
    }
    case VT_VARIANT: {
        auto* v = static_cast<Variant*>(out);
        // VariantCopy clears its destination first, so the storage must already be a valid empty
        // variant.
        new (v) Variant();
        return VariantCopy(v, static_cast<Variant*>(p));
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* u = *static_cast<IUnknown**>(p);
        if (u) u->AddRef();
        *static_cast<IUnknown**>(out) = u;
        return S_OK;
    }
    default:
        memcpy(out, p, a->elementSize);
        return S_OK;
    }
}

// For strings and interfaces, in is the BSTR or interface pointer itself. For the other types it
// is the address of the value.
HRESULT SafeArrayPutElement(SafeArray* a, const int32_t* indices, const void* in) {
    void* p;
    HRESULT hr = SafeArrayPtrOfIndex(a, indices, &p);
    if (FAILED(hr)) return hr;
    switch (a->vt) {
    case VT_BSTR: {
        BSTR s = static_cast<BSTR>(const_cast<void*>(in));
        BSTR c = s ? SysAllocStringLen(s, SysStringLen(s)) : nullptr;
        // The old string is freed only after this test, so a failed allocation leaves the element
        // as it was.
        if (s && !c) return E_OUTOFMEMORY;
        SysFreeString(*static_cast<BSTR*>(p));
        *static_cast<BSTR*>(p) = c;
        return S_OK;
    }
    case VT_VARIANT:
        if (!in) return E_INVALIDARG;
        return VariantCopy(static_cast<Variant*>(p), static_cast<const Variant*>(in));
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        auto* u = static_cast<IUnknown*>(const_cast<void*>(in));
        // Referenced before the old object is released, which matters when both are the same
        // object.
        if (u) u->AddRef();
        IUnknown*& slot = *static_cast<IUnknown**>(p);
        if (slot) slot->Release();
        slot = u;
        return S_OK;
    }
    default:
        if (!in) return E_INVALIDARG;
        memcpy(p, in, a->elementSize);
        return S_OK;
    }
}

} // namespace os::com
