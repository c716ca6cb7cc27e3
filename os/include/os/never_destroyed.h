// A process-wide state that lives until the process ends and is never torn down.
//
// Built in place: where T's constructor allows it, the store is constant-initialised
// (declare it constinit), so nothing runs or is written at load. At exit no teardown
// runs for memory and handles the system takes back anyway, and a later static's
// destructor never meets a torn-down state. What it holds stays reachable from the
// store, so leak checks still see only memory nothing points to.
//
// Only for state whose teardown does nothing else: no file left to flush, no setting
// to write, no peer to tell.
#pragma once

#include <new>
#include <utility>

namespace os {

// Asks for T's default-initialisation: members without an initialiser keep the zeroes of
// static storage rather than being cleared again (a large table stays unwritten until used).
struct DefaultInit {};
inline constexpr DefaultInit kDefaultInit{};

template <class T>
union NeverDestroyed {
    template <class... A>
    constexpr explicit NeverDestroyed(A&&... args) : value(std::forward<A>(args)...) {}
    explicit NeverDestroyed(DefaultInit) { ::new (static_cast<void*>(&value)) T; }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    // Still registered for exit where T has a destructor: kept with the other rarely run code,
    // so the exit does not page in code beside each state's own.
    [[gnu::cold]] ~NeverDestroyed() {}
    T value;
};

}  // namespace os
