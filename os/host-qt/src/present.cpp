// Display windows over the os/ windows and the loop that runs both. Every state stays in
// the layer: a display window only shows a surface and turns the display's events into
// the layer's input, and it follows the os/ window's visibility and size at every round.
#include "os/present.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QRasterWindow>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/clock.h"
#include "os/dialog.h"
#include "os/menu.h"
#include "os/window.h"
#include "present_blit.h"
#include "present_boxes.h"
#include "present_files.h"
#include "present_list.h"

namespace os::present {
namespace {

namespace win = os::window;

volatile std::sig_atomic_t g_terminate = 0;
void OnTerminate(int) { g_terminate = 1; }

// After a termination signal every dialog and box still waiting (and every one opened on
// the way out) answers as closed at once; the windows are asked to close once per signal.
struct EndingState {
    bool on = false, closeAsked = false;
} g_ending;

bool Terminating() {
    if (g_terminate) {
        g_terminate = 0;
        g_ending.on = true;
        g_ending.closeAsked = true;
    }
    return g_ending.on;
}

// The virtual-key code of a display key; 0 for keys the layer has no code for.
uint8_t VirtualKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return uint8_t('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return uint8_t('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return uint8_t(win::VK_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return win::VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return win::VK_TAB;   // Shift+Tab: the Shift key is down already
    case Qt::Key_Return:
    case Qt::Key_Enter: return win::VK_RETURN;
    case Qt::Key_Shift: return win::VK_SHIFT;
    case Qt::Key_Control: return win::VK_CONTROL;
    case Qt::Key_Alt: return win::VK_MENU;
    case Qt::Key_CapsLock: return win::VK_CAPITAL;
    case Qt::Key_Escape: return win::VK_ESCAPE;
    case Qt::Key_Space: return win::VK_SPACE;
    case Qt::Key_PageUp: return win::VK_PRIOR;
    case Qt::Key_PageDown: return win::VK_NEXT;
    case Qt::Key_End: return win::VK_END;
    case Qt::Key_Home: return win::VK_HOME;
    case Qt::Key_Left: return win::VK_LEFT;
    case Qt::Key_Up: return win::VK_UP;
    case Qt::Key_Right: return win::VK_RIGHT;
    case Qt::Key_Down: return win::VK_DOWN;
    case Qt::Key_Insert: return win::VK_INSERT;
    case Qt::Key_Delete: return win::VK_DELETE;
    case Qt::Key_NumLock: return win::VK_NUMLOCK;
    default: return 0;
    }
}

// The modifier keys the layer holds follow what the display's event says is held: a release
// the layer never saw (it came while a dialog of the display's own held the input, or went
// to another program) would otherwise hold the key down under every key after it, and an
// Alt+letter would reach the layer as Ctrl+Alt+letter. `self` is the modifier the event is
// about, left to the event.
void HoldModifiers(Qt::KeyboardModifiers held, uint8_t self = 0) {
    static constexpr struct {
        Qt::KeyboardModifier modifier;
        uint8_t vk;
    } kModifiers[] = {{Qt::ShiftModifier, win::VK_SHIFT}, {Qt::ControlModifier, win::VK_CONTROL}, {Qt::AltModifier, win::VK_MENU}};
    for (const auto& m : kModifiers) {
        const bool down = held.testFlag(m.modifier);
        if (m.vk != self && (win::GetAsyncKeyState(m.vk) < 0) != down) win::input::Key(m.vk, down);
    }
}

bool ButtonOf(Qt::MouseButton b, win::input::Button* out) {
    switch (b) {
    case Qt::LeftButton: *out = win::input::Button::Left; return true;
    case Qt::RightButton: *out = win::input::Button::Right; return true;
    case Qt::MiddleButton: *out = win::input::Button::Middle; return true;
    default: return false;
    }
}

// The client area's size of an os/ window.
QSize ClientSize(Handle h) {
    win::Rect r;
    if (!win::GetClientRect(h, &r)) return QSize();
    return QSize(r.right - r.left, r.bottom - r.top);
}

// How the display shows an os/ window: a caption-less popup (a drop-down menu, a combo
// box's list, a tip) is placed by us alone, over everything and without the focus; an owned
// window (a dialog) stays above its owner's display window; the rest are plain windows.
enum class Kind { Plain, Owned, Popup };

Kind KindOf(Handle h) {
    const uint32_t style = uint32_t(win::GetWindowLong(h, win::GWL_STYLE));
    if ((style & win::WS_POPUP) && (style & win::WS_CAPTION) != win::WS_CAPTION) return Kind::Popup;
    return win::GetOwner(h) ? Kind::Owned : Kind::Plain;
}

// Where the os/ window's client area lies on the screen.
QPoint ClientOrigin(Handle h) {
    win::Point p{0, 0};
    win::ClientToScreen(h, &p);
    return QPoint(p.x, p.y);
}

class DisplayWindow : public QRasterWindow {
public:
    DisplayWindow(Handle h, Kind kind, QWindow* owner) : handle_(h), kind_(kind) {
        if (kind == Kind::Popup) {
            // Override-redirect: no window manager moves, frames or focuses it.
            setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                     Qt::WindowDoesNotAcceptFocus);
        } else if (kind == Kind::Owned) {
            setFlags(Qt::Dialog);
        }
        if (owner) setTransientParent(owner);
        setTitle(QString::fromLocal8Bit(win::GetWindowText(h).c_str()));
        HoldSize(ClientSize(h));
        // An explicit place: a window manager then keeps it where the os/ window is.
        setGeometry(QRect(ClientOrigin(h), ClientSize(h)));
    }
    Handle handle() const { return handle_; }

    // The display window follows the os/ window's title, place and size.
    void Follow() {
        const QString t = QString::fromLocal8Bit(win::GetWindowText(handle_).c_str());
        if (t != title()) setTitle(t);
        const QSize s = ClientSize(handle_);
        if (s.isValid() && s != size() && s != asked_) {
            asked_ = s;
            HoldSize(s);
            resize(s);
        }
        const QPoint at = ClientOrigin(handle_);
        if (at != position() && (!askedAt_ || at != *askedAt_)) {
            askedAt_ = at;
            setPosition(at);
        }
    }

protected:
    // A window without a sizing frame (a dialog) keeps the size the layer gives it: a window
    // manager then offers no way to resize it and draws no resize handle under it.
    void HoldSize(const QSize& s) {
        const uint32_t style = uint32_t(win::GetWindowLong(handle_, win::GWL_STYLE));
        if (kind_ == Kind::Popup || (style & win::WS_THICKFRAME) || !s.isValid()) return;
        setMinimumSize(s);
        setMaximumSize(s);
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        detail::Blit(p, handle_, e->rect());
    }
    void resizeEvent(QResizeEvent* e) override {
        asked_ = QSize();
        const QSize s = e->size();
        if (s == ClientSize(handle_)) return;
        win::Rect wr;
        win::GetWindowRect(handle_, &wr);
        const QSize c = ClientSize(handle_);
        const int fw = (wr.right - wr.left) - c.width(), fh = (wr.bottom - wr.top) - c.height();
        win::SetWindowPos(handle_, 0, 0, 0, s.width() + fw, s.height() + fh,
                          win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
        win::InvalidateRect(handle_, nullptr, true);
    }
    void moveEvent(QMoveEvent* e) override {
        // A window manager may place a window elsewhere than asked (or the user drags it):
        // the os/ window moves with it, so that what it places by its screen coordinates
        // (menus, lists, dialogs) lands where it shows.
        askedAt_.reset();
        if (kind_ == Kind::Popup || !isVisible()) return;
        const QPoint now = e->pos(), at = ClientOrigin(handle_);
        if (now == at) return;
        win::Rect wr;
        win::GetWindowRect(handle_, &wr);
        win::SetWindowPos(handle_, 0, wr.left + now.x() - at.x(), wr.top + now.y() - at.y(), 0, 0,
                          win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    }
    void closeEvent(QCloseEvent* e) override {
        // The os/ window decides; its destruction takes this window away.
        e->ignore();
        win::PostMessage(handle_, win::WM_CLOSE, 0, 0);
    }
    void focusInEvent(QFocusEvent*) override {
        // A window disabled under a modal dialog of the layer is not made active: the dialog
        // stays so (a click on the owner, or a focus change that came late, would take the
        // dialog's keys to its disabled owner). One disabled with no dialog over it is the
        // owner of the display's own dialog, enabled again as that dialog closes.
        Handle h = handle_;
        for (int depth = 0; depth < 8 && !win::IsWindowEnabled(h); ++depth) {
            const Handle popup = win::GetLastActivePopup(h);
            if (popup == h) break;
            h = popup;
        }
        if (h != handle_) {
            if (win::IsWindowEnabled(h) && win::GetActiveWindow() != h) win::SetActiveWindow(h);
            return;
        }
        win::BringWindowToTop(handle_);
        win::SetActiveWindow(handle_);
        if (!win::GetFocus() || !IsInside(win::GetFocus())) win::SetFocus(handle_);
    }
    void mouseMoveEvent(QMouseEvent* e) override { Move(e->position().toPoint()); }
    void mousePressEvent(QMouseEvent* e) override { Button(e, true); }
    void mouseReleaseEvent(QMouseEvent* e) override { Button(e, false); }
    void wheelEvent(QWheelEvent* e) override {
        HoldModifiers(e->modifiers());
        Move(e->position().toPoint());
        const int d = e->angleDelta().y();
        if (d) win::input::Wheel(d);
    }
    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

private:
    bool IsInside(Handle h) const {
        for (; h; h = win::GetParent(h))
            if (h == handle_) return true;
        return false;
    }
    void Move(const QPoint& client) {
        win::BringWindowToTop(handle_);
        win::Point p{client.x(), client.y()};
        win::ClientToScreen(handle_, &p);
        win::input::MouseMove(p.x, p.y);
    }
    void Button(QMouseEvent* e, bool down) {
        win::input::Button b;
        if (!ButtonOf(e->button(), &b)) return;
        HoldModifiers(e->modifiers());
        Move(e->position().toPoint());
        win::input::MouseButton(b, down);
    }
    void Key(QKeyEvent* e, bool down) {
        const uint8_t vk = VirtualKey(e->key());
        HoldModifiers(e->modifiers(), vk);
        if (vk) {
            win::input::Key(vk, down);
        } else if (down && !e->text().isEmpty()) {
            // Characters without a key code of their own arrive as characters.
            const QByteArray bytes = e->text().toLocal8Bit();
            win::input::Chars(std::string(bytes.constData(), size_t(bytes.size())));
        }
    }

    Handle handle_;
    Kind kind_;
    QSize asked_;
    std::optional<QPoint> askedAt_;
};

struct Presenter {
    std::map<Handle, std::unique_ptr<DisplayWindow>> windows;
    std::set<Handle> askedToPaint;   // shown windows never drawn on, invalidated once
    DoneProc done = nullptr;
    intptr_t param = 0;
} g_present;

DisplayWindow* TopOf(Handle h) {
    while (h && win::GetParent(h)) h = win::GetParent(h);
    auto it = g_present.windows.find(h);
    return it == g_present.windows.end() ? nullptr : it->second.get();
}

// A painted window asks its display window to show the part it covers.
void OnPainted(Handle h) {
    DisplayWindow* d = TopOf(h);
    if (!d) return;
    // A painted window exposes its children: one never drawn on (made or shown without a
    // change of its own) would show nothing.
    for (Handle c = win::GetFirstChild(h); c; c = win::GetNextSibling(c))
        if (win::IsWindowVisible(c) && !os::gdi::HasWindowSurface(c)) win::InvalidateRect(c, nullptr, true);
    // A child's frame lies on its parent's surface: its whole window shows again.
    win::Point base{0, 0};
    win::ClientToScreen(d->handle(), &base);
    if (h == d->handle()) {
        d->update(QRect(QPoint(0, 0), ClientSize(h)));
        return;
    }
    win::Rect wr;
    win::GetWindowRect(h, &wr);
    d->update(QRect(wr.left - base.x, wr.top - base.y, wr.right - wr.left, wr.bottom - wr.top));
}

void AskUndrawn(Handle h, int depth) {
    if (depth > 64) return;
    for (Handle c = win::GetFirstChild(h); c; c = win::GetNextSibling(c)) {
        if (!win::IsWindowVisible(c)) continue;
        if (!os::gdi::HasWindowSurface(c) && g_present.askedToPaint.insert(c).second) win::InvalidateRect(c, nullptr, true);
        AskUndrawn(c, depth + 1);
    }
}

// The display window of a visible top-level os/ window, made (after its owner's, which
// it stays above) or brought up to date.
DisplayWindow* Show(Handle h, int depth) {
    auto it = g_present.windows.find(h);
    if (it != g_present.windows.end()) {
        it->second->Follow();
        return it->second.get();
    }
    QWindow* owner = nullptr;
    if (depth < 8)
        if (Handle o = win::GetOwner(h)) {
            while (win::GetParent(o)) o = win::GetParent(o);
            if (o != h && win::IsWindowVisible(o)) owner = Show(o, depth + 1);
        }
    auto& d = g_present.windows[h];
    d = std::make_unique<DisplayWindow>(h, KindOf(h), owner);
    d->show();
    win::InvalidateRect(h, nullptr, true);
    return d.get();
}

// Display windows for the visible top-level os/ windows, none for the others.
void Sync() {
    std::vector<Handle> tops = win::TopLevelWindows();
    for (auto it = g_present.windows.begin(); it != g_present.windows.end();) {
        const Handle h = it->first;
        const bool keep = win::IsWindow(h) && win::IsWindowVisible(h);
        it = keep ? std::next(it) : g_present.windows.erase(it);
    }

    for (Handle h : tops)
        if (win::IsWindowVisible(h)) Show(h, 0);
    // A window shown after its parent last painted (a page's controls shown by the page)
    // has nothing on its surface yet: it paints once, whoever showed it.
    for (auto it = g_present.askedToPaint.begin(); it != g_present.askedToPaint.end();)
        it = win::IsWindow(*it) ? std::next(it) : g_present.askedToPaint.erase(it);
    for (const auto& [h, d] : g_present.windows) AskUndrawn(h, 0);
    detail::WriteWindowList();
}

// One round: the layer's messages, then the display windows follow.
// A `done` that answered true inside a dialog's loop ends the run once the dialogs ended.
bool g_quitAfterDialogs = false;

void Round(QTimer* timer) {
    if (Terminating() && g_ending.closeAsked) {
        g_ending.closeAsked = false;
        for (Handle h : win::TopLevelWindows()) win::PostMessage(h, win::WM_CLOSE, 0, 0);
    }
    win::Message m;
    for (int n = 0; n < 10000 && win::PeekMessage(&m); ++n) {
        // A modeless dialog's keys (Enter, Escape, Tab) go through its dialog manager first,
        // as the caller's loop of a modeless dialog does.
        win::HWND dialog = 0;
        for (win::HWND h = m.window; h && !dialog; h = win::GetParent(h))
            if (os::dialog::IsDialog(h)) dialog = h;
        if (dialog && os::dialog::IsDialogMessage(dialog, m)) continue;
        win::TranslateMessage(m);
        win::DispatchMessage(m);
    }
    Sync();
    if (g_quitAfterDialogs || (g_present.done && g_present.done(g_present.param))) {
        // Windows that ended inside `done` (a dialog's run) go first: left, they would
        // answer the quit's close request with their own close and keep the loop going.
        Sync();
        // exit, not quit: quit first asks every display window to close, and a window whose
        // os/ window is still shown refuses (its close is the os/ window's to decide), which
        // left the loop waiting for ever
        QCoreApplication::exit(0);
        return;
    }
    // Wake for the next timer, and now and then for what the display's events posted.
    const int64_t next = win::NextTimerDelay();
    timer->start(int(next < 0 || next > 15 ? 15 : next));
}

// A modal dialog runs its own loop inside a round: each turn of it is a round of its own,
// so the display shows the dialog, its input arrives and the caller's script goes on.
bool DialogTurn(win::HWND) {
    // A termination ends the dialog as its Cancel; the rounds then ask the windows to close.
    if (Terminating()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Sync();
    if (!g_quitAfterDialogs && g_present.done && g_present.done(g_present.param)) g_quitAfterDialogs = true;
    if (win::NextTimerDelay() != 0) usleep(2000);
    return true;
}

bool XServerAnswers(const std::string& display) {
    // ":N" or ":N.S" is the local socket; other forms are left to the platform to try.
    if (display.empty() || display[0] != ':') return !display.empty();
    const std::string number = display.substr(1, display.find('.') == std::string::npos ? std::string::npos
                                                                                          : display.find('.') - 1);
    const std::string path = "/tmp/.X11-unix/X" + number;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        close(fd);
        return false;
    }
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

} // namespace

namespace detail {
bool Ending() { return Terminating(); }
QWindow* DisplayWindowOf(win::HWND h) { return TopOf(h); }
void SyncDisplay() { Sync(); }
void ReleaseWithheldKeys() {
    // The releases of the keys that opened the dialog (the O of Ctrl+O, Enter) went to the
    // dialog: the layer lets go of every key but the modifiers the keyboard still holds.
    for (int vk = win::VK_BACK; vk < 0xFF; ++vk) {
        const bool modifier = vk == win::VK_SHIFT || vk == win::VK_CONTROL || vk == win::VK_MENU ||
                              (vk >= win::VK_LSHIFT && vk <= win::VK_LSHIFT + 5);   // their left and right keys
        if (!modifier && win::GetAsyncKeyState(vk) < 0) win::input::Key(uint8_t(vk), false);
    }
    HoldModifiers(QGuiApplication::queryKeyboardModifiers());
}
void ForeignDialogTurn() {
    // The layer's messages go on as under a modal dialog of its own; the display's modality
    // keeps the user's input from the windows below.
    win::Message m;
    for (int n = 0; n < 10000 && win::PeekMessage(&m); ++n) {
        win::TranslateMessage(m);
        win::DispatchMessage(m);
    }
    DialogTurn(0);
}
} // namespace detail

bool DisplayAvailable() {
    const char* platform = getenv("QT_QPA_PLATFORM");
    if (platform && *platform && strncmp(platform, "xcb", 3) != 0) return true;
    const char* display = getenv("DISPLAY");
    if (display && XServerAnswers(display)) return true;
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return !platform && wayland && *wayland;
}

namespace {

// The display opened by Prepare, kept until the run ends.
struct OpenDisplay {
    std::unique_ptr<QApplication> app;
    struct sigaction oldTerm{}, oldInt{};
} g_display;

// The threads of the process now; 0 when they cannot be counted.
size_t ThreadCount() {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return ec ? 0 : n;
}

// The process's threads before the toolkit started its own.
size_t g_threadsBefore = 0;

// The accessibility bridge's bus thread is told to end only when its global object is
// destroyed at exit, and may still be ending while the handlers after it run (the sanitizers'
// leak check, which stops every thread, among them). Registered before that object exists,
// this runs after its destruction and waits a bounded while for the toolkit's threads to go.
void AwaitToolkitThreads() {
    for (int i = 0; i < 200 && g_threadsBefore && ThreadCount() > g_threadsBefore; ++i) usleep(5000);
}

void CloseDisplay() {
    os::dialog::SetDialogPresenter({});
    os::dialog::SetFilePresenter({});
    os::dialog::SetPresenter({});
    os::menu::SetPopupPresenter({});
    win::SetPaintHook(nullptr);
    g_present.windows.clear();
    g_present.askedToPaint.clear();
    g_present.done = nullptr;
    sigaction(SIGTERM, &g_display.oldTerm, nullptr);
    sigaction(SIGINT, &g_display.oldInt, nullptr);
    g_display.app.reset();
    g_ending = EndingState{};
    g_terminate = 0;
}

} // namespace

bool Prepare() {
    if (g_display.app) return true;
    if (!DisplayAvailable()) return false;
    static int argc = 1;
    static char name[] = "vxhost";
    static char* argv[] = {name, nullptr};
    static bool awaiting = false;
    if (!awaiting) {
        g_threadsBefore = ThreadCount();
        awaiting = std::atexit(AwaitToolkitThreads) == 0;
    }
    // Widgets for the display's own file dialog.
    g_display.app = std::make_unique<QApplication>(argc, argv);
    g_display.app->setQuitOnLastWindowClosed(false);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->geometry();
        win::SetScreenRect(win::Rect{0, 0, std::max(g.width(), 1024), std::max(g.height(), 768)});
    }
    os::clock::UseWallClock();
    struct sigaction sa{};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &g_display.oldTerm);
    sigaction(SIGINT, &sa, &g_display.oldInt);
    win::SetPaintHook(OnPainted);
    g_quitAfterDialogs = false;
    // From here on a box or a dialog shows and waits, start-up's as much as the loop's.
    os::dialog::SetDialogPresenter(DialogTurn);
    os::dialog::SetFilePresenter(detail::PresentFileDialog);
    os::dialog::SetPresenter(detail::PresentMessageBox);
    os::menu::SetPopupPresenter(DialogTurn);
    return true;
}

void Close() {
    if (g_display.app) CloseDisplay();
}

int Run(DoneProc done, intptr_t param) {
    if (!Prepare()) return 1;
    g_present.done = done;
    g_present.param = param;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&timer] { Round(&timer); });
    timer.start(0);
    g_display.app->exec();
    CloseDisplay();
    return 0;
}

} // namespace os::present
