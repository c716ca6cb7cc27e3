// The registry entries of the document class, the application and its type library, with
// %P, %C0..%C6 and %% expanded, each written as a default value and read back.
#include <cstring>
#include <string>

#include "ole_module.h"
#include "os/journal.h"
#include "os/module.h"
#include "os/ole.h"
#include "os/registry.h"
#include "os/text.h"
#include "vx/cfg.h"
#include "vx/sel.h"
#include "vx/sel_os.h"

namespace vxole {
namespace {

namespace reg = os::registry;

// Tables of key, subkey and text are turned into registry default values below a root that depends
// on the platform. Where picks the root, the key prefix and whether to write at all; WriteEntries
// then expands each row through ExpandRegistryText, sets it and compares what it reads back. The
// first failure ends a table and leaves the rows before it in place. The two public functions
// return true when there is nothing to write, so a true result does not prove that entries exist.
struct Entry {
    const char* key;
    const char* subkey;
    const char* text;   // "%H" stands for "%P\" and the host program's file name
};

// An empty subkey names the key's own default value; otherwise the text becomes the default of the
// key below it. The row for Verb "0" thus puts "&Edit,0,2" at
// CLSID\{B35B5100-2901-101B-A25F-04021C007002}\Verb\0. Neighbouring rows with the same key share
// one open handle, so a new row is cheapest beside its own key.
constexpr Entry kDocumentEntries[] = {
    {"Vexilor.Document", "", "Vexilor Document"},
    {"Vexilor.Document", "CLSID", "%C0"},
    {"Vexilor.Document", "CurVer", "Vexilor.Document.38"},
    {"Vexilor.Document.38", "", "Vexilor 3.8 Document"},
    {"Vexilor.Document.38", "Insertable", ""},
    {"Vexilor.Document.38", "CLSID", "%C0"},
    {"Vexilor.Document.38\\protocol\\StdFileEditing\\Verb", "0", "&Edit"},
    {"CLSID\\%C0", "", "Vexilor 3.8 Document"},
    {"CLSID\\%C0", "ProgID", "Vexilor.Document.38"},
    {"CLSID\\%C0", "InProcHandler", "OLE2.DLL"},
    {"CLSID\\%C0", "Insertable", ""},
    {"CLSID\\%C0", "VersionIndependentProgID", "Vexilor.Document"},
    {"CLSID\\%C0", "MiscStatus", "16"},
    {"CLSID\\%C0\\Verb", "0", "&Edit,0,2"},
    {"CLSID\\%C0\\Verb", "-1", "Show,0,0"},
    {"CLSID\\%C0\\Verb", "-2", "Open,0,0"},
    {"CLSID\\%C0\\Verb", "-3", "Hide,0,1"},
    {"CLSID\\%C0\\AuxUserType", "2", "Document"},
    {"CLSID\\%C0\\AuxUserType", "3", "Vexilor 3.8"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "0", "Vexilor Document,1,1,3"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "1", "Embed Source,1,8,1"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "2", "2,1,16,1"},
    {"CLSID\\%C0\\DataFormats\\GetSet", "3", "3,1,32,1"},
    {"DataTransferObject", "", "Vexilor Transfer Object"},
    {"DataTransferObject", "CLSID", "%C1"},
    {"CLSID\\%C1", "", "Vexilor Transfer Object"},
    {"Vexilor.Document.38\\protocol\\StdFileEditing", "server", "%H"},
    {"CLSID\\%C0", "LocalServer32", "%H"},
    {"CLSID\\%C0", "DefaultIcon", "%P\\VX2_OEM.DLL,0"},
    {"CLSID\\%C1", "InprocServer32", "%P\\VX2_TRAN.DLL"},
};

// The %H row gets its switch after the expanded path, so the value is the engine folder, a
// backslash, the program name and " /Automation". Rows with an empty text are still written and
// verified like the others.
constexpr Entry kApplicationEntries[] = {
    {"Vexilor.Application", "", "Vexilor Application"},
    {"Vexilor.Application", "CLSID", "%C3"},
    {"Vexilor.Application.1", "", "Vexilor Application"},
    {"Vexilor.Application.1", "CLSID", "%C3"},
    {"CLSID\\%C3", "", "Vexilor Application"},
    {"CLSID\\%C3", "ProgID", "Vexilor.Application.1"},
    {"CLSID\\%C3", "VersionIndependentProgID", "Vexilor.Application"},
    {"CLSID\\%C3", "Programmable", ""},
    {"TypeLib\\%C2", "", "Vexilor Type Library"},
    {"TypeLib\\%C2", "1.0", "Vexilor 1.0 Type Library"},
    {"TypeLib\\%C2\\1.0", "HelpDir", ""},
    {"Interface\\%C4", "", "IImageApplication"},
    {"Interface\\%C4", "TypeLib", "%C2"},
    {"Interface\\%C4", "ProxyStubClsid32", "{00020424-0000-0000-C000-000000000046}"},
    {"Interface\\%C5", "", "IDDE"},
    {"Interface\\%C5", "TypeLib", "%C2"},
    {"Interface\\%C5", "ProxyStubClsid32", "{00020424-0000-0000-C000-000000000046}"},
    {"Interface\\%C6", "", "ICAPI"},
    {"Interface\\%C6", "TypeLib", "%C2"},
    {"Interface\\%C6", "ProxyStubClsid32", "{00020424-0000-0000-C000-000000000046}"},
    {"CLSID\\%C3", "LocalServer32", "%H /Automation"},
    {"TypeLib\\%C2\\1.0\\409", "win32", "%P\\" kTypeLibraryFile},
};

// Used only when the Vexilor.App key cannot be opened, so a key that is already there keeps its
// values.
constexpr Entry kWhenMissing[] = {
    {"Vexilor.App", "", "Vexilor Application"},
    {"Vexilor.App", "CLSID", "%C3"},
    {"Vexilor.App", "ODMA32", ""},
};

// The code is the registry call's result, or 0 when a value merely reads back different. The tail
// needs at most 13 characters: a blank, the 11 of -2147483648 and the terminator.
void Log(const std::string& text, int32_t code) {
    char tail[16];
    snprintf(tail, sizeof tail, " %d", int(code));
    os::journal::Record("ole", "32893 " + text + tail);
}

// Handle 0 asks for the program that started the process, not for this library. Either kind of
// slash ends the folder part, and a path without one is returned whole.
std::string HostProgram() {
    const std::string self = os::module::GetModuleFileName(0);
    const size_t slash = self.find_last_of("/\\");
    return slash == std::string::npos ? self : self.substr(slash + 1);
}

// Where the entries go: below 5 the classes root; from 5 on the user's own classes, and
// only when the settings ask for it.
struct Target {
    // These defaults are the complete answer for platforms up to 4; Where changes them only above
    // that.
    bool write = true;
    reg::HKEY root = reg::HKEY_CLASSES_ROOT;
    std::string prefix;
};

Target Where() {
    Target t;
    // Without a settings record nothing is written, the same as with the switch off. The prefix
    // ends in a backslash because callers put the key straight behind it.
    if (SEL_OS_GetPlatform() > 4) {
        auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        t.write = sys && sys->oleAutoRegister;
        t.root = reg::HKEY_CURRENT_USER;
        t.prefix = "Software\\Classes\\";
    }
    return t;
}

// Writes each entry and reads it back; one key stays open over consecutive entries.
bool WriteEntries(const Target& t, const Entry* entries, size_t count) {
    // The handle and its expanded name change together; a handle of 0 means that no key is open.
    reg::HKEY open = 0;
    std::string openName;
    bool ok = true;
    for (size_t i = 0; ok && i < count; ++i) {
        const std::string key = t.prefix + ExpandRegistryText(entries[i].key);
        const std::string sub = ExpandRegistryText(entries[i].subkey);
        const std::string text = ExpandRegistryText(entries[i].text);
        // Expanded names are compared, so rows share the handle only when they lead to the same
        // real key.
        if (!open || key != openName) {
            if (open) reg::RegCloseKey(open);
            // Cleared before the next create, so that a failing one cannot leave the closed handle
            // to be closed again after the loop.
            open = 0;
            if (int32_t rc = reg::RegCreateKeyExA(t.root, key, &open, nullptr); rc != reg::ERROR_SUCCESS) {
                Log("Couldn't open registry key " + key, rc);
                ok = false;
                break;
            }
            openName = key;
        }
        // The call writes the default value of the subkey, and of the open key itself when the
        // subkey is empty.
        if (int32_t rc = reg::RegSetValueA(open, sub, reg::REG_SZ, text); rc != reg::ERROR_SUCCESS) {
            Log("Couldn't set registry value " + key + "\\" + sub, rc);
            ok = false;
            break;
        }
        // The size goes in as the capacity and comes out as the length, so it is set afresh for
        // every row. The buffer holds 2047 characters and the terminator; a longer text cannot be
        // read back and counts as a failure.
        char back[2048] = {};
        int32_t size = int32_t(sizeof back);
        if (reg::RegQueryValueA(open, sub, back, &size) != reg::ERROR_SUCCESS || text != back) {
            Log("Registry value reads back different " + key + "\\" + sub, 0);
            ok = false;
        }
    }
    // Reached after a break too, so the last key is closed on every path; a failing close makes
    // the whole result false.
    if (open && reg::RegCloseKey(open) != reg::ERROR_SUCCESS) ok = false;
    return ok;
}

} // namespace

// Works in one pass and does not rescan what it puts out: "%%P" gives "%P", not the folder. Each
// branch skips all but the last character of its placeholder, which the loop's own step passes. A
// "%" at the end of the text, or before something unknown such as "C7", is copied as it is. The
// text must not be null.
std::string ExpandRegistryText(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (p[0] != '%' || !p[1]) {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[1] == 'P') {
            out += SEL_GetSystemPath();
            ++p;
        } else if (p[1] == 'H') {
            out += std::string(SEL_GetSystemPath()) + "\\" + HostProgram();
            ++p;
        } else if (p[1] == 'C' && p[2] >= '0' && p[2] <= '6') {
            // The digit is added to the first field and the rest is common to the family, so %C3
            // gives an id starting with B35B5103. Reading p[2] stays inside the text, since p[1]
            // is known to be 'C' and the terminator comes no earlier than p[2].
            os::com::CLSID id{0xB35B5100u + uint32_t(p[2] - '0'), 0x2901, 0x101B,
                              {0xA2, 0x5F, 0x04, 0x02, 0x1C, 0x00, 0x70, 0x02}};
            os::com::OLECHAR* w = nullptr;
            if (os::com::SUCCEEDED(os::ole::StringFromCLSID(id, &w))) {
                // The text form of a class id is plain ASCII, so narrowing each character loses
                // nothing. The string belongs to the caller and is freed here.
                for (const os::com::OLECHAR* c = w; *c; ++c) out += char(*c);
                os::ole::CoTaskMemFree(w);
            }
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

bool RegisterDocumentClass() {
    const Target t = Where();
    return !t.write || WriteEntries(t, kDocumentEntries, std::size(kDocumentEntries));
}

// The main table must succeed before Vexilor.App is looked at, so a failure there leaves that key
// untouched.
bool RegisterApplication() {
    const Target t = Where();
    if (!t.write) return true;
    if (!WriteEntries(t, kApplicationEntries, std::size(kApplicationEntries))) return false;
    // Opened only to learn whether the key exists; the handle is closed at once and the values are
    // not looked at.
    reg::HKEY existing = 0;
    if (reg::RegOpenKeyExA(t.root, t.prefix + "Vexilor.App", &existing) == reg::ERROR_SUCCESS) {
        reg::RegCloseKey(existing);
        return true;
    }
    return WriteEntries(t, kWhenMissing, std::size(kWhenMissing));
}

} // namespace vxole
