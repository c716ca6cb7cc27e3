// The printers the process knows: our own configuration of named printers, each with its
// driver, port, optional server and share, attributes, device mode and page sizes. Tests
// and hosts set the list; "printers.ini" in the Windows folder seeds it on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "os/export.h"

OS_API_BEGIN
namespace os::printer {

enum : uint32_t {
    ATTRIBUTE_DEFAULT = 0x4,     // the default printer
    ERROR_INVALID_LEVEL = 124,   // an enumeration level the platform does not know
};

struct PageSize {
    std::string name;
    int32_t width = 0, height = 0;   // tenths of a millimetre
    int16_t id = 0;                  // the platform's paper number (9 A4, 1 Letter, ...)
};

struct Bin {
    int16_t id = 0;                  // the platform's bin number (7 automatic, 1 upper, ...)
    std::string name;
};

// Cups: pages go into a PDF sent to a CUPS destination at the job's end.
enum class Output { Pdf = 1, Tiff = 2, Cups = 3 };

struct Printer {
    std::string name;      // "\\server\share" for a printer on a server
    std::string driver;
    std::string port;
    std::string server;    // empty for a local printer
    std::string share;
    uint32_t attributes = 0;
    // Device mode: the defaults of the fields the engine keeps (color 2 is colour, 1 mono).
    int16_t orientation = 1, paperSize = 9, copies = 1, printQuality = 300, color = 2;
    int16_t defaultSource = 7;
    std::vector<PageSize> pageSizes;   // empty: A4 and Letter
    std::vector<Bin> bins;             // empty: one automatic bin
    // The device: resolution, unprintable margins (tenths of a millimetre, left, top,
    // right, bottom), colour or mono, the kind of page file it writes, and its colour
    // profile (a file name in the colour folder, or a full path; empty for none).
    int32_t dpiX = 300, dpiY = 300;
    int32_t margins[4] = {0, 0, 0, 0};
    bool colourDevice = true;
    Output output = Output::Pdf;
    std::string profile;
    // A CUPS printer: the destination's name or an IPP URI ("ipp://host:port/ipp/print").
    // Its papers, bins, resolution, colour and copies come from the destination when it
    // answers (the fields above otherwise).
    std::string destination;
    int16_t maxCopies = 999;
    // What the printer reports about itself ("Comment", "Location", "Status" in printers.ini):
    // its status word (PRINTER_STATUS_*, 0 ready) and two texts.
    std::string comment, location;
    uint32_t status = 0;
};

// The paper sizes and bins a printer offers (its own lists, else the defaults above).
std::vector<PageSize> PapersOf(const Printer& p);
std::vector<Bin> BinsOf(const Printer& p);
// The printer of this name (exact, then ignoring case), from the list.
bool Find(const std::string& name, Printer* out);

// Replace the list; a later Enumerate sees exactly these printers.
void Set(const std::vector<Printer>& printers);
// Forget the list: the next use reads "printers.ini" again.
void Reset();
// Make Enumerate fail with this error (0 clears it) at these levels, for the next `times`
// calls (-1: until cleared).
void FailNext(uint32_t error, int32_t level, int32_t times);

// Enumerate the local and connected printers at information level 2, 4 or 5. With a NULL
// output gives the count. False with the last error set when the level is unknown
// (ERROR_INVALID_LEVEL) or a failure was asked for.
bool Enumerate(int32_t level, std::vector<Printer>* out, uint32_t* count);

} // namespace os::printer
OS_API_END
