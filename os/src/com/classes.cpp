// The in-process class registry and control libraries' registration.
#include <map>
#include <string>
#include <vector>

#include "ole/ole_remote.h"
#include "os/com.h"
#include "os/module.h"

namespace os::com {

namespace {

// The table owns one reference to each factory, taken in RegisterClassObject and given up on
// replacement or revocation.
struct ClassEntry {
    CLSID clsid;
    std::string progId;
    IClassFactory* factory;
};

std::vector<ClassEntry>& Classes() {
    static std::vector<ClassEntry> table;
    return table;
}

// Folds A to Z only; other bytes, including those of UTF-8 sequences, must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

HRESULT RegisterClassObject(const CLSID& clsid, const char* progId, IClassFactory* factory) {
    AssertThread();
    if (!factory) return E_INVALIDARG;
    // Taken before the old reference is released, so registering the same factory again cannot
    // drop its count to zero.
    factory->AddRef();
    for (ClassEntry& e : Classes())
        if (e.clsid == clsid) {
            std::exchange(e.factory, factory)->Release();
            e.progId = progId ? progId : "";
            return S_OK;
        }
    Classes().push_back({clsid, progId ? progId : "", factory});
    return S_OK;
}

HRESULT RevokeClassObject(const CLSID& clsid) {
    AssertThread();
    auto& t = Classes();
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].clsid == clsid) {
            IClassFactory* f = t[i].factory;
            // The entry goes first, so whatever Release sets off no longer finds this class in the
            // table.
            t.erase(t.begin() + long(i));
            f->Release();
            return S_OK;
        }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* out) {
    AssertThread();
    if (!out) return E_POINTER;
    // Entries registered without a ProgID hold an empty one and are passed over. If two classes
    // share a ProgID, the earlier entry answers.
    for (const ClassEntry& e : Classes())
        if (!e.progId.empty() && SameIgnoringCase(e.progId, progId)) {
            *out = e.clsid;
            return S_OK;
        }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoGetClassObject(const CLSID& clsid, uint32_t context, const IID& iid, void** out) {
    AssertThread();
    if (!out) return E_POINTER;
    *out = nullptr;
    // A local server's class registered in this process is found as an in-process one.
    constexpr uint32_t kLocalServer = 0x4;
    if (!(context & (CLSCTX_INPROC_SERVER | kLocalServer))) return REGDB_E_CLASSNOTREG;
    for (const ClassEntry& e : Classes())
        if (e.clsid == clsid) return e.factory->QueryInterface(iid, out);
    // A context of 0x4 searches the table and then goes on to LocalClassObject. With
    // CLSCTX_INPROC_SERVER alone, a class not in the table ends as REGDB_E_CLASSNOTREG.
    return context & kLocalServer ? ole::remote::LocalClassObject(clsid, iid, out) : REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    Ptr<IClassFactory> factory;
    // The thread check happens in this call. factory holds the class object until the instance is
    // made and releases it on return.
    HRESULT hr = CoGetClassObject(clsid, context, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, iid, out);
}

// Returns a handle only if the library's entry function succeeds. A failure returns 0 with the
// reason in hr, and a library that was already loaded is freed again.
os::Handle LoadControlLibrary(const std::string& absolutePath, HRESULT* hr) {
    AssertThread();
    HRESULT dummy;
    if (!hr) hr = &dummy;
    os::Handle h = os::module::LoadLibrary(absolutePath);
    if (!h) { *hr = CLASS_E_CLASSNOTAVAILABLE; return 0; }
    auto entry = reinterpret_cast<RegisterEntry>(os::module::GetProcAddress(h, kRegisterEntry));
    if (!entry) { os::module::FreeLibrary(h); *hr = CLASS_E_CLASSNOTAVAILABLE; return 0; }
    *hr = entry();
    if (FAILED(*hr)) { os::module::FreeLibrary(h); return 0; }
    return h;
}

} // namespace os::com
