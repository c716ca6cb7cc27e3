// The image acquisition source manager: the virtual system module "TWAIN_32.DLL" (in the
// Windows folder) whose one entry DSM_Entry is ordinal 1. It speaks the 1.x protocol's
// triplets that acquisition needs; its data sources are the SANE devices. Source selection
// is a list dialog of os::dialog (template "TwainSelect", answered by script headless);
// capability containers live in os/gmem blocks; a native transfer gives a packed DIB block.
// Nothing runs on a thread of its own: an enabled source posts one event message to its
// parent window, which the application's loop hands back through MSG_PROCESSEVENT.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"
#include "os/os.h"

OS_API_BEGIN
namespace os::twain {

// The protocol's values.
enum : uint32_t { DG_CONTROL = 1, DG_IMAGE = 2 };
enum : uint16_t {
    DAT_NULL = 0, DAT_CAPABILITY = 1, DAT_EVENT = 2, DAT_IDENTITY = 3, DAT_PARENT = 4, DAT_PENDINGXFERS = 5,
    DAT_USERINTERFACE = 9, DAT_IMAGENATIVEXFER = 0x104,
};
enum : uint16_t {
    MSG_GET = 1, MSG_GETCURRENT = 2, MSG_GETDEFAULT = 3, MSG_GETFIRST = 4, MSG_GETNEXT = 5, MSG_SET = 6,
    MSG_XFERREADY = 0x101, MSG_CLOSEDSREQ = 0x102, MSG_OPENDSM = 0x301, MSG_CLOSEDSM = 0x302, MSG_OPENDS = 0x401,
    MSG_CLOSEDS = 0x402, MSG_USERSELECT = 0x403, MSG_DISABLEDS = 0x501, MSG_ENABLEDS = 0x502,
    MSG_PROCESSEVENT = 0x601, MSG_ENDXFER = 0x701,
};
enum : uint16_t {
    TWRC_SUCCESS = 0, TWRC_FAILURE = 1, TWRC_CHECKSTATUS = 2, TWRC_CANCEL = 3, TWRC_DSEVENT = 4,
    TWRC_NOTDSEVENT = 5, TWRC_XFERDONE = 6, TWRC_ENDOFLIST = 7,
};
enum : uint16_t { TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6 };
enum : uint16_t { TWTY_INT8 = 0, TWTY_INT16 = 1, TWTY_INT32 = 2, TWTY_UINT8 = 3, TWTY_UINT16 = 4, TWTY_UINT32 = 5 };
enum : uint16_t { ICAP_PIXELTYPE = 0x0101 };
enum : uint16_t { TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2 };
enum : uint32_t { DG_SUPPORTED = 3 };

struct TwVersion {
    uint16_t majorNum = 0, minorNum = 0, language = 0, country = 0;
    char info[34] = {};
};
struct TwIdentity {
    uint32_t id = 0;
    TwVersion version;
    uint16_t protocolMajor = 0, protocolMinor = 0;
    uint32_t supportedGroups = 0;
    char manufacturer[34] = {}, productFamily[34] = {}, productName[34] = {};
};
// A capability: the container is a gmem block holding one of the records below.
struct TwCapability {
    uint16_t cap = 0, conType = 0;
    Handle container = 0;
};
struct TwOneValue {
    uint16_t itemType;
    uint32_t item;
};
// Items follow the record, each of the item type's size.
struct TwArray {
    uint16_t itemType;
    uint32_t numItems;
};
struct TwEnumeration {
    uint16_t itemType;
    uint32_t numItems, currentIndex, defaultIndex;
};
struct TwUserInterface {
    uint16_t showUI = 0, modalUI = 0;
    Handle parent = 0;
};
// `event` is an os::window::Message.
struct TwEvent {
    const void* event = nullptr;
    uint16_t message = 0;
};
struct TwPendingXfers {
    uint16_t count = 0;
    uint32_t reserved = 0;
};

// The entry at ordinal 1 of the virtual module.
using DsmEntryProc = uint16_t (*)(TwIdentity* origin, TwIdentity* dest, uint32_t group, uint16_t dat, uint16_t msg,
                                  void* data);
uint16_t DSM_Entry(TwIdentity* origin, TwIdentity* dest, uint32_t group, uint16_t dat, uint16_t msg, void* data);

// Item size of an item type; 0 for one the manager does not carry.
uint32_t ItemSize(uint16_t itemType);

// The message an enabled source posts to its parent window.
uint32_t EventMessage();

// One SANE session shared by every user in the process: the first acquire starts SANE, the
// last release stops it. False when SANE did not start.
bool AcquireSane();
void ReleaseSane();
// The SANE devices' names in SANE's order (SANE started and stopped around the question when
// no one holds it).
std::vector<std::string> Devices();
// SANE helpers for the session's users: an option set by name from text (a word list's
// entry as SANE spells it, case ignored; numbers for integer and fixed options; "yes"/"no"),
// and one whole frame read (grey or RGB, 1 or 8 bits). `device` is a SANE_Handle.
bool SetSaneOption(void* device, const std::string& name, const std::string& value);
// The word list of a string option, empty when the device has none.
std::vector<std::string> SaneWords(void* device, const std::string& name);
struct Frame {
    bool colour = false;
    int32_t depth = 8, width = 0, height = 0, bytesPerLine = 0;
    std::vector<uint8_t> data;   // rows top down, as SANE gives them (1 bit: 1 is black)
};
bool ReadSaneFrame(void* device, Frame* out, std::string* error);
// The frame as a packed DIB in a movable gmem block (bottom-up rows padded to 4 bytes, a grey
// or black-and-white colour table up to 8 bits); 0 when it does not fit in memory.
Handle FrameToDib(const Frame& frame, int32_t dpi);

// Tests: the container kind the sources answer ICAP_PIXELTYPE's MSG_GET with (enumeration
// unless told), and whether the manager is there at all (as the module is).
void SetPixelTypeContainer(uint16_t conType);
// The pixel types the last MSG_SET left allowed, ascending.
std::vector<uint16_t> AllowedPixelTypes();
// Back to the defaults, closing what is open.
void Reset();

} // namespace os::twain
OS_API_END
