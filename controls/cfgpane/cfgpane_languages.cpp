// ILanguages: the engine's languages, its language tables and command menu labels.
#include <string>
#include <vector>

#include "cfgpane_control.h"
#include "cfgpane_engine.h"
#include "vx/impl.h"

namespace vx::cfgpane {

using namespace os::com;

namespace {

constexpr int32_t kBufferSize = 32000;
constexpr int32_t kMenuLabel = 1;

HRESULT Reported(int32_t r) { return ctl::SetEngineErrorInfo(ctl::MapEngineResult(r)); }

} // namespace

HRESULT Configuration::put_CommandMenuLabel(int32_t, BSTR, int16_t command, BSTR value) {
    return ctl::MemberFrame([&] {
        std::string label = ctl::ToNarrow(value);
        return Reported(Engine().setCommandString(command, kMenuLabel, label.c_str(), 0));
    });
}

HRESULT Configuration::GetAvailableLanguages(BSTR* languages) {
    return ctl::MemberFrame([&] {
        if (!languages) return E_POINTER;
        std::vector<char> names(kBufferSize, 0);
        int32_t count = 0;
        int32_t r = IMPL_GetAvailableLanguages(kBufferSize, names.data(), &count);
        names.back() = 0;
        std::string joined;
        size_t at = 0;
        // Names each ended by a zero, never read past the buffer whatever the count says.
        for (int32_t i = 0; i < count && at < names.size() && names[at]; ++i) {
            std::string name(&names[at]);
            at += name.size() + 1;
            if (!joined.empty()) joined += ',';
            joined += name;
        }
        *languages = joined.empty() ? nullptr : ctl::NewBstr(joined.c_str());
        return Reported(r);
    });
}

HRESULT Configuration::get_CurrentLanguage(BSTR* name) {
    return ctl::MemberFrame([&] {
        if (!name) return E_POINTER;
        std::vector<char> english(kBufferSize, 0), local(kBufferSize, 0);
        int32_t r = IMPL_GetLanguage(english.data(), local.data());
        english.back() = 0;
        *name = ctl::NewBstr(english.data());
        return Reported(r);
    });
}

HRESULT Configuration::put_CurrentLanguage(BSTR name) {
    return ctl::MemberFrame([&] {
        std::string english = ctl::ToNarrow(name);
        return Reported(IMPL_SetLanguage(english.c_str()));
    });
}

// The text as it stands: a language file's text is never a format here.
HRESULT Configuration::get_LanguageString(int32_t table, int32_t id, BSTR* text) {
    return ctl::MemberFrame([&] {
        if (!text) return E_POINTER;
        std::vector<char> s(kBufferSize, 0);
        int32_t r = IMPL_GetLanguageString(table, id, int16_t(kBufferSize), s.data());
        s.back() = 0;
        if (!s[0]) r = r == 0 ? -1 : r;
        else *text = ctl::NewBstr(s.data());
        return Reported(r);
    });
}

HRESULT Configuration::RegisterLanguageTable(BSTR path, BSTR mask, int32_t* table) {
    return ctl::MemberFrame([&] {
        if (!table) return E_POINTER;
        std::string folder = ctl::ToNarrowFileName(path), files = ctl::ToNarrowFileName(mask);
        return Reported(IMPL_RegisterLanguageTable(folder.c_str(), files.c_str(), table));
    });
}

HRESULT Configuration::UnregisterLanguageTable(int32_t table) {
    return ctl::MemberFrame([&] { return Reported(IMPL_UnregisterLanguageTable(table)); });
}

} // namespace vx::cfgpane
