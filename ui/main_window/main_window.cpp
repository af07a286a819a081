/*
 * Builds the main window on the render thread and draws what is not a window of its own.
 * BuildMainWindow loads the pictures and skins, creates the queue panel, destination combo, device
 * strip, category tabs and buttons, then hands the controls to main_controls and the queue.
 * DrawMainOverlay paints the background, texts, drop frame and chosen folder each frame and steps
 * the strip's slide; OnMainWindowClose takes it all down. State lives in one never-freed object:
 * the overlay belongs to the render thread, the folder text sits behind its own mutex, the window
 * parts behind the window-manager lock, and the flags and hooks are atomics.
 */
#include "ui/main_window/main_window.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "gl/gl_env.h"
#include "gl/gl_obj.h"
#include "gl/input_router.h"
#include "gl/layout.h"
#include "gl/text.h"
#include "gl/text_static.h"
#include "gl/texture_size.h"
#include "platform/app_folders.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/string_helpers.h"
#include "platform/text_encoding.h"
#include "ui/main_window/app_skin.h"
#include "ui/main_window/device_icons.h"
#include "ui/main_window/device_strip.h"
#include "ui/main_window/main_controls.h"
#include "ui/main_window/mo_window.h"
#include "ui/main_window/popups.h"
#include "ui/main_window/pref_button.h"
#include "ui/main_window/queue_controller_hooks.h"
#include "ui/preview/preview_player.h"
#include "ui/queue/queue_controller.h"
#include "ui/queue/queue_row_hooks.h"
#include "ui/queue/queue_services.h"
#include "ui/user_files/settings.h"
#include "widgets/skin.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

// Places on the 800 x 485 window, in pixels from its top-left corner.
constexpr int kPanelX = 43, kPanelY = 284, kPanelWidth = 714, kPanelHeight = 159;
constexpr int kComboX = 108, kComboY = 244, kComboWidth = 140;
constexpr int kFolderBackX0 = 255, kFolderBackY0 = 244, kFolderBackX1 = 588, kFolderBackY1 = 266;
constexpr int kStripY = 31;
constexpr int kTabWidth = 80;
constexpr int kSaveToX = 45, kSaveToY = 255;
constexpr int kFolderTextX = 264, kFolderTextY = 253;
constexpr int kStartBottomGap = 10;
constexpr int kPrefX = 654, kPrefY = 245, kPrefWidth = 104;
constexpr int kInfoRightGap = 4, kInfoBottomGap = 2;
constexpr int kHintFontSize = 18;
constexpr uint8_t kHintColour[4] = {0, 0, 80, 255};
constexpr uint8_t kThumbDragColour[4] = {184, 194, 210, 255};
constexpr uint8_t kFrameColour[4] = {0, 255, 0, 180};
// Eight lines of two vertices each: four vertical (two per side edge) and four horizontal, which
// BuildFrame fills exactly.
constexpr int kFrameVertices = 16;
// What "..." stands in front of once a text is shortened.
const wchar_t *const kEllipsis = L"...";
// Must equal the length of kEllipsis: ElideTextLeft stops once the text is no longer than this,
// which guarantees its loop ends.
constexpr size_t kEllipsisLength = 3;
// Each round drops four characters from the front and puts the three-character ellipsis back, so
// the text shrinks by one per round; "abcdefgh" becomes "...efgh", then "...fgh", and the previous
// ellipsis is always among the dropped characters.
constexpr size_t kElideStep = 4;

// What the render thread draws itself; built by BuildMainWindow, freed by OnMainWindowClose.
struct Overlay {
    // The window size until BuildMainWindow reads the context's; aspect maps pixel x onto the
    // -aspect..aspect range that the text positions use.
    float width = kMainWindowWidth, height = kMainWindowHeight, aspect = 1.0f;
    GLTex background;
    GLTex folderBackground;
    GLTex infoImage;  // the Info button's two halves
    GLText saveTo;
    // The centre of the text in screen units, not its left edge.
    ScreenPos saveToPos;
    GLTextStatic hint;
    ScreenPos hintPos;
    GLObj frame;
};

// The chosen folder beside the destination chooser; everything under the folder-text lock.
struct FolderText {
    GLTextStatic text;
    std::wstring shown;
    // Pixel width of `shown` after eliding; 0 while nothing is shown.
    int width = 0;
    ScreenPos position;
    // Copied from the overlay so that SetFolderText can place the text from any thread without
    // touching the render thread's overlay.
    float screenWidth = kMainWindowWidth, screenHeight = kMainWindowHeight;
};

struct MainWindowState {
    std::unique_ptr<Overlay> overlay;  // render thread

    std::mutex folderLock;
    std::unique_ptr<FolderText> folder;  // folderLock

    // The window-manager lock.
    MainWindowParts parts;

    // Passed to the combo as callback data; while true, OnDestinationChanged takes the stored
    // chosen folder instead of opening the dialog.
    std::atomic<bool> restoring{true};
    // Set only while the controls are enabled (ShowDropFrame); read by every frame.
    std::atomic<bool> dropFrame{false};
    std::atomic<void (*)()> infoHook{nullptr};
    // Null means the desktop folder dialog.
    std::atomic<FolderPicker> picker{nullptr};
};

// Never destroyed: a late click or frame still finds it.
MainWindowState &W() {
    static MainWindowState *state = new MainWindowState();
    return *state;
}

// Fails when the dialog fails or returns no path; only the first path is used.
bool PickFolderWithDialog(const std::string &start, std::string *folder) {
    std::vector<std::string> results;
    if (!OpenFileDialog(results, start.c_str(), kChooseFolderTitle, 1, 0, nullptr) ||
        results.empty())
        return false;
    *folder = results.front();
    return true;
}

// The dialog starts where the outputs go now, so that the user moves on from there; with
// outputs beside their sources there is no such folder and the dialog picks its own start.
bool PickFolder(std::string *folder) {
    const std::string start = GetAppSettings().GetDestinationFolder();
    FolderPicker picker = W().picker.load();
    return picker ? picker(start, folder) : PickFolderWithDialog(start, folder);
}

std::string WithSlash(const std::string &folder) {
    // An empty folder stays empty rather than going through AddTrailingSlash.
    return folder.empty() ? folder : AddTrailingSlash(folder);
}

// The whole picture of a texture over a pixel rectangle of the screen.
void PlacePicture(GLTex *quad, const Overlay &o, float x0, float y0, float x1, float y1) {
    const ImageRect all{0, 0, static_cast<int32_t>(quad->GetImageWidth()),
                        static_cast<int32_t>(quad->GetImageHeight())};
    // Both the texture's and the image's sizes go in, so the coordinates cover the image even when
    // the texture is larger than it.
    const TexCoords tex = ImageRectTexCoords(all, quad->GetTextureWidth(), quad->GetTextureHeight(),
                                             quad->GetImageHeight());
    const ScreenPos topLeft = PixelToScreen(o.width, o.height, x0, y0);
    const ScreenPos bottomRight = PixelToScreen(o.width, o.height, x1, y1);
    SetPictureQuad(quad, tex, topLeft.x, bottomRight.x, bottomRight.y, topLeft.y);
}

// A two-pixel frame along the window's edges, as eight lines.
void BuildFrame(Overlay *o) {
    const float w = o->width, h = o->height;
    const uint32_t colour = PackRgba(kFrameColour);
    // Two vertical lines per side edge at half-pixel x, two horizontal lines per top and bottom
    // edge at whole-pixel y: a frame two pixels thick.
    const float xs[4] = {0.5f, 1.5f, w - 0.5f, w - 1.5f};
    const float ys[4] = {0.0f, 1.0f, h - 1.0f, h - 2.0f};
    VertexC4ubV2f lines[kFrameVertices];
    int n = 0;
    auto add = [&](float px, float py) {
        const ScreenPos p = PixelToScreen(w, h, px, py);
        lines[n++] = {colour, p.x, p.y};
    };
    // Vertical lines span the full height and horizontal ones the full width, so the corners
    // overlap.
    for (float x : xs) {
        add(x, 0.0f);
        add(x, h);
    }
    for (float y : ys) {
        add(0.0f, y);
        add(w, y);
    }
    o->frame.SetVertexData(lines, kFrameVertices, GL_LINES, GL_C4UB_V2F);
}

void BuildTexts(Overlay *o) {
    const std::string font = GetSkinFontName();
    const int size = GetSkinFontSize();
    o->hint.SetFont(font.c_str(), kHintFontSize, 0);
    o->hint.SetColorRGBA(kHintColour[0], kHintColour[1], kHintColour[2], kHintColour[3]);
    // One pixel below the middle: for a height of 485, -(242 + 1) / 485 is about -0.501.
    o->hintPos = {0.0f, -(std::floor(o->height / 2.0f) + 1.0f) / o->height};
    o->saveTo.SetFont(font.c_str(), size, 0);
    const int width = o->saveTo.TextWidthW(kSaveToText);
    // The text's centre, so that its left edge is at kSaveToX.
    o->saveToPos = {-o->aspect + (2.0f * kSaveToX + width) * o->aspect / o->width,
                    1.0f - 2.0f * kSaveToY / o->height};

    MainWindowState &m = W();
    std::lock_guard<std::mutex> hold(m.folderLock);
    // A fresh folder text replaces any earlier one; SetFolderText calls made before this point
    // found no folder text and did nothing.
    m.folder = std::make_unique<FolderText>();
    m.folder->text.SetFont(font.c_str(), size, 0);
    m.folder->screenWidth = o->width;
    m.folder->screenHeight = o->height;
}

// Shows the chosen folder beside the chooser (an empty text shows nothing).
void SetFolderText(const std::string &folder) {
    MainWindowState &m = W();
    // Converted before taking the lock, so the lock covers only the folder text itself.
    std::wstring text = Utf8OrLatin1ToWString(folder);
    std::lock_guard<std::mutex> hold(m.folderLock);
    FolderText *f = m.folder.get();
    if (!f) return;
    // Cleared first, so an empty folder leaves nothing shown and DrawMainOverlay skips both the
    // text and its background.
    f->shown.clear();
    f->width = 0;
    if (text.empty()) return;
    // Keeps the end of the path, measured in the folder font, within kFolderTextMaxWidth.
    f->width = ElideTextLeft(&text, kFolderTextMaxWidth,
                             [f](const std::wstring &t) { return f->text.TextWidthW(t); });
    f->shown = std::move(text);
    const float a = f->screenWidth / f->screenHeight;
    f->position = {-a + (2.0f * kFolderTextX + f->width) * a / f->screenWidth,
                   1.0f - 2.0f * kFolderTextY / f->screenHeight};
}

ZScrollPanel *BuildQueuePanel() {
    GLWindowManager::Guard hold;
    auto *panel = new ZScrollPanel(kPanelX, kPanelY, kPanelWidth, kPanelHeight);
    const uint32_t drag = PackRgba(kThumbDragColour);
    panel->SetThumbDragColour(&drag);
    panel->SetScrollMode(ZScrollPanel::kAlwaysBar);
    panel->UpdateLayout();
    return panel;
}

ZComboBox *BuildDestinationCombo() {
    MainWindowState &m = W();
    ZComboBox *combo = nullptr;
    {
        GLWindowManager::Guard hold;
        combo = new ZComboBox(kComboX, kComboY, kComboWidth, GetSkinComboButtonHeight(),
                              static_cast<const char *>(nullptr), nullptr);
        // The combo hands &m.restoring back to OnDestinationChanged on every selection.
        combo->SetSelectionCallback(OnDestinationChanged, &m.restoring);
        combo->SetListScrollMode(ZScrollPanel::kNoBar);
        for (const char *item : kDestinationItems) combo->AddItem(item);
    }
    // A damaged file may hold any number; a chosen folder that was never stored cannot be
    // shown either.
    const AppSettings &settings = GetAppSettings();
    int dest = settings.dest;
    // Values outside kDestMovies..kDestChosenFolder fall back to Movies.
    if (dest < kDestMovies || dest > kDestChosenFolder) dest = kDestMovies;
    if (dest == kDestChosenFolder && settings.GetDestPath().empty()) dest = kDestMovies;
    // Set around Select so that, when Select runs the callback, the stored folder is restored
    // rather than a dialog opened.
    m.restoring = true;
    combo->Select(dest);
    m.restoring = false;
    return combo;
}

ZTabPanel *BuildCategoryTabs(int screenWidth) {
    const std::vector<std::string> names = GetDeviceCategoryNames();
    if (names.empty()) return nullptr;
    const int n = static_cast<int>(names.size());
    ZTabPanel *tabs = nullptr;
    {
        GLWindowManager::Guard hold;
        // Centred: three tabs on a window 800 wide start at (800 - 240) / 2 = 280.
        tabs = new ZTabPanel((screenWidth - kTabWidth * n) / 2, kTabWidth * n, GetSkinTabHeight());
        for (const std::string &name : names) tabs->AddTab(name, kTabWidth);
        tabs->SetTabCallback(OnCategoryTabChanged, nullptr);
    }
    const int page = GetAppSettings().last_page;
    // An out-of-range saved page leaves the default tab and the strip at offset 0; a valid one
    // jumps the strip straight to its page without a slide.
    if (page >= 0 && page < n) {
        tabs->Select(page);
        ScrollDeviceIconStrip(-static_cast<float>(page) * static_cast<float>(screenWidth));
    }
    return tabs;
}

// Start and Pause share their place above the bottom edge; only advanced mode shows Start.
void BuildStartPause(const Overlay &o, ZGfxButton **start, ZGfxButton **pause) {
    const AppSkin &skin = GetAppSkin();
    GLTex *texture = GetAppSkinTexture();
    auto make = [&](const AppSkinRect &up, const AppSkinRect &down) {
        const int w = AppSkinRectWidth(up), h = AppSkinRectHeight(up);
        // Centred horizontally with the bottom edge kStartBottomGap above the window's bottom;
        // Start and Pause share this place and only their visibility tells them apart.
        auto *button =
            new ZGfxButton(texture, &up, (static_cast<int>(o.width) - w) / 2,
                           static_cast<int>(o.height) - h - kStartBottomGap, w, h, nullptr, &down);
        button->SetClickCallback(OnStartPauseClicked, nullptr);
        return button;
    };
    GLWindowManager::Guard hold;
    *start = make(skin.startUp, skin.startDown);
    *pause = make(skin.pauseUp, skin.pauseDown);
    (*start)->SetVisible(GetAppSettings().advanced != 0);
    (*pause)->SetVisible(false);
    (*pause)->SetEnabled(false);
}

MoPrefButton *BuildPreferencesButton() {
    GLWindowManager::Guard hold;
    auto *button =
        new MoPrefButton(kPrefX, kPrefY, kPrefWidth, AppSkinRectHeight(GetAppSkin().settingsUp));
    button->SetClickCallback(OnPreferencesClicked, nullptr);
    return button;
}

// Without its picture the window has no Info button.
ZGfxButton *BuildInfoButton(Overlay *o) {
    // With no picture there is no button, and the window parts hold null for it.
    if (!o->infoImage.LoadFromFile(DataFolder() + "btnhelp.zpg")) return nullptr;
    const int iw = static_cast<int>(o->infoImage.GetImageWidth());
    const int ih = static_cast<int>(o->infoImage.GetImageHeight());
    // The picture holds two halves side by side; the button is half as wide, so for a width of 64
    // the normal face is 0..32 and the pressed one 32..64.
    const ImageRect normal{0, 0, iw / 2, ih};
    const ImageRect pressed{iw / 2, 0, iw, ih};
    GLWindowManager::Guard hold;
    auto *button = new ZGfxButton(
        &o->infoImage, &normal, static_cast<int>(o->width) - iw / 2 - kInfoRightGap,
        static_cast<int>(o->height) - ih - kInfoBottomGap, iw / 2, ih, nullptr, &pressed);
    button->SetClickCallback(OnInfoButtonClicked, nullptr);
    return button;
}

void HandSkinToRows() {
    const AppSkin &skin = GetAppSkin();
    QueueRowAppSkin rows;
    // Rows get no texture when the application skin failed to load.
    rows.texture = IsAppSkinLoaded() ? GetAppSkinTexture() : nullptr;
    rows.settingsUp = skin.videoSettingsUp;
    rows.settingsDown = skin.videoSettingsDown;
    rows.background = skin.background;
    SetQueueRowAppSkin(rows);
}

}  // namespace

void BuildMainWindow(void *) {
    GLEnv *env = GLEnv::Current();
    // Without a context nothing is built and the overlay stays null, so DrawMainOverlay draws
    // nothing.
    if (!env || !env->HasContext()) return;
    MainWindowState &m = W();
    m.overlay = std::make_unique<Overlay>();
    Overlay &o = *m.overlay;
    // A non-positive size from the context falls back to the default window size.
    o.width = static_cast<float>(env->width > 0 ? env->width : kMainWindowWidth);
    o.height = static_cast<float>(env->height > 0 ? env->height : kMainWindowHeight);
    o.aspect = o.width / o.height;
    const int screenWidth = static_cast<int>(o.width);
    const std::string data = DataFolder();

    // Everything is flat and drawn back to front: no depth buffer.
    GLSetClearColorOnly();
    env->SetDepthTest(false);
    if (GLCamera *camera = GLCamera::Default()) {
        camera->MarkDirty();
        camera->Apply();
    }
    // Textures may keep their own sizes only when the driver says so, and the skin's pieces are
    // placed by those sizes: decided before anything is loaded.
    SetNonPowerOfTwoAllowed(ProbeNonPowerOfTwo());

    BuildFrame(&o);
    if (o.background.LoadFromFile(data + "desk.zpg"))
        PlacePicture(&o.background, o, 0, 0, o.width, o.height);
    // Loaded before the texts and widgets, which take the skin's font, combo height and tab
    // height.
    LoadSkin(data + "skin_gfx.xml");
    BuildTexts(&o);

    ZScrollPanel *panel = BuildQueuePanel();
    ZComboBox *combo = BuildDestinationCombo();
    if (o.folderBackground.LoadFromFile(data + "bg_path.zpg"))
        PlacePicture(&o.folderBackground, o, kFolderBackX0, kFolderBackY0, kFolderBackX1,
                     kFolderBackY1);
    // Built before the tabs, because BuildCategoryTabs scrolls the strip to the saved page.
    BuildDeviceIconStrip(screenWidth, kStripY);
    ZTabPanel *tabs = BuildCategoryTabs(screenWidth);
    AttachQueuePanel(panel);

    // Loaded before Start, Pause, Preferences and the rows' skin, which all read its rectangles.
    LoadApplicationSkin(data + kAppSkinFileName);
    ZGfxButton *start = nullptr, *pause = nullptr;
    BuildStartPause(o, &start, &pause);
    MoPrefButton *preferences = BuildPreferencesButton();
    ZGfxButton *info = BuildInfoButton(&o);
    HandSkinToRows();

    MainControls controls;
    controls.startButton = start;
    controls.pauseButton = pause;
    controls.destinationCombo = combo;
    controls.categoryTabs = tabs;
    controls.preferencesButton = preferences;
    // Given over only once every control exists; until then main_controls skips the missing ones.
    SetMainControls(controls);
    SetStartPauseButtons(start, pause);
    {
        GLWindowManager::Guard hold;
        m.parts = {panel, combo, tabs, start, pause, preferences, info};
    }
    InitPlayerSkin();
}

// Drawn back to front, since there is no depth buffer; the strip's slide step comes last and moves
// the icons for the frame to come.
void DrawMainOverlay(void *, uint32_t, uint32_t) {
    MainWindowState &m = W();
    Overlay *o = m.overlay.get();
    if (!o) return;
    o->background.Draw();
    o->saveTo.AddTranslation(o->saveToPos.x, o->saveToPos.y, 0.0f);
    o->saveTo.Draw(kSaveToText);
    if (IsDropHintShown()) {
        o->hint.AddTranslation(o->hintPos.x, o->hintPos.y, 0.0f);
        o->hint.Draw(kDropHintText);
    }
    // Over the background and texts, and only while a drop is hovering with the controls enabled.
    if (m.dropFrame) o->frame.Draw();
    {
        // Held across the draw so that SetFolderText on another thread cannot change the text or
        // its position half way.
        std::lock_guard<std::mutex> hold(m.folderLock);
        FolderText *f = m.folder.get();
        if (f && !f->shown.empty()) {
            o->folderBackground.Draw();
            f->text.AddTranslation(f->position.x, f->position.y, 0.0f);
            f->text.Draw(f->shown);
        }
    }
    AnimateDeviceIconStrip();
}

void OnMainWindowClose(void *) {
    MainWindowState &m = W();
    StopPreviewPlayer();
    ForgetMainControls();
    DetachQueueWindows();
    SetQueueRowAppSkin(QueueRowAppSkin());
    {
        GLWindowManager::Guard hold;
        m.parts = MainWindowParts();
    }
    {
        std::lock_guard<std::mutex> hold(m.folderLock);
        // After this, SetFolderText and ElideTextLeft(text, limit) do nothing until a window is
        // built again.
        m.folder.reset();
    }
    m.overlay.reset();
}

void OnDestinationChanged(ZComboBox *combo, int index, void *restoringFlag) {
    // Selections made while the queue shuts down change nothing.
    if (IsQueueShuttingDown()) return;
    // Null callback data counts as not restoring.
    const bool restoring = restoringFlag && static_cast<std::atomic<bool> *>(restoringFlag)->load();
    AppSettings &settings = GetAppSettings();
    std::string folder;
    switch (index) {
        case kDestMovies:
            folder = WithSlash(GetVideosFolder());
            break;
        case kDestDocuments:
            folder = WithSlash(GetDocumentsFolder());
            break;
        case kDestDesktop:
            folder = WithSlash(GetDesktopFolder());
            break;
        case kDestSourceFolder:
            // The folder stays empty: outputs go beside their sources.
            break;
        case kDestChosenFolder:
            if (restoring) {
                // The path stored earlier is shown again without a dialog.
                folder = settings.GetDestPath();
                break;
            }
            // A cancelled dialog, or a folder the settings file cannot hold, falls back to
            // "Movies" (which runs this hook again).
            if (!PickFolder(&folder)) {
                // Selecting Movies runs this hook again, which stores Movies; returning here keeps
                // the chosen-folder branch from storing anything.
                if (combo) combo->Select(kDestMovies);
                return;
            }
            folder = AddTrailingSlash(folder);
            if (!settings.SetDestPath(folder)) {
                GetQueueServices().notice(kUnstorableFolderText, kUnstorableFolderCaption);
                if (combo) combo->Select(kDestMovies);
                return;
            }
            break;
        // An unknown index leaves the settings and the folder text as they were.
        default:
            return;
    }
    // Reached only on success; the folder text shows only for a chosen folder and is cleared for
    // every other destination.
    settings.SetDestinationFolder(folder);
    settings.dest = index;
    SetFolderText(index == kDestChosenFolder ? folder : std::string());
}

void OnInfoButtonClicked(GLWindow *, int mouseButton, const Point *, int, void *) {
    if (mouseButton != kInputButtonLeft) return;
    // With no hook installed the click does nothing.
    if (auto hook = W().infoHook.load()) hook();
}

void SetInfoHook(void (*hook)()) {
    W().infoHook = hook;
}

int ElideTextLeft(std::wstring *text, int limit,
                  const std::function<int(const std::wstring &)> &width) {
    int shown = width(*text);
    // Stops once the text fits or is down to the ellipsis' length, so the returned width can still
    // exceed the limit.
    while (shown > limit && text->size() > kEllipsisLength) {
        *text = kEllipsis + text->substr(std::min(kElideStep, text->size()));
        shown = width(*text);
    }
    return shown;
}

int ElideTextLeft(std::wstring *text, int limit) {
    MainWindowState &m = W();
    std::lock_guard<std::mutex> hold(m.folderLock);
    FolderText *f = m.folder.get();
    // Before the window is built or after it is closed: returns 0 and leaves the text as it was.
    if (!f) return 0;
    return ElideTextLeft(text, limit, [f](const std::wstring &t) { return f->text.TextWidthW(t); });
}

void SetFolderPickerForTests(FolderPicker picker) {
    W().picker = picker;
}

void ShowDropFrame() {
    // Matches the queue refusing drops while a popup holds the controls.
    if (AreMainControlsEnabled()) W().dropFrame = true;
}

void HideDropFrame() {
    W().dropFrame = false;
}

MainWindowParts GetMainWindowParts() {
    GLWindowManager::Guard hold;
    return W().parts;
}

std::wstring GetFolderText(int *width) {
    MainWindowState &m = W();
    std::lock_guard<std::mutex> hold(m.folderLock);
    if (!m.folder) {
        if (width) *width = 0;
        return {};
    }
    if (width) *width = m.folder->width;
    return m.folder->shown;
}

void InstallMainWindowHooks() {
    QueueWindowHooks hooks;
    hooks.setControlsBusy = SetMainControlsBusy;
    hooks.controlsEnabled = AreMainControlsEnabled;
    hooks.preferencesOpen = [] { return GetOpenSettingsWindow() != nullptr; };
    hooks.preferencesEnabled = IsPreferencesEnabled;
    hooks.fileSettingsOpen = [] { return GetOpenFileSettingsWindow() != nullptr; };
    hooks.discardFileSettingsOf = DiscardFileSettingsThroughHook;
    hooks.closeFileSettings = [] {
        // Closing stores the window's choices and stops its loader, which may need the
        // window-manager lock: the window is pinned, not locked, meanwhile.
        GLWindowPin pin;
        MoWindow *window = nullptr;
        {
            GLWindowManager::Guard hold;
            GLWindow *open = GetOpenFileSettingsWindow();
            // A file-settings window that is absent or already destroyed leaves nothing to close.
            if (!open || !GLWindowManager::IsAlive(open)) return;
            window = dynamic_cast<MoWindow *>(open);
            if (!window) return;
            pin.Pin(window);
        }
        // Runs outside the window-manager lock; the pin keeps the window alive until the pin goes
        // out of scope.
        window->Close();
    };
    hooks.selectedCategory = [] {
        GLWindowManager::Guard hold;
        ZTabPanel *tabs = W().parts.categoryTabs;
        // Before the tabs exist or after they are destroyed, the saved last_page answers instead.
        if (tabs && GLWindowManager::IsAlive(tabs)) return tabs->GetSelected();
        return static_cast<int>(GetAppSettings().last_page);
    };
    InstallQueueWindowHooks(hooks);

    QueueControllerHooks controller;
    controller.clearQueue = ClearQueue;
    controller.startPressed = IsQueueStartPressed;
    controller.shuttingDown = IsQueueShuttingDown;
    InstallQueueControllerHooks(controller);
}
