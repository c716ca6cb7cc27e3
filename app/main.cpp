/*
 * Reserves the heap, then runs rt::Main with the arguments after the program name.
 */
#include "app.h"

#include "os/process.h"

int main(int argc, char** argv) {
    os::process::ReserveHeap();
    return rt::Main(std::vector<std::string>(argv + 1, argv + argc));
}
