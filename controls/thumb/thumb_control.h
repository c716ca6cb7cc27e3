// The thumbnail control: one picture of every page of the document a bound view shows, as
// the items of a list ("Page %d"), a highlight frame on the current page, a click going to
// the page, and the layout and page-picture choice kept in the engine's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ctl_support.h"
#include "os/activex.h"
#include "os/window.h"
#include "thumb.h"

namespace vx::thumb {

using os::com::HRESULT;
using os::window::HWND;

enum : uint32_t { kMenuHorizontal = 1446, kMenuVertical = 1447, kMenuMosaic = 1448, kMenuPages = 1449 };
inline constexpr int32_t kLabelHeight = 16, kGap = 4;

// The cell of a picture from the available width and height, the page's aspect ratio and
// the layout (1 horizontal, 2 vertical, 3 mosaic), less the scroll-arrow allowances.
struct Cell {
    int32_t width, height;
};
Cell CellSize(int32_t width, int32_t height, double aspect, int32_t layout, int32_t arrowX, int32_t arrowY);

class Thumbnail final : public os::activex::Control, public os::com::InfoDispatch<IQuorelThumbnail> {
public:
    explicit Thumbnail(os::com::IUnknown* outer);
    OS_COM_FORWARD_UNKNOWN

    static int live;
    HRESULT BindToViewControl(os::com::IDispatch* view) override;
    HRESULT ControlInfo(os::com::Variant* info) override;
    HRESULT AboutBox() override;
    HRESULT Activate(HWND parent, const os::window::Rect& rect) override;
    HRESULT Deactivate() override;
    HWND Window() override { return window_; }

    // What the tests read.
    const std::vector<std::string>& Items() const { return items_; }
    int32_t Current() const { return current_; }
    int32_t Layout() const { return layout_; }
    int32_t Pictures() const { return pictures_; }
    int32_t Builds() const { return builds_; }
    Cell CellNow() const { return cell_; }
    os::Handle Image(int32_t item) const { return item >= 0 && size_t(item) < images_.size() ? images_[size_t(item)] : 0; }
    os::window::Rect ItemBounds(int32_t item) const;
    void Command(uint32_t id);

protected:
    ~Thumbnail() override;
    void* LookupOwn(const os::com::IID& iid) override;

private:
    static intptr_t Proc(HWND window, uint32_t message, uintptr_t wp, intptr_t lp);
    intptr_t Handle(uint32_t message, uintptr_t wp, intptr_t lp);
    OBJ_Object* Docwin() const;
    OBJ_Object* CurrentPage() const;
    double Aspect() const;
    Cell CellOfClient() const;
    void Build(Cell cell);
    void DropImages();
    void Paint();
    void Frame(os::Handle dc, int32_t item);
    void Click(int32_t x, int32_t y);
    void Menu(int32_t x, int32_t y);
    void Size(int32_t cx, int32_t cy);
    void Timer();
    void ScrollTo(int32_t item);

    ctl::EngineStart start_;
    os::com::IDispatch* view_ = nullptr; // one reference
    uint32_t docwinId_ = 0;
    HWND window_ = 0;
    std::vector<os::Handle> images_;
    std::vector<std::string> items_;
    bool haveList_ = false;
    Cell cell_{0, 0};
    int32_t layout_ = 1, pictures_ = 1;
    int32_t current_ = -1;
    bool clickPending_ = false, timerPending_ = false;
    int32_t lastWidth_ = 0, lastHeight_ = 0;
    int32_t scroll_ = 0;
    int32_t builds_ = 0;
};

HRESULT RegisterThumbnail();

} // namespace vx::thumb
