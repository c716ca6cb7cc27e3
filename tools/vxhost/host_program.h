// The engine host program: its command line, its PNG output and the whole program, over the
// engine's frame and document windows that the application shares (host.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"

namespace vxhost {

struct Options {
    std::vector<std::string> files;   // as given: no globbing, no shell
    std::string png;                  // headless: the first document window's surface
    std::string pdf;                  // headless: every page of the first document, printed
    int32_t width = 1280, height = 1024;
    bool headless = false;
    // Serves client programs headless until the engine ends or SIGTERM.
    bool serve = false;
    // The os/ scanner stand-in's data: the page feeder's scanner scans this file's pages.
    std::string scannerFeed;
    // The engine command line: every argument that is not the host's own, joined (names
    // with blanks quoted); `later` is its part from the first engine option on, which the
    // running engine reads (the plain names before it open as stand-alone windows).
    std::string engineLine, later;
};
// False with the reason for a command line it cannot follow.
bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error);

// The whole program: its exit status.
int Main(const std::vector<std::string>& args);

} // namespace vxhost
