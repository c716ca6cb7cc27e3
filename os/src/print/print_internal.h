// What the printing module's files share: the geometry of a device mode on a printer, the
// device-mode merge, and the page-file writers.
#pragma once

#include "os/print.h"
#include "os/printer.h"

#include <memory>
#include <string>

namespace os::print::internal {

// Where a page lands, in device pixels at the printer's resolution.
struct Geometry {
    int32_t dpiX = 300, dpiY = 300;
    int32_t paperW10 = 2100, paperH10 = 2970;   // tenths of a millimetre, as oriented
    int32_t physW = 0, physH = 0;               // the sheet
    int32_t offX = 0, offY = 0;                 // top left of the printable area
    int32_t horzRes = 0, vertRes = 0;           // the printable area
    bool mono = false;
};
Geometry GeometryOf(const os::printer::Printer& p, const DevMode& dm);

// Printer handles of OpenPrinterA, kept in the module's one state record.
HPRINTER AddPrinterHandle(const std::string& name);
bool PrinterHandleName(HPRINTER h, std::string* name);
bool DropPrinterHandle(HPRINTER h);

// The printer a printer context was made for.
bool PrinterOfDc(HDC dc, os::printer::Printer* out);

// The printer's defaults as a device mode.
DevMode DefaultDevMode(const os::printer::Printer& p);
// Takes the fields the input names into base, keeping only values the printer accepts.
void MergeDevMode(const os::printer::Printer& p, const DevMode& in, DevMode* base);

// One page as the writers receive it: the printable area's rows, top-down, 1-bit (0 black)
// or 32-bit (blue, green, red, unused), placed on a sheet of the geometry.
struct Page {
    const uint8_t* pixels = nullptr;
    uint32_t rowBytes = 0, bits = 0;
    Geometry g;
};
class PageWriter {
public:
    virtual ~PageWriter() = default;
    virtual bool AddPage(const Page& page) = 0;
    // Completes the file; false when it could not be written.
    virtual bool Finish() = 0;
};
// Writers over an open file descriptor they do not close.
std::unique_ptr<PageWriter> NewPdfWriter(int fd);
std::unique_ptr<PageWriter> NewTiffWriter(int fd);

} // namespace os::print::internal
