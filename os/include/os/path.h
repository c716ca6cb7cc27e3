// Paths: POSIX inside the engine, Windows-style names converted at the boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include "os/export.h"

OS_API_BEGIN
namespace os::path {

// "C:\MAPS\ROAD.TIF" -> "<drive C>/MAPS/ROAD.TIF"; "\\server\share\x" and relative names
// with backslashes have their separators turned; POSIX paths pass unchanged.
std::string FromWindows(const std::string& name);
// The reverse of FromWindows for an absolute path: the drive whose mapped root holds it
// most closely, then the rest with '\' ("/data/x" -> "D:\x" when D is "/data"). Paths
// under no mapped root take "C:" (or the first unmapped letter when C is mapped), which
// stands for "/"; relative paths only have their separators turned.
std::string ToDrivePath(const std::string& path);
// A POSIX path shown the platform's way ("/a/b" stays "/a/b" but separators become '\').
std::string ToWindows(const std::string& path);

// Resolve each component ignoring case when the exact name does not exist, as names met
// inside drawings expect. Gives the path unchanged when nothing matches.
std::string ResolveCase(const std::string& path);

bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
std::string Join(const std::string& a, const std::string& b);
std::string Dirname(const std::string& path);
std::string Basename(const std::string& path);

// File times at full resolution.
struct FileTimes {
    int64_t modifiedNs = 0;   // nanoseconds since 1970 UTC
    int64_t accessedNs = 0;
    int64_t changedNs = 0;
    uint64_t size = 0;
};
std::optional<FileTimes> Stat(const std::string& path);
// Nanoseconds since 1970 <-> the platform's 100 ns ticks since 1601.
uint64_t ToFileTime(int64_t unixNs);
int64_t FromFileTime(uint64_t fileTime);

bool MakeDirectories(const std::string& path);

} // namespace os::path
OS_API_END
