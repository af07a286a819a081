// The combo box's drop-down list: opening and closing with their animations, the router's
// button-down hooks borrowed while it is open, the rows, and the list's frame.

#include <algorithm>

#include "widgets/combo_box.h"
#include "widgets/screen.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

constexpr int kRowPadding = 7;  // a row is the font size plus this
constexpr int kFramePixels = 2;
// An upward list overlaps the box by this while it is more than kUpwardSlack short of its
// full height.
constexpr int kUpwardNudge = 2;
constexpr int kUpwardSlack = 8;
// The frame's background reaches this far past the list's sides, so no column stays bare.
constexpr float kFrameOverhang = 0.1f;

void *UserOf(ZComboBox *box) {
    return static_cast<GLWindow *>(box);
}

}  // namespace

// ---- placement ----

int ComboRowHeight(int fontSize) {
    return fontSize + kRowPadding;
}

ComboListPlacement PlaceComboList(const int boxRect[4], int items, int rowHeight,
                                  int screenHeight) {
    ComboListPlacement p;
    p.x = boxRect[0];
    p.width = boxRect[2] - boxRect[0];
    const int longest = rowHeight > 0 ? rowHeight + (screenHeight / 3 / rowHeight) * rowHeight : 0;
    p.height = std::min(items * rowHeight, longest) + kFramePixels;
    p.downward = p.height + boxRect[3] < screenHeight;
    p.y = p.downward ? boxRect[3] : boxRect[1];
    return p;
}

bool ComboListPlacement::Contains(int px, int py) const {
    if (px < x || px > x + width) return false;
    if (downward) return y <= py && py <= y + height;
    return y - height <= py && py <= y;
}

int ComboListPlacement::UpwardTop(int current) const {
    const int nudge = height - kUpwardSlack > current ? kUpwardNudge : 0;
    return y - current + nudge;
}

// ---- the list's life (window-manager lock held) ----

void ZComboBox::OpenListLocked() {
    GLWindowManager::CheckLocked(__func__);
    const std::vector<std::wstring> items = CopyItems();
    if (items.empty()) return;
    int box[4];
    GetScreenRect(box);
    int screenWidth = 0, screenHeight = 0;
    if (box[2] <= box[0] || !GetScreenSize(&screenWidth, &screenHeight)) return;
    std::string fontName;
    int fontSize = 0;
    RowFont(&fontName, &fontSize);
    const int row = ComboRowHeight(fontSize);
    placement_ = PlaceComboList(box, static_cast<int>(items.size()), row, screenHeight);
    open_ = true;

    void *user = UserOf(this);
    list_ = new ZScrollPanel(placement_.x, placement_.y, placement_.width, 1);
    list_->SetScrollMode(ZScrollPanel::kNoBar);
    list_->SetCreateCallback(&OnListCreate, user);
    list_->SetResizeCallback(&OnListResize, user);
    list_->SetPaintCallback(&OnListPaint, user);
    list_->SetScrollCallback(&OnListScroll, user);
    const int indent = GetSkinButtonUpRect().width;
    rows_.clear();
    for (size_t i = 0; i < items.size(); ++i) {
        auto *label = new ZLabel(indent, static_cast<int>(i) * row, placement_.width - indent, row,
                                 items[i], ZLabel::kAlignLeft, list_, fontName, fontSize);
        label->SetMouseEnterCallback(&OnRowEnter, user);
        label->SetMouseLeaveCallback(&OnRowLeave, user);
        label->SetMouseDownCallback(&OnRowDown, user);
        label->SetAltMouseDownCallback(&OnAltRowDown, user);
        rows_.push_back(label);
    }
    list_->UpdateLayout();
    BorrowHooksLocked();
    openAnimation_.SetRange(1.0f, static_cast<float>(placement_.height));
    closeAnimation_.Stop();
    openAnimation_.Start();
}

void ZComboBox::CloseListLocked() {
    GLWindowManager::CheckLocked(__func__);
    ReturnHooksLocked();
    open_ = false;
    if (!list_) return;
    // The bar goes and the rows return to the top before the list shrinks.
    list_->SetScrollMode(ZScrollPanel::kNoBar);
    list_->ScrollTo(0);
    // Shrinks from the height it has, also when it had not finished growing.
    const int height = list_->GetSize().second;
    openAnimation_.Stop();
    closeAnimation_.SetRange(static_cast<float>(height), 1.0f);
    closeAnimation_.Start();
}

void ZComboBox::DestroyListLocked() {
    GLWindowManager::CheckLocked(__func__);
    openAnimation_.Stop();
    closeAnimation_.Stop();
    ReturnHooksLocked();
    open_ = false;
    ZScrollPanel *list = list_;
    list_ = nullptr;
    std::vector<ZLabel *> rows;
    rows.swap(rows_);
    if (!list || !GLWindowManager::IsAlive(list)) return;
    // The list and its rows are deleted by a later frame pass: until then nothing of them may
    // call back into this box, which may be deleted first.
    list->SetCreateCallback(nullptr, nullptr);
    list->SetResizeCallback(nullptr, nullptr);
    list->SetPaintCallback(nullptr, nullptr);
    list->SetScrollCallback(nullptr, nullptr);
    for (ZLabel *row : rows) {
        if (!GLWindowManager::IsAlive(row)) continue;
        row->SetMouseEnterCallback(nullptr, nullptr);
        row->SetMouseLeaveCallback(nullptr, nullptr);
        row->SetMouseDownCallback(nullptr, nullptr);
        row->SetAltMouseDownCallback(nullptr, nullptr);
    }
    list->Destroy();
}

void ZComboBox::BorrowHooksLocked() {
    GLWindowManager::CheckLocked(__func__);
    GLInputRouter *router = GLInputRouter::Current();
    if (!router || hooksBorrowed_) return;
    void *user = UserOf(this);
    // Each pair is swapped in one step, so what is saved is exactly what was replaced.
    do {
        router->GetButtonDownHook(&saved_.fn, &saved_.user);
    } while (!router->CompareAndSetButtonDownHook(saved_.fn, saved_.user, &CloseListHook, user));
    do {
        router->GetAltButtonDownHook(&savedAlt_.fn, &savedAlt_.user);
    } while (!router->CompareAndSetAltButtonDownHook(savedAlt_.fn, savedAlt_.user, &CloseListHook,
                                                     user));
    router_ = router;
    hooksBorrowed_ = true;
}

void ZComboBox::ReturnHooksLocked() {
    GLWindowManager::CheckLocked(__func__);
    if (!hooksBorrowed_) return;
    hooksBorrowed_ = false;
    GLInputRouter *router = GLInputRouter::Current();
    // A router that came with a new environment never held this box's hooks.
    if (!router || router != router_) return;
    // Only over this box's own pair: whatever another owner installed meanwhile stays.
    void *user = UserOf(this);
    router->CompareAndSetButtonDownHook(&CloseListHook, user, saved_.fn, saved_.user);
    router->CompareAndSetAltButtonDownHook(&CloseListHook, user, savedAlt_.fn, savedAlt_.user);
}

// Render thread, from the box's paint.
void ZComboBox::StepAnimationLocked() {
    GLWindowManager::CheckLocked(__func__);
    if (!list_) return;
    float value = 0.0f;
    if (openAnimation_.IsRunning())
        value = openAnimation_.Value();
    else if (closeAnimation_.IsRunning())
        value = closeAnimation_.Value();
    else
        return;
    // The end of the closing animation takes the list with it.
    if (!list_) return;
    const int height = std::max(1, static_cast<int>(value));
    list_->Resize(placement_.width, height);
    if (!placement_.downward) list_->Move(placement_.x, placement_.UpwardTop(height));
}

void ZComboBox::OnAnimationEnd(Animator *animator) {
    GLWindowManager::CheckLocked(__func__);
    if (animator == &closeAnimation_) {
        DestroyListLocked();
        return;
    }
    // Fully open: only now may a bar join the list.
    if (animator == &openAnimation_ && list_) list_->SetScrollMode(listScrollMode_);
}

void ZComboBox::AnimationEnded(Animator *animator, float, void *box) {
    static_cast<ZComboBox *>(box)->OnAnimationEnd(animator);
}

// ---- presses while the list is open (UI thread) ----

ZComboBox *ZComboBox::PinBox(void *user, GLWindowPin &pin) {
    auto *window = static_cast<GLWindow *>(user);
    Guard hold;
    // Still registered under the lock: the frame pass cannot delete it before the pin holds.
    if (!GLWindowManager::IsAlive(window)) return nullptr;
    pin.Pin(window);
    return dynamic_cast<ZComboBox *>(window);
}

void ZComboBox::CloseListHook(int, const POINT *point, int, void *user) {
    if (!point) return;
    GLWindowPin pin;
    if (ZComboBox *box = PinBox(user, pin)) box->PressWhileOpen(*point);
}

void ZComboBox::PressWhileOpen(const POINT &point) {
    Guard hold;
    // A press on the list is the row's to handle.
    if (!hooksBorrowed_ || placement_.Contains(point.x, point.y)) return;
    CloseListLocked();
}

void ZComboBox::ChooseRow(GLWindow *row) {
    int index = -1;
    {
        Guard hold;
        const auto at = std::find(rows_.begin(), rows_.end(), row);
        if (at == rows_.end()) return;
        index = static_cast<int>(at - rows_.begin());
        std::wstring item;
        if (!ItemAt(index, &item)) return;
        StoreText(std::move(item));
        selected_ = index;
        // Closed before the owner hears of it: the callback may run a modal dialog, which
        // must find the router's hooks given back.
        CloseListLocked();
    }
    const auto [fn, user] = SelectionCallback();
    if (fn) fn(this, index, user);
}

void ZComboBox::OnRowDown(GLWindow *row, int button, const Point *, int, void *user) {
    if (!IsPressButton(button, false)) return;
    GLWindowPin pin;
    if (ZComboBox *box = PinBox(user, pin)) box->ChooseRow(row);
}

void ZComboBox::OnAltRowDown(GLWindow *row, int button, const Point *, int, void *user) {
    if (!IsPressButton(button, true)) return;
    GLWindowPin pin;
    if (ZComboBox *box = PinBox(user, pin)) box->ChooseRow(row);
}

void ZComboBox::OnRowEnter(GLWindow *row, void *) {
    static_cast<ZLabel *>(row)->SetBackground(kRowHover[0], kRowHover[1], kRowHover[2]);
}

void ZComboBox::OnRowLeave(GLWindow *row, void *) {
    static_cast<ZLabel *>(row)->SetBackground(0, 0, 0);
}

// ---- the list's frame (render thread, and the scroll callback) ----

void ZComboBox::OnListCreate(GLWindow *, GLCamera *, void *user) {
    OnListScroll(nullptr, 0, user);
}

void ZComboBox::OnListResize(GLWindow *, GLCamera *, void *user) {
    OnListScroll(nullptr, 0, user);
}

void ZComboBox::OnListScroll(ZScrollPanel *, int, void *user) {
    GLWindowPin pin;
    ZComboBox *box = PinBox(user, pin);
    if (!box) return;
    std::lock_guard<std::mutex> hold(box->frameMutex_);
    box->frameDirty_ = true;
}

void ZComboBox::OnListPaint(GLWindow *list, GLCamera *, int, void *user) {
    GLWindowPin pin;
    if (ZComboBox *box = PinBox(user, pin)) box->PaintListFrame(list);
}

void ZComboBox::PaintListFrame(GLWindow *list) {
    if (!ScreenHasGL()) return;
    const float eye = list->GetCamera()->GetEye().y;
    const auto [w, h] = list->GetSize();
    if (w <= 0 || h <= 0) return;
    bool downward = true;
    {
        Guard hold;
        downward = placement_.downward;
    }
    std::lock_guard<std::mutex> hold(frameMutex_);
    if (frameDirty_ || eye != frameEye_ || w != frameWidth_ || h != frameHeight_) {
        const float fh = static_cast<float>(h);
        const uint32_t fill = PackRgba(GetSkinBackRect().colour1);
        const uint32_t edge = PackRgba(GetSkinBackRect().colour2);
        // The background covers the whole visible list, wherever it is scrolled.
        const float s = static_cast<float>(w) / fh + kFrameOverhang;
        const VertexC4ubV2f background[4] = {{fill, -s, eye + 1.0f},
                                             {fill, -s, eye - 1.0f},
                                             {fill, s, eye + 1.0f},
                                             {fill, s, eye - 1.0f}};
        listBackground_.SetVertexData(background, 4, GL_TRIANGLE_STRIP, GL_C4UB_V2F);
        // Three sides: the one against the box stays open.
        const float x = static_cast<float>(w - 1) / fh;
        const float open = downward ? eye + 1.0f : eye - 1.0f;
        const float far = downward ? eye - (1.0f - 1.0f / fh) : eye + (1.0f - 1.0f / fh);
        const VertexC4ubV2f border[4] = {
            {edge, -x, open}, {edge, -x, far}, {edge, x, far}, {edge, x, open}};
        listBorder_.SetVertexData(border, 4, GL_LINE_STRIP, GL_C4UB_V2F);
        frameDirty_ = false;
        frameEye_ = eye;
        frameWidth_ = w;
        frameHeight_ = h;
    }
    listBackground_.Draw();
    listBorder_.Draw();
}

// ---- read-outs ----

bool ZComboBox::IsOpen() const {
    Guard hold;
    return open_;
}

ZScrollPanel *ZComboBox::GetList() const {
    Guard hold;
    return list_;
}

ComboListPlacement ZComboBox::GetListPlacement() const {
    Guard hold;
    return placement_;
}

void ZComboBox::SetAnimationClock(AnimatorClock clock, void *user) {
    openAnimation_.SetClock(clock, user);
    closeAnimation_.SetClock(clock, user);
}
