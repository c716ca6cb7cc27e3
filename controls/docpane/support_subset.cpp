#include "support_subset.h"

#include <cstring>

#include "vx/cfg.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/sel.h"

namespace ctlsupport {

using namespace os::com;

namespace {
struct SupportState {
    int32_t startResult = 0;
} g_support;
} // namespace

int32_t StartEngine() {
    SEL_OpenLib("lang*.lng");
    g_support.startResult = ISL_InitializeSystem(3);
    return g_support.startResult;
}

void StopEngine() {
    if (g_support.startResult == -1) return;
    int32_t level = 0;
    if (auto* s = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))) {
        level = s->logErrors;
        if (s->displayLostAllocs == 0 && level > 2) level = 2;
    }
    ISL_ShutdownSystem();
    SEL_CloseLib(level);
}

int32_t StartResult() { return g_support.startResult; }

HRESULT MapEngineResult(int32_t result) {
    if (result == -2) return E_OUTOFMEMORY;
    if (result == -1) return S_FALSE;
    return result;
}

HRESULT MapCommandResult(int32_t result) { return result == 0 ? S_OK : S_FALSE; }

int32_t CommandAvailability(uint32_t flags) {
    if (flags & 0x04) return 4;
    if (!(flags & 0x01)) return 2;
    if (flags & 0x02) return 9;
    return 1;
}

HRESULT EngineErrorText(int32_t code, BSTR* out) {
    int32_t c = int16_t(uint16_t(uint32_t(code) & 0xFFFF));
    if (c == 1) c = -1;
    if (out) *out = nullptr;
    char buffer[1024] = {};
    int32_t r = IMPL_GetErrorMessage(c, int32_t(sizeof buffer), buffer);
    buffer[sizeof buffer - 1] = 0;
    if (out && buffer[0]) *out = ToWide(buffer);
    return MapEngineResult(r);
}

int32_t SetEngineErrorInfo(int32_t code) {
    if (code == 0) return 0;
    Ptr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put()))) {
        Bstr text;
        EngineErrorText(code, text.put());
        create->SetDescription(text.get() ? text.get() : u"");
        Ptr<IErrorInfo> info = create.As<IErrorInfo>(IID_IErrorInfo);
        if (info) SetErrorInfo(0, info.get());
    }
    return code > 0 ? -code : code;
}

OBJ_Object* SingleChildObject(OBJ_Object* object) {
    while (object) {
        OBJ_Object* child = OBJ_GetFirstChildTrace(object, __FILE__, __LINE__);
        if (!child || OBJ_GetNextSiblingTrace(child, __FILE__, __LINE__)) break;
        object = child;
    }
    return object;
}

OBJ_Object* DefaultObject(OBJ_Object* object) {
    while (object && TypeOf(object) != OBJ_TYPE_PAGE) {
        OBJ_Object* child = OBJ_GetFirstChildTrace(object, __FILE__, __LINE__);
        if (!child || OBJ_GetNextSiblingTrace(child, __FILE__, __LINE__)) break;
        object = child;
    }
    return object;
}

uint32_t IdOf(OBJ_Object* object) { return object ? OBJ_GetObjectIDTrace(object, __FILE__, __LINE__) : 0; }
OBJ_Object* ObjectOf(uint32_t id) { return id ? OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__) : nullptr; }
int32_t TypeOf(OBJ_Object* object) { return object ? OBJ_GetTypeTrace(object, __FILE__, __LINE__) : 0; }

std::string ToNarrow(const BSTR text) { return text ? BstrToUtf8(text) : std::string(); }

BSTR ToWide(const std::string& text) { return SysAllocStringUtf8(text); }
BSTR ToWideOrNull(const std::string& text) { return text.empty() ? nullptr : ToWide(text); }

HRESULT ControlInfo(Variant* info) {
    if (!info) return S_FALSE;
    Variant* v = info->vt == (VT_BYREF | VT_VARIANT) ? info->pvarVal : info;
    if (!v || !(v->vt == (VT_ARRAY | VT_BSTR) || v->vt == (VT_ARRAY | VT_VARIANT)) || !v->parray) return S_FALSE;
    SafeArray* a = v->parray;
    if (a->dims != 1 || a->Count() < 2) return S_FALSE;
    if (a->vt == VT_VARIANT) {
        std::span<Variant> e;
        if (!a->As(&e) || e[0].vt != VT_BSTR) return S_FALSE;
        SafeArrayLock(a);
        e[1] = Variant::Str("7.60GC");
        SafeArrayUnlock(a);
        return S_OK;
    }
    std::span<BSTR> e;
    if (!a->As(&e)) return S_FALSE;
    SafeArrayLock(a);
    SysFreeString(e[1]);
    e[1] = SysAllocStringUtf8("7.60GC");
    SafeArrayUnlock(a);
    return S_OK;
}

} // namespace ctlsupport
