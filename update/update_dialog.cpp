/*
 * Shows an update offer in a GTK dialog. UpdateDialog builds the window and implements
 * UpdateDialogView, so the shared UpdateDialogCore can fill the texts, switch to the downloading
 * state, move the progress bar and end the dialog. The class turns GTK responses back into
 * UpdateDlgProc calls as WM_COMMAND messages. The free functions create the dialog, cancel it,
 * expose its core and widgets, and delete it; the cancel and accessor functions take a null dialog
 * as nothing to do.
 */
#include "update/update_dialog.h"

#include <memory>
#include <string>

#include "platform/app_folders.h"
#include "platform/desktop/main_window.h"
#include "update/update_dialog_core.h"

namespace {

// The dialog's size on the desktop it was drawn for.
constexpr int kDialogWidth = 474;
constexpr int kDialogHeight = 297;
constexpr int kSpacing = 6;
constexpr int kBorder = 10;
constexpr int kPercentScale = 100;
// The notes box is white whatever the theme, as the window it comes from showed it.
constexpr const char *kNotesCss = "textview text { background-color: #ffffff; color: #000000; }";

}  // namespace

class UpdateDialog final : public UpdateDialogView {
public:
    // Build runs before WM_INITDIALOG reaches the core, because the core's start-up may call
    // SetTexts or SetProgress, which use the widgets and would touch null pointers otherwise.
    UpdateDialog(HWND parent, UpdateDialogTexts texts) : core_(*this, std::move(texts)) {
        Build(parent);
        UpdateDlgProc(&core_, WM_INITDIALOG, 0, 0);
    }
    // The window exists only once Build has run; End only hides it, so the GTK widgets stay valid
    // until this destructor destroys them.
    ~UpdateDialog() override {
        if (widgets_.window) gtk_widget_destroy(widgets_.window);
    }

    UpdateDialogCore &Core() { return core_; }
    const UpdateDialogWidgets &Widgets() const { return widgets_; }

    // An empty label keeps the template text set in Build, while the notes are always replaced,
    // even by an empty text.
    void SetTexts(const std::string &label, const std::string &notes) override {
        if (!label.empty()) gtk_label_set_text(GTK_LABEL(widgets_.label), label.c_str());
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widgets_.notes));
        gtk_text_buffer_set_text(buffer, notes.c_str(), -1);
    }
    void ShowDownloading() override {
        gtk_widget_set_sensitive(widgets_.downloadButton, FALSE);
        gtk_widget_show(widgets_.downloading);
    }
    // Maps a 0..100 percentage to GTK's 0..1 fraction, so 45 gives 0.45.
    void SetProgress(int percent) override {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widgets_.progress),
                                      static_cast<double>(percent) / kPercentScale);
    }
    void End(int) override { gtk_widget_hide(widgets_.window); }

private:
    void Build(HWND parent);
    static void OnResponse(GtkDialog *, gint response, gpointer self);

    UpdateDialogCore core_;
    UpdateDialogWidgets widgets_;
};

// Every response other than the download button counts as cancel. That includes
// GTK_RESPONSE_DELETE_EVENT from Escape or the close box, so the core sees only the two commands
// it knows.
void UpdateDialog::OnResponse(GtkDialog *, gint response, gpointer self) {
    auto *dialog = static_cast<UpdateDialog *>(self);
    const int command = response == kUpdateDownloadId ? kUpdateDownloadId : kUpdateCancelId;
    UpdateDlgProc(&dialog->core_, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void UpdateDialog::Build(HWND parent) {
    GtkWidget *window = gtk_dialog_new();
    widgets_.window = window;
    gtk_window_set_title(GTK_WINDOW(window), kUpdateDialogTitle);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), kDialogWidth, kDialogHeight);
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(window), GetGtkWindow(parent));

    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(window));
    gtk_box_set_spacing(GTK_BOX(content), kSpacing);
    gtk_container_set_border_width(GTK_CONTAINER(content), kBorder);

    widgets_.label = gtk_label_new(kUpdateLabelTemplate);
    gtk_label_set_xalign(GTK_LABEL(widgets_.label), 0.0f);
    gtk_box_pack_start(GTK_BOX(content), widgets_.label, FALSE, FALSE, 0);

    widgets_.notes = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(widgets_.notes), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widgets_.notes), GTK_WRAP_WORD_CHAR);
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kNotesCss, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(widgets_.notes),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context keeps its own reference to the provider, so dropping ours here does not
    // free the CSS.
    g_object_unref(css);
    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    // There is no horizontal scrolling; long lines rely on the word wrap set above.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scroller), widgets_.notes);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);

    widgets_.downloading = gtk_label_new(kUpdateDownloadingText);
    gtk_label_set_xalign(GTK_LABEL(widgets_.downloading), 0.0f);
    // Without this, gtk_widget_show_all at the end of Build would show the label at once;
    // ShowDownloading shows it explicitly.
    gtk_widget_set_no_show_all(widgets_.downloading, TRUE);  // hidden until the download starts
    gtk_box_pack_start(GTK_BOX(content), widgets_.downloading, FALSE, FALSE, 0);

    widgets_.progress = gtk_progress_bar_new();
    gtk_box_pack_start(GTK_BOX(content), widgets_.progress, FALSE, FALSE, 0);

    widgets_.downloadButton =
        gtk_dialog_add_button(GTK_DIALOG(window), kUpdateDownloadButton, kUpdateDownloadId);
    widgets_.cancelButton =
        gtk_dialog_add_button(GTK_DIALOG(window), kUpdateCancelButton, kUpdateCancelId);
    gtk_dialog_set_default_response(GTK_DIALOG(window), kUpdateDownloadId);

    // Escape and the close box answer GTK_RESPONSE_DELETE_EVENT, which counts as "Annulla";
    // the window itself is only hidden.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    // This passes the dialog object as user data. The destructor destroys the window, so the
    // handler cannot run on a deleted dialog.
    g_signal_connect(window, "response", G_CALLBACK(OnResponse), this);
    gtk_widget_show_all(window);
}

UpdateDialog *ShowUpdateDialog(HWND parent, const char *version, const char *notes,
                               const char *url) {
    UpdateDialogTexts texts = BuildUpdateDialogTexts(version, notes, url, UserFolder());
    // Returns null when the texts give no URL or no display is open; the cancel and accessor
    // functions accept that null.
    if (texts.url.empty() || !gdk_display_get_default()) return nullptr;
    return new UpdateDialog(parent, std::move(texts));
}

void CancelUpdateDialog(UpdateDialog *dialog) {
    // Sends the same command as the cancel button, so the core ends the dialog as if the user had
    // cancelled.
    if (dialog) UpdateDlgProc(&dialog->Core(), WM_COMMAND, static_cast<WPARAM>(kUpdateCancelId), 0);
}

UpdateDialogWidgets GetUpdateDialogWidgets(UpdateDialog *dialog) {
    return dialog ? dialog->Widgets() : UpdateDialogWidgets{};
}

UpdateDialogCore *GetUpdateDialogCore(UpdateDialog *dialog) {
    return dialog ? &dialog->Core() : nullptr;
}

void DestroyUpdateDialogForTest(UpdateDialog *dialog) {
    delete dialog;
}
