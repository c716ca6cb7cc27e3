// Starting programs: always with an argument vector, never through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/os.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::process {

struct StartInfo {
    std::string program;              // absolute path, or a name looked up on PATH
    std::vector<std::string> args;    // argv[1..], passed as they are
    std::string workingDir;           // empty: the caller's
    std::string stdoutFile;           // empty: inherit; else redirected into this file
    std::vector<std::string> environment;  // "NAME=value": set for the program over the caller's
    // Started as the leader of a process group of its own, which Kill ends whole: a program
    // that starts helpers of its own (a converter behind a launcher) leaves none running.
    bool ownGroup = false;
};

// Start the program; 0 when it could not be started. Every start, also one that fails, is
// journalled ("spawn": the program and its arguments, quoted where they need it).
Handle Start(const StartInfo& info);
// Wait up to `timeoutMs` (UINT32_MAX = forever) of real time: a program runs on the wall
// clock whatever os::clock is. True when the program ended; else last error WAIT_TIMEOUT.
bool Wait(Handle process, uint32_t timeoutMs);
// Exit code of an ended program; -1 while running or unknown. Killed by signal n: 128 + n.
int ExitCode(Handle process);
// Kill a running program (SIGKILL); false when it already ended.
bool Kill(Handle process);
// Release the handle (the program keeps running).
void Close(Handle process);

// Start, wait and give the exit code; -1 when it could not start, -2 on timeout (the
// program is then killed, as nothing could reach it afterwards).
int Run(const StartInfo& info, uint32_t timeoutMs);

// The file the desktop's opener is handed for a document: a compiled help file (".chm") has
// no viewer here, so the HTML help of the same name beside it stands in when it is there.
std::string DesktopDocument(const std::string& path);

// For a program's first line: the heap takes `room` bytes (64 MB unless told) at once, in 2 MB
// pages where the system gives them on request, and blocks up to 32 MB (a page's or a window's
// bitmap) come from it. Drawing a document touches some 10 to 20 MB of fresh memory, loading a
// large embedded raster some 50; a few hundred page faults then stand for thousands. What is
// freed stays for the next use. Room never touched costs no memory.
void ReserveHeap(size_t room = size_t(64) << 20);

} // namespace os::process
OS_API_END
