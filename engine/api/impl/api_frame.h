// The one shape of an implementation function: its parameters line, the plain checks in
// order (the first that fails decides), the id lookups, the core's call, and out-values
// written (and traced) only once everything has succeeded. No step shows a message box.
#pragma once

#include <cstdint>
#include <utility>

#include "vx/api.h"
#include "vx/msg.h"

namespace vx::api {

// The API settings' trace level, read afresh on every call.
int32_t TraceLevel();

// What a trace line shows of a secret argument.
inline const char* Masked(const char* secret) { return secret && *secret ? "********" : ""; }

class Call {
public:
    explicit Call(const char* label) : label_(label) {}
    const char* Label() const { return label_; }

    // The parameters line, with every argument as it came (pointers as numbers).
    // A line without arguments is written as it is, never read as a format.
    template <class... A> void Parameters(const char* format, A... args) {
        if constexpr (sizeof...(A) == 0) API_TraceParameters(label_, __FILE__, __LINE__, "%s", format);
        else API_TraceParameters(label_, __FILE__, __LINE__, format, args...);
    }
    template <class... A> void Info(const char* format, A... args) {
        if constexpr (sizeof...(A) == 0) API_TraceInfo(label_, __FILE__, __LINE__, "%s", format);
        else API_TraceInfo(label_, __FILE__, __LINE__, format, args...);
    }

    // A check; once one has failed the later ones keep its code.
    Call& Check(bool ok, int32_t code) {
        if (result_ == 0 && !ok) result_ = code;
        return *this;
    }
    // An id lookup: the object, or the code when there is none (and no earlier failure).
    template <class T> T* Need(T* object, int32_t code) {
        Check(object != nullptr, code);
        return object;
    }
    bool Failed() const { return result_ != 0; }
    int32_t Result() const { return result_; }
    // The result of the core's step, once the checks have passed.
    int32_t Finish(int32_t result) {
        if (result_ == 0) result_ = result;
        return result_;
    }

    // An out-value, written and traced only while nothing has failed.
    template <class T, class V> void Out(T* where, V value, const char* format) {
        if (Failed() || !where) return;
        *where = T(value);
        API_TraceReturnValues(label_, __FILE__, __LINE__, format, value);
    }

private:
    const char* label_;
    int32_t result_ = 0;
};

// While one lives, the windows made count as made by the API, for the new-window notice.
class CreatingMark {
public:
    CreatingMark();
    ~CreatingMark();
    CreatingMark(const CreatingMark&) = delete;
    CreatingMark& operator=(const CreatingMark&) = delete;
};

// While one lives, the core shows no message boxes.
class QuietMessages {
public:
    QuietMessages() : mode_(MSG_GetCurMode()) { MSG_ChangeMode(mode_ & ~MSG_MODE_SHOW); }
    ~QuietMessages() { MSG_ChangeMode(mode_); }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

private:
    int32_t mode_;
};

} // namespace vx::api

// Opens an implementation function's frame: `call` is its record, the parameters line written.
#define VN_IMPL_FRAME(label, ...)        \
    ::vx::api::Call call(label);         \
    call.Parameters(__VA_ARGS__)
