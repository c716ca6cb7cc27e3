// The server's reply to an upload: only the status line is read; the rest is the server's.
#include <cstring>

#include "inet.h"

namespace inet {

int32_t ReplyStatus(const char* data, size_t size) {
    if (size == 0) return 0;
    const void* end = memchr(data, '\n', size);
    if (!end) return size < 4096 ? 0 : -1;
    const size_t line = static_cast<const char*>(end) - data;
    // "HTTP/1.x" then a space and three digits.
    if (line < 12 || memcmp(data, "HTTP/1.", 7) != 0 || data[7] < '0' || data[7] > '9' || data[8] != ' ') return -1;
    int32_t status = 0;
    for (int i = 9; i < 12; ++i) {
        if (data[i] < '0' || data[i] > '9') return -1;
        status = status * 10 + (data[i] - '0');
    }
    if (line > 12 && data[12] != ' ' && data[12] != '\r') return -1;
    return status >= 100 ? status : -1;
}

int32_t StatusResult(int32_t status) {
    if (status >= 200 && status < 300) return kOk;
    switch (status) {
    case 400: return kHttpBadRequest;
    case 401:
    case 403:
    case 407: return kHttpDenied;
    case 404: return kHttpNotFound;
    case 408: return kHttpRequestTimeout;
    case 502: return kHttpBadGateway;
    case 503: return kHttpOverloaded;
    case 504: return kHttpGatewayTimeout;
    default: break;
    }
    if (status >= 400 && status < 500) return kHttpUnavailable;
    if (status >= 500 && status < 600) return kHttpServerError;
    return kBadResponse;
}

} // namespace inet
