#include "ui/file_settings/file_settings_window.h"

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "convert/convert_for_device.h"
#include "gl/layout.h"
#include "media/media_reader.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/micro_clock.h"
#include "platform/string_helpers.h"
#include "platform/text_encoding.h"
#include "ui/file_settings/language_tags.h"
#include "ui/main_window/app_skin.h"
#include "ui/main_window/popups.h"
#include "ui/preview/preview_player.h"
#include "widgets/combo_box.h"
#include "widgets/gfx_button.h"
#include "widgets/skin.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

// Layout, in pixels from the window's top-left corner.
constexpr int kFileNameGapAfterClose = 20;
constexpr int kFileNameY = 5;
constexpr int kAudioStatusY = 57;
constexpr int kSubtitleStatusY = 113;
// "Loading..." starts a little to the left; every later text sits here.
constexpr int kStatusFirstX = 197;
constexpr int kStatusX = 201;
constexpr int kStatusBackX = 188;
constexpr int kAudioStatusBackY = 54;
constexpr int kSubtitleStatusBackY = 110;
constexpr int kCornerInset = 5;
constexpr int kAudioComboX = 41, kAudioComboY = 54;
constexpr int kSubtitleComboX = 41, kSubtitleComboY = 110;
constexpr int kTrackComboWidth = 140;
constexpr int kPlayX = 522, kPlayY = 54;
constexpr int kLanguageComboX = 522, kLanguageComboY = 110;
constexpr int kLanguageComboWidth = 158;
// The track lists scroll as the skin's lists do by default.
constexpr int kTrackListScrollMode = 0;

struct LabelPlace {
    const char *text;
    int x, y;
};
constexpr LabelPlace kLabels[] = {
    {"Audio tracks:", 44, 38},
    {"Subtitle tracks:", 44, 94},
    {"Language tag:", 526, 94},
};

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(a) << 24;
}
constexpr uint32_t kFileNameColour = Rgba(16, 37, 80, 255);
constexpr uint32_t kLabelColour = Rgba(0, 0, 0, 255);
// The status lines sit on the dark status strips.
constexpr uint32_t kStatusColour = Rgba(255, 255, 255, 255);

constexpr const char *kPickerTitle = "Choose subtitle file";
constexpr const char *kPickerFilter = "*.SRT;*.TTXT";

// How long a stop waits between nudges of a reader that is still opening the file.
constexpr int kStopPollMs = 5;

// ---- the replaceable dialog and player ----

struct Seams {
    std::mutex mutex;
    MoVideoSetWindow::SubtitlePicker picker = nullptr;
    void *pickerUser = nullptr;
    MoVideoSetWindow::PreviewStarter starter = nullptr;
    void *starterUser = nullptr;
};

Seams &GetSeams() {
    static Seams seams;
    return seams;
}

bool PickWithDialog(std::string *path) {
    std::vector<std::string> chosen;
    if (!OpenFileDialog(chosen, nullptr, kPickerTitle, 0, 0, kPickerFilter)) return false;
    if (chosen.empty() || chosen.front().empty()) return false;
    *path = chosen.front();
    return true;
}

bool RunSubtitlePicker(std::string *path) {
    MoVideoSetWindow::SubtitlePicker picker;
    void *user;
    {
        std::lock_guard<std::mutex> hold(GetSeams().mutex);
        picker = GetSeams().picker;
        user = GetSeams().pickerUser;
    }
    const bool chosen = picker ? picker(path, user) : PickWithDialog(path);
    return chosen && !path->empty();
}

void StartPreview(const std::string &path, int audioStream) {
    MoVideoSetWindow::PreviewStarter starter;
    void *user;
    {
        std::lock_guard<std::mutex> hold(GetSeams().mutex);
        starter = GetSeams().starter;
        user = GetSeams().starterUser;
    }
    if (starter) {
        starter(path, audioStream, user);
        return;
    }
    PreviewPlayer *player = GetPreviewPlayer();
    if (player && OpenInPlayer(path, player, audioStream)) BeginPreview(player);
}

// The skin picture `rect` at its own size with its top-left pixel at (x, y) of a w x h window.
void PlacePicture(GLTex *quad, const AppSkinRect &rect, int x, int y, int w, int h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const ScreenPos topLeft = PixelToScreen(fw, fh, static_cast<float>(x), static_cast<float>(y));
    const ScreenPos bottomRight =
        PixelToScreen(fw, fh, static_cast<float>(x + AppSkinRectWidth(rect)),
                      static_cast<float>(y + AppSkinRectHeight(rect)));
    SetPictureQuad(quad, AppSkinTexCoords(rect), topLeft.x, bottomRight.x, bottomRight.y,
                   topLeft.y);
    quad->ShareTexture(GetAppSkinTexture());
}

ScreenPos TextPlace(GLTextStatic &text, const std::wstring &value, int x, int y, int w, int h) {
    return TextPosFromPixels(static_cast<float>(text.TextWidthW(value)),
                             static_cast<float>(text.GetFontSize()), static_cast<float>(w),
                             static_cast<float>(h), static_cast<float>(x), static_cast<float>(y));
}

void DrawAt(GLTextStatic &text, const std::wstring &value, const ScreenPos &position) {
    if (value.empty()) return;
    text.AddTranslation(position.x, position.y, 0.0f);
    text.Draw(value);
}

// Holds the window-manager lock, taken without ever making the render thread wait for this
// thread: Locked() is false when the thread was asked to stop first.
class PolledWindowManagerLock {
public:
    explicit PolledWindowManagerLock(ZThread *thread) {
        while (!GLWindowManager::TryLock()) {
            if (!thread->ShouldContinue(1)) return;
        }
        locked_ = true;
    }
    ~PolledWindowManagerLock() {
        if (locked_) GLWindowManager::Unlock();
    }
    PolledWindowManagerLock(const PolledWindowManagerLock &) = delete;
    PolledWindowManagerLock &operator=(const PolledWindowManagerLock &) = delete;
    bool Locked() const { return locked_; }

private:
    bool locked_ = false;
};

}  // namespace

// ---- construction (any thread) ----

MoVideoSetWindow::MoVideoSetWindow(int x, int y, int width, int height,
                                   const std::string &sourcePath, const TrackChoice *previous,
                                   int audioIndex, int subtitleIndex)
    : path_(sourcePath) {
    // The whole previous choice, whatever its strings hold.
    if (previous) choice_ = *previous;
    audioIndex_ = audioIndex;
    subtitleIndex_ = subtitleIndex;
    for (StatusLine *line : {&audioStatus_, &subtitleStatus_}) {
        line->head = Utf8OrLatin1ToWString(kStatusLoading);
        line->x = kStatusFirstX;
    }
    audioStatus_.y = kAudioStatusY;
    subtitleStatus_.y = kSubtitleStatusY;
    fileName_.value = Utf8OrLatin1ToWString(GetFileName(path_));
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        labels_[i].value = Utf8OrLatin1ToWString(kLabels[i].text);
        labels_[i].x = kLabels[i].x;
        labels_[i].y = kLabels[i].y;
    }
    loader_.SetCallback(&MoVideoSetWindow::LoadTracksThread, this);
    loader_.Start();
    CreateAt(x, y, width, height);
}

MoVideoSetWindow::~MoVideoSetWindow() {
    // Safe under the window-manager lock: the loader only ever polls for that lock.
    StopLoader();
}

void MoVideoSetWindow::SetResultHook(QueueRowSettingsResultHook hook, void *user) {
    ZLockGuard hold(lock_);
    resultHook_ = hook;
    resultUser_ = user;
}

void MoVideoSetWindow::SetPopupCallbacks(GLWindowFn create, GLWindowFn destroy) {
    {
        ZLockGuard hold(lock_);
        popupCreate_ = create;
    }
    SetCreateCallback(create ? &MoVideoSetWindow::RunPopupCreate : nullptr, this);
    SetDestroyCallback(destroy, nullptr);
}

void MoVideoSetWindow::RunPopupCreate(GLWindow *window, GLCamera *, void *self) {
    auto *me = static_cast<MoVideoSetWindow *>(self);
    GLWindowFn create;
    {
        ZLockGuard hold(me->lock_);
        create = me->popupCreate_;
    }
    if (create) create(window, nullptr);
}

void MoVideoSetWindow::StopLoader() {
    loader_.RequestStop();
    // Open resets the reader's abort flag when it starts, so keep nudging until the loader is
    // out of it.
    while (loader_.IsRunning()) {
        {
            std::lock_guard<std::mutex> hold(probeMutex_);
            if (reader_) reader_->Abort();
        }
        SleepMs(kStopPollMs);
    }
    loader_.Stop();
}

// ---- getters (any thread) ----

TrackChoice MoVideoSetWindow::GetTrackChoice() const {
    ZLockGuard hold(lock_);
    return choice_;
}

int MoVideoSetWindow::GetAudioIndex() const {
    ZLockGuard hold(lock_);
    return audioIndex_;
}

int MoVideoSetWindow::GetSubtitleIndex() const {
    ZLockGuard hold(lock_);
    return subtitleIndex_;
}

QueueRowTrackSelection MoVideoSetWindow::GetSelection() const {
    ZLockGuard hold(lock_);
    QueueRowTrackSelection selection;
    selection.choice = choice_;
    selection.audioIndex = audioIndex_;
    selection.subtitleIndex = subtitleIndex_;
    return selection;
}

std::string MoVideoSetWindow::GetAudioStatus() const {
    ZLockGuard hold(lock_);
    return WideToUtf8String(audioStatus_.head + audioStatus_.tail);
}

std::string MoVideoSetWindow::GetSubtitleStatus() const {
    ZLockGuard hold(lock_);
    return WideToUtf8String(subtitleStatus_.head + subtitleStatus_.tail);
}

std::wstring MoVideoSetWindow::GetShownAudioStatus() const {
    ZLockGuard hold(lock_);
    return audioStatus_.shown;
}

std::wstring MoVideoSetWindow::GetShownSubtitleStatus() const {
    ZLockGuard hold(lock_);
    return subtitleStatus_.shown;
}

void MoVideoSetWindow::SetSubtitlePicker(SubtitlePicker picker, void *user) {
    std::lock_guard<std::mutex> hold(GetSeams().mutex);
    GetSeams().picker = picker;
    GetSeams().pickerUser = user;
}

void MoVideoSetWindow::SetPreviewStarter(PreviewStarter starter, void *user) {
    std::lock_guard<std::mutex> hold(GetSeams().mutex);
    GetSeams().starter = starter;
    GetSeams().starterUser = user;
}

// ---- render thread ----

void MoVideoSetWindow::OnCreate(GLWindow *, GLCamera *) {
    Build();
    created_ = true;
    OnFileSettingsOpened(this, nullptr);
}

void MoVideoSetWindow::OnResize(GLWindow *, GLCamera *) {
    Build();
}

void MoVideoSetWindow::Build() {
    BuildBackground();
    BuildTexts();
    PlacePictures();
    BuildWidgets();
}

void MoVideoSetWindow::BuildTexts() {
    const std::string font = GetSkinFontName();
    const int size = GetSkinFontSize();
    const auto [w, h] = GetSize();
    if (!fileName_.text.GetFont()) {
        fileName_.text.SetFont(font.c_str(), size, 0);
        fileName_.text.SetColor(&kFileNameColour);
        for (FixedText &label : labels_) {
            label.text.SetFont(font.c_str(), size, 0);
            label.text.SetColor(&kLabelColour);
        }
    }
    // The name follows the close button, whose size the skin gives.
    fileName_.x = kFileNameGapAfterClose + AppSkinRectWidth(GetAppSkin().closeUp);
    fileName_.y = kFileNameY;
    for (FixedText *text : {&fileName_, &labels_[0], &labels_[1], &labels_[2]})
        text->position = TextPlace(text->text, text->value, text->x, text->y, w, h);

    ZLockGuard hold(lock_);
    for (StatusLine *line : {&audioStatus_, &subtitleStatus_}) {
        if (!line->text.GetFont()) {
            line->text.SetFont(font.c_str(), size, 0);
            line->text.SetColor(&kStatusColour);
        }
        line->stale = true;
    }
}

void MoVideoSetWindow::PlacePictures() {
    if (!IsAppSkinLoaded()) return;
    const AppSkin &skin = GetAppSkin();
    const auto [w, h] = GetSize();
    PlacePicture(&statusBack_[0], skin.bgDesc, kStatusBackX, kAudioStatusBackY, w, h);
    PlacePicture(&statusBack_[1], skin.bgDesc, kStatusBackX, kSubtitleStatusBackY, w, h);
    PlacePicture(&corner_, skin.videoSettingsUp,
                 w - kCornerInset - AppSkinRectWidth(skin.videoSettingsUp), kCornerInset, w, h);
}

void MoVideoSetWindow::BuildWidgets() {
    if (audioCombo_.load()) return;
    const int comboHeight = GetSkinComboButtonHeight();
    // Every control waits, disabled, for the loader. The lists get their callback only once
    // their first item is chosen, so building them changes nothing of the row's choice.
    auto *audio =
        new ZComboBox(kAudioComboX, kAudioComboY, kTrackComboWidth, comboHeight, "", this);
    audio->SetListScrollMode(kTrackListScrollMode);
    audio->AddItem(kTrackItemAuto);
    audio->Select(kAudioItemAuto);

    auto *subtitle =
        new ZComboBox(kSubtitleComboX, kSubtitleComboY, kTrackComboWidth, comboHeight, "", this);
    subtitle->SetListScrollMode(kTrackListScrollMode);
    subtitle->AddItem(kTrackItemNone);
    subtitle->AddItem(kTrackItemLoadFile);
    subtitle->Select(kSubtitleItemNone);

    const AppSkin &skin = GetAppSkin();
    auto *play = new ZGfxButton(GetAppSkinTexture(), &skin.playUp, kPlayX, kPlayY,
                                AppSkinRectWidth(skin.playUp), AppSkinRectHeight(skin.playUp), this,
                                &skin.playDown);
    play->SetClickCallback(&MoVideoSetWindow::PlayClicked, this);

    auto *language =
        new ZComboBox(kLanguageComboX, kLanguageComboY, kLanguageComboWidth, comboHeight, "", this);
    FillLanguageCombo(language);
    language->Select(0);

    for (ZComboBox *combo : {audio, subtitle, language}) {
        combo->SetEnabled(false);
        combo->SetSelectionCallback(&MoVideoSetWindow::ComboSelected, this);
    }
    play->SetEnabled(false);
    audioCombo_ = audio;
    subtitleCombo_ = subtitle;
    languageCombo_ = language;
    playButton_ = play;
}

void MoVideoSetWindow::LayOutStatusLocked(StatusLine &line, int w, int h) {
    if (!line.stale) return;
    line.stale = false;
    const auto width = [&line](const std::wstring &text) { return line.text.TextWidthW(text); };
    switch (line.fit) {
        case StatusLine::Fit::kWhole:
            line.shown = line.head + line.tail;
            break;
        case StatusLine::Fit::kShortenEnd:
            line.shown = FitTrackDescription(line.head, line.tail, kStatusMaxWidth, width);
            break;
        case StatusLine::Fit::kShortenStart:
            line.shown = ShortenFromLeft(line.head, kStatusMaxWidth, width);
            break;
    }
    line.position = TextPlace(line.text, line.shown, line.x, line.y, w, h);
}

void MoVideoSetWindow::OnPaint(GLWindow *, GLCamera *, int) {
    if (IsAppSkinLoaded()) {
        DrawBackground();
        statusBack_[0].Draw();
        statusBack_[1].Draw();
        corner_.Draw();
    }
    DrawAt(fileName_.text, fileName_.value, fileName_.position);
    for (FixedText &label : labels_) DrawAt(label.text, label.value, label.position);

    const auto [w, h] = GetSize();
    ZLockGuard hold(lock_);
    for (StatusLine *line : {&audioStatus_, &subtitleStatus_}) {
        LayOutStatusLocked(*line, w, h);
        DrawAt(line->text, line->shown, line->position);
    }
}

// ---- status lines (window lock held) ----

void MoVideoSetWindow::SetStatusLocked(StatusLine &line, const std::string &text) {
    line.head = Utf8OrLatin1ToWString(text);
    line.tail.clear();
    line.fit = StatusLine::Fit::kWhole;
    line.x = kStatusX;
    line.stale = true;
}

void MoVideoSetWindow::SetDescriptionLocked(StatusLine &line, const MediaStreamEntry &entry) {
    const TrackDescription description = DescribeTrack(entry);
    line.head = Utf8OrLatin1ToWString(description.title);
    line.tail = Utf8OrLatin1ToWString(description.languagePart);
    line.fit = StatusLine::Fit::kShortenEnd;
    line.x = kStatusX;
    line.stale = true;
}

void MoVideoSetWindow::SetFileNameLocked(StatusLine &line, const std::string &path) {
    line.head = Utf8OrLatin1ToWString(GetFileName(path));
    line.tail.clear();
    line.fit = StatusLine::Fit::kShortenStart;
    line.x = kStatusX;
    line.stale = true;
}

// ---- the loader ----

void MoVideoSetWindow::LoadTracksThread(ZThread *thread, void *window) {
    auto *self = static_cast<MoVideoSetWindow *>(window);
    const Probe probe = self->ProbeFile(thread);
    if (!self->WaitUntilCreated(thread)) return;
    if (!probe.opened) {
        self->ShowLoadError();
        return;
    }
    self->FillLists(thread, probe);
}

MoVideoSetWindow::Probe MoVideoSetWindow::ProbeFile(ZThread *thread) {
    Probe out;
    auto reader = std::make_unique<MediaReader>();
    {
        std::lock_guard<std::mutex> hold(probeMutex_);
        if (thread->IsStopRequested()) return out;
        reader_ = reader.get();
    }
    out.opened = reader->Open(path_.c_str());
    out.table = reader->GetStreamTable();
    out.decodesVideo = reader->decodeVideo.load();
    {
        std::lock_guard<std::mutex> hold(probeMutex_);
        reader_ = nullptr;
    }
    return out;
}

bool MoVideoSetWindow::WaitUntilCreated(ZThread *thread) {
    while (!created_.load()) {
        if (!thread->ShouldContinue(1)) return false;
    }
    return !thread->IsStopRequested();
}

void MoVideoSetWindow::ShowLoadError() {
    ZLockGuard hold(lock_);
    SetStatusLocked(audioStatus_, kStatusLoadError);
    SetStatusLocked(subtitleStatus_, kStatusLoadError);
}

void MoVideoSetWindow::FillLists(ZThread *thread, const Probe &probe) {
    const TrackListing listing =
        ListFileTracks(probe.table, GetSelectedDeviceId(), probe.decodesVideo);
    std::string language;
    int audioIndex, subtitleIndex;
    {
        ZLockGuard hold(lock_);
        table_ = probe.table;
        listing_ = listing;
        if (listing.videoStream >= 0) choice_.videoStream = listing.videoStream;
        if (listing.codecMessage.empty()) {
            SetStatusLocked(audioStatus_, kTrackItemAuto);
            SetStatusLocked(subtitleStatus_, kTrackItemNone);
        }
        // Putting the subtitle track back tags the choice with that track's language; the
        // language the user gave it last time is put back after it.
        language = choice_.language;
        audioIndex = audioIndex_;
        subtitleIndex = subtitleIndex_;
    }

    // Everything below runs with the window-manager lock held: the render thread, which frees
    // these widgets, stops this thread before it does, and can do so without a deadlock only
    // because this thread never waits for that lock.
    const PolledWindowManagerLock frame(thread);
    if (!frame.Locked()) return;
    // A window on its way out may have lost its lists already (they go first when the window
    // itself is kept a little longer for a pointer event still running on it).
    if (GetState() == kDestroyPending || !GLWindowManager::IsAlive(this)) return;
    ZComboBox *audio = audioCombo_.load();
    ZComboBox *subtitle = subtitleCombo_.load();
    ZComboBox *languages = languageCombo_.load();
    for (const std::string &item : listing.audioItems) audio->AddItem(item);
    for (const std::string &item : listing.subtitleItems) subtitle->AddItem(item);
    if (listing.audioTracks.empty()) {
        audio->RemoveItem(kAudioItemAuto);
        audio->AddItem(kTrackItemNone);
        audio->Select(kAudioItemAuto);
    }
    if (!listing.codecMessage.empty()) {
        ZLockGuard hold(lock_);
        SetStatusLocked(audioStatus_, listing.codecMessage);
        SetStatusLocked(subtitleStatus_, listing.codecMessage);
    }
    if (listing.audioEnabled) audio->Select(audioIndex);
    if (listing.subtitlesEnabled) subtitle->Select(subtitleIndex);
    {
        ZLockGuard hold(lock_);
        choice_.language = language;
    }
    // Shown even when empty: putting the track back may have shown the track's own tag.
    languages->Select(FindLanguageIndex(language));

    // From here on a choice is the user's: the lists may ask for a file again.
    loading_ = false;
    audio->SetEnabled(listing.audioEnabled);
    subtitle->SetEnabled(listing.subtitlesEnabled);
    languages->SetEnabled(listing.subtitlesEnabled);
    playButton_.load()->SetEnabled(listing.playEnabled);
}

// ---- choices (the choosing thread, no lock held on entry) ----

void MoVideoSetWindow::ComboSelected(ZComboBox *combo, int index, void *window) {
    static_cast<MoVideoSetWindow *>(window)->OnComboSelected(combo, index);
}

void MoVideoSetWindow::OnComboSelected(ZComboBox *combo, int index) {
    if (!combo || index < 0) return;
    if (combo == audioCombo_.load())
        SelectAudio(index);
    else if (combo == subtitleCombo_.load())
        SelectSubtitle(index);
    else if (combo == languageCombo_.load())
        SelectLanguage(index);
}

void MoVideoSetWindow::SelectAudio(int index) {
    ZLockGuard hold(lock_);
    if (index == kAudioItemAuto) {
        audioIndex_ = index;
        choice_.audioStream = kAudioStreamAutomatic;
        SetStatusLocked(audioStatus_,
                        listing_.audioTracks.empty() ? kTrackItemNone : kTrackItemAuto);
        return;
    }
    const size_t track = static_cast<size_t>(index - kFirstAudioTrackItem);
    if (track >= listing_.audioTracks.size()) return;
    const ListedTrack &listed = listing_.audioTracks[track];
    audioIndex_ = index;
    choice_.audioStream = listed.streamIndex;
    SetDescriptionLocked(audioStatus_, table_.entries[listed.tablePosition]);
}

void MoVideoSetWindow::SelectSubtitle(int index) {
    if (index == kSubtitleItemFile) {
        if (!loading_.load()) {
            PickSubtitleFile();
            return;
        }
        // The window putting back a file chosen before.
        ZLockGuard hold(lock_);
        subtitleIndex_ = index;
        choice_.subtitle = kSubtitleExternalFile;
        SetFileNameLocked(subtitleStatus_, choice_.subtitlePath);
        return;
    }
    int languageItem = 0;
    {
        ZLockGuard hold(lock_);
        if (index == kSubtitleItemNone) {
            subtitleIndex_ = index;
            choice_.subtitle = kSubtitleNone;
            SetStatusLocked(subtitleStatus_, kTrackItemNone);
            return;
        }
        const size_t track = static_cast<size_t>(index - kFirstSubtitleTrackItem);
        if (track >= listing_.subtitleTracks.size()) return;
        const ListedTrack &listed = listing_.subtitleTracks[track];
        const MediaStreamEntry &entry = table_.entries[listed.tablePosition];
        subtitleIndex_ = index;
        choice_.subtitle = listed.streamIndex;
        SetDescriptionLocked(subtitleStatus_, entry);
        // The file's own tag ends up on the converter tools' command lines: only a plain code
        // is taken over.
        if (AcceptLanguageTag(entry.language)) {
            choice_.language = entry.language;
            languageItem = FindLanguageIndex(entry.language);
        } else {
            choice_.language.clear();
        }
    }
    // The list shows the tag, or "None" for a code it does not hold, which the choice keeps.
    SelectQuietly(languageCombo_.load(), languageItem);
}

void MoVideoSetWindow::PickSubtitleFile() {
    // No lock is held here: the render thread paints this window while the dialog is up.
    std::string path;
    if (!RunSubtitlePicker(&path)) {
        // Nothing chosen is no subtitle, never a file chosen some time before.
        if (ZComboBox *subtitle = subtitleCombo_.load()) subtitle->Select(kSubtitleItemNone);
        return;
    }
    {
        ZLockGuard hold(lock_);
        choice_.subtitlePath = path;
    }
    SelectQuietly(subtitleCombo_.load(), kSubtitleItemFile);
}

void MoVideoSetWindow::SelectLanguage(int index) {
    if (loading_.load()) return;
    const LanguageTag *tag = GetLanguageTag(index);
    if (!tag) return;
    ZLockGuard hold(lock_);
    if (AcceptLanguageTag(tag->code))
        choice_.language = tag->code;
    else
        choice_.language.clear();
}

void MoVideoSetWindow::SelectQuietly(ZComboBox *combo, int index) {
    if (!combo) return;
    const bool wasLoading = loading_.exchange(true);
    combo->Select(index);
    loading_.store(wasLoading);
}

// ---- UI thread ----

void MoVideoSetWindow::PlayClicked(GLWindow *, int, const Point *, int, void *window) {
    static_cast<MoVideoSetWindow *>(window)->OnPreviewClicked();
}

void MoVideoSetWindow::OnPreviewClicked() {
    int audioStream;
    {
        ZLockGuard hold(lock_);
        audioStream = choice_.audioStream;
    }
    StartPreview(path_, audioStream);
}

void MoVideoSetWindow::Apply() {
    StopLoader();
    QueueRowTrackSelection selection = GetSelection();
    QueueRowSettingsResultHook hook;
    void *user;
    {
        ZLockGuard hold(lock_);
        hook = resultHook_;
        user = resultUser_;
    }
    if (hook) hook(selection, user);
    OnFileSettingsClosed(this, nullptr);
}

void MoVideoSetWindow::Discard() {
    SetResultHook(nullptr, nullptr);
    Close();
}

bool MoVideoSetWindow::HandsBackTo(const void *row) const {
    ZLockGuard hold(lock_);
    return resultHook_ && resultUser_ == row;
}

// ---- opening from a queue row ----

void OpenFileSettingsWindow(const QueueRowSettingsRequest &request) {
    if (IsPopupOpen()) return;
    MoVideoSetWindow *window;
    {
        GLWindowManager::Guard hold;
        window =
            new MoVideoSetWindow(request.x, request.y, request.width, request.height,
                                 request.sourcePath, &request.selection.choice,
                                 request.selection.audioIndex, request.selection.subtitleIndex);
        window->SetPopupCallbacks(request.popupCreate, request.popupDestroy);
        window->SetResultHook(request.result, request.resultUser);
    }
    // Named at once, so a second click before the first frame opens nothing.
    OnFileSettingsOpened(window, nullptr);
}

void InstallFileSettingsWindow() {
    QueueRowHooks hooks = GetQueueRowHooks();
    hooks.openSettings = &OpenFileSettingsWindow;
    InstallQueueRowHooks(hooks);
    SetFileSettingsDiscarder(&DiscardFileSettingsOf);
}

namespace {

// The open per-file window when it hands back to `row` (any row for null), pinned so that it
// can be used without the window-manager lock: closing it waits for the loader, which may need
// that lock. Null when there is none.
MoVideoSetWindow *PinOpenWindow(GLWindowPin &pin, const void *row) {
    GLWindowManager::Guard hold;
    GLWindow *open = GetOpenFileSettingsWindow();
    if (!open || !GLWindowManager::IsAlive(open)) return nullptr;
    auto *window = dynamic_cast<MoVideoSetWindow *>(open);
    if (!window || (row && !window->HandsBackTo(row))) return nullptr;
    pin.Pin(window);
    return window;
}

}  // namespace

void DiscardFileSettingsOf(const void *row) {
    GLWindowPin pin;
    if (MoVideoSetWindow *window = PinOpenWindow(pin, row)) window->Discard();
}

void StopFileSettingsLoader() {
    GLWindowPin pin;
    if (MoVideoSetWindow *window = PinOpenWindow(pin, nullptr)) window->StopLoader();
}
