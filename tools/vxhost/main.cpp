/*
 * Passes the arguments after the program name to Main and returns its status.
 */
#include "host_program.h"

int main(int argc, char** argv) { return vxhost::Main(std::vector<std::string>(argv + 1, argv + argc)); }
