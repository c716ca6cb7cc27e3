// A menu label's '&' marks: what is drawn and the mnemonic, for the forms' menus and the
// tracked popup menus alike.
#pragma once

#include <cctype>
#include <string>

namespace os::menu::detail {

// The label as shown: '&' marks the mnemonic and is not drawn ("&&" draws one '&').
inline std::string Shown(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

// The mnemonic, lower case; 0 for none.
inline char Mnemonic(const std::string& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == '&') {
            if (caption[i + 1] == '&') ++i;
            else return char(std::tolower(static_cast<unsigned char>(caption[i + 1])));
        }
    return 0;
}

} // namespace os::menu::detail
