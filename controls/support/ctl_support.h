// The routines every control file carries (the static library vxctlsupport, linked with hidden
// visibility, so each file has its own copy of the state): the member frame, the engine's
// start and stop, results, error texts, default objects, strings, the shared tables and the
// version exchange. The shared enumerations and the UI setting map are generated from
// controls_shared.idl.tsv into controls_shared.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "controls_shared.h"
#include "ctl_about.h"
#include "os/activex.h"
#include "os/com.h"
#include "vx/obj.h"

namespace vx::ctl {

// The COM names every control's header speaks in (a header says `using namespace ctl::com_names`).
namespace com_names {
using os::com::BSTR;
using os::com::HRESULT;
using os::com::IDispatch;
using os::com::IUnknown;
using os::com::VARIANT_BOOL;
}  // namespace com_names

using os::com::BSTR;
using os::com::HRESULT;

// The version every control reports.
inline constexpr const char* kControlVersion = "7.60GC";

// ---- the member frame ----
// What ThrowEngineError leaves a member by; the frame turns it into the member's result.
struct EngineError {
    HRESULT hr;
};
// Runs one member with the control file's module context current (the caller's comes back
// on every way out). An engine error raised inside answers its code, an allocation failure
// E_OUTOFMEMORY.
template <class F>
HRESULT MemberFrame(F&& body) {
    os::activex::ModuleGuard guard(os::activex::ThisModule());
    try {
        return body();
    } catch (const EngineError& e) {
        return e.hr;
    } catch (const std::bad_alloc&) {
        return os::com::E_OUTOFMEMORY;
    }
}

// ---- engine start and stop ----
// Each control keeps its own start: a failed start gives its counts back at once, so its
// stop does nothing and never takes a count another control holds.
struct EngineStart {
    int32_t result = -1; // what the start got; -1 also before a start
    bool started = false; // the engine holds this control's counts
};
// SEL_OpenLib("lang*.lng") and ISL_InitializeSystem(3); the engine's start result.
int32_t StartEngine(EngineStart& start);
// After a start that succeeded: ISL_ShutdownSystem and SEL_CloseLib with the level of the
// System settings (Log Errors, at most 2 while Display Lost Allocs is 0).
void StopEngine(EngineStart& start);
// The level StopEngine closes the library with.
int32_t EngineCloseLevel();

// ---- results ----
HRESULT MapEngineResult(int32_t result);  // -2 E_OUTOFMEMORY, -1 S_FALSE, others as they are
HRESULT MapCommandResult(int32_t result); // 0 S_OK, anything else S_FALSE
// A COMMAND_AVAILABILITY value of CSL_CheckCommandEnabling's flags.
int32_t CommandAvailability(uint32_t flags);
// The standard dispatch over interface iid of the registered library (version 8.0, locale
// 9), holding one reference; NULL, after the box "Can't find type library." when the library
// is not registered.
os::com::IDispatch* CreateTypeLibDispatch(const os::com::Guid& library, const os::com::IID& iid,
                                          os::com::IUnknown* outer, void* implementation);

// ---- error texts ----
// The engine's text of a code (cut to 16 bits; 1 is read as -1) as a new BSTR, NULL when
// the engine has none; MapEngineResult of the engine's answer.
HRESULT EngineErrorText(int32_t code, BSTR* out);
HRESULT EngineLastErrorText(BSTR* out);
// A code other than 0 installs its text as the thread's error information (source: the
// control's name) and leaves the member through the frame with the code; called only inside
// MemberFrame.
void ThrowEngineError(const char* control, int32_t code);
// Installs the text of a code other than 0 as the thread's error information; the code as
// a failure (a positive code negated).
int32_t SetEngineErrorInfo(int32_t code);
// Installs the engine's last reported error, when it has a text, as the thread's error
// information; true when it did.
bool SetLastEngineErrorInfo();

// ---- objects ----
// Down through only children; DefaultObject stops at a page (type 68).
OBJ_Object* DefaultObject(OBJ_Object* object);
uint32_t DefaultObjectId(OBJ_Object* object);
OBJ_Object* SingleChildObject(OBJ_Object* object);
uint32_t SingleChildObjectId(OBJ_Object* object);
// An object's id, the object of an id and an object's type; 0 or NULL for none.
uint32_t IdOf(OBJ_Object* object);
OBJ_Object* ObjectOf(uint32_t id);
int32_t TypeOf(OBJ_Object* object);

// ---- strings ----
// Texts in the ANSI code page of os/text; file names in UTF-8, the file layer's encoding.
// Each call gives its own string. A null text gives an empty one.
std::string ToNarrow(const char16_t* text);
std::u16string ToWide(const char* text);
std::string ToNarrowFileName(const char16_t* text);
std::u16string ToWideFileName(const char* text);
// Into a fixed engine field of `size` bytes with its NUL: 0, or -4 (VN_ERR_INVALID_PARAMETERS)
// and the field untouched when the text does not fit.
int32_t ToNarrowField(const char16_t* text, char* field, size_t size);
int32_t ToNarrowFileNameField(const char16_t* text, char* field, size_t size);
// A new BSTR of an 8-bit text (ToWide), or of a file name (UTF-8).
BSTR NewBstr(const char* text);
BSTR NewBstrFileName(const char* text);
// The same, NULL for a null or empty text.
BSTR NewBstrOrNull(const char* text);
BSTR NewBstrFileNameOrNull(const char* text);

// ---- tables ----
int32_t ToEngineUISetting(int32_t setting); // 0 when the value is in no row
int32_t FromEngineUISetting(int32_t item);  // 0 when the item is in no row
int16_t StampPositionToEngine(int32_t position);
int32_t UnitTypeToEngine(int32_t unit);
int32_t UnitTypeFromEngine(int32_t unit);

// ---- version exchange ----
// A one-dimensional array of two or more BSTRs, or of VARIANTs whose first is a BSTR: the
// version goes into the second element (S_OK); anything else S_FALSE, unchanged.
HRESULT ControlInfo(os::com::Variant* info);

// ---- the IDispatch half of a feature interface ----
// A standard dispatch built for each call from the control's registered library; without
// the library (after the box) each call answers E_UNEXPECTED and touches nothing.
template <class I>
class FeatureDispatch : public I {
public:
    HRESULT GetTypeInfoCount(uint32_t* count) override {
        return With([&](os::com::IDispatch* d) { return d->GetTypeInfoCount(count); });
    }
    HRESULT GetTypeInfo(uint32_t index, os::com::LCID lcid, os::com::ITypeInfo** out) override {
        if (out) *out = nullptr;
        return With([&](os::com::IDispatch* d) { return d->GetTypeInfo(index, lcid, out); });
    }
    HRESULT GetIDsOfNames(const os::com::IID& riid, const os::com::OLECHAR* const* names, uint32_t count,
                          os::com::LCID lcid, os::com::DISPID* ids) override {
        return With([&](os::com::IDispatch* d) { return d->GetIDsOfNames(riid, names, count, lcid, ids); });
    }
    HRESULT Invoke(os::com::DISPID id, const os::com::IID& riid, os::com::LCID lcid, uint16_t flags,
                   os::com::DispParams* params, os::com::Variant* result, os::com::ExcepInfo* excep,
                   uint32_t* argErr) override {
        return With([&](os::com::IDispatch* d) {
            return d->Invoke(id, riid, lcid, flags, params, result, excep, argErr);
        });
    }

private:
    template <class F>
    HRESULT With(F&& call) {
        os::activex::ModuleGuard guard(os::activex::ThisModule());
        I* self = this;
        os::com::IDispatch* d = CreateTypeLibDispatch(I::Library().libid, I::kIid, self, self);
        if (!d) return os::com::E_UNEXPECTED;
        HRESULT hr = call(d);
        d->Release();
        return hr;
    }
};


// ---- registration ----
// A control's class object: each request makes a new T.
template <class T>
class ControlFactory final : public os::com::Object, public os::com::IClassFactory {
public:
    explicit ControlFactory(os::com::IUnknown* outer) : Object(outer) {}
    OS_COM_FORWARD_UNKNOWN
    HRESULT CreateInstance(os::com::IUnknown* outer, const os::com::IID& iid, void** out) override {
        return os::com::CreateObject<T>(outer, iid, out);
    }
    HRESULT LockServer(bool) override { return os::com::S_OK; }

private:
    void* Lookup(const os::com::IID& iid) override {
        return iid == os::com::IID_IClassFactory ? static_cast<os::com::IClassFactory*>(this) : nullptr;
    }
};

// The about box's texts, the type library, and the class of the library's first coclass made
// by T (under progId when given, else the coclass's own).
template <class T>
HRESULT RegisterControl(const AboutInfo& about, const os::com::TypeLibDesc& library, const os::com::CLSID* clsid = nullptr,
                        const char* progId = nullptr) {
    SetAboutInfo(about);
    HRESULT hr = os::com::RegisterTypeLib(&library);
    if (os::com::FAILED(hr)) return hr;
    os::com::Ptr<os::com::IClassFactory> factory;
    hr = os::com::CreateObject<ControlFactory<T>>(nullptr, os::com::IID_IClassFactory, factory.put_void());
    if (os::com::FAILED(hr)) return hr;
    const os::com::CoclassDesc& c = library.coclasses[0];
    return os::com::RegisterClassObject(clsid ? *clsid : c.clsid, progId ? progId : c.progId, factory.get());
}

} // namespace vx::ctl
