// IMaskTable: the pen mask tables the engine keeps, reported one MaskTableID event per id.
#include "cfgpane_control.h"
#include "vx/impl.h"
#include "vx/rmm.h"

namespace vx::cfgpane {

using namespace os::com;

void Configuration::FireMaskTables(int32_t count, uint32_t* ids) {
    if (ids) {
        // Every handler runs before the member returns.
        for (int32_t i = 0; i < count; ++i)
            Events().Fire(IQuorelConfigurationEvents_Id::MaskTableID, {Variant::I4(int32_t(ids[i]))});
        RMM_Free(ids);
    }
}

HRESULT Configuration::get_AvailableMaskTables(int16_t* count) {
    return ctl::MemberFrame([&] {
        if (!count) return E_POINTER;
        int32_t n = 0;
        uint32_t* ids = nullptr;
        int32_t r = IMPL_GetAvailableMaskTables(&n, &ids);
        *count = int16_t(n);
        FireMaskTables(n, ids);
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::get_DefaultMaskTable(int32_t type, int32_t* table) {
    return ctl::MemberFrame([&] {
        if (!table) return E_POINTER;
        uint32_t id = 0;
        int32_t r = IMPL_GetDefaultMaskTable(&id, type);
        if (r == 0) *table = int32_t(id);
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::put_DefaultMaskTable(int32_t type, int32_t table) {
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(IMPL_SetDefaultMaskTable(type, uint32_t(table))); });
}

HRESULT Configuration::LoadMaskTableFile(BSTR file) {
    return ctl::MemberFrame([&] {
        std::string name = ctl::ToNarrowFileName(file);
        int32_t n = 0;
        uint32_t* ids = nullptr;
        int32_t r = IMPL_LoadMaskTableFile(&n, &ids, name.c_str());
        FireMaskTables(n, ids);
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::get_MaskTableLabel(int32_t table, BSTR* label) {
    return ctl::MemberFrame([&] {
        if (!label) return E_POINTER;
        const char* text = nullptr; // the engine's own
        int32_t r = IMPL_GetMaskTableLabel(&text, uint32_t(table));
        if (text) *label = ctl::NewBstr(text);
        return ctl::MapEngineResult(r);
    });
}

HRESULT Configuration::UnloadMaskTable(int32_t table) {
    return ctl::MemberFrame([&] { return ctl::MapEngineResult(IMPL_UnloadMaskTable(uint32_t(table))); });
}

} // namespace vx::cfgpane
