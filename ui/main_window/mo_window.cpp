/*
 * Builds and paints the popups from the application skin. BuildBackground lays the skin background
 * over the window and makes the close button once. The preferences add the explanation overlay and
 * one check box per kBoxes entry, each checked from its setting. OnCreate and OnResize lay the
 * quads again every time, while the atomic pointers keep the controls from being made twice. A
 * click on the close button reaches Close, which runs Apply once (the preferences copy every box
 * back into its setting) and then destroys the window.
 */
#include "ui/main_window/mo_window.h"

#include "gl/input_router.h"
#include "ui/main_window/app_skin.h"
#include "ui/user_files/settings.h"
#include "widgets/widget_draw.h"

namespace {

// Click callback of a popup's close button (the popup as user value): the left button closes it.
void OnPopupCloseClicked(GLWindow *, int mouseButton, const Point *, int, void *popup) {
    if (mouseButton != kInputButtonLeft || !popup) return;
    static_cast<MoWindow *>(popup)->Close();
}

// The longest caption, "Remux when possible", needs 170 pixels in the skin font at its size;
// the boxes are a little wider so no caption is cut at its last letter.
constexpr int kCheckBoxWidth = 200;

// One check box: its top-left corner in window pixels, its caption, and the AppSettings member it
// mirrors as 0 or 1.
struct BoxPlace {
    int x, y;
    const char *caption;
    std::atomic<int32_t> AppSettings::*setting;
};

// In MoSettingsWindow::Box order.
constexpr BoxPlace kBoxes[MoSettingsWindow::kBoxCount] = {
    {20, 30, "Send to iTunes", &AppSettings::send_itunes},
    {362, 30, "Remux when possible", &AppSettings::remux},
    {20, 91, "Force audio sync", &AppSettings::audio_sync},
    {362, 91, "Advanced mode", &AppSettings::advanced},
};

}  // namespace

// ---- MoWindow ----

MoWindow::MoWindow() = default;

MoWindow::~MoWindow() = default;

void MoWindow::CreateAt(int x, int y, int width, int height) {
    Create(GL_RGBA, width, height, false, true, true, nullptr);
    Move(x, y);
}

void MoWindow::SetSkinQuad(GLTex *quad, const TexCoords &tex) {
    SetWindowQuad(quad, tex, aspect_);
    quad->ShareTexture(GetAppSkinTexture());
}

void MoWindow::BuildBackground() {
    if (!IsAppSkinLoaded()) return;
    const AppSkin &skin = GetAppSkin();
    // Taken before the quad is laid, since SetWindowQuad fits the picture to this aspect; a resize
    // takes it again.
    aspect_ = GetAspect();
    SetSkinQuad(&background_, AppSkinTexCoords(skin.background));
    // The background is laid on every resize, but the close button is made only the first time.
    if (closeButton_.load()) return;
    auto *close =
        new ZGfxButton(GetAppSkinTexture(), &skin.closeUp, 0, 0, AppSkinRectWidth(skin.closeUp),
                       AppSkinRectHeight(skin.closeUp), this, &skin.closeDown);
    close->SetClickCallback(OnPopupCloseClicked, this);
    closeButton_ = close;
}

void MoWindow::OnCreate(GLWindow *, GLCamera *) {
    BuildBackground();
}

void MoWindow::OnResize(GLWindow *, GLCamera *) {
    BuildBackground();
}

void MoWindow::DrawBackground() {
    if (IsAppSkinLoaded()) background_.Draw();
}

void MoWindow::OnPaint(GLWindow *, GLCamera *, int) {
    DrawBackground();
}

void MoWindow::Close() {
    // exchange returns the old flag, so any later call finds true and returns before Apply or
    // Destroy.
    if (closed_.exchange(true)) return;
    Apply();
    Destroy();
}

// ---- MoSettingsWindow ----

MoSettingsWindow::MoSettingsWindow(int x, int y, int width, int height) {
    CreateAt(x, y, width, height);
}

MoSettingsWindow::~MoSettingsWindow() = default;

void MoSettingsWindow::Build() {
    BuildBackground();
    if (!IsAppSkinLoaded()) return;
    SetSkinQuad(&info_, AppSkinTexCoords(GetAppSkin().infoText));
    // The first box stands for all four, since the loop makes them together: after that, a resize
    // only lays the overlay again.
    if (boxes_[0].load()) return;
    const AppSettings &settings = GetAppSettings();
    const int height = GetSkinCheckBoxHeight();
    for (int i = 0; i < kBoxCount; ++i) {
        const BoxPlace &place = kBoxes[i];
        auto *box = new ZCheckBox(place.x, place.y, kCheckBoxWidth, height, place.caption, this);
        box->SetCaptionBlack();
        // Any non-zero setting, not only 1, shows as checked.
        box->SetChecked((settings.*place.setting).load() != 0);
        boxes_[i] = box;
    }
}

void MoSettingsWindow::OnCreate(GLWindow *, GLCamera *) {
    Build();
}

void MoSettingsWindow::OnResize(GLWindow *, GLCamera *) {
    Build();
}

void MoSettingsWindow::OnPaint(GLWindow *, GLCamera *, int) {
    if (!IsAppSkinLoaded()) return;
    DrawBackground();
    info_.Draw();
}

void MoSettingsWindow::Apply() {
    AppSettings &settings = GetAppSettings();
    for (int i = 0; i < kBoxCount; ++i) {
        const ZCheckBox *box = boxes_[i].load();
        // A box not yet made leaves its setting as it was.
        if (box) (settings.*kBoxes[i].setting) = box->IsChecked() ? 1 : 0;
    }
}

ZCheckBox *MoSettingsWindow::GetCheckBox(Box box) const {
    // Values outside the enum's boxes, kBoxCount included, give null.
    return box >= 0 && box < kBoxCount ? boxes_[box].load() : nullptr;
}
