// The server (state, argument checks, catalogue conversion, text commands) and the
// recognizer interface that builds a request's result and calls the registry.
#include <cstdlib>
#include <exception>

#include "services.h"

namespace recog {
namespace {

#define GUARDED(...)                                                                          \
    try {                                                                                     \
        __VA_ARGS__                                                                           \
    } catch (const std::exception& e) {                                                       \
        LogError(e.what(), __FILE__, __LINE__);                                               \
        return kException;                                                                    \
    } catch (...) {                                                                           \
        LogError("exception", __FILE__, __LINE__);                                            \
        return kException;                                                                    \
    }

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void Fill(const RecognitionRequest& request, int32_t* format, int32_t* wrapper, int32_t* password) {
    *format = int32_t(CatalogueRecognitionNumber(request.format));
    *wrapper = int32_t(CatalogueRecognitionNumber(request.wrapper));
    *password = request.passwordProtected;
}

} // namespace

int32_t CRecognizerInterface::Startup() { GUARDED(return CreateModules();) }
int32_t CRecognizerInterface::Shutdown() { GUARDED(return DestroyModules();) }

int32_t CRecognizerInterface::RecognizeFile(RecognitionRequest& request) {
    GUARDED({
        if (request.fileName.empty()) return kBadParameter;
        RecognitionResult result;
        result.matchExtension = request.matchExtension;
        int32_t status = IdentifyFile(request.fileName, result);
        if (status == kOk) {
            request.format = result.format;
            request.wrapper = result.wrapper;
            request.passwordProtected = result.passwordProtected;
        }
        return status;
    })
}

int32_t CRecognizerInterface::RecognizeBuffer(RecognitionRequest& request) {
    GUARDED({
        if (!request.data || request.size < 1) return kBadParameter;
        RecognitionResult result;
        int32_t status = IdentifyBuffer(request.data, request.size, result);
        if (status == kOk) {
            request.format = result.format;
            request.wrapper = result.wrapper;
            request.passwordProtected = result.passwordProtected;
        }
        return status;
    })
}

int32_t CRecognizerInterface::CreateReport(const char* name, FormatLookup lookup) {
    GUARDED(return WriteReport(name, lookup);)
}

int32_t CRecognitionServer::Startup() {
    GUARDED({
        if (state == 1) return kInvalidOperation;
        state = 1;
        return MapStatus(recognizer_.Startup());
    })
}

int32_t CRecognitionServer::Shutdown() {
    GUARDED({
        if (state != 1) return kInvalidOperation;
        int32_t status = recognizer_.Shutdown();
        if (status == kOk) state = 2;
        return MapStatus(status);
    })
}

int32_t CRecognitionServer::RecognizeFile(const char* name, int32_t matchExtension, int32_t* format,
                                          int32_t* wrapper, int32_t* password) {
    static const char kOp[] = "CRecognitionServer::RecognizeFile";
    GUARDED({
        if (state != 1) return kInvalidOperation;
        if (!name || !*name || !format || !wrapper || !password) return kBadParameter;
        *format = *wrapper = *password = 0;
        TraceInfo(kOp, "pFilename=%s", name);
        RecognitionRequest request;
        request.fileName = name;
        request.matchExtension = matchExtension;
        int32_t status = recognizer_.RecognizeFile(request);
        if (status == kOk) Fill(request, format, wrapper, password);
        TraceValues(kOp, "formatId=%d, nWrapperFormatId=%d, bPasswordProtected=%d", *format, *wrapper, *password);
        return MapStatus(status);
    })
}

int32_t CRecognitionServer::RecognizeBuffer(const uint8_t* data, int32_t size, int32_t* format, int32_t* wrapper,
                                            int32_t* password) {
    static const char kOp[] = "CRecognitionServer::RecognizeBuffer";
    GUARDED({
        if (state != 1) return kInvalidOperation;
        if (!format || !wrapper || !password) return kBadParameter;
        *format = *wrapper = *password = 0;
        if (!data || size < 1) return kBadParameter;
        RecognitionRequest request;
        request.data = data;
        request.size = size;
        int32_t status = recognizer_.RecognizeBuffer(request);
        if (status == kOk) Fill(request, format, wrapper, password);
        TraceValues(kOp, "nFormatId=%d, nWrapperFormatId=%d, bPasswordProtected=%d", *format, *wrapper, *password);
        return MapStatus(status);
    })
}

int32_t CRecognitionServer::CreateReport(const char* name) {
    GUARDED({
        if (state != 1) return kInvalidOperation;
        if (!name || !*name) return kBadParameter;
        TraceInfo("CRecognitionServer::CreateReport", "pFilename=%s", name);
        return recognizer_.CreateReport(name, CatalogueEntryInfo);
    })
}

int32_t CRecognitionServer::GetDescription(uint32_t recognitionNumber, std::string& description) {
    GUARDED({
        if (state != 1) return kInvalidOperation;
        description = CatalogueDescription(recognitionNumber);
        TraceValues("CRecognitionServer::GetDescription", "Description=\"%s\"", description.c_str());
        return kOk;
    })
}

int32_t ParseArgument(const std::string& argument, std::string& key, std::string& value) {
    size_t eq = argument.find('=');
    if (eq == std::string::npos || eq == 0) return kBadParameter;
    key = Trim(argument.substr(0, eq));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    value = Trim(argument.substr(eq + 1));
    if (!value.empty() && value.front() == '"') {
        if (value.size() < 2 || value.back() != '"') return kBadParameter;
        value = value.substr(1, value.size() - 2);
    }
    return kOk;
}

int32_t CRecognitionServer::ExecuteCommand(const std::string& command, const std::vector<std::string>& arguments,
                                           std::vector<std::string>& replies, int32_t& handled) {
    GUARDED({
        std::string key, value;
        int32_t status = kOk;
        if (command == "recognize") {
            if (arguments.empty() || arguments.size() > 2) {
                status = kBadParameter;
            } else if ((status = ParseArgument(arguments[0], key, value)) == kOk && key == "filename") {
                std::string name = value;
                int32_t match = 1;
                if (arguments.size() == 2) {
                    status = ParseArgument(arguments[1], key, value);
                    if (status == kOk && key == "matchextension") match = int32_t(strtol(value.c_str(), nullptr, 10));
                }
                if (status == kOk) {
                    int32_t format = 0, wrapper = 0, password = 0;
                    status = RecognizeFile(name.c_str(), match, &format, &wrapper, &password);
                    if (status == kOk) {
                        replies.push_back("FormatId=" + std::to_string(format));
                        if (wrapper != 0) replies.push_back("Wrapper FormatId=" + std::to_string(wrapper));
                        if (password) replies.push_back("Password=1");
                    }
                }
            }
        } else if (command == "createreport") {
            if (arguments.size() != 1) status = kBadParameter;
            else if ((status = ParseArgument(arguments[0], key, value)) == kOk)
                status = key == "filename" ? CreateReport(value.c_str()) : kBadParameter;
            replies.clear();
        } else if (command == "getdescription") {
            if (arguments.size() != 1) {
                status = kBadParameter;
            } else if ((status = ParseArgument(arguments[0], key, value)) == kOk && key == "formatid") {
                std::string description;
                status = GetDescription(uint32_t(strtoul(value.c_str(), nullptr, 10)), description);
                if (status == kOk) replies.push_back("Description=\"" + description + "\"");
            }
        } else {
            return kInvalidOperation;
        }
        handled = 1;
        return status;
    })
}

} // namespace recog
