/*
 * Builds GTK file-chooser dialogs for opening files, choosing a folder and saving. The public
 * functions turn their arguments into a PickerRequest, dropping any text that is not valid UTF-8.
 * RunPickerFromAnyThread then hands the request to RunPicker through RunOnUiThreadAndWait.
 * RunPicker creates the dialog, adds a custom filter built from SplitFilterPatterns, runs it
 * modally and collects the chosen paths. Patterns and names are both lower-cased through FoldCase
 * before matching.
 */
#include "platform/desktop/file_dialogs.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/app_folders.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/ui_call.h"

namespace {

// Settings for one picker, already reduced to valid UTF-8 by the callers; an empty title or folder
// means none was given.
struct PickerRequest {
    GtkFileChooserAction action;
    std::string title;
    std::string initialFolder;
    std::string filter;
    bool multiSelect = false;
};

// Valid UTF-8 or nothing: such arguments are dropped, not guessed.
std::string Utf8OrEmpty(const char *text) {
    if (!text || !g_utf8_validate(text, -1, nullptr)) return {};
    return text;
}

// Lower case for matching: Unicode rules for UTF-8, ASCII rules for anything else.
std::string FoldCase(const std::string &text) {
    // Valid UTF-8 is lowered by Unicode rules, so "ÉCRAN.SRT" becomes "écran.srt". For other text
    // only A..Z are lowered and every other byte is kept.
    if (g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr)) {
        gchar *folded = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
        std::string out = folded;
        g_free(folded);
        return out;
    }
    std::string out = text;
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// GTK calls this for each entry with its display name, and an entry without one never matches.
// `data` is the pattern vector handed over when the filter was created.
gboolean FilterMatches(const GtkFileFilterInfo *info, gpointer data) {
    const auto *patterns = static_cast<const std::vector<std::string> *>(data);
    return info->display_name && MatchesFilterPatterns(*patterns, info->display_name);
}

// The destroy notify for that vector: GTK calls it when the filter goes away, which frees the
// patterns released in RunPicker.
void FreePatterns(gpointer data) {
    delete static_cast<std::vector<std::string> *>(data);
}

// Copies each name GTK allocated, then frees both the names and the list. A null list gives an
// empty vector.
std::vector<std::string> TakeFilenames(GSList *list) {
    std::vector<std::string> paths;
    for (GSList *item = list; item; item = item->next) {
        paths.emplace_back(static_cast<char *>(item->data));
        g_free(item->data);
    }
    g_slist_free(list);
    return paths;
}

// A null text becomes "", which the folder branch of RunPicker treats as no answer.
std::string TakeString(char *text) {
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// A picker must say what it is for even when its caller gave no title: the captions users know
// from every other GTK program.
const char *DefaultTitle(GtkFileChooserAction action) {
    switch (action) {
        case GTK_FILE_CHOOSER_ACTION_SAVE:
            return "Save File";
        case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER:
            return "Select Folder";
        default:
            return "Open File";
    }
}

// A folder picker left to itself opens on GTK's recent files, where no folder is shown, Open
// stays greyed and a typed path does nothing: without a folder to start in it starts in the home
// folder. (A folder removed since is no such case: GTK opens its nearest existing parent.)
std::string StartFolder(const PickerRequest &request) {
    if (request.action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER || !request.initialFolder.empty())
        return request.initialFolder;
    return GetHomeFolder();
}

// Any response other than accept gives an empty vector. The dialog is destroyed on every path
// before returning.
std::vector<std::string> RunPicker(const PickerRequest &request) {
    const bool save = request.action == GTK_FILE_CHOOSER_ACTION_SAVE;
    GtkWidget *dialog = gtk_file_chooser_dialog_new(
        request.title.empty() ? DefaultTitle(request.action) : request.title.c_str(),
        GetGtkWindow(GetDialogOwner()), request.action, "_Cancel", GTK_RESPONSE_CANCEL,
        save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
    const std::string start = StartFolder(request);
    if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
    // GTK asks before replacing an existing file, so a save path accepted here has already been
    // confirmed.
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (request.multiSelect) gtk_file_chooser_set_select_multiple(chooser, TRUE);
    // Owned here until a filter takes it. With no patterns, the unique_ptr frees the vector and no
    // filter is added.
    auto patterns = std::make_unique<std::vector<std::string>>(SplitFilterPatterns(request.filter));
    if (!patterns->empty()) {
        GtkFileFilter *filter = gtk_file_filter_new();
        // The filter's label is the text exactly as the caller wrote it, such as "*.SRT;*.TTXT",
        // while matching uses the lower-cased patterns.
        gtk_file_filter_set_name(filter, request.filter.c_str());
        gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, FilterMatches,
                                   patterns.release(), FreePatterns);
        gtk_file_chooser_add_filter(chooser, filter);
    }

    std::vector<std::string> results;
    if (RunModalDialog(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        if (request.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) {
            // GTK answers with the selected folder, or the one being shown when none is.
            std::string folder = TakeString(gtk_file_chooser_get_filename(chooser));
            if (folder.empty()) folder = TakeString(gtk_file_chooser_get_current_folder(chooser));
            // A last fallback, so that an accepted folder pick always returns exactly one path.
            if (folder.empty()) folder = GetDocumentsFolder();
            results.push_back(folder);
        } else {
            results = TakeFilenames(gtk_file_chooser_get_filenames(chooser));
        }
    }
    gtk_widget_destroy(dialog);
    return results;
}

std::vector<std::string> RunPickerFromAnyThread(const PickerRequest &request) {
    std::vector<std::string> results;
    RunOnUiThreadAndWait(
        [&] {
            results = RunPicker(request);
            return 0;
        },
        0);
    return results;
}

}  // namespace

// Splits at ';' and trims spaces and tabs. The loop runs while start <= size, so the last segment
// is read even when it is empty. "*.SRT; *.txt;" gives "*.srt" and "*.txt" and drops the empty
// tail; an empty filter gives no patterns.
std::vector<std::string> SplitFilterPatterns(const std::string &filter) {
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t end = filter.find(';', start);
        if (end == std::string::npos) end = filter.size();
        std::string pattern = filter.substr(start, end - start);
        const size_t first = pattern.find_first_not_of(" \t");
        const size_t last = pattern.find_last_not_of(" \t");
        if (first != std::string::npos) {
            patterns.push_back(FoldCase(pattern.substr(first, last - first + 1)));
        }
        start = end + 1;
    }
    return patterns;
}

// g_pattern_match_simple supports '*' and '?' and must match the whole name. An empty pattern list
// never matches.
bool MatchesFilterPatterns(const std::vector<std::string> &patterns, const std::string &name) {
    const std::string lower = FoldCase(name);
    for (const std::string &pattern : patterns) {
        if (g_pattern_match_simple(pattern.c_str(), lower.c_str())) return true;
    }
    return false;
}

// Only folderMode 1 picks a folder; any other value opens files. In folder mode the filter and
// multiSelect keep their defaults.
bool OpenFileDialog(std::vector<std::string> &results, const char *initialFolder, const char *title,
                    int folderMode, int multiSelect, const char *filter) {
    results.clear();
    PickerRequest request;
    request.action =
        folderMode == 1 ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    request.title = Utf8OrEmpty(title);
    request.initialFolder = Utf8OrEmpty(initialFolder);
    if (folderMode != 1) {
        request.filter = Utf8OrEmpty(filter);
        request.multiSelect = multiSelect > 0;
    }
    results = RunPickerFromAnyThread(request);
    return !results.empty();
}

bool OpenFileDialog(std::vector<std::string> &results, const std::string &initialFolder,
                    const std::string &filter, int folderMode, int multiSelect) {
    // Passes no title, so the picker shows its default caption.
    return OpenFileDialog(results, initialFolder.c_str(), nullptr, folderMode, multiSelect,
                          filter.c_str());
}

bool SaveFileDialog(std::string &result, const char *title, const char *initialFolder,
                    const char *filter) {
    result.clear();
    PickerRequest request;
    request.action = GTK_FILE_CHOOSER_ACTION_SAVE;
    request.title = Utf8OrEmpty(title);
    request.initialFolder = Utf8OrEmpty(initialFolder);
    request.filter = Utf8OrEmpty(filter);
    std::vector<std::string> results = RunPickerFromAnyThread(request);
    // Only the first returned path is kept, and an empty path counts as no choice.
    if (!results.empty()) result = results.front();
    return !result.empty();
}

bool SaveFileDialog(std::string &result, const std::string &title, const std::string &initialFolder,
                    const std::string &filter) {
    return SaveFileDialog(result, title.c_str(), initialFolder.c_str(), filter.c_str());
}
