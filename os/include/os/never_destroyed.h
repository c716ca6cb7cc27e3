// Process-wide states that live until the process ends and are never torn down.
//
// At exit no teardown runs for memory and handles the system takes back anyway, and a
// later static's destructor never meets a torn-down state. What a state holds stays
// reachable from its store, so leak checks still see only memory nothing points to.
//
// Only for state whose teardown does nothing else: no file left to flush, no setting to
// write, no peer to tell.
#pragma once

#include <new>
#include <utility>

namespace os {

// A state whose construction is a constant expression: declare the store constinit, so
// nothing runs or is written at load. Its empty destructor is still registered for the
// exit; it is kept with the other rarely run code, so the exit pages in nothing beside
// each state's own code.
template <class T>
union NeverDestroyed {
    template <class... A>
    constexpr explicit NeverDestroyed(A&&... args) : value(std::forward<A>(args)...) {}
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;
    [[gnu::cold]] ~NeverDestroyed() {}
    T value;
};

// A state built at load (its construction is not a constant expression): nothing is
// registered for the exit at all. Built without arguments it is default-initialised, as a
// plain definition would be: members without an initialiser keep static storage's zeroes
// rather than being cleared again, so a large table stays unwritten until it is used.
template <class T>
class BuiltAtLoad {
public:
    BuiltAtLoad() { ::new (static_cast<void*>(bytes_)) T; }
    template <class... A>
    explicit BuiltAtLoad(A&&... args) {
        ::new (static_cast<void*>(bytes_)) T(std::forward<A>(args)...);
    }
    BuiltAtLoad(const BuiltAtLoad&) = delete;
    BuiltAtLoad& operator=(const BuiltAtLoad&) = delete;
    T& value() { return *std::launder(reinterpret_cast<T*>(bytes_)); }

private:
    alignas(T) unsigned char bytes_[sizeof(T)];
};

}  // namespace os
