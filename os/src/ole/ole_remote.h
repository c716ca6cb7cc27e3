// Calls on objects of the running object table from the user's other processes: the
// holder's side serves them over os::ipc's socket (each packet's sender checked to be of
// this user), the caller's side is a dispatch proxy.
#pragma once

#include <sys/types.h>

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

// A class object another process serves: CreateInstance asks it for a new reference, which
// that process holds for this one until released or until the channel closes.
com::HRESULT ConnectClass(uint32_t pid, const std::string& clsidText, const com::Guid& clsid, const com::IID& iid,
                          void** out);
// Class objects registered for other processes (ole_local.cpp): published in the runtime
// folder with what starts this program, served to peers, found or started by activation.
void Publish(const com::Guid& clsid);
void Unpublish(const com::Guid& clsid);
bool Published(const com::Guid& clsid);
com::HRESULT LocalClassObject(const com::Guid& clsid, const com::IID& iid, void** out);
// The references this process holds for its peers.
int PeerReferences();

// The runtime folder's entries (ole_rot.cpp): one private file per name, naming its holder.
std::string EntryOf(const std::string& name);
// The live or dead process an entry names; 0 for none or an entry not ours.
pid_t Holder(const std::string& path, const std::string& name);
// Claims the name for this process; false when a live process of the user holds it.
bool Claim(const std::string& name);
bool Alive(pid_t pid);

} // namespace os::ole::remote
