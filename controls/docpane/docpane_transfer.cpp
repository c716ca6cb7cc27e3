// File transfer to and from servers through the engine API, and where a download lands:
// texts too long for the engine's fields are refused (never cut); the local file is the remote
// name's base name directly in the user's own download folder, made here before the engine
// writes it and kept only when it is still a plain file there afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "docpane_control.h"
#include "docpane_engine.h"
#include "os/folders.h"
#include "support_subset.h"

namespace docpane {

using namespace ctlsupport;

namespace {

constexpr size_t kField = 200;

std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SafeBaseName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

// A port above 32767 comes through the 16-bit argument as a negative number.
int32_t Port(int16_t port) { return uint16_t(port); }

bool IsPlainFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the local file afresh (O_EXCL: no link or other file of that name is followed); an
// earlier download of the same name is replaced.
bool MakeLocalFile(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        struct stat st;
        if (errno != EEXIST || lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || unlink(path.c_str()) != 0)
            return false;
    }
    return false;
}

} // namespace

std::string DownloadFolder() {
    std::string base = os::folders::UserTemp();
    if (base.empty()) return {};
    std::string folder = base + "/downloads";
    mkdir(folder.c_str(), 0700);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077))
        return {};
    return folder;
}

HRESULT ContentsPart::Download(int32_t protocol, BSTR server, BSTR user, BSTR password, int16_t port, BSTR remote) {
    std::string s = ToNarrow(server), u = ToNarrow(user), p = ToNarrow(password), r = ToNarrow(remote);
    if (s.size() >= kField || u.size() >= kField || p.size() >= kField) return SetEngineErrorInfo(-4);
    std::string base = BaseName(r);
    if (r.size() >= kField || !SafeBaseName(base)) return SetEngineErrorInfo(-100);
    DocpaneState& st = owner_->State();
    std::string folder = DownloadFolder();
    std::string local = folder + "/" + base;
    if (folder.empty() || !MakeLocalFile(local)) {
        st.localFileName = Bstr();
        return SetEngineErrorInfo(-100);
    }
    int32_t res = Engine().InternetFileDownload(local.c_str(), s.c_str(), u.c_str(), p.c_str(), Port(port), protocol,
                                                r.c_str());
    st.localFileName = Bstr();
    bool plain = IsPlainFile(local);
    if (res != 0 || !plain) {
        // Nothing of a failed download stays behind; what took the file's place is not kept.
        struct stat link;
        if (lstat(local.c_str(), &link) == 0 && !S_ISDIR(link.st_mode)) unlink(local.c_str());
        return SetEngineErrorInfo(res != 0 ? MapEngineResult(res) : -100);
    }
    st.localFileName = Bstr(local);
    return SetEngineErrorInfo(0);
}

HRESULT ContentsPart::InternetFileDownload(BSTR server, BSTR user, BSTR password, int16_t port, BSTR remote) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    return Download(VN_INTERNET_PROTOCOL_FTP, server, user, password, port, remote);
}

HRESULT ContentsPart::FileDownload(int32_t protocol, BSTR server, BSTR user, BSTR password, int16_t port,
                                   BSTR remote) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    if (protocol != VN_INTERNET_PROTOCOL_FTP && protocol != VN_INTERNET_PROTOCOL_HTTP) return SetEngineErrorInfo(-4);
    return Download(protocol, server, user, password, port, remote);
}

HRESULT ContentsPart::InternetFileUpload(BSTR server, BSTR user, BSTR password, int16_t port, BSTR local,
                                         BSTR remote) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    return SetEngineErrorInfo(MapEngineResult(Engine().InternetFileUpload(
        ToNarrow(server).c_str(), ToNarrow(user).c_str(), ToNarrow(password).c_str(), Port(port), ToNarrow(local).c_str(),
        ToNarrow(remote).c_str())));
}

HRESULT ContentsPart::FileUpload(int32_t protocol, BSTR server, BSTR user, BSTR password, int16_t port, BSTR local,
                                 BSTR remote) {
    DOCPANE_FRAME;
    if (!owner_->Active()) return S_FALSE;
    std::string s = ToNarrow(server), u = ToNarrow(user), p = ToNarrow(password), l = ToNarrow(local),
                r = ToNarrow(remote);
    if (s.size() >= kField || u.size() >= kField || p.size() >= kField) return SetEngineErrorInfo(-4);
    if (l.size() >= kField || r.size() >= kField) return SetEngineErrorInfo(-100);
    int32_t res;
    if (protocol == VN_INTERNET_PROTOCOL_FTP)
        res = Engine().InternetFileUpload(s.c_str(), u.c_str(), p.c_str(), Port(port), l.c_str(), r.c_str());
    else if (protocol == VN_INTERNET_PROTOCOL_HTTP)
        res = Engine().InternetFileHTTPUpload(s.c_str(), u.c_str(), p.c_str(), Port(port), l.c_str(), r.c_str());
    else
        return SetEngineErrorInfo(-4);
    return SetEngineErrorInfo(MapEngineResult(res));
}

} // namespace docpane
