// The pages the preview tests print: A4 sheets at 30 dpi, each with a black bar at a height
// of its own, so a shown or printed sheet tells which page it is.
#pragma once

#include <string>
#include <vector>

#include "prn_fixture.h"

namespace previewtest {

// `count` pages into a Group 4 TIFF at `tif`, the bar of page k from `top` + k * `step`,
// 40 pixels high; "" when convert fails.
inline std::string BarPages(const std::string& tif, int count, int top, int step) {
    std::vector<std::string> argv = {"convert"};
    for (int k = 0; k < count; ++k)
        for (const std::string& a : {std::string("("), std::string("-size"), std::string("248x351"), std::string("xc:white"),
                                     std::string("-fill"), std::string("black"), std::string("-draw"),
                                     "rectangle 20," + std::to_string(top + step * k) + " 220," + std::to_string(top + step * k + 40),
                                     std::string(")")})
            argv.push_back(a);
    for (const char* a : {"-monochrome", "-units", "PixelsPerInch", "-density", "30", "-compress", "Group4"})
        argv.push_back(a);
    argv.push_back(tif);
    return rastertest::RunMade(argv) == 0 ? tif : std::string();
}

}  // namespace previewtest
