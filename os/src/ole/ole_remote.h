// Calls on objects of the running object table from the user's other processes: the
// holder's side serves them over os::ipc's socket (each packet's sender checked to be of
// this user), the caller's side is a dispatch proxy.
#pragma once

#include <cstdint>
#include <string>

#include "os/com.h"

namespace os::ole::remote {

// The holder's side: its socket started and the channel's packets served from then on.
void Serve();
// The object this process holds under the name (a reference for the caller), or null.
com::IUnknown* Held(const std::string& name);
// A dispatch proxy on the object process `pid` holds under the name; MK_E_UNAVAILABLE when
// the process cannot be reached.
com::HRESULT Connect(uint32_t pid, const std::string& name, com::IUnknown** out);

} // namespace os::ole::remote
