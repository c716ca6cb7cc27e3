/*
 * Sorts the command line into the host's own settings, the document files and the text the engine
 * reads. One pass from left to right fills a local Options, which is copied to the caller at the
 * end, so a refused command line leaves the caller's untouched. Two flags carry state between
 * arguments: one ends option parsing after "--", the other marks that an engine option has been
 * seen.
 */
#include "host_program.h"

#include <cstdlib>

namespace vxhost {

namespace {

bool ParseSize(const std::string& text, int32_t* w, int32_t* h) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
    // A second x fails here too, so "640x480x2" is refused.
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    // Five digits are enough for 32768 and keep strtol from overflowing; leading zeros count, so
    // "000640x480" fails.
    if (x > 5 || text.size() - x - 1 > 5) return false;
    const long a = std::strtol(text.substr(0, x).c_str(), nullptr, 10);
    const long b = std::strtol(text.substr(x + 1).c_str(), nullptr, 10);
    // A surface of the layer is at most 32768 pixels a side.
    if (a < 1 || b < 1 || a > 32768 || b > 32768) return false;
    *w = int32_t(a);
    *h = int32_t(b);
    return true;
}

std::string Quoted(const std::string& a) { return a.find(' ') == std::string::npos ? a : "\"" + a + "\""; }

} // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* out, std::string* error) {
    Options o;
    bool filesOnly = false, engineOption = false;
    const auto engine = [&](const std::string& a) {
        o.engineLine += (o.engineLine.empty() ? "" : " ") + Quoted(a);
        // For "a.tif -k b.tif" the engine line is the whole text, `later` is "-k b.tif" and files
        // holds a.tif alone.
        if (engineOption) o.later += (o.later.empty() ? "" : " ") + Quoted(a);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!filesOnly && a == "--") {
            filesOnly = true;
        } else if (!filesOnly && a == "--png") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = "--png needs a file name";
                return false;
            }
            o.png = args[++i];
            o.headless = true;
        } else if (!filesOnly && a == "--pdf") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = "--pdf needs a file name";
                return false;
            }
            o.pdf = args[++i];
            o.headless = true;
        } else if (!filesOnly && a == "--serve") {
            o.serve = true;
            o.headless = true;
        } else if (!filesOnly && a == "--scanner-feed") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = "--scanner-feed needs a file name";
                return false;
            }
            o.scannerFeed = args[++i];
        } else if (!filesOnly && a == "--size") {
            if (i + 1 >= args.size() || !ParseSize(args[i + 1], &o.width, &o.height)) {
                *error = "--size needs WIDTHxHEIGHT";
                return false;
            }
            ++i;
        } else if (!filesOnly && a.size() > 1 && a.rfind("--", 0) == 0) {
            *error = "unknown option " + a;
            // Without this branch the next one would pass a mistyped host option to the engine.
            return false;
        } else if (!filesOnly && a.size() > 1 && a[0] == '-') {
            // A single dash is the engine's option; what follows it is the engine's too.
            engineOption = true;
            engine(a);
        } else {
            // A lone "-" lands here as a name, as does a dashed argument after "--".
            if (!engineOption) o.files.push_back(a);
            engine(a);
        }
    }
    *out = o;
    return true;
}

} // namespace vxhost
