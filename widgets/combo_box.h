#pragma once
// ZComboBox: a drop-down list box. A skinned bar (the combo back piece stretched as a 3-slice
// strip) with the button picture at its left edge and the chosen text beside it. A press opens
// a list below the box, or above it when the screen has no room below: a top-level scroll panel
// of label rows that grows from 1 pixel to its full height in 250 ms and shrinks back in 150 ms
// when it closes. While the list is open the box borrows the input router's button-down hooks
// (both pointer sets), so that a press anywhere outside the list closes it; the same press then
// goes on to the window under the pointer. A press on a row chooses it at once, on the press.
//
// How the list closes: a press outside it, a press on the box, a press on a row, and at once
// (without the shrinking) when the box is disabled, hidden or destroyed, or when Select comes
// while the list is shrinking. Every way puts the router's hooks back, and only over the box's
// own hooks: a pair someone else installed meanwhile stays.
//
// The selection callback runs with no lock of the toolkit held, on the thread that chose: the
// UI thread for a row, the caller's thread for Select. It may open a modal dialog: by then a
// chosen row has closed the list and given the hooks back.
//
// Threads and locks: items may be added, removed and selected from any thread (the items lock);
// the shown text, its colour and the box's pictures are guarded by the text lock; the list, its
// rows, the open state and the borrowed hooks by the window-manager lock, which the render
// thread holds while it paints and runs the animations. The list's frame is built and drawn on
// the render thread under the frame lock. Lock order: window-manager lock, scroll-panel list
// lock, text lock, items lock, frame lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gl/animation.h"
#include "gl/gl_obj.h"
#include "gl/gl_tex.h"
#include "gl/input_router.h"
#include "gl/layout.h"
#include "platform/z_lock.h"
#include "widgets/label.h"
#include "widgets/pressable.h"
#include "widgets/scroll_panel.h"
#include "widgets/skin.h"
#include "widgets/widget_text.h"

// Where a drop-down list goes, in screen pixels. `y` is the box's bottom for a list that opens
// downward and the box's top for one that opens upward.
struct ComboListPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool downward = true;

    // The press lies on the list at its full height (edges inclusive).
    bool Contains(int px, int py) const;
    // The top of an upward list while it is `current` pixels high: it grows up from the box.
    int UpwardTop(int current) const;
};

// A row is the font size plus 7 pixels high.
int ComboRowHeight(int fontSize);
// The list for `items` rows under or over a box with the screen rectangle {left, top, right,
// bottom}: at most a third of the screen of whole rows plus one, plus a 2-pixel frame.
ComboListPlacement PlaceComboList(const int boxRect[4], int items, int rowHeight, int screenHeight);

class GLWindowPin;

class ZComboBox : public ZPressable {
public:
    using SelectionFn = void (*)(ZComboBox *box, int index, void *user);

    static constexpr uint32_t kOpenMs = 250;
    static constexpr uint32_t kCloseMs = 150;
    // The hover background of a row, (0, g, b, a) as ZLabel::SetBackground takes it.
    static constexpr uint8_t kRowHover[3] = {120, 200, 180};

    // No text, no window.
    ZComboBox();
    // A null text means none; UTF-8 that does not convert gives none.
    ZComboBox(int x, int y, int width, int height, const char *text, GLWindow *parent);
    ZComboBox(int x, int y, int width, int height, const std::string &text, GLWindow *parent);
    // With a font of its own (a file and a pixel size) for the text and the rows.
    ZComboBox(int x, int y, int width, int height, const char *fontName, int fontSize,
              GLWindow *parent);
    ZComboBox(int x, int y, int width, int height, const std::string &fontName, int fontSize,
              GLWindow *parent);
    // Render thread (the frame pass): closes the list at once and gives the hooks back.
    ~ZComboBox() override;

    // Hiding or disabling closes the list at once.
    void SetVisible(bool visible) override;
    void SetEnabled(bool enabled) override;
    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;
    void OnMouseDown(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnAltMouseDown(GLWindow *window, int button, const Point &local, int modifiers) override;

    // A null or empty text, or UTF-8 that does not convert, adds nothing.
    virtual void AddItem(const std::wstring &text);
    virtual void AddItem(const wchar_t *text);
    virtual void AddItem(const std::string &text);
    virtual void AddItem(const char *text);
    // Nothing for an index out of range; the selected index stays as it was.
    virtual void RemoveItem(int index);
    // Empty for an index out of range.
    virtual std::string GetItemText(int index) const;
    virtual std::wstring GetItemTextW(int index) const;
    // Shows the item and calls the selection callback; nothing for an index out of range.
    virtual void Select(int index);
    virtual int GetSelected() const { return selected_.load(); }
    // The list's scroll mode once it has opened (ZScrollPanel modes); above 2 is ignored.
    virtual void SetListScrollMode(int mode);

    int GetItemCount() const;
    void SetSelectionCallback(SelectionFn fn, void *user);
    // The shown text; null means none, UTF-8 that does not convert changes nothing.
    void SetText(const wchar_t *text);
    void SetText(const std::wstring &text);
    void SetText(const char *text);
    void SetText(const std::string &text);
    std::string GetText() const;
    std::wstring GetTextW() const;
    // Kept at half alpha while the box is disabled. The packed form takes R, G, B, A bytes.
    void SetTextColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetTextColour(const uint32_t *rgba);

    // The list is open or opening (the button shows its pressed picture).
    bool IsOpen() const;
    // The list window, open or closing, or null. Render thread or with the window-manager lock
    // held: the render thread deletes it once it has closed.
    ZScrollPanel *GetList() const;
    ComboListPlacement GetListPlacement() const;
    // The animations' millisecond clock; null restores the process clock. Set it before the
    // first press.
    void SetAnimationClock(AnimatorClock clock, void *user);

    // The router's button-down hook (both pointer sets) while the list is open; the box as
    // user value. Closes the list for a press outside it.
    static void CloseListHook(int button, const POINT *point, int modifiers, void *user);

    static const SkinRect &GetSkinBackRect();
    static const SkinRect &GetSkinButtonUpRect();
    static const SkinRect &GetSkinButtonDownRect();
    // The skin button's height, 22 before the skin is loaded.
    static int GetSkinButtonHeight();

private:
    struct HookPair {
        InputButtonHook fn = nullptr;
        void *user = nullptr;
    };

    void Init(int x, int y, int width, int height, std::wstring text, GLWindow *parent);
    void StoreText(std::wstring text);
    bool ItemAt(int index, std::wstring *out) const;
    std::vector<std::wstring> CopyItems() const;
    // The font the rows are drawn in: the box's own when it has a usable one, else the skin's.
    void RowFont(std::string *name, int *size) const;
    void Pressed();
    std::pair<SelectionFn, void *> SelectionCallback() const;

    // The list; window-manager lock held.
    void OpenListLocked();
    void CloseListLocked();
    void DestroyListLocked();
    void BorrowHooksLocked();
    void ReturnHooksLocked();
    void StepAnimationLocked();
    void PressWhileOpen(const POINT &point);
    void ChooseRow(GLWindow *row);
    void OnAnimationEnd(Animator *animator);

    // Render thread, text lock held.
    void BuildQuadsLocked(int w, int h, float a);
    void PrepareTextLocked(int w, int h, float a);
    // Render thread: the list's background and border, built for the list's eye and size.
    void PaintListFrame(GLWindow *list);

    static ZComboBox *PinBox(void *user, GLWindowPin &pin);
    static void OnListCreate(GLWindow *list, GLCamera *camera, void *box);
    static void OnListResize(GLWindow *list, GLCamera *camera, void *box);
    static void OnListPaint(GLWindow *list, GLCamera *camera, int pass, void *box);
    static void OnListScroll(ZScrollPanel *list, int position, void *box);
    static void OnRowEnter(GLWindow *row, void *box);
    static void OnRowLeave(GLWindow *row, void *box);
    static void OnRowDown(GLWindow *row, int button, const Point *local, int modifiers, void *box);
    static void OnAltRowDown(GLWindow *row, int button, const Point *local, int modifiers,
                             void *box);
    static void AnimationEnded(Animator *animator, float finalValue, void *box);

    // The text lock.
    mutable ZLock textLock_;
    WidgetText text_;
    bool quadsDirty_ = true;
    GLTex back_, buttonUp_, buttonDown_;  // render thread, text lock

    // The items lock.
    mutable std::mutex itemsMutex_;
    std::vector<std::wstring> items_;

    std::atomic<int> selected_{-1};
    std::atomic<int> listScrollMode_{ZScrollPanel::kBarWhenNeeded};
    mutable std::mutex callbackMutex_;  // a leaf: guards the selection callback pair only
    SelectionFn selection_ = nullptr;
    void *selectionUser_ = nullptr;

    // The window-manager lock.
    bool open_ = false;
    ZScrollPanel *list_ = nullptr;
    std::vector<ZLabel *> rows_;
    ComboListPlacement placement_;
    bool hooksBorrowed_ = false;
    GLInputRouter *router_ = nullptr;
    HookPair saved_, savedAlt_;
    Animator openAnimation_, closeAnimation_;

    // The frame lock.
    std::mutex frameMutex_;
    GLObj listBackground_, listBorder_;
    bool frameDirty_ = true;
    float frameEye_ = 0.0f;
    int frameWidth_ = 0, frameHeight_ = 0;
};
