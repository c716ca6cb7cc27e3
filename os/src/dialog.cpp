#include "os/dialog.h"

#include <cstdio>
#include <deque>

#include "os/clock.h"
#include "os/journal.h"
#include "os/never_destroyed.h"

namespace os::dialog {
namespace {

struct DialogState {
    std::deque<int> answers;
    std::function<int(const Box&)> presenter;
};
os::BuiltAtLoad<DialogState> g_dialogStore{};
DialogState& g_dialog = g_dialogStore.value();

} // namespace

int DefaultButton(uint32_t flags) {
    static const int kOk[] = {IDOK};
    static const int kOkCancel[] = {IDOK, IDCANCEL};
    static const int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
    static const int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    static const int kYesNo[] = {IDYES, IDNO};
    static const int kRetryCancel[] = {IDRETRY, IDCANCEL};
    const int* buttons = kOk;
    size_t count = 1;
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = kOkCancel, count = 2; break;
    case MB_ABORTRETRYIGNORE: buttons = kAbortRetryIgnore, count = 3; break;
    case MB_YESNOCANCEL: buttons = kYesNoCancel, count = 3; break;
    case MB_YESNO: buttons = kYesNo, count = 2; break;
    case MB_RETRYCANCEL: buttons = kRetryCancel, count = 2; break;
    default: break;
    }
    // A default button beyond the box's buttons falls back to the first.
    size_t n = (flags & MB_DEFMASK) >> 8;
    return buttons[n < count ? n : 0];
}

int MessageBox(const Box& box) {
    int answer;
    const char* how;
    if (g_dialog.presenter) {
        answer = g_dialog.presenter(box);
        how = "presenter";
    } else if (!g_dialog.answers.empty()) {
        answer = g_dialog.answers.front();
        g_dialog.answers.pop_front();
        how = "queued";
    } else {
        // Nobody answers: a self-closing box presses its default once its time has passed.
        if (box.timeoutMs > 0) clock::Advance(box.timeoutMs);
        answer = DefaultButton(box.flags);
        how = box.timeoutMs > 0 ? "timeout" : "default";
    }
    char tail[96];
    snprintf(tail, sizeof tail, " flags=0x%X timeout=%u answer=%d (%s)", box.flags, box.timeoutMs,
             answer, how);
    journal::Record("messagebox", "caption=" + journal::Quote(box.caption) +
                                      " text=" + journal::Quote(box.text) + tail);
    return answer;
}

int MessageBox(Handle owner, const std::string& text, const std::string& caption, uint32_t flags) {
    Box b;
    b.owner = owner;
    b.text = text;
    b.caption = caption;
    b.flags = flags;
    return MessageBox(b);
}

void QueueAnswer(int button) { g_dialog.answers.push_back(button); }
void ClearAnswers() { g_dialog.answers.clear(); }
void SetPresenter(std::function<int(const Box&)> presenter) { g_dialog.presenter = std::move(presenter); }

} // namespace os::dialog
