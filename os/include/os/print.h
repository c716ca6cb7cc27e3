// Printing: printer contexts that draw onto page surfaces and turn every page into a page
// file (PDF or TIFF). Nothing reaches a real printer. A printer context is a drawing
// context of os/gdi over a surface at the device resolution (1-bit for mono, 32-bit for
// colour) whose capabilities come from the device mode in force. Jobs follow the
// platform's call order, run the abort procedure at every page end and are journalled
// (kind "print").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/bitmap.h"
#include "os/export.h"
#include "os/os.h"
#include "os/printer.h"

OS_API_BEGIN
namespace os::print {

using os::bitmap::HDC;
using HPRINTER = Handle;

// ---- numbers that travel: the platform's values ----
enum : int { SP_ERROR = -1, SP_APPABORT = -2, SP_USERABORT = -3, SP_OUTOFDISK = -4, SP_OUTOFMEMORY = -5 };
enum : int { QUERYESCSUPPORT = 8, GETPHYSPAGESIZE = 12, GETPRINTINGOFFSET = 13, GETSETPRINTORIENT = 30 };
enum : uint32_t {   // device-mode fields
    DM_ORIENTATION = 0x1, DM_PAPERSIZE = 0x2, DM_PAPERLENGTH = 0x4, DM_PAPERWIDTH = 0x8, DM_SCALE = 0x10,
    DM_COPIES = 0x100, DM_DEFAULTSOURCE = 0x200, DM_PRINTQUALITY = 0x400, DM_COLOR = 0x800,
    DM_DUPLEX = 0x1000, DM_YRESOLUTION = 0x2000, DM_COLLATE = 0x8000, DM_FORMNAME = 0x10000,
};
enum : int { DM_OUT_BUFFER = 2, DM_IN_PROMPT = 4, DM_IN_BUFFER = 8 };   // DocumentPropertiesA modes
enum : int16_t {
    DMORIENT_PORTRAIT = 1, DMORIENT_LANDSCAPE = 2, DMCOLOR_MONOCHROME = 1, DMCOLOR_COLOR = 2,
    DMPAPER_LETTER = 1, DMPAPER_A4 = 9, DMPAPER_USER = 256,
};
enum : int {        // DeviceCapabilitiesA queries
    DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4, DC_MAXEXTENT = 5, DC_BINS = 6,
    DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9, DC_VERSION = 10, DC_DRIVER = 11, DC_BINNAMES = 12,
    DC_ENUMRESOLUTIONS = 13, DC_PAPERNAMES = 16, DC_ORIENTATION = 17, DC_COPIES = 18, DC_COLORDEVICE = 32,
};
enum : int { DT_RASPRINTER = 2 };
enum : uint32_t { ERROR_INVALID_PRINTER_NAME = 1801, ERROR_PRINT_CANCELLED = 63 };
constexpr size_t kBinNameChars = 24, kPaperNameChars = 64;

// ---- device modes ----
// Our own fixed layout, little-endian: a public part of kDevModePublic bytes and
// kDevModeDriver driver bytes after it.
//   0 device name, 32 bytes, zero-padded     32 u16 layout version (0x0401)
//  34 u16 driver version                     36 u16 public size (96)
//  38 u16 driver bytes (16)                  40 u32 fields (DM_*)
//  44 i16 orientation, paper size, paper length, paper width (tenths of a mm), scale,
//     copies, default source, print quality, colour, duplex, y resolution, collate
//  68 form name, 28 bytes, zero-padded
//  96 driver: u32 'VXDR' (0x52445856), u32 output kind (1 PDF, 2 TIFF), 8 bytes zero
constexpr size_t kDevModePublic = 96, kDevModeDriver = 16, kDevModeSize = kDevModePublic + kDevModeDriver;
constexpr uint16_t kDevModeVersion = 0x0401;
struct DevMode {
    std::string deviceName, formName;
    uint16_t specVersion = kDevModeVersion, driverVersion = 1;
    uint32_t fields = 0;
    int16_t orientation = DMORIENT_PORTRAIT, paperSize = DMPAPER_A4, paperLength = 0, paperWidth = 0;
    int16_t scale = 100, copies = 1, defaultSource = 7, printQuality = 300, color = DMCOLOR_COLOR;
    int16_t duplex = 1, yResolution = 300, collate = 0;
    uint32_t output = 1;
};
// Checks the block: at least kDevModeSize bytes, public size 96 and driver bytes 16 as
// written, and known driver bytes. False (last error ERROR_INVALID_PARAMETER) otherwise.
bool ReadDevMode(const uint8_t* data, size_t size, DevMode* out);
// Writes kDevModeSize bytes; false when size is smaller.
bool WriteDevMode(const DevMode& dm, uint8_t* out, size_t size);

// Printer handles for the device-mode calls.
bool OpenPrinterA(const std::string& name, HPRINTER* out);
bool ClosePrinter(HPRINTER printer);

// mode 0: the size of the printer's device mode. DM_OUT_BUFFER: the printer's current
// device mode into out (outSize bytes). DM_IN_BUFFER: the fields named in the input's
// field word are merged in first (paper size and source, custom length and width, copies,
// orientation, quality, colour, ...). DM_IN_PROMPT: the properties box goes through
// os::dialog first. IDOK (1) or IDCANCEL (2); negative on failure (last error set).
// printer may be 0 when deviceName names the printer.
int32_t DocumentPropertiesA(Handle window, HPRINTER printer, const std::string& deviceName, uint8_t* out,
                            size_t outSize, const uint8_t* in, size_t inSize, int mode);
// The capability's count with out NULL; else fills out (outSize bytes) and gives the count,
// -1 when the printer is unknown, the query is not known or out is too small. Bin names
// are 24 characters, paper names 64 (a name of full width has no terminating zero);
// points are pairs of i32. devMode, when given, is checked and decides orientation.
int32_t DeviceCapabilitiesA(const std::string& deviceName, const std::string& port, int capability, void* out,
                            size_t outSize, const uint8_t* devMode, size_t devModeSize);

// ---- printer contexts ----
// A context for the printer (driver and port are not looked at) with the device mode
// given (checked), else the printer's default. 0 for an unknown printer or a bad block.
HDC CreateDCA(const std::string& driver, const std::string& deviceName, const std::string& port,
              const uint8_t* devMode, size_t devModeSize);
bool IsPrinterDC(HDC dc);

struct DocInfo {
    std::string docName;
    std::string output;     // a file to print to; empty: a new file in the spool folder
    std::string dataType;
    uint32_t type = 0;
};
using AbortProc = int (*)(HDC dc, int error);
int SetAbortProc(HDC dc, AbortProc proc);   // > 0, or SP_ERROR
int StartDocA(HDC dc, const DocInfo& info);  // the job id (> 0), or SP_ERROR
int StartPage(HDC dc);                       // > 0, or SP_ERROR out of order
int EndPage(HDC dc);                         // > 0, SP_APPABORT when the abort procedure said 0
int EndDoc(HDC dc);                          // > 0, or SP_ERROR
int AbortDoc(HDC dc);                        // > 0, or SP_ERROR
// Between pages: the new device mode takes effect for the next page; gives the same
// context, 0 inside a page or for a bad block.
HDC ResetDCA(HDC dc, const uint8_t* devMode, size_t devModeSize);
// QUERYESCSUPPORT (in: a u32 escape), GETPHYSPAGESIZE and GETPRINTINGOFFSET (out: two
// i32), GETSETPRINTORIENT (in: none or a u32 orientation to set between pages; answers
// the orientation in force before). 0 for an escape not known, negative on failure.
int Escape(HDC dc, int escape, size_t inSize, const void* in, size_t outSize, void* out);
// The device mode in force on a printer context (kDevModeSize bytes); false otherwise.
bool GetDevMode(HDC dc, DevMode* out);

// ---- wide device modes and printer calls ----
// The wide layout, little-endian: a public part of kDevModeWPublic bytes and the same
// kDevModeDriver driver bytes after it.
//   0 device name, 32 UTF-16 units, zero-padded     64 u16 layout version (0x0401)
//  66 u16 driver version                            68 u16 public size (212)
//  70 u16 driver bytes (16)                         72 u32 fields (DM_*)
//  76 i16 orientation, paper size, paper length, paper width, scale, copies, default source,
//     print quality, colour, duplex, y resolution, TrueType option, collate
// 102 form name, 32 UTF-16 units                   166 u16 log pixels
// 168 u32 bits per pixel, pixel width, pixel height, display flags, display frequency and
//     six more words the printers do not use
// 212 driver: u32 'VXDR', u32 output kind, 8 bytes zero
constexpr size_t kDevModeWPublic = 212, kDevModeWSize = kDevModeWPublic + kDevModeDriver;
// Checks as ReadDevMode does: the block's own public size and driver length must be ours
// and lie within size.
bool ReadDevModeW(const uint8_t* data, size_t size, DevMode* out);
bool WriteDevModeW(const DevMode& dm, uint8_t* out, size_t size);
bool OpenPrinterW(const char16_t* name, HPRINTER* out);
// As DocumentPropertiesA with wide blocks; DM_IN_PROMPT runs the properties dialog
// ("Document Properties": orientation radios 1056 and 1057, OK, Cancel) headless through
// its answer script.
int32_t DocumentPropertiesW(Handle window, HPRINTER printer, const char16_t* deviceName, uint8_t* out,
                            size_t outSize, const uint8_t* in, size_t inSize, int mode);
// As DeviceCapabilitiesA; names are UTF-16 (bin names 24 units, paper names 64).
int32_t DeviceCapabilitiesW(const char16_t* deviceName, const char16_t* port, int capability, void* out,
                            size_t outSize, const uint8_t* devMode, size_t devModeSize);
// Level 2 of a printer: names, comment, location and status.
enum : uint32_t { PRINTER_STATUS_PAUSED = 0x1, PRINTER_STATUS_ERROR = 0x2, PRINTER_STATUS_OFFLINE = 0x80,
                  PRINTER_STATUS_BUSY = 0x200 };
struct PrinterInfo2 {
    std::u16string printerName, shareName, portName, driverName, comment, location;
    uint32_t attributes = 0, status = 0, jobs = 0;
};
bool GetPrinterW(HPRINTER printer, int32_t level, PrinterInfo2* out);
// Tests: a stand-in for what a driver does inside each document-properties call (such as
// unmasking floating-point traps); empty removes it.
void SetDriverHookForTests(void (*hook)());

// ---- the print setup common dialog ----
inline constexpr uint32_t PD_PRINTSETUP = 0x40, PD_NOSELECTION = 0x4, PD_NOPAGENUMS = 0x8,
    PD_USEDEVMODECOPIESANDCOLLATE = 0x40000, PD_HIDEPRINTTOFILE = 0x100000, PD_ENABLESETUPHOOK = 0x2000,
    PD_ENABLESETUPTEMPLATE = 0x8000, PD_ALLPAGES = 0x0;
// Setup only: the printer, its paper, source and orientation. devMode is a global memory
// block holding a wide device mode (0: the default printer's); on OK it holds the chosen one
// (a new block when the old one was too small). The hook sees WM_INITDIALOG with this record
// before the dialog fills its controls' texts; a template from `instance` replaces the
// built-in one and must carry the same control ids. Headless, the answer script of the
// template's name ("#309", or "PRINTSETUP") drives it; every run is journalled
// ("printdialog").
struct PrintDlgRecord {
    Handle owner = 0;
    Handle devMode = 0;
    uint32_t flags = 0;
    Handle instance = 0;
    std::string setupTemplate;
    intptr_t (*hook)(Handle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) = nullptr;
    intptr_t custData = 0;
};
// Control ids of the print setup dialog.
enum : int32_t { kPsPrinter = 1136, kPsPaper = 1137, kPsSource = 1138, kPsPortrait = 1056, kPsLandscape = 1057,
                 kPsProperties = 1025, kPsStatus = 1099, kPsType = 1098, kPsWhere = 1101, kPsComment = 1100 };
bool PrintDlgW(PrintDlgRecord* record);

// A printer's papers, bins, resolution, colour and copies from the bytes of an IPP
// Get-Printer-Attributes response, as a CUPS printer's destination answers; false when the
// bytes are no whole IPP message (the printer then unchanged).
bool DescribePrinterFromIpp(const uint8_t* data, size_t size, os::printer::Printer* printer);

// The folder of page files for jobs without an output file: made 0700 for this user.
// Empty: "spool" under the application data folder.
void SetSpoolFolder(const std::string& dir);
std::string SpoolFolder();

} // namespace os::print
OS_API_END
