// The layers between the plug-in entries and the registry: base services, the services
// interface, the server and the recognizer interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recog.h"
#include "report.h"

namespace recog {

// Passes a recognition call down through nested layers. CRecognitionServicesInterface points to a
// CRecognitionServer, which holds a CRecognizerInterface by value. The outer two take a file name
// or a buffer and return their answers through int32_t pointers, while the recognizer works on one
// RecognitionRequest passed by reference. These three and CBaseServices have a Startup and a
// Shutdown of their own. Settings, tracing and the application name are reached through free
// functions, so no layer has to hand them on.
struct BaseStartInfo {
    // Room for 128 characters and the terminating zero; an unset name reads as an empty string.
    char applicationName[129] = {};
    int32_t words[2] = {0, 0};
};

// Settings of the whole process, read once at the first start.
struct Settings {
    int32_t threadsPerProcessor = 2;
    int32_t maxWorkerThreads = 16;
    std::string errorlogFilename;
    int32_t errorlogLineLimit = 0;
    std::string tracelogFilename;
    int32_t traceLevel = 0;
    int32_t tracelogLineLimit = 0;
    std::string hostName = "localhost";
    int32_t socketPort = 5001;
    int32_t connections = 1;
    // Kept as text, unlike the port, so it has to be converted before any arithmetic.
    std::string socketTimeout = "900000";
    int32_t recognitionAccuracy = 1;
};
const Settings& CurrentSettings();
int32_t TraceLevel();
// Lines formatted for the log; the log keeps none of them. Counts what was formatted.
int32_t TraceLinesFormatted();
// The attribute makes the compiler check the arguments from the third on against the format in the
// second.
void TraceFunction(const char* operation, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceReturn(const char* operation, int32_t status);
void TraceValues(const char* operation, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceInfo(const char* operation, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogError(const char* what, const char* file, int line);
const std::string& ApplicationName();

class CBaseServices : public Allocated {
public:
    int32_t SetApplicationName(const char* name);
    int32_t Startup(const BaseStartInfo& info);
    int32_t Shutdown();
};

// Taken by non-const reference in both Recognize methods, so one object can carry the question in
// and the answer out.
struct RecognitionRequest {
    std::string fileName;
    uint32_t format = 0;
    uint32_t wrapper = 0;
    int32_t passwordProtected = 0;
    int32_t matchExtension = 1;
    // A plain pointer that the request never frees; the buffer must stay valid for as long as the
    // request is used.
    const uint8_t* data = nullptr;
    int32_t size = 0;
};

class CRecognizerInterface {
public:
    int32_t Startup();
    int32_t Shutdown();
    int32_t RecognizeFile(RecognitionRequest& request);
    int32_t RecognizeBuffer(RecognitionRequest& request);
    int32_t CreateReport(const char* name, FormatLookup lookup);
};

class CServerBase : public Allocated {
public:
    ~CServerBase() override {
        if (state == 1) state = 2;
    }
    // The default does nothing and still returns kOk, leaving the replies and the last argument as
    // they were. kOk alone therefore doesn't tell a caller that the command was known.
    virtual int32_t ExecuteCommand(const std::string&, const std::vector<std::string>&, std::vector<std::string>&,
                                   int32_t&) {
        return kOk;
    }
    int32_t state = 0;
};

class CRecognitionServer : public CServerBase {
public:
    int32_t Startup();
    int32_t Shutdown();
    int32_t RecognizeFile(const char* name, int32_t matchExtension, int32_t* format, int32_t* wrapper,
                          int32_t* password);
    int32_t RecognizeBuffer(const uint8_t* data, int32_t size, int32_t* format, int32_t* wrapper, int32_t* password);
    // Takes no lookup although the recognizer's CreateReport wants one, so the FormatLookup has to
    // be supplied at this layer.
    int32_t CreateReport(const char* name);
    int32_t GetDescription(uint32_t recognitionNumber, std::string& description);
    int32_t ExecuteCommand(const std::string& command, const std::vector<std::string>& arguments,
                           std::vector<std::string>& replies, int32_t& handled) override;

private:
    CRecognizerInterface recognizer_;
};

// Splits "key = value": the key trimmed and lower-cased, the value trimmed and unquoted.
int32_t ParseArgument(const std::string& argument, std::string& key, std::string& value);

class CRecognitionServicesInterface : public Allocated {
public:
    ~CRecognitionServicesInterface() override;
    int32_t Startup();
    int32_t Shutdown();
    int32_t RecognizeFile(const char* name, int32_t matchExtension, int32_t* format, int32_t* wrapper,
                          int32_t* password);
    int32_t RecognizeBuffer(const uint8_t* data, int32_t size, int32_t* format, int32_t* wrapper, int32_t* password);
    int32_t GetDescription(uint32_t recognitionNumber, std::string& description);
    // Null until a server has been set, and still held by this object after the call.
    CRecognitionServer* Server() { return server_; }

private:
    CRecognitionServer* server_ = nullptr;
};

} // namespace recog
