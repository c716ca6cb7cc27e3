// The file dialogs while presenting: the display's own file dialog (Qt's, in its widget
// form, so no desktop service is asked) with the caller's folder, name and filter list,
// modal over the owner's window. Its answer fills the same record a headless answer does.
#include "present_files.h"
#include "present_boxes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/window.h"

namespace os::present::detail {
namespace {

namespace win = os::window;
namespace dlg = os::dialog;

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string Utf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

} // namespace

std::vector<std::pair<std::string, std::string>> FilterPairs(const char* list) {
    std::vector<std::pair<std::string, std::string>> out;
    // Pairs of texts up to an empty one; at most 256 pairs of at most 4 KiB each are read.
    for (const char* p = list; p && *p && out.size() < 256;) {
        std::string name(p, strnlen(p, 4096));
        p += name.size() + 1;
        std::string pattern(p, strnlen(p, 4096));
        p += pattern.size() + 1;
        out.emplace_back(name, pattern);
        if (pattern.empty()) break;
    }
    return out;
}

std::string NameFilter(const std::string& name, const std::string& patterns) {
    // "*.tif;*.tiff" becomes "*.tif *.tiff"; "*.*" is every name, dotted or not.
    std::string qt;
    size_t from = 0;
    while (from <= patterns.size()) {
        const size_t end = std::min(patterns.find(';', from), patterns.size());
        std::string p = patterns.substr(from, end - from);
        while (!p.empty() && p.front() == ' ') p.erase(0, 1);
        while (!p.empty() && p.back() == ' ') p.pop_back();
        if (p == "*.*") p = "*";
        // Characters the filter's syntax uses stay out of a pattern.
        bool plain = !p.empty();
        for (char c : p) plain = plain && c != '(' && c != ')' && c != ' ';
        if (plain) qt += (qt.empty() ? "" : " ") + p;
        from = end + 1;
    }
    if (qt.empty()) qt = "*";
    std::string label = name;
    for (char& c : label)
        if (c == '\n' || c == '\r') c = ' ';
    return label + " (" + qt + ")";
}

bool PresentFileDialog(const dlg::OpenFileName& request, bool save, dlg::FileAnswer* out) {
    if (!out) return false;
    // On the way out after a termination signal the dialog answers as cancelled unseen.
    if (Ending()) {
        *out = dlg::FileAnswer{};
        out->ok = false;
        return true;
    }
    // A folder browser asks with no name buffer.
    const bool folderOnly = !request.file;
    QFileDialog box(nullptr, Text(request.title && *request.title ? request.title : save ? "Save As" : "Open"));
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    const std::string initialDir = request.initialDir && *request.initialDir
                                       ? std::string(request.initialDir)
                                       : std::filesystem::current_path().string();
    box.setDirectory(Text(initialDir));
    const std::vector<std::pair<std::string, std::string>> filters = FilterPairs(request.filter);
    QStringList names;
    if (folderOnly) {
        box.setFileMode(QFileDialog::Directory);
        box.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        for (const auto& [name, patterns] : filters) {
            QString f = Text(NameFilter(name, patterns));
            // Two equal entries would be one in the dialog's list: the index must stay.
            while (names.contains(f)) f += QLatin1Char(' ');
            names << f;
        }
        if (!names.isEmpty()) {
            box.setNameFilters(names);
            const uint32_t index = request.filterIndex;
            box.selectNameFilter(names[index > 0 && index <= uint32_t(names.size()) ? qsizetype(index - 1) : 0]);
        }
        if (save) {
            box.setAcceptMode(QFileDialog::AcceptSave);
            box.setFileMode(QFileDialog::AnyFile);
            box.setOption(QFileDialog::DontConfirmOverwrite, !(request.flags & dlg::OFN_OVERWRITEPROMPT));
        } else {
            box.setAcceptMode(QFileDialog::AcceptOpen);
            box.setFileMode((request.flags & dlg::OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                            : (request.flags & dlg::OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                         : QFileDialog::AnyFile);
        }
        const std::string initial(request.file, strnlen(request.file, request.fileSize));
        if (!initial.empty()) box.selectFile(Text(initial));
        // The default extension is the record's to add (a folder's name typed to go into it
        // must stay a folder's).
    }
    // The name field offers no completion list: that list is a popup that takes the keyboard
    // each time it shows and gives it back as it hides, and the keys of a name typed while it
    // came and went were lost (the field kept "app-1/x.tif" of "/tmp/app-1/x.tif").
    if (QLineEdit* name = box.findChild<QLineEdit*>("fileNameEdit")) name->setCompleter(nullptr);
    // A box that asked just before (Save Changes?) leaves the display first.
    SyncDisplay();
    box.setWindowModality(Qt::ApplicationModal);
    // Above the owner's window, as its dialog.
    win::HWND owner = request.owner && win::IsWindow(request.owner) ? request.owner : win::GetActiveWindow();
    box.winId();
    // Its display window may go while the dialog is up (the owner hidden or destroyed).
    const QPointer<QWindow> parent = DisplayWindowOf(owner);
    if (parent && box.windowHandle()) box.windowHandle()->setTransientParent(parent);
    // Centred over the owner and on its screen, as the layer's own dialogs open: left to the
    // toolkit, it was placed by its first size and grew upwards from there.
    if (parent) {
        box.adjustSize();
        QRect r(QPoint(0, 0), box.size());
        r.moveCenter(parent->geometry().center());
        if (const QScreen* screen = parent->screen()) {
            const QRect a = screen->availableGeometry();
            r.moveLeft(std::max(a.left(), std::min(r.left(), a.right() + 1 - r.width())));
            r.moveTop(std::max(a.top(), std::min(r.top(), a.bottom() + 1 - r.height())));
        }
        box.move(r.topLeft());
    }
    const bool disabled = owner && win::IsWindowEnabled(owner);
    if (disabled) win::EnableWindow(owner, false);
    // Shown, not run in a loop of its own: the rounds go on, and with them the caller's.
    box.show();
    while (box.isVisible()) {
        // A termination signal answers the dialog as cancelled; the rounds then ask the
        // windows to close, as under a box.
        if (Ending()) {
            box.reject();
            break;
        }
        ForeignDialogTurn();
    }
    const bool accepted = box.result() == QDialog::Accepted;
    if (disabled && win::IsWindow(owner)) win::EnableWindow(owner, true);
    ReleaseWithheldKeys();
    // The owner's window is active again before the caller goes on: a focus change that
    // came later would land among the next keys (between an Alt and its letter).
    if (parent && parent->isVisible()) {
        parent->requestActivate();
        for (int i = 0; i < 100 && parent && QGuiApplication::focusWindow() != parent; ++i) ForeignDialogTurn();
    }
    dlg::FileAnswer a;
    a.ok = false;
    if (accepted) {
        const QStringList chosen = box.selectedFiles();
        if (folderOnly) {
            if (!chosen.isEmpty()) a.folder = Utf8(chosen.front());
        } else if (!chosen.isEmpty()) {
            a.folder = Utf8(QFileInfo(chosen.front()).absolutePath());
            for (const QString& c : chosen) {
                const QFileInfo info(c);
                // Names of the one folder go as names; another folder's name whole.
                a.names.push_back(info.absolutePath() == Text(a.folder) ? Utf8(info.fileName()) : Utf8(info.absoluteFilePath()));
            }
            const qsizetype at = names.indexOf(box.selectedNameFilter());
            a.filterIndex = at >= 0 ? uint32_t(at + 1) : 0;
        }
        a.ok = folderOnly ? !a.folder.empty() : !a.names.empty();
    }
    *out = a;
    return true;
}

} // namespace os::present::detail
