// The internet file transfer library's parts: the engine's result codes, the connection to a
// server and the reading of its reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace inet {

// The engine's transfer results; the engine API maps them to its own codes.
enum Result : int32_t {
    kOk = 0,
    kFailed = -5201,
    kNoLocalFile = -5210,
    kTimeout = -5220,
    kBadUrl = -5221,
    kCannotConnect = -5225,
    kConnectionAborted = -5226,
    kConnectionReset = -5227,
    kServerNotFound = -5228,
    kBadResponse = -5230,
    kHttpBadRequest = -5265,
    kHttpDenied = -5266,
    kHttpNotFound = -5267,
    kHttpRequestTimeout = -5268,
    kHttpUnavailable = -5269,
    kHttpServerError = -5270,
    kHttpBadGateway = -5271,
    kHttpOverloaded = -5272,
    kHttpGatewayTimeout = -5273,
};

// A stream connection to a server; closed when it goes.
class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();
    // The first of the host's addresses that accepts within the time allowed.
    int32_t Open(const std::string& host, int32_t port);
    // All of the bytes, or the error that stopped them.
    int32_t Send(const void* data, size_t size);
    // Up to `room` bytes as they arrive; 0 at the end of the stream, a negative result on error.
    long Receive(char* out, size_t room);

private:
    int fd_ = -1;
};

// The status of a reply's head ("HTTP/1.x NNN ..."), 0 while the head is not complete, -1
// when the bytes are no HTTP reply.
int32_t ReplyStatus(const char* data, size_t size);
// What an HTTP status means for an upload.
int32_t StatusResult(int32_t status);

} // namespace inet
