#include "icm_internal.h"
#include "font/font_embedding.h"
#include "usp/usp_internal.h"
#include "w4w/w4w_internal.h"
#include "os/module.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "os/folders.h"
#include "os/never_destroyed.h"
#include "os/path.h"

namespace os::twain::detail {
void SeedModule();
} // namespace os::twain::detail
namespace os::odma::detail {
void SeedModule();
} // namespace os::odma::detail

namespace os::module {
namespace {

struct Module {
    Handle id = 0;
    void* dl = nullptr;          // dlopen handle; nullptr for a virtual system module
    std::string path;            // full file name
    std::string key;             // lower-case file name without ".so"/".dll"
    unsigned refs = 0;           // LoadLibrary references
    bool pinned = false;         // found already mapped by GetModuleHandle: never unloaded here
    // Where the library is mapped (its loadable segments), found at the first own-entry ask.
    std::vector<std::pair<uintptr_t, uintptr_t>> mapped;
    bool mappedKnown = false;
};

struct SystemModule {
    std::string name;            // as registered, for its file name
    bool present = false;
    bool (*probe)() = nullptr;   // asked at each load as well
    std::map<std::string, void*> entries;
};

struct ModuleState {
    Handle nextId = 1;
    std::vector<Module> modules;
    std::map<std::string, SystemModule> system;   // by key
    bool systemSeeded = false;
    bool filtersSeeded = false;   // the document filters' modules, seeded when first named
};
os::BuiltAtLoad<ModuleState> g_modStore{};
ModuleState& g_mod = g_modStore.value();

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && Lower(s.substr(s.size() - tail.size())) == tail;
}

// Lower-case file name without folder and without ".so"/".dll": the name modules match by.
// Made in one copy: the system modules' table is keyed so at every process's first load.
std::string KeyOf(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    size_t to = name.size();
    auto endsWith = [&](const char* tail, size_t n) {
        if (to - from < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(name[to - n + i])) != tail[i]) return false;
        return true;
    };
    if (endsWith(".dll", 4))
        to -= 4;
    else if (endsWith(".so", 3))
        to -= 3;
    std::string key(name, from, to - from);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The platform libraries the engine asks for by name; absent until a test or host says so,
// except the 2-D drawing interface, which os/gdiplus provides, and the rich edit library,
// whose window class os/controls always registers.
void SeedSystem() {
    if (g_mod.systemSeeded) return;
    g_mod.systemSeeded = true;
    g_mod.system[KeyOf("SHFOLDER.DLL")] = {"SHFOLDER.DLL", false, {}};
    g_mod.system[KeyOf("gdiplus.dll")] = {"gdiplus.dll", true, {}};
    g_mod.system[KeyOf("RICHED20.DLL")] = {"RICHED20.DLL", true, {}};
    os::icm::detail::SeedModule();   // present unless switched off
    os::twain::detail::SeedModule();  // the source manager, present unless switched off
    os::odma::detail::SeedModule();   // the document-management connection manager, likewise
    os::font::internal::SeedEmbeddingModule();
    os::usp::detail::SeedModule();   // present unless switched off
}

// The table as it stands for `key`. The document filters' 59 modules are registered only
// once one of their names is asked or set: registering them was most of a process's first
// library load, for a program that never converts a document. Until then the table holds
// none of their keys, and no other key finds them, so every answer is the same.
void SeedFor(const std::string& key) {
    SeedSystem();
    if (!g_mod.filtersSeeded && os::w4w::detail::Claims(key)) {
        g_mod.filtersSeeded = true;
        os::w4w::detail::SeedModules();  // present while their converter can be started
    }
}

Module* Find(Handle h) {
    if (h == 0) return nullptr;
    for (auto& m : g_mod.modules)
        if (m.id == h) return &m;
    return nullptr;
}

Module* FindByDl(void* dl) {
    for (auto& m : g_mod.modules)
        if (m.dl && m.dl == dl) return &m;
    return nullptr;
}

Module* FindVirtual(const std::string& key) {
    for (auto& m : g_mod.modules)
        if (!m.dl && m.key == key) return &m;
    return nullptr;
}

Handle Add(Module m) {
    // Ids are not reused soon, so a stale handle does not reach another module.
    m.id = g_mod.nextId++;
    if (g_mod.nextId == 0) g_mod.nextId = 1;
    g_mod.modules.push_back(std::move(m));
    return g_mod.modules.back().id;
}

void Erase(Handle h) {
    for (size_t i = 0; i < g_mod.modules.size(); ++i)
        if (g_mod.modules[i].id == h) {
            g_mod.modules.erase(g_mod.modules.begin() + static_cast<long>(i));
            return;
        }
}

bool IsRegularFile(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file an absolute name stands for: Windows-style names are converted, and a ".dll"
// name the engine's tables carry finds the library under its Linux name.
std::string LocateFile(const std::string& name) {
    std::string p = name;
    if (p.find('\\') != std::string::npos ||
        (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':'))
        p = path::FromWindows(p);
    if (p.empty() || p[0] != '/') return {};
    if (IsRegularFile(p)) return p;
    if (EndsWithNoCase(p, ".dll")) {
        std::string so = p.substr(0, p.size() - 4) + ".so";
        if (IsRegularFile(so)) return so;
        so = path::ResolveCase(so);
        if (IsRegularFile(so)) return so;
    }
    p = path::ResolveCase(p);
    return IsRegularFile(p) ? p : std::string();
}

Handle Fail(uint32_t code) {
    SetLastError(code);
    return 0;
}

struct MappedSearch {
    const std::string* key;
    std::string path;
};

int FindMapped(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<MappedSearch*>(data);
    if (!info->dlpi_name || !info->dlpi_name[0] || info->dlpi_name[0] != '/') return 0;
    if (KeyOf(info->dlpi_name) != *s->key) return 0;
    s->path = info->dlpi_name;
    return 1;
}

// Whether every function a library calls through its lazily bound table can be found: one
// that is missing would end the process at its first call, long after the load said yes.
// Such a library does not load, so its callers take their "not there" road instead.
bool CallsResolve(void* dl) {
    link_map* map = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return true;
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela)* calls = nullptr;
    size_t callBytes = 0, nameBytes = 0;
    bool rela = true;
    // The loader may have moved the table addresses by the library's base already, or not.
    auto at = [&](ElfW(Addr) v) { return v < map->l_addr ? v + map->l_addr : v; };
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr)); break;
        case DT_STRTAB: names = reinterpret_cast<const char*>(at(d->d_un.d_ptr)); break;
        case DT_STRSZ: nameBytes = d->d_un.d_val; break;
        case DT_JMPREL: calls = reinterpret_cast<const ElfW(Rela)*>(at(d->d_un.d_ptr)); break;
        case DT_PLTRELSZ: callBytes = d->d_un.d_val; break;
        case DT_PLTREL: rela = d->d_un.d_val == DT_RELA; break;
        default: break;
        }
    }
    if (!symbols || !names || !calls || !rela) return true;
    for (size_t k = 0; k < callBytes / sizeof(ElfW(Rela)); ++k) {
        const ElfW(Sym)& sym = symbols[ELF64_R_SYM(calls[k].r_info)];
        if (sym.st_shndx != SHN_UNDEF || ELF64_ST_BIND(sym.st_info) == STB_WEAK || sym.st_name >= nameBytes) continue;
        const char* name = names + sym.st_name;
        if (!*name || dlsym(RTLD_DEFAULT, name) || dlsym(dl, name)) continue;
        dlerror();
        return false;
    }
    dlerror();
    return true;
}

} // namespace

Handle LoadLibrary(const std::string& absolutePath) {
    const std::string key = KeyOf(absolutePath);
    SeedFor(key);
    if (auto it = g_mod.system.find(key); it != g_mod.system.end()) {
        if (!it->second.present || (it->second.probe && !it->second.probe())) return Fail(ERROR_MOD_NOT_FOUND);
        if (Module* m = FindVirtual(key)) {
            ++m->refs;
            return m->id;
        }
        Module m;
        m.path = path::Join(path::Join(folders::Windows(), "system32"), it->second.name);
        m.key = key;
        m.refs = 1;
        return Add(std::move(m));
    }

    // Never the search path: only a name that is absolute and names an existing file.
    std::string file = LocateFile(absolutePath);
    if (file.empty()) return Fail(ERROR_MOD_NOT_FOUND);
    // A library new to the process is bound whole as it loads: every call it makes must be
    // found before it is used, and the loader finds each once, where looking the names up
    // after a lazy load found most twice and again at their first call. Our libraries
    // choose processor-specific code at its first call, never by a resolver that runs while
    // they are relocated. One already mapped (brought in lazily by another) is checked.
    void* dl = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    const bool mapped = dl != nullptr;
    if (!dl) dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        dlerror();   // clear it: a failed load reports nothing
        // It loads with its calls unbound: one of them is missing.
        void* lazy = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
        dlerror();
        if (!lazy) return Fail(ERROR_MOD_NOT_FOUND);
        dlclose(lazy);
        return Fail(ERROR_PROC_NOT_FOUND);
    }
    if (mapped && !FindByDl(dl) && !CallsResolve(dl)) {
        dlclose(dl);
        return Fail(ERROR_PROC_NOT_FOUND);
    }
    if (Module* m = FindByDl(dl)) {
        dlclose(dl);   // the table keeps one loader reference per module
        ++m->refs;
        return m->id;
    }
    Module m;
    m.dl = dl;
    if (char* real = realpath(file.c_str(), nullptr)) {
        m.path = real;
        free(real);
    } else {
        m.path = file;
    }
    m.key = KeyOf(m.path);
    m.refs = 1;
    return Add(std::move(m));
}

void* GetProcAddress(Handle module, const char* name) {
    Module* m = Find(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!name || !*name) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!m->dl) {
        auto it = g_mod.system.find(m->key);
        if (it != g_mod.system.end()) {
            auto e = it->second.entries.find(name);
            if (e != it->second.entries.end()) return e->second;
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    dlerror();
    void* p = dlsym(m->dl, name);
    if (!p) {
        dlerror();
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    return p;
}

namespace {
struct SegmentSearch {
    const link_map* map;
    std::vector<std::pair<uintptr_t, uintptr_t>>* out;
};

int CollectSegments(struct dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<SegmentSearch*>(data);
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    if (info->dlpi_addr != s->map->l_addr || strcmp(name, s->map->l_name ? s->map->l_name : "") != 0) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const uintptr_t from = info->dlpi_addr + ph.p_vaddr;
        s->out->push_back({from, from + ph.p_memsz});
    }
    return 1;
}
} // namespace

void* GetOwnProcAddress(Handle module, const char* name) {
    void* p = GetProcAddress(module, name);
    Module* m = p ? Find(module) : nullptr;
    if (!m || !m->dl) return p;
    // A range test per entry: asking the loader which library holds an address walks that
    // library's whole symbol table, for every entry of a module bound.
    if (!m->mappedKnown) {
        m->mappedKnown = true;
        link_map* map = nullptr;
        if (dlinfo(m->dl, RTLD_DI_LINKMAP, &map) == 0 && map) {
            SegmentSearch search{map, &m->mapped};
            dl_iterate_phdr(CollectSegments, &search);
        }
    }
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const auto& [from, to] : m->mapped)
        if (at >= from && at < to) return p;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

Handle GetModuleHandle(const std::string& name) {
    const std::string key = KeyOf(name);
    SeedFor(key);
    if (key.empty()) return Fail(ERROR_MOD_NOT_FOUND);
    if (auto it = g_mod.system.find(key); it != g_mod.system.end()) {
        Module* m = FindVirtual(key);
        return m ? m->id : Fail(ERROR_MOD_NOT_FOUND);
    }
    for (auto& m : g_mod.modules)
        if (m.dl && m.key == key) return m.id;

    // A library the dynamic linker mapped (the engine's own libraries) without our table.
    MappedSearch s{&key, {}};
    dl_iterate_phdr(FindMapped, &s);
    if (s.path.empty()) return Fail(ERROR_MOD_NOT_FOUND);
    void* dl = dlopen(s.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!dl) {
        dlerror();
        return Fail(ERROR_MOD_NOT_FOUND);
    }
    if (Module* m = FindByDl(dl)) {
        dlclose(dl);
        return m->id;
    }
    Module m;
    m.dl = dl;
    m.path = s.path;
    if (char* real = realpath(s.path.c_str(), nullptr)) {
        m.path = real;
        free(real);
    }
    m.key = key;
    m.pinned = true;
    return Add(std::move(m));
}

void* GetProcAddressByOrdinal(Handle module, uint16_t ordinal) {
    auto* table = static_cast<const OrdinalEntry*>(GetProcAddress(module, kOrdinalTable));
    if (table && ordinal != 0)
        for (uint32_t i = 0; i < 0xFFFF && table[i].ordinal != 0; ++i)
            if (table[i].ordinal == ordinal) return table[i].address;
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

bool FreeLibrary(Handle module) {
    Module* m = Find(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (m->refs > 0) --m->refs;
    if (m->refs == 0 && !m->pinned) {
        void* dl = m->dl;
        Erase(module);
        if (dl) dlclose(dl);
    }
    return true;
}

std::string GetModuleFileName(Handle module) {
    Module* m = Find(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return {};
    }
    return m->path;
}

void SetSystemModule(const std::string& name, bool present) {
    const std::string key = KeyOf(name);
    SeedFor(key);
    if (key.empty()) return;
    auto& s = g_mod.system[key];
    if (s.name.empty()) s.name = name.substr(name.find_last_of("/\\") + 1);
    s.present = present;
    if (!present) {
        // Switched off: handles taken while it was present no longer answer.
        if (Module* m = FindVirtual(key)) Erase(m->id);
    }
}

void SetSystemEntry(const std::string& module, const std::string& entry, void* address) {
    const std::string key = KeyOf(module);
    SeedFor(key);
    if (key.empty() || entry.empty()) return;
    auto& s = g_mod.system[key];
    if (s.name.empty()) s.name = module.substr(module.find_last_of("/\\") + 1);
    if (address)
        s.entries[entry] = address;
    else
        s.entries.erase(entry);
}

void SetSystemProbe(const std::string& name, bool (*present)()) {
    const std::string key = KeyOf(name);
    SeedFor(key);
    if (key.empty()) return;
    auto& s = g_mod.system[key];
    if (s.name.empty()) s.name = name.substr(name.find_last_of("/\\") + 1);
    s.probe = present;
}

bool IsSystemModule(const std::string& name) {
    const std::string key = KeyOf(name);
    SeedFor(key);
    return g_mod.system.count(key) != 0;
}

} // namespace os::module
