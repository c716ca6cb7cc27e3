// File transfer to and from servers through the engine API, and the checks the control makes
// of a download: texts too long for the engine's fields are refused (never cut), the local
// file must be a plain file directly in the user's download folder and carry the remote
// name's base name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "docpane_control.h"
#include "docpane_engine.h"
#include "os/folders.h"
#include "support_subset.h"
#include "vx/rmm.h"

namespace docpane {

using namespace ctlsupport;

namespace {

constexpr size_t kField = 200;

std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SafeBaseName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

std::string Real(const std::string& path) {
    char* r = realpath(path.c_str(), nullptr);
    std::string out = r ? r : "";
    free(r);
    return out;
}

// A local file the engine reports: directly in the download folder, a regular file (not a
// link), named after the remote file.
bool InDownloadFolder(const std::string& local, const std::string& remoteBase) {
    std::string folder = Real(DownloadFolder());
    if (folder.empty() || BaseName(local) != remoteBase) return false;
    size_t cut = local.find_last_of('/');
    if (cut == std::string::npos || Real(local.substr(0, cut)) != folder) return false;
    struct stat st;
    return lstat(local.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    char* local = nullptr;
    int32_t res = Engine().InternetFileDownload(&local, s.c_str(), u.c_str(), p.c_str(), port, int16_t(protocol),
                                                r.c_str());
    std::string name = local ? local : "";
    if (local) RMM_Free(local);
    DocpaneState& st = owner_->State();
    st.localFileName = Bstr();
    if (!name.empty()) {
        if (!InDownloadFolder(name, base)) return SetEngineErrorInfo(-100);
        st.localFileName = Bstr(name);
    }
    return SetEngineErrorInfo(MapEngineResult(res));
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
        ToNarrow(server).c_str(), ToNarrow(user).c_str(), ToNarrow(password).c_str(), port, ToNarrow(local).c_str(),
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
        res = Engine().InternetFileUpload(s.c_str(), u.c_str(), p.c_str(), port, l.c_str(), r.c_str());
    else if (protocol == VN_INTERNET_PROTOCOL_HTTP)
        res = Engine().InternetFileHTTPUpload(s.c_str(), u.c_str(), p.c_str(), port, l.c_str(), r.c_str());
    else
        return SetEngineErrorInfo(-4);
    return SetEngineErrorInfo(MapEngineResult(res));
}

} // namespace docpane
