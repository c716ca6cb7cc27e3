// The tests' python3 http.server receiver (http_receiver.py beside this file) in a process of
// its own: started on an ephemeral port of 127.0.0.1, stopped by SIGTERM.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace inettest {

class Receiver {
public:
    // Stores what is PUT under `folder`, asking for `auth` as the Authorization value when
    // it is given; its port, 0 when it did not start.
    int Start(const std::string& script, const std::string& folder, const char* auth) {
        int out[2];
        if (pipe(out) != 0) return 0;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            if (auth) setenv("RECEIVER_AUTH", auth, 1);
            execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char line[16] = {};
        FILE* f = fdopen(out[0], "r");
        const int port = f && fgets(line, sizeof line, f) ? atoi(line) : 0;
        if (f) fclose(f);
        return port;
    }
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    ~Receiver() { Stop(); }

private:
    pid_t pid_ = 0;
};

} // namespace inettest
