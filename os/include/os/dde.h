// Dynamic data exchange between processes of the same user: instances with one callback,
// string handles compared without case, data handles, a name service, conversations and the
// nine transactions, carried over os::ipc's socket (its packets are told apart by their
// magic). A conversation's peer is checked at connect and on every packet; a peer of another
// user reaches nothing. There is no network exchange. Numbers equal the platform's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/export.h"

OS_API_BEGIN
namespace os::dde {

using HSZ = uint32_t;
using HCONV = uint32_t;
using HDDEDATA = uint32_t;

// Transaction types.
constexpr uint32_t XTYPF_NOBLOCK = 0x0002, XTYPF_NODATA = 0x0004, XTYPF_ACKREQ = 0x0008;
constexpr uint32_t XCLASS_BOOL = 0x1000, XCLASS_DATA = 0x2000, XCLASS_FLAGS = 0x4000,
                   XCLASS_NOTIFICATION = 0x8000;
constexpr uint32_t XTYP_ADVDATA = 0x0010 | XCLASS_FLAGS;
constexpr uint32_t XTYP_ADVREQ = 0x0020 | XCLASS_DATA | XTYPF_NOBLOCK;
constexpr uint32_t XTYP_ADVSTART = 0x0030 | XCLASS_BOOL;
constexpr uint32_t XTYP_ADVSTOP = 0x0040 | XCLASS_NOTIFICATION;
constexpr uint32_t XTYP_EXECUTE = 0x0050 | XCLASS_FLAGS;
constexpr uint32_t XTYP_CONNECT = 0x0060 | XCLASS_BOOL | XTYPF_NOBLOCK;
constexpr uint32_t XTYP_POKE = 0x0090 | XCLASS_FLAGS;
constexpr uint32_t XTYP_REQUEST = 0x00B0 | XCLASS_DATA;
constexpr uint32_t XTYP_DISCONNECT = 0x00C0 | XCLASS_NOTIFICATION | XTYPF_NOBLOCK;
constexpr uint32_t XTYP_WILDCONNECT = 0x00E0 | XCLASS_DATA | XTYPF_NOBLOCK;

// Answers of flag transactions.
constexpr uint32_t DDE_FACK = 0x8000, DDE_FBUSY = 0x4000, DDE_FNOTPROCESSED = 0;

constexpr uint32_t APPCMD_FILTERINITS = 0x00000020;
constexpr uint32_t DNS_REGISTER = 1, DNS_UNREGISTER = 2;
constexpr int32_t CP_WINANSI = 1004;
constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t HDATA_APPOWNED = 1;

// Errors (GetLastError).
constexpr uint32_t DMLERR_NO_ERROR = 0, DMLERR_ADVACKTIMEOUT = 0x4000, DMLERR_BUSY = 0x4001,
                   DMLERR_DATAACKTIMEOUT = 0x4002, DMLERR_DLL_NOT_INITIALIZED = 0x4003,
                   DMLERR_EXECACKTIMEOUT = 0x4005, DMLERR_INVALIDPARAMETER = 0x4006,
                   DMLERR_NO_CONV_ESTABLISHED = 0x400A, DMLERR_NOTPROCESSED = 0x4009,
                   DMLERR_POKEACKTIMEOUT = 0x400B, DMLERR_SYS_ERROR = 0x400F;

// The callback answers a data handle (data transactions), a boolean or a flag word.
using Callback = uintptr_t (*)(uint32_t type, uint32_t format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                               uintptr_t data1, uintptr_t data2);

// Switched off, Initialize fails as a system without the service would (for tests).
void SetAvailable(bool on);

// 0 and the new instance, or a DMLERR_ code.
uint32_t Initialize(uint32_t* instance, Callback callback, uint32_t commands);
bool Uninitialize(uint32_t instance);
uint32_t GetLastError(uint32_t instance);

// String handles: one per name whatever its case, counted.
HSZ CreateStringHandle(uint32_t instance, const char* text, int32_t codePage);
bool FreeStringHandle(uint32_t instance, HSZ hsz);
bool KeepStringHandle(uint32_t instance, HSZ hsz);
// The name's length without its NUL; copies at most size - 1 characters and a NUL.
uint32_t QueryString(uint32_t instance, HSZ hsz, char* buffer, uint32_t size, int32_t codePage);
// 0 when equal without case, -1 or 1 in order otherwise (0 handles sort first).
int CmpStringHandles(HSZ a, HSZ b);

// Data handles. A handle the callback answers is sent and freed by the layer unless it is
// application-owned; a handle a transaction gives back belongs to the caller.
HDDEDATA CreateDataHandle(uint32_t instance, const void* data, uint32_t size, uint32_t offset, HSZ item,
                          uint32_t format, uint32_t flags);
HDDEDATA AddData(HDDEDATA data, const void* bytes, uint32_t size, uint32_t offset);
// The size when buffer is NULL, else the bytes copied (at most size, from offset).
uint32_t GetData(HDDEDATA data, void* buffer, uint32_t size, uint32_t offset);
bool FreeDataHandle(HDDEDATA data);

// Name service: the registered services are what clients of this user find.
HDDEDATA NameService(uint32_t instance, HSZ service, HSZ reserved, uint32_t command);

// Client side. Connect gives 0 when no server of the service accepted the topic.
HCONV Connect(uint32_t instance, HSZ service, HSZ topic);
bool Disconnect(HCONV conv);
// Every server that answers a wild connect for the service and topic (0 for any): the
// (service, topic) pairs, each in this process's handles, the list ending with a zero pair.
std::vector<HSZ> WildConnect(uint32_t instance, HSZ service, HSZ topic);
// A transaction and its answer within the timeout (milliseconds). Requests give a data handle
// or 0; the others 1 (acknowledged) or 0, with the answer's flag word in result.
HDDEDATA ClientTransaction(const void* data, uint32_t size, HCONV conv, HSZ item, uint32_t format, uint32_t type,
                           uint32_t timeoutMs, uint32_t* result);

// Server side: runs the callback's XTYP_ADVREQ for every advise link on the topic and item
// and sends each client its data.
bool PostAdvise(uint32_t instance, HSZ topic, HSZ item);
// Whether the client of a conversation this instance serves runs as this process's user.
bool ImpersonateClient(HCONV conv);

// The packet on the wire (little-endian): 32-byte header, two names, the data.
enum : uint16_t {
    kConnect = 1, kWildConnect, kExecute, kRequest, kPoke, kAdvStart, kAdvStop, kDisconnect, kReply, kAdvData
};
struct Packet {
    uint16_t kind = 0;
    uint16_t format = 0;
    uint32_t serial = 0;
    uint32_t conv = 0;    // the receiver's conversation id (the sender's own on a connect)
    uint32_t result = 0;  // a reply's answer; a connect's accepting conversation
    bool hasData = false;
    std::string name1, name2;  // service and topic, item, or topic and item
    std::vector<uint8_t> data;
};
constexpr uint32_t kPacketMagic = 0x44445856u;  // "VXDD"
constexpr size_t kPacketHeader = 32;
constexpr size_t kPacketMax = 65536;
constexpr size_t kNameMax = 255;
std::vector<uint8_t> Pack(const Packet& p);
// False for anything that is not a whole, well-formed packet.
bool Parse(const uint8_t* data, size_t size, Packet* out);

} // namespace os::dde
OS_API_END
