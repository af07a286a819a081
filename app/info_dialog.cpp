/*
 * Builds and runs the modal about dialog. The about text is made once from a markup template (a
 * test loader's, or the built-in resource) with each version marker replaced by the escaped
 * version, and is kept until FreeInfoText or a loader change drops it. ShowInfoDialog hands the
 * dialog to the UI thread; RunInfoDialog loops so that the help button opens the user guide and
 * leaves the dialog up, while any other response destroys it. Links in the text go to OpenUri
 * instead of GTK's own handler.
 */
#include "app/info_dialog.h"

#include <gtk/gtk.h>

#include "app/app_settings.h"
#include "platform/app_version.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/ui_call.h"
#include "platform/desktop/uri_launch.h"
#include "platform/small_helpers.h"
#include "resources/resource_access.h"

namespace {

constexpr int kDialogWidth = 662;
constexpr int kDialogHeight = 444;
// The placeholder in the template that BuildInfoText replaces with the version text.
constexpr const char *kVersionMarker = "###";
constexpr const char *kInfoFontFamily = "Sans";
constexpr int kInfoFontPoints = 10;

std::string LoadBuiltInTemplate() {
    return LoadResourceText(kResourceInfoText);
}

// Null means the built-in resource template; only the test setter changes it.
InfoTemplateLoader g_templateLoader = nullptr;
// Kept apart from g_infoText being empty, so a template that builds to an empty text is still
// built only once.
bool g_infoTextLoaded = false;
std::string g_infoText;

gboolean OnActivateLink(GtkLabel *, const gchar *uri, gpointer) {
    OpenUri(uri);
    return TRUE;  // handled: GTK must not open it a second time
}

GtkWidget *BuildDialog() {
    GtkWidget *dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Morvane - Info");
    // Transient for the dialog owner, so it stays above the main window and is centred with it.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GetGtkWindow(GetDialogOwner()));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(dialog), kDialogWidth, kDialogHeight);

    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    // A missing banner only leaves the dialog without a picture; the image widget holds its own
    // reference, so the local one is dropped here.
    if (GdkPixbuf *banner = LoadResourcePixbuf(kResourceBanner)) {
        gtk_box_pack_start(GTK_BOX(content), gtk_image_new_from_pixbuf(banner), FALSE, FALSE, 0);
        g_object_unref(banner);
    }

    GtkWidget *label = gtk_label_new(nullptr);
    gtk_widget_set_name(label, "info-text");
    // Family and size only: a whole font here would also reset the weight and style that the
    // text's own markup gives (the bold product name).
    PangoAttrList *attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_family_new(kInfoFontFamily));
    pango_attr_list_insert(attributes, pango_attr_size_new(kInfoFontPoints * PANGO_SCALE));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    // The text is parsed as markup here, so the template's tags and entities take effect; only the
    // version was escaped.
    gtk_label_set_markup(GTK_LABEL(label), GetInfoText().c_str());
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_selectable(GTK_LABEL(label), FALSE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 90);
    g_signal_connect(label, "activate-link", G_CALLBACK(OnActivateLink), nullptr);

    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), label);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 6);

    gtk_dialog_add_button(GTK_DIALOG(dialog), "On-line help", kInfoHelpButton);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Ok", kInfoOkButton);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kInfoOkButton);
    gtk_widget_show_all(content);
    // Ok has the focus as well as being the default response, so Enter closes the dialog rather
    // than opening the guide.
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), kInfoOkButton));
    return dialog;
}

}  // namespace

std::string BuildInfoText(const std::string &markupTemplate, const std::string &version) {
    // The version comes from outside the markup; a '<' or '&' in it must not break the text.
    gchar *escaped = g_markup_escape_text(version.c_str(), static_cast<gssize>(version.size()));
    std::string text = markupTemplate;
    ReplaceAll(text, kVersionMarker, escaped);
    g_free(escaped);
    return text;
}

const std::string &GetInfoText() {
    if (!g_infoTextLoaded) {
        const std::string markupTemplate =
            g_templateLoader ? g_templateLoader() : LoadBuiltInTemplate();
        g_infoText = BuildInfoText(markupTemplate, VersionText());
        g_infoTextLoaded = true;
    }
    return g_infoText;
}

void FreeInfoText() {
    // shrink_to_fit gives the memory back, and clearing the flag makes the next GetInfoText build
    // the text again.
    g_infoText.clear();
    g_infoText.shrink_to_fit();
    g_infoTextLoaded = false;
}

void SetInfoTemplateLoaderForTest(InfoTemplateLoader loader) {
    g_templateLoader = loader;
    // Dropping the kept text makes the next GetInfoText use the new loader at once.
    FreeInfoText();
}

void RunInfoDialog() {
    GtkWidget *dialog = BuildDialog();
    // "On-line help" opens the guide and leaves the dialog open; anything else ends it.
    while (RunModalDialog(GTK_DIALOG(dialog)) == kInfoHelpButton) OpenUri(GetUserGuideAddress());
    gtk_widget_destroy(dialog);
}

void ShowInfoDialog() {
    // The caller waits until the dialog has closed; the lambda's result is not used.
    RunOnUiThreadAndWait(
        [] {
            RunInfoDialog();
            return 0;
        },
        0);
}
