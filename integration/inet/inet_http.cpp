// The HTTP upload: the local file is PUT whole at the remote name on the server. An account
// goes only into the request's Basic authorization; nothing of it is written anywhere else,
// and the request's copies are cleared once sent.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

#include "inet.h"
#include "os/path.h"
#include "vx/types.h"

namespace inet {
namespace {

constexpr size_t kMaxHost = 255;
constexpr size_t kMaxReply = 8192;
constexpr size_t kPiece = 64 * 1024;

// Clears a text before it goes, whatever it held.
struct Secret {
    std::string text;
    ~Secret() {
        if (!text.empty()) explicit_bzero(text.data(), text.size());
    }
};

std::string Base64(const std::string& in) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (size_t i = 0; i < in.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(in[i])) << 16 | (i + 1 < in.size() ? uint32_t(uint8_t(in[i + 1])) << 8 : 0) |
                           (i + 2 < in.size() ? uint8_t(in[i + 2]) : 0);
        out += kDigits[n >> 18 & 63];
        out += kDigits[n >> 12 & 63];
        out += i + 1 < in.size() ? kDigits[n >> 6 & 63] : '=';
        out += i + 2 < in.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

// The server as a host and an optional path before the file's name: "host", "host/dir" or
// "http://host/dir". Nothing that could end the request line or a header passes, nor
// another scheme (no secure transport is offered) or an account inside the name.
bool SplitServer(std::string server, std::string* host, std::string* folder) {
    const size_t scheme = server.find("://");
    if (scheme != std::string::npos) {
        if (strncasecmp(server.c_str(), "http://", 7) != 0) return false;
        server.erase(0, 7);
    }
    const size_t slash = server.find('/');
    *host = server.substr(0, slash);
    *folder = slash == std::string::npos ? std::string() : server.substr(slash + 1);
    if (host->empty() || host->size() > kMaxHost) return false;
    for (unsigned char c : *host)
        if (!(isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':' || c == '[' || c == ']')) return false;
    if (host->front() == '[') {
        if (host->back() != ']') return false;
        *host = host->substr(1, host->size() - 2);
    } else if (host->find(':') != std::string::npos) {
        return false;   // the port is its own argument
    }
    return true;
}

// A path of the request: unreserved bytes and '/' as they are, every other byte escaped.
void AppendPath(std::string* out, const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : name) {
        if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            *out += char(c);
        } else {
            *out += '%';
            *out += kHex[c >> 4];
            *out += kHex[c & 15];
        }
    }
}

std::string RequestPath(const std::string& folder, const char* remote, const std::string& local) {
    std::string name = remote && *remote ? remote : local.substr(local.rfind('/') + 1);
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    std::string path = "/";
    if (!folder.empty()) {
        AppendPath(&path, folder);
        if (path.back() != '/') path += '/';
    }
    AppendPath(&path, name);
    return path;
}

class File {
public:
    explicit File(const std::string& name) : fd_(open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) close(fd_);
    }
    // The size of a readable plain file, or -1.
    long long Size() const {
        struct stat st;
        return fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? (long long)st.st_size : -1;
    }
    int fd() const { return fd_; }

private:
    int fd_;
};

int32_t SendFile(Connection& c, const File& f, long long size) {
    std::string piece(kPiece, '\0');
    while (size > 0) {
        const ssize_t n = read(f.fd(), piece.data(), size < (long long)kPiece ? size_t(size) : kPiece);
        if (n < 0 && errno == EINTR) continue;
        // A file that shrank while it was sent would leave the request short.
        if (n <= 0) return kFailed;
        if (const int32_t r = c.Send(piece.data(), size_t(n))) return r;
        size -= n;
    }
    return kOk;
}

// The final status of the reply, informational heads skipped.
int32_t ReadReply(Connection& c) {
    std::string reply;
    char piece[1024];
    for (;;) {
        int32_t status = ReplyStatus(reply.data(), reply.size());
        if (status >= 100 && status < 200) {
            const size_t end = reply.find("\r\n\r\n");
            if (end == std::string::npos) {
                status = reply.size() < kMaxReply ? 0 : -1;
            } else {
                reply.erase(0, end + 4);
                continue;
            }
        }
        if (status < 0) return kBadResponse;
        if (status > 0) return StatusResult(status);
        const long n = c.Receive(piece, sizeof piece);
        if (n < 0) return int32_t(n);
        if (n == 0) return kBadResponse;
        reply.append(piece, size_t(n));
    }
}

int32_t Upload(const char* server, const char* user, const char* password, int32_t port, const char* local,
               const char* remote) {
    if (!server || !local) return kFailed;
    std::string host, folder;
    if (!SplitServer(server, &host, &folder)) return kBadUrl;
    const std::string localName = os::path::FromWindows(local);
    const File file(localName);
    const long long size = file.Size();
    if (size < 0) return kNoLocalFile;
    Secret head;
    head.text = "PUT " + RequestPath(folder, remote, localName) + " HTTP/1.1\r\nHost: ";
    head.text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    head.text += ":" + std::to_string(port) + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(size) + "\r\nConnection: close\r\n";
    if (user) {
        Secret account, token;
        account.text = std::string(user) + ":" + (password ? password : "");
        token.text = Base64(account.text);
        head.text += "Authorization: Basic " + token.text + "\r\n";
    }
    head.text += "\r\n";
    Connection c;
    if (const int32_t r = c.Open(host, port)) return r;
    int32_t sent = c.Send(head.text.data(), head.text.size());
    if (sent == kOk) sent = SendFile(c, file, size);
    // A server may answer (a refusal, say) before it has read the whole file.
    const int32_t answer = ReadReply(c);
    if (sent != kOk && answer == kBadResponse) return sent;
    return answer != kOk ? answer : sent;
}

} // namespace
} // namespace inet

extern "C" VX_EXPORT int32_t iInternet_HttpUpLoad(const char* server, const char* user, const char* password,
                                                 int32_t port, const char* local, const char* remote) {
    try {
        return inet::Upload(server, user, password, port, local, remote);
    } catch (...) {
        return inet::kFailed;
    }
}
