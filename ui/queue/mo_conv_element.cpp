/*
 * Implements one conversion-queue row that any thread may update but only the render thread draws.
 * Setters change the row's model, colours, path or selection under lock_ and raise a stale flag or
 * bump the model's revision; none of them touches a widget. On the render thread, OnCreate builds
 * the widgets and fonts. Each OnPaint copies a WidgetState out under the lock, applies it to the
 * widgets with the lock released, then lays out and draws the name, status and time texts under
 * the lock. The UI-thread handlers copy what they need under the lock and call the application
 * hooks only after releasing it.
 */
#include "ui/queue/mo_conv_element.h"

#include "convert/convert_for_device.h"
#include "convert/device_presets.h"
#include "gl/layout.h"
#include "platform/app_version.h"
#include "platform/micro_clock.h"
#include "platform/string_helpers.h"
#include "platform/text_encoding.h"
#include "widgets/gfx_button.h"
#include "widgets/label.h"
#include "widgets/progress_bar.h"
#include "widgets/skin.h"
#include "widgets/widget_draw.h"

namespace {

// Layout of a row, in pixels from its top-left corner.
constexpr int kBarX = 339;
// In advanced mode the bar gives up kBarGapBeforeSettings plus the settings picture's width, and
// the state label moves left by that width, so both stay clear of the settings button (see
// BuildWidgets).
constexpr int kBarWidth = 237;
constexpr int kBarGapBeforeSettings = 10;
constexpr int kStateX = 578;
constexpr int kStateRightMargin = 582;
constexpr int kStateGapBeforeSettings = 2;
constexpr int kStateAdvancedRightMargin = 568;
constexpr int kStateExtraHeight = 7;
constexpr int kSettingsRightMargin = 3;
constexpr int kStatusX = 343;
constexpr int kStatusGapAboveBar = 3;
constexpr int kTimeX = 531;
constexpr int kTimeAdvancedX = 501;
constexpr int kNameRaise = 2;
// The status and time texts use the name's font size divided by this ratio and truncated; for
// example, a 15-pixel name font gives 10-pixel small text.
constexpr float kSmallTextRatio = 1.5f;

constexpr uint32_t kTextBlack = RowRgba(0, 0, 0, 255);

// The colours the row starts with.
constexpr uint32_t kProgressColour1 = RowRgba(190, 203, 213, 255);
constexpr uint32_t kProgressColour2 = RowRgba(101, 185, 255, 255);
constexpr uint32_t kCloseHoverColour = RowRgba(184, 194, 210, 255);
constexpr uint32_t kClosePressedColour = RowRgba(152, 195, 255, 255);

// Every widget callback gets the row back as its user pointer, because BuildWidgets registers
// `this` with each widget.
MoConvElement *RowOf(void *user) {
    return static_cast<MoConvElement *>(user);
}

// Free functions that match the widgets' callback types; each forwards to the row's UI-thread
// handler and ignores the window, button and point arguments.
void CloseClicked(GLWindow *, int, const Point *, int, void *row) {
    RowOf(row)->OnCloseClick();
}
void StatusClicked(GLWindow *, int, const Point *, int, void *row) {
    RowOf(row)->OnStatusClick();
}
void StatusEntered(GLWindow *, void *row) {
    RowOf(row)->OnStatusEnter();
}
void StatusLeft(GLWindow *, void *row) {
    RowOf(row)->OnStatusLeave();
}
void SettingsClicked(GLWindow *, int, const Point *, int, void *row) {
    RowOf(row)->OnSettingsClick();
}

// The time text ends in a line feed, which the fonts would draw as a box.
std::string Visible(const std::string &text) {
    // Only one trailing line feed is dropped, so "12 min\n" becomes "12 min"; an empty text stays
    // empty.
    return !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
}

// ImageRect holds two corners, so a size is the far corner minus the near one.
int Width(const ImageRect &rect) {
    return rect.x1 - rect.x;
}
int Height(const ImageRect &rect) {
    return rect.y1 - rect.y;
}

}  // namespace

// The clock starts as TimeGetTime and the four colours start from the constants above; the colour
// setters can change the colours later.
MoConvElement::MoConvElement()
    : clock_(&TimeGetTime),
      colours_{kProgressColour1, kProgressColour2, kCloseHoverColour, kClosePressedColour} {}

MoConvElement::MoConvElement(int x, int y, int width, int height, GLWindow *parent)
    : MoConvElement() {
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

MoConvElement::~MoConvElement() = default;

// clock_ is atomic and read without the row lock, which is why SetProgress and ShowPaused read the
// time before they take lock_. The null check falls back to TimeGetTime, although SetClock never
// stores null.
uint32_t MoConvElement::Now() const {
    const Clock clock = clock_.load();
    return clock ? clock() : TimeGetTime();
}

// ---- any thread ----

void MoConvElement::SetFileName(const std::string &path) {
    ZLockGuard hold(lock_);
    path_ = path;
    // Measuring needs the render thread's font: the next paint shortens the name.
    nameStale_ = true;
}

std::string MoConvElement::GetSourcePath() const {
    ZLockGuard hold(lock_);
    return path_;
}

void MoConvElement::SetProgress(float value) {
    // The time is read before the lock so the clock call never runs under lock_; the model
    // receives the value together with the progress.
    const uint32_t now = Now();
    ZLockGuard hold(lock_);
    model_.SetProgress(value, now);
}

float MoConvElement::GetProgress() const {
    ZLockGuard hold(lock_);
    return model_.Progress();
}

bool MoConvElement::IsComplete() const {
    // Only a value of 1 or more counts, so the negative end-state codes listed in job_outcome.h
    // never make a row complete.
    return GetProgress() >= 1.0f;
}

void MoConvElement::SetStatusText(const std::string &text) {
    ZLockGuard hold(lock_);
    model_.SetStatusText(text);
}

void MoConvElement::SetStatusText(const char *text) {
    // A null pointer becomes an empty text, which clears the status line.
    SetStatusText(std::string(text ? text : ""));
}

void MoConvElement::SetReportText(const std::string &text) {
    ZLockGuard hold(lock_);
    model_.SetReportText(text);
}

void MoConvElement::ShowPaused(bool paused) {
    const uint32_t now = Now();
    ZLockGuard hold(lock_);
    model_.ShowPaused(paused, now);
}

void MoConvElement::DisableSettingsButton() {
    ZLockGuard hold(lock_);
    model_.DisableSettings();
}

// Every colour setter ends here. The member pointer picks which of the four colours changes, and
// widgetsStale_ makes the next paint push the colours even when the model's revision has not
// moved.
void MoConvElement::SetColour(uint32_t Colours::*which, uint32_t rgba) {
    ZLockGuard hold(lock_);
    colours_.*which = rgba;
    widgetsStale_ = true;
}

void MoConvElement::SetProgressColour1(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColour(&Colours::progress1, RowRgba(r, g, b, a));
}
void MoConvElement::SetProgressColour2(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColour(&Colours::progress2, RowRgba(r, g, b, a));
}
void MoConvElement::SetCloseHoverColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColour(&Colours::closeHover, RowRgba(r, g, b, a));
}
void MoConvElement::SetClosePressedColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    SetColour(&Colours::closePressed, RowRgba(r, g, b, a));
}
void MoConvElement::SetProgressColour1(const uint32_t *rgba) {
    // A null pointer leaves the colour as it was; the same holds for the three setters below.
    if (rgba) SetColour(&Colours::progress1, *rgba);
}
void MoConvElement::SetProgressColour2(const uint32_t *rgba) {
    if (rgba) SetColour(&Colours::progress2, *rgba);
}
void MoConvElement::SetCloseHoverColour(const uint32_t *rgba) {
    if (rgba) SetColour(&Colours::closeHover, *rgba);
}
void MoConvElement::SetClosePressedColour(const uint32_t *rgba) {
    if (rgba) SetColour(&Colours::closePressed, *rgba);
}

TrackChoice MoConvElement::GetTrackChoice() const {
    ZLockGuard hold(lock_);
    return selection_.choice;
}

QueueRowTrackSelection MoConvElement::GetTrackSelection() const {
    ZLockGuard hold(lock_);
    return selection_;
}

void MoConvElement::SetTrackSelection(const QueueRowTrackSelection &selection) {
    ZLockGuard hold(lock_);
    selection_ = selection;
}

void MoConvElement::SetCloseHook(CloseHook hook, void *user) {
    ZLockGuard hold(lock_);
    closeHook_ = hook;
    closeUser_ = user;
}

void MoConvElement::SetClock(Clock clock) {
    // Written without the lock because clock_ is atomic and Now() reads it lock-free.
    clock_ = clock ? clock : &TimeGetTime;
}

QueueRowModel MoConvElement::GetModel() const {
    ZLockGuard hold(lock_);
    return model_;
}

std::wstring MoConvElement::GetShownName() const {
    ZLockGuard hold(lock_);
    return shownName_;
}

ZLabel *MoConvElement::GetStateLabel() const {
    ZLockGuard hold(lock_);
    return widgets_.label;
}

ZProgressBar *MoConvElement::GetProgressBar() const {
    ZLockGuard hold(lock_);
    return widgets_.bar;
}

ZSimpleGfxButton *MoConvElement::GetCloseButton() const {
    ZLockGuard hold(lock_);
    return widgets_.close;
}

ZGfxButton *MoConvElement::GetSettingsButton() const {
    ZLockGuard hold(lock_);
    return widgets_.settings;
}

// ---- render thread ----

void MoConvElement::OnCreate(GLWindow *, GLCamera *) {
    const QueueRowHooks hooks = GetQueueRowHooks();
    const QueueRowAppSkin skin = GetQueueRowAppSkin();
    // advancedMode is an optional hook; a missing hook counts as basic mode, as it does in
    // OnStatusClick.
    const bool advanced = hooks.advancedMode && hooks.advancedMode();
    // Built before the row lock is taken: a window's constructor takes the window-manager
    // lock, which comes first.
    const Widgets widgets = BuildWidgets(advanced, skin);

    ZLockGuard hold(lock_);
    widgets_ = widgets;
    const std::string font = GetSkinFontName();
    nameFontSize_ = GetSkinFontSize();
    nameText_.SetFont(font.c_str(), nameFontSize_, 0);
    nameText_.SetColor(&kTextBlack);
    const int smallSize = static_cast<int>(static_cast<float>(nameFontSize_) / kSmallTextRatio);
    statusText_.SetInitialFont(font, smallSize);
    statusText_.SetColour(kTextBlack);
    statusText_.Create();
    timeText_.SetInitialFont(font, smallSize);
    timeText_.SetColour(kRowStateColour);
    timeText_.Create();

    const int barHeight = ZProgressBar::GetSkinSize().second;
    // Places the status and time boxes just above the vertically centred bar. For example, with
    // the 38-pixel row, a 10-pixel bar and 10-pixel small text: (38 - 10) / 2 - 3 - 10 = 1.
    textTop_ = (GetSize().second - barHeight) / 2 - kStatusGapAboveBar - statusText_.FontSize();
    timeLeftX_ = advanced ? kTimeAdvancedX : kTimeX;

    created_ = true;
    // SetFileName may have raised this flag before the fonts existed; resetting it from path_
    // skips layout when no path was ever given.
    nameStale_ = !path_.empty();
    // Forces the first paint to push the full state to the new widgets even when the model's
    // revision equals appliedRevision_.
    widgetsStale_ = true;
}

MoConvElement::Widgets MoConvElement::BuildWidgets(bool advanced, const QueueRowAppSkin &skin) {
    Widgets out;
    const auto [w, h] = GetSize();
    // Without the application skin's picture there is no settings button, and no room is kept.
    const bool settingsButton = advanced && skin.HasSettingsButton();
    const int settingsWidth = settingsButton ? Width(skin.settingsUp) : 0;
    const int settingsHeight = settingsButton ? Height(skin.settingsUp) : 0;

    const int barHeight = ZProgressBar::GetSkinSize().second;
    // For example, a settings picture 20 pixels wide makes the advanced bar 237 - 10 - 20 = 207
    // pixels.
    const int barWidth = advanced ? kBarWidth - kBarGapBeforeSettings - settingsWidth : kBarWidth;
    out.bar = new ZProgressBar(kBarX, (h - barHeight) / 2, barWidth, barHeight, this);

    const auto [closeWidth, closeHeight] = ZSimpleGfxButton::GetSkinSize();
    out.close =
        new ZSimpleGfxButton(w - closeWidth, (h - closeHeight) / 2, closeWidth, closeHeight, this);
    out.close->SetClickCallback(CloseClicked, this);

    const int stateHeight = GetSkinFontSize() + kStateExtraHeight;
    const int stateX = advanced ? kStateX - settingsWidth - kStateGapBeforeSettings : kStateX;
    // In basic mode the label runs up to the close button less a fixed margin; a 20-pixel close
    // button gives 667 - 20 - 582 = 65 pixels.
    const int stateWidth = advanced ? w - closeWidth - settingsWidth - kStateAdvancedRightMargin
                                    : w - closeWidth - kStateRightMargin;
    out.label = new ZLabel(stateX, (h - stateHeight) / 2, stateWidth, stateHeight, this);
    out.label->SetClickCallback(StatusClicked, this);
    out.label->SetMouseEnterCallback(StatusEntered, this);
    out.label->SetMouseLeaveCallback(StatusLeft, this);

    if (!settingsButton) return out;
    out.settings = new ZGfxButton(
        skin.texture, &skin.settingsUp, w - kSettingsRightMargin - closeWidth - settingsWidth,
        (h - settingsHeight) / 2 + 1, settingsWidth, settingsHeight, this, &skin.settingsDown);
    out.settings->SetClickCallback(SettingsClicked, this);
    return out;
}

bool MoConvElement::TakeWidgetStateLocked(WidgetState *out) {
    // There is nothing to hand on before the widgets exist, or when no colour setter ran and the
    // model's revision equals the one last applied.
    if (!created_ || (!widgetsStale_ && appliedRevision_ == model_.Revision())) return false;
    // The revision is recorded under the same lock as the copy, so a setter that runs after this
    // copy bumps the revision and is picked up at the next paint.
    appliedRevision_ = model_.Revision();
    widgetsStale_ = false;
    out->state = model_.StateText();
    out->stateColour = model_.StateColour();
    out->barValue = model_.BarValue();
    out->barTint = model_.BarTint();
    out->colours = colours_;
    out->settingsEnabled = model_.SettingsEnabled();
    // The status and time texts are not widgets, so they are set here under the lock, and only
    // when the model's text changed; an unchanged text is not converted again.
    if (statusShown_ != model_.StatusLine()) {
        statusShown_ = model_.StatusLine();
        statusText_.Set(Utf8OrLatin1ToWString(statusShown_));
    }
    if (timeShown_ != model_.TimeText()) {
        timeShown_ = model_.TimeText();
        timeText_.Set(Utf8OrLatin1ToWString(Visible(timeShown_)));
    }
    return true;
}

void MoConvElement::ApplyToWidgets(const WidgetState &state) {
    const Widgets &w = widgets_;  // written only on this thread, in OnCreate
    // The label is told only when its text or colour changes; the bar and close-button colours are
    // set on every state taken.
    if (labelShown_ != state.state || labelColourShown_ != state.stateColour) {
        labelShown_ = state.state;
        labelColourShown_ = state.stateColour;
        w.label->SetText(labelShown_);
        w.label->SetTextColour(&labelColourShown_);
    }
    w.bar->SetValue(state.barValue);
    w.bar->SetBackColour(&state.barTint);
    w.bar->SetColour1(&state.colours.progress1);
    w.bar->SetColour2(&state.colours.progress2);
    w.close->SetHoverColour(&state.colours.closeHover);
    w.close->SetPressedColour(&state.colours.closePressed);
    // Basic mode has no settings button, so it may be null.
    if (w.settings && w.settings->IsEnabled() != state.settingsEnabled)
        w.settings->SetEnabled(state.settingsEnabled);
}

void MoConvElement::LayOutNameLocked() {
    // The name is measured once per SetFileName or OnCreate, not on every frame.
    if (!nameStale_) return;
    nameStale_ = false;
    const std::wstring name = Utf8OrLatin1ToWString(GetFileName(path_));
    // The measuring callback uses nameText_'s font, so the name is shortened to fit 330 pixels in
    // the font set in OnCreate.
    shownName_ = ShortenToWidth(name, kNameMaxWidth, [this](const std::wstring &text) {
        return nameText_.TextWidthW(text);
    });
    const auto [w, h] = GetSize();
    // Centres the name vertically, then raises it by kNameRaise. For example, a 15-pixel font in
    // the 38-pixel row gives (38 - 15) / 2 - 2 = 9 with integer division.
    const float nameTop = static_cast<float>((h - nameFontSize_) / 2 - kNameRaise);
    namePos_ = TextPosFromPixels(static_cast<float>(nameText_.TextWidthW(shownName_)),
                                 static_cast<float>(nameFontSize_), static_cast<float>(w),
                                 static_cast<float>(h), 0.0f, nameTop);
}

void MoConvElement::LayOutTextsLocked() {
    const auto [w, h] = GetSize();
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float top = static_cast<float>(textTop_);
    // Both texts share the top textTop_. The status line starts at kStatusX and the time text at
    // timeLeftX_; Prepare passes in the measured width and font size, which are turned into a
    // screen position.
    statusText_.Prepare([&](int textWidth, int fontSize) {
        return TextPosFromPixels(static_cast<float>(textWidth), static_cast<float>(fontSize), fw,
                                 fh, static_cast<float>(kStatusX), top);
    });
    timeText_.Prepare([&](int textWidth, int fontSize) {
        return TextPosFromPixels(static_cast<float>(textWidth), static_cast<float>(fontSize), fw,
                                 fh, static_cast<float>(timeLeftX_), top);
    });
}

void MoConvElement::OnPaint(GLWindow *, GLCamera *, int) {
    WidgetState state;
    bool changed = false;
    {
        ZLockGuard hold(lock_);
        if (!created_) return;
        changed = TakeWidgetStateLocked(&state);
    }
    // The widgets paint right after their parent, so they show this state in this frame.
    if (changed) ApplyToWidgets(state);

    // The lock is taken again because the name, status and time fields are shared with the setters
    // that change them under lock_.
    ZLockGuard hold(lock_);
    LayOutNameLocked();
    LayOutTextsLocked();
    if (!shownName_.empty()) {
        nameText_.AddTranslation(namePos_.x, namePos_.y, 0.0f);
        nameText_.Draw(shownName_);
    }
    statusText_.Draw();
    timeText_.Draw();
}

// ---- UI thread ----

void MoConvElement::OnCloseClick() {
    // The hook and its user are copied under the lock and the hook is called with no lock held, so
    // a hook that calls back into the row does not block on lock_.
    CloseHook hook = nullptr;
    void *user = nullptr;
    {
        ZLockGuard hold(lock_);
        hook = closeHook_;
        user = closeUser_;
    }
    if (hook) hook(this, user);
}

void MoConvElement::OnStatusClick() {
    std::string report, path;
    bool offerMail = false;
    {
        ZLockGuard hold(lock_);
        // Only a row with a report reacts to a click on its state.
        if (!model_.HasReport()) return;
        report = model_.ReportText();
        offerMail = model_.OffersMail();
        path = path_;
    }
    const QueueRowHooks hooks = GetQueueRowHooks();
    if (!hooks.report) return;
    // The report hook's answer decides whether to mail: only a nonzero answer, with mailing
    // offered and a mail hook present, goes on to compose the mail.
    const int send = hooks.report(report, offerMail);
    if (!offerMail || send == 0 || !hooks.mail) return;

    // The mail facts are gathered after the report hook returns, so the device and modes are the
    // ones current at the moment of sending.
    ErrorMailFacts facts;
    facts.version = VersionText();
    facts.deviceId = GetSelectedDeviceId();
    facts.deviceModel = GetDeviceModelText(facts.deviceId);
    facts.advancedMode = hooks.advancedMode && hooks.advancedMode();
    facts.audioSyncMode = hooks.audioSyncMode && hooks.audioSyncMode();
    facts.sourcePath = path;
    hooks.mail(ComposeErrorMail(facts, report));
}

void MoConvElement::OnStatusEnter() {
    ZLockGuard hold(lock_);
    model_.SetStateHovered(true);
}

void MoConvElement::OnStatusLeave() {
    ZLockGuard hold(lock_);
    model_.SetStateHovered(false);
}

void MoConvElement::OnSettingsClick() {
    QueueRowSettingsRequest request;
    {
        ZLockGuard hold(lock_);
        // Once DisableSettingsButton has run, clicks do nothing, even while the button still looks
        // enabled until the next paint.
        if (!model_.SettingsEnabled()) return;
        request.sourcePath = path_;
        request.selection = selection_;
    }
    const QueueRowHooks hooks = GetQueueRowHooks();
    if (!hooks.openSettings) return;
    const QueueRowAppSkin skin = GetQueueRowAppSkin();
    request.x = kSettingsWindowX;
    request.y = kSettingsWindowY;
    // The settings window takes the size of the application skin's background picture.
    request.width = Width(skin.background);
    request.height = Height(skin.background);
    request.popupCreate = hooks.popupCreate;
    request.popupDestroy = hooks.popupDestroy;
    // The settings window reports back through OnSettingsClosed, with this row passed as its user
    // pointer.
    request.result = &MoConvElement::OnSettingsClosed;
    request.resultUser = this;
    hooks.openSettings(request);
}

void MoConvElement::OnSettingsClosed(const QueueRowTrackSelection &selection, void *row) {
    // A null row drops the result; otherwise SetTrackSelection stores the selection under the row
    // lock.
    if (row) RowOf(row)->SetTrackSelection(selection);
}
