#pragma once
// The application's popups, drawn over the queue area from the application skin.
//
// MoWindow: the base of every popup: the skin's background over the whole window and a close
// button at its top-left corner, made once the skin is loaded. Close stores the popup's values
// (Apply) and destroys it; the frame pass carries the destruction out.
//
// MoSettingsWindow: the preferences: the skin's overlay with the explanations and four check
// boxes that mirror the settings while open; Apply writes them back.
//
// Threads: built on any thread under the window-manager lock; set up, painted and destroyed on
// the render thread (with that lock held); Close and Apply run on the UI thread (the close
// button's click). Without the application skin a popup has no background and no close button
// (it goes at shutdown) and the preferences have no check boxes.

#include <atomic>

#include "gl/gl_tex.h"
#include "widgets/check_box.h"
#include "widgets/gfx_button.h"
#include "widgets/gl_window.h"

class MoWindow : public GLWindow {
public:
    // Not created: the subclasses create the window once they are set up themselves.
    MoWindow();
    ~MoWindow() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    // Stores what the popup edits; nothing here.
    virtual void Apply() {}
    // Apply, then Destroy; only the first call does anything, so a quick second click on the
    // close button stores nothing twice. UI thread.
    virtual void Close();

    ZGfxButton *GetCloseButton() const { return closeButton_.load(); }

protected:
    // A top-level window of that size at (x, y) of the screen.
    void CreateAt(int x, int y, int width, int height);
    // The background over the whole window and, the first time, the close button. Render
    // thread, window-manager lock held.
    void BuildBackground();
    // The picture over the whole window (in the background's place). Render thread.
    void SetSkinQuad(GLTex *quad, const TexCoords &tex);
    void DrawBackground();

private:
    GLTex background_;     // render thread
    float aspect_ = 1.0f;  // render thread
    std::atomic<ZGfxButton *> closeButton_{nullptr};
    std::atomic<bool> closed_{false};
};

class MoSettingsWindow : public MoWindow {
public:
    enum Box { kSendToITunes, kRemux, kAudioSync, kAdvanced, kBoxCount };

    MoSettingsWindow(int x, int y, int width, int height);
    ~MoSettingsWindow() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;
    // Each check box's state into its setting (0 or 1).
    void Apply() override;

    // Null until the window is set up with the skin loaded.
    ZCheckBox *GetCheckBox(Box box) const;

private:
    void Build();

    GLTex info_;  // render thread
    std::atomic<ZCheckBox *> boxes_[kBoxCount] = {};
};
