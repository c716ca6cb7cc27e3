// Other packet families over os::ipc's socket (os::dde): a packet whose first word is a
// family's magic goes to its handler instead of the window messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace os::ipc::channel {

// `fd` names the connection; the handler copies what it keeps (the buffer is reused).
using Handler = void (*)(int fd, const uint8_t* data, size_t size);
using Closed = void (*)(int fd);
void SetHandler(uint32_t magic, Handler handler, Closed closed);
// The connection to a live process of this user (made once), -1 when it cannot be reached.
int ConnectToProcess(uint32_t pid);
// Sends what waited for the connection (SendLater) first, in the same system call.
bool Send(int fd, const std::vector<uint8_t>& bytes);
// Queues a packet that needs no answer: it goes with the next packet this process sends on
// the connection, or before the process next waits for input; dropped with the connection
// (a peer lets go of what the connection held when it closes).
bool SendLater(int fd, std::vector<uint8_t> bytes);
// Takes back a packet SendLater queued on the connection, while it still waits: false once
// it has gone (or the connection has).
bool TakeBackLater(int fd, const std::vector<uint8_t>& bytes);
bool IsOpen(int fd);
// Whether an open connection to the process is there and its peer has not hung up: one
// look at the socket, none at the process or its files.
bool IsUp(uint32_t pid);

} // namespace os::ipc::channel
