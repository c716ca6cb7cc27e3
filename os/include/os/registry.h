// The per-user registry: keys with a default text value, kept in one file under the
// application data folder ("registry" in os::folders::AppData()), read when first used and
// replaced whole through os::safefile whenever the last open key of a changed registry is
// closed. Two roots: HKEY_CLASSES_ROOT and HKEY_CURRENT_USER. Names compare without case.
//
// File form, one line per key: the full key path ("HKEY_CURRENT_USER\Software\..."), then a
// tab and the value with "\\", "\t" and "\n" escaped when the key has one. Lines that are
// not of this form (comments, anything a later version adds) are kept as they stand.
#pragma once

#include <cstdint>
#include <string>

#include "os/export.h"
#include "os/os.h"

OS_API_BEGIN
namespace os::registry {

using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u, HKEY_CURRENT_USER = 0x80000001u;
// Results carry the platform's numbers.
enum : int32_t {
    ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5, ERROR_INVALID_HANDLE = 6,
    ERROR_MORE_DATA = 234,
};
enum : uint32_t { REG_SZ = 1 };
enum : uint32_t { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// Opens `subKey` of `parent` (empty: the parent itself), made with its missing parents.
int32_t RegCreateKeyExA(HKEY parent, const std::string& subKey, HKEY* out, uint32_t* disposition);
// ERROR_FILE_NOT_FOUND when the key does not exist.
int32_t RegOpenKeyExA(HKEY parent, const std::string& subKey, HKEY* out);
// The default value of key\subKey (of the key itself when subKey is empty), created.
int32_t RegSetValueA(HKEY key, const std::string& subKey, uint32_t type, const std::string& text);
// The default value into `out` (size in bytes with the terminator; on ERROR_MORE_DATA the
// size needed). A key without value gives the empty text.
int32_t RegQueryValueA(HKEY key, const std::string& subKey, char* out, int32_t* size);
// Closing the last open key writes a changed registry; a failed write gives
// ERROR_ACCESS_DENIED and keeps the change for the next close.
int32_t RegCloseKey(HKEY key);

// Tests: every call from now fails with `code` (0 ends it); forget what was read, open keys
// and the failure (the file stays).
void SetFailure(int32_t code);
void ResetAll();
// The file the registry lives in.
std::string FilePath();

} // namespace os::registry
OS_API_END
