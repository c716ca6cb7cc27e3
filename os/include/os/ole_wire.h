// The dispatch channel's messages between processes of one user: a name lookup or a call on
// an object of the running object table, and the answer. Little-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/com.h"
#include "os/export.h"

OS_API_BEGIN
namespace os::ole::wire {

inline constexpr uint32_t kMagic = 0x50445856;   // "VXDP"
// kCreate asks a served class (`iid` its class id) for an instance held for the asking peer
// and for the interfaces it wants of it (`wants`), answered in one exchange: the instance's
// number, then each wanted interface's result, in `ids`. kRelease lets such an instance
// (`object`) go.
enum : uint16_t { kNames = 1, kInvoke = 2, kReply = 3, kCreate = 4, kRelease = 5 };
// Counts no packet of os::ipc could carry are refused before anything is made of them.
inline constexpr uint32_t kMaxItems = 4096;

struct Message {
    uint16_t kind = 0;
    uint32_t serial = 0;
    std::string object;                // the table's name of the object (requests)
    com::IID iid;                      // the object's interface called; GUID_NULL: IDispatch
    std::vector<std::u16string> names; // kNames
    std::vector<com::IID> wants;       // kCreate
    com::DISPID dispid = 0;            // kInvoke
    uint16_t flags = 0;
    // Arguments as DispParams has them (the last first); a by-reference one travels as its
    // value, its type keeping VT_BYREF, and comes back in `outs` at the same position.
    std::vector<com::Variant> args;
    std::vector<com::VARTYPE> argTypes;
    std::vector<com::DISPID> named;
    // kReply
    com::HRESULT hr = 0;
    std::vector<com::DISPID> ids;
    com::Variant result;
    std::vector<com::Variant> outs;
    uint16_t excepCode = 0;
    com::HRESULT excepScode = 0;
    std::u16string excepSource, excepDescription, excepHelpFile;
    uint32_t excepHelpContext = 0;
    uint32_t argErr = 0;
};

// Values of VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_ERROR, VT_BSTR, VT_UI1
// and one-dimensional VT_ARRAY | VT_UI1 travel; an interface travels as an empty value. False
// for any other type.
bool EncodeVariant(const com::Variant& v, std::vector<uint8_t>* out);
std::vector<uint8_t> Encode(const Message& m);   // empty when a value cannot travel
// False for anything but a whole, well-formed message.
bool Decode(const uint8_t* data, size_t size, Message* out);

} // namespace os::ole::wire
OS_API_END
