// Base services (settings, trace level, application name) and the services interface the
// plug-in entries talk to; every operation here catches everything and reports -3.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "os/profile.h"
#include "services.h"

namespace recog {
namespace {

struct StatusRow {
    int32_t code;
    const char* message;
};

// Searched in this order.
const StatusRow kStatuses[] = {
    {0, "Operation successful"},
    {-1, "General failure.  Try to use something more specific."},
    {-2, "Bad parameter value passed into a function."},
    {-3, "Lower level exception caught - processing stopped."},
    {-4, "Failed trying to open a file."},
    {-7, "Unable to create trace file."},
    {-8, "Unable to create log file."},
    {-9, "Unable to open socket."},
    {-5, "Failed trying to allocate memory with the new operator."},
    {-6, "Requested operation is not valid."},
    {-10, "Failed trying to seek, read, or write in an archive."},
    {-11, "Failed trying to decompress archive data."},
};

struct BaseState {
    bool settingsRead = false;
    Settings settings;
    int32_t traceLevel = 0;
    int32_t formatted = 0;
    int32_t translators = 0;
    std::string applicationName;
    BaseStartInfo startInfo;
} g_base;

// The log accepts every line and keeps none: no file, socket or thread is made for it.
void LogSink(const char*) {}
int32_t OpenLog(const int32_t (&)[2]) { return kOk; }
int32_t CloseLog() { return kOk; }

void Emit(int32_t threshold, const char* head, const char* operation, const char* format, va_list ap) {
    if (g_base.traceLevel < threshold) return;
    char detail[1024];
    vsnprintf(detail, sizeof detail, format, ap);
    char line[1200];
    snprintf(line, sizeof line, head, operation, detail);
    ++g_base.formatted;
    LogSink(line);
}

std::string ExecutableFolder() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

void ReadSettings() {
    if (g_base.settingsRead) return;
    g_base.settingsRead = true;
    Settings& s = g_base.settings;
    std::string folder = ExecutableFolder();
    s.errorlogFilename = folder + "GEN_Error.log";
    s.tracelogFilename = folder + "GEN_Trace.log";
    std::string ini = folder + "QuorelRecognizer.ini";
    std::error_code ec;
    // Without the file the settings keep their defaults: there is no registry here.
    if (folder.empty() || !std::filesystem::is_regular_file(ini, ec)) return;
    const char* kSection = "System";
    auto number = [&](const char* key, int32_t& v) { v = os::profile::GetInt(ini, kSection, key, v); };
    auto text = [&](const char* key, std::string& v) {
        v = os::profile::GetString(ini, kSection, key, v);
        if (v.size() > 260) v.resize(260);
    };
    number("Threads Per Processor", s.threadsPerProcessor);
    number("Max Worker Threads", s.maxWorkerThreads);
    text("Errorlog Filename", s.errorlogFilename);
    number("Errorlog File Line Limit", s.errorlogLineLimit);
    text("Tracelog Filename", s.tracelogFilename);
    number("Trace Level", s.traceLevel);
    number("Tracelog Line Limit", s.tracelogLineLimit);
    text("Host Name", s.hostName);
    number("Socket Port", s.socketPort);
    s.socketPort &= 0xFFFF;
    number("Number of Connections", s.connections);
    text("Socket Timeout", s.socketTimeout);
    number("Recognition Accuracy", s.recognitionAccuracy);
}

// Machine faults have no translation here: the tests of the modules cannot fault. The
// pair is kept so a start and a stop stay balanced.
void InstallTranslator() { ++g_base.translators; }
void RemoveTranslator() {
    if (g_base.translators > 0) --g_base.translators;
}

} // namespace

int32_t MapStatus(int32_t code) {
    if (code < -11 || code > 1) return kBadParameter;
    if (code == 1) return kGeneral;
    return code;
}

const char* StatusMessage(int32_t code) {
    if (code < -11 || code > 1) return "";
    if (code == 1) return "We got somewhere we shouldn't";
    for (const auto& row : kStatuses)
        if (row.code == code) return row.message;
    return "";
}

const Settings& CurrentSettings() { return g_base.settings; }
int32_t TraceLevel() { return g_base.traceLevel; }
int32_t TraceLinesFormatted() { return g_base.formatted; }
const std::string& ApplicationName() { return g_base.applicationName; }

void TraceFunction(const char* operation, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Emit(1, "FUNCTION (%s): %s", operation, format, ap);
    va_end(ap);
}

void TraceReturn(const char* operation, int32_t status) {
    if (g_base.traceLevel < 2) return;
    char line[300];
    snprintf(line, sizeof line, "RETURN CODE (%s): %d", operation, status);
    ++g_base.formatted;
    LogSink(line);
}

void TraceValues(const char* operation, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Emit(3, "RETURN VALUES: (%s), %s", operation, format, ap);
    va_end(ap);
}

void TraceInfo(const char* operation, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Emit(4, "INFO: (%s), %s", operation, format, ap);
    va_end(ap);
}

void LogError(const char* what, const char* file, int line) {
    char text[600];
    snprintf(text, sizeof text, "%s (%s, %d)", what, file, line);
    LogSink(text);
}

int32_t CBaseServices::SetApplicationName(const char* name) {
    if (!name || !*name) return kBadParameter;
    g_base.applicationName = name;
    return kOk;
}

int32_t CBaseServices::Startup(const BaseStartInfo& info) {
    int32_t status;
    try {
        g_base.startInfo = info;
        g_base.startInfo.applicationName[sizeof g_base.startInfo.applicationName - 1] = '\0';
        InstallTranslator();
        SetApplicationName(g_base.startInfo.applicationName);
        ReadSettings();
        g_base.traceLevel = g_base.settings.traceLevel;
        status = OpenLog(g_base.startInfo.words);
    } catch (...) {
        status = kException;
    }
    return MapStatus(status);
}

int32_t CBaseServices::Shutdown() {
    RemoveTranslator();
    g_base.traceLevel = 0;
    return MapStatus(CloseLog());
}

#define SERVICES_GUARD(name, ...)                                                            \
    static const char* const kOp = name;                                                     \
    int32_t status;                                                                           \
    try {                                                                                     \
        __VA_ARGS__                                                                           \
    } catch (const std::exception& e) {                                                       \
        LogError(e.what(), __FILE__, __LINE__);                                               \
        status = kException;                                                                  \
    } catch (...) {                                                                           \
        LogError("exception", __FILE__, __LINE__);                                            \
        status = kException;                                                                  \
    }                                                                                         \
    TraceReturn(kOp, status);                                                                 \
    return status;

CRecognitionServicesInterface::~CRecognitionServicesInterface() { delete server_; }

int32_t CRecognitionServicesInterface::Startup() {
    SERVICES_GUARD("CRecognitionServicesInterface::Startup", {
        TraceFunction(kOp, "%s", "");
        if (server_) {
            status = kInvalidOperation;
        } else {
            server_ = new CRecognitionServer;
            status = server_->Startup();
        }
    })
}

int32_t CRecognitionServicesInterface::Shutdown() {
    SERVICES_GUARD("CRecognitionServicesInterface::Shutdown", {
        TraceFunction(kOp, "%s", "");
        if (!server_) {
            status = kInvalidOperation;
        } else {
            CRecognitionServer* server = server_;
            server_ = nullptr;
            try {
                status = server->Shutdown();
            } catch (...) {
                delete server;
                throw;
            }
            delete server;
        }
    })
}

int32_t CRecognitionServicesInterface::RecognizeFile(const char* name, int32_t matchExtension, int32_t* format,
                                                     int32_t* wrapper, int32_t* password) {
    SERVICES_GUARD("CRecognitionServicesInterface::RecognizeFile", {
        TraceFunction(kOp, "pFilename=%p, bMatchExtension=%d, formatId=%d, nWrapperFormatId=%d, bPasswordProtected=%d",
                      static_cast<const void*>(name), matchExtension, format ? *format : 0, wrapper ? *wrapper : 0,
                      password ? *password : 0);
        status = server_ ? server_->RecognizeFile(name, matchExtension, format, wrapper, password) : kInvalidOperation;
        if (status != kOk) {
            char text[1200];
            snprintf(text, sizeof text, "%d %s Recognize( Filename = %s)", status, StatusMessage(status),
                     name ? name : "");
            LogError(text, __FILE__, __LINE__);
        }
    })
}

int32_t CRecognitionServicesInterface::RecognizeBuffer(const uint8_t* data, int32_t size, int32_t* format,
                                                       int32_t* wrapper, int32_t* password) {
    SERVICES_GUARD("CRecognitionServicesInterface::RecognizeBuffer", {
        TraceFunction(kOp, "pDataBuffer=%p, nBufferSize=%d, nFormatId=%d, nWrapperFormatId=%d, bPasswordProtected=%d",
                      static_cast<const void*>(data), size, format ? *format : 0, wrapper ? *wrapper : 0,
                      password ? *password : 0);
        status = server_ ? server_->RecognizeBuffer(data, size, format, wrapper, password) : kInvalidOperation;
    })
}

int32_t CRecognitionServicesInterface::GetDescription(uint32_t recognitionNumber, std::string& description) {
    SERVICES_GUARD("CRecognitionServicesInterface::GetDescription", {
        TraceFunction(kOp, "formatId=%d, szDescription=%p", int32_t(recognitionNumber),
                      static_cast<const void*>(&description));
        status = server_ ? server_->GetDescription(recognitionNumber, description) : kInvalidOperation;
    })
}

} // namespace recog
