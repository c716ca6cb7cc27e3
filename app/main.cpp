#include "app.h"

int main(int argc, char** argv) { return rt::Main(std::vector<std::string>(argv + 1, argv + argc)); }
