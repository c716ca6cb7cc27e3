// recog-probe FILE... [--buffer]: recognises each file (or its first 4,096 bytes as a
// memory block) and prints the recognition number, wrapper, password flag, engine format
// id, description and status.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../server/recog_format.h"
#include "../server/services.h"

using namespace recog;

int main(int argc, char** argv) {
    std::vector<std::string> files;
    bool buffer = false;
    for (int i = 1; i < argc; ++i) {
        // The switch may stand anywhere among the names and applies to all files.
        if (strcmp(argv[i], "--buffer") == 0) buffer = true;
        else files.push_back(argv[i]);
    }
    if (files.empty()) {
        fprintf(stderr, "usage: recog-probe FILE... [--buffer]\n");
        return 2;
    }
    CBaseServices base;
    base.SetApplicationName("QUOREL Recognition Server");
    BaseStartInfo info;
    strncpy(info.applicationName, "QUOREL Recognition Integration Test", sizeof info.applicationName - 1);
    CRecognitionServicesInterface services;
    // The base services come up first; if they fail, the short circuit leaves the recognition
    // services unstarted.
    if (base.Startup(info) != kOk || services.Startup() != kOk) {
        fprintf(stderr, "recog-probe: the recognition server did not start\n");
        return 1;
    }
    int rc = 0;
    for (const std::string& name : files) {
        int32_t number = 0, wrapper = 0, password = 0, status;
        uint32_t id;
        if (buffer) {
            std::vector<uint8_t> data(4096);
            FILE* f = fopen(name.c_str(), "rb");
            // A file that cannot be opened counts as zero bytes and still goes through
            // recognition, so it gets an output line like the rest.
            size_t got = f ? fread(data.data(), 1, data.size(), f) : 0;
            if (f) fclose(f);
            status = services.RecognizeBuffer(data.data(), int32_t(got), &number, &wrapper, &password);
            // A failed call or number 0 takes the format id from the fallback, any other number is
            // mapped. The mapping gets the password flag by address, so the line printed below
            // shows the flag as it stands after mapping.
            id = status != kOk || number == 0 ? BufferFallback(data.data(), int32_t(got))
                                              : MapRecognitionNumber(uint32_t(number), &password, 3, nullptr);
        } else {
            status = services.RecognizeFile(name.c_str(), 1, &number, &wrapper, &password);
            id = status != kOk || number == 0 ? FileFallback(name.c_str())
                                              : MapRecognitionNumber(uint32_t(number), &password, 3, name.c_str());
        }
        std::string description;
        services.GetDescription(uint32_t(number), description);
        printf("%s: number=%d wrapper=%d password=%d id=0x%X description=\"%s\" status=%d\n", name.c_str(), number,
               wrapper, password, id, description.c_str(), status);
        // One failure makes the exit code 1, but the remaining files are still handled; 2 is kept
        // for a call without file names.
        if (status != kOk) rc = 1;
    }
    // Stops the services in the reverse of their start order.
    services.Shutdown();
    base.Shutdown();
    return rc;
}
