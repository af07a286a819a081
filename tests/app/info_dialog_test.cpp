// The Info dialog: the about text and its links.

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/info_dialog.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/ui_call.h"
#include "platform/desktop/uri_launch.h"
#include "tests/platform/desktop/gtk_test_helpers.h"

namespace {

// Pango markup plus GtkLabel's <a href> links, which GtkLabel takes out before Pango sees it.
bool ParsesAsMarkup(const std::string &text) {
    // Matches opening and closing a tags, with or without one double-quoted href, so removing them
    // leaves only what Pango itself must accept; a link tag with any other attribute stays in and
    // makes the parse fail.
    GRegex *links = g_regex_new("</?a( href=\"[^\"]*\")?>", GRegexCompileFlags(0),
                                GRegexMatchFlags(0), nullptr);
    gchar *plain =
        g_regex_replace_literal(links, text.c_str(), -1, 0, "", GRegexMatchFlags(0), nullptr);
    // An accelerator marker of 0 treats no character as a mnemonic, and null for every output
    // makes this a pure validity check.
    const bool ok = pango_parse_markup(plain, -1, 0, nullptr, nullptr, nullptr, nullptr);
    g_free(plain);
    g_regex_unref(links);
    return ok;
}

TEST(InfoTextTest, EveryMarkerGetsTheEscapedVersion) {
    // The version holds all three characters that markup reserves, so each of the three markers
    // must receive the escaped form and never the raw one.
    const std::string text = BuildInfoText("<b>###</b> v ### and ###", "2.1.3 <&>");
    EXPECT_EQ(text, "<b>2.1.3 &lt;&amp;&gt;</b> v 2.1.3 &lt;&amp;&gt; and 2.1.3 &lt;&amp;&gt;");
    EXPECT_TRUE(ParsesAsMarkup(text));
    // A long version many times over: no fixed buffer to overflow.
    const std::string many(std::string(400, '#').c_str());
    // The 400 hashes hold 133 whole markers and one stray hash, so the result is 133 copies of the
    // 259-character version plus that one stray character.
    EXPECT_EQ(BuildInfoText(many, std::string(259, 'v')).size(), 133u * 259u + 1u);
}

int g_loads = 0;
std::string CountingLoader() {
    ++g_loads;
    return "version: ###";
}

TEST(InfoTextTest, TemplateIsLoadedOncePerRunAndTheBuiltInOneIsValidMarkup) {
    g_loads = 0;
    // The counting loader's template ends in the marker, so the built text must start with its
    // literal prefix.
    SetInfoTemplateLoaderForTest(CountingLoader);
    const std::string first = GetInfoText();
    // A second call returns the same text without asking the loader again, which the load count of
    // one confirms.
    EXPECT_EQ(GetInfoText(), first);
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(first.rfind("version: ", 0), 0u);
    // With the loader cleared, the text must still hold the prefix, leave no marker unreplaced and
    // parse as markup.
    SetInfoTemplateLoaderForTest(nullptr);
    const std::string builtIn = GetInfoText();
    EXPECT_NE(builtIn.find("version: "), std::string::npos);
    EXPECT_EQ(builtIn.find("###"), std::string::npos);
    EXPECT_TRUE(ParsesAsMarkup(builtIn));
    FreeInfoText();
}

std::vector<std::string> g_opened;
// Records every URI handed to the launcher and reports success, so the dialog treats each launch
// as done.
bool RecordUri(const std::string &uri) {
    g_opened.push_back(uri);
    return true;
}

// Depth-first search by widget name that returns the first match in child order; a widget that is
// not a container ends its branch, and only the list is freed, not the children it points to.
GtkWidget *FindNamed(GtkWidget *widget, const char *name) {
    if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget *found = nullptr;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *child = children; child && !found; child = child->next) {
        found = FindNamed(GTK_WIDGET(child->data), name);
    }
    g_list_free(children);
    return found;
}

// The second link's ampersand is escaped as markup needs, while the test activates that link with
// the unescaped URI.
std::string InfoTemplateWithTwoLinks() {
    return "<b>Morvane</b> ###\n<a href=\"https://one.example/\">one</a> "
           "<a href=\"https://two.example/p?a=1&amp;b=2\">two</a>";
}

class InfoDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an X display the dialog cannot be realised, so the whole fixture is skipped
        // instead of failing.
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        // Dialogs are parented to this window, and the recorder and the two-link template are in
        // place before any test shows the dialog.
        SetDialogOwner(window_);
        g_opened.clear();
        SetUriLauncherForTest(RecordUri);
        SetInfoTemplateLoaderForTest(InfoTemplateWithTwoLinks);
    }
    void TearDown() override {
        // Hooks are cleared before the window goes, so no later test inherits a hook that captured
        // this test's locals by reference.
        SetDialogShownHook(nullptr);
        SetUriLauncherForTest(nullptr);
        SetInfoTemplateLoaderForTest(nullptr);
        SetDialogOwner(nullptr);
        DestroyMainWindow(window_);
    }
    HWND window_ = nullptr;
};

TEST_F(InfoDialogTest, LinksAndHelpOpenTheirAddressesAndOkEnds) {
    SetProductServer("https://guide.example");
    int shown = 0;
    std::string title;
    // The hook runs each time the dialog is mapped, inside the dialog's own loop, so it drives the
    // dialog through signals and responses.
    SetDialogShownHook([&](GtkDialog *dialog) {
        ++shown;
        title = gtk_window_get_title(GTK_WINDOW(dialog));
        if (shown == 1) {
            GtkWidget *label = FindNamed(GTK_WIDGET(dialog), "info-text");
            ASSERT_NE(label, nullptr);
            gboolean handled = FALSE;
            // Emitting the signal directly runs the dialog's handler; handled must come back TRUE
            // so the label's default handler does not open the address a second time.
            g_signal_emit_by_name(label, "activate-link", "https://two.example/p?a=1&b=2",
                                  &handled);
            EXPECT_TRUE(handled);
            gtk_dialog_response(dialog, kInfoHelpButton);  // stays open, shown again
        } else {
            gtk_dialog_response(dialog, kInfoOkButton);
        }
    });
    ShowInfoDialog();
    // The caption is the main window's title followed by a fixed suffix.
    EXPECT_EQ(title, "Morvane - Info");
    // The link is opened first, then Help opens the product server address with a fixed page
    // appended, and nothing else is launched.
    EXPECT_EQ(g_opened, (std::vector<std::string>{"https://two.example/p?a=1&b=2",
                                                  "https://guide.example/user_guide.php"}));
    // After OK no dialog is left mapped.
    EXPECT_EQ(test::CountMappedDialogs(), 0);
}

// The font Pango is told to use for the character at `index` of the label's text.
PangoFontDescription *FontGivenAt(GtkLabel *label, int index) {
    // Walks the attribute ranges of the label's layout and fills the font from the first range
    // that holds the index; if none holds it the description stays empty. The caller frees the
    // result.
    PangoAttrIterator *it =
        pango_attr_list_get_iterator(pango_layout_get_attributes(gtk_label_get_layout(label)));
    PangoFontDescription *font = pango_font_description_new();
    do {
        int start = 0, end = 0;
        pango_attr_iterator_range(it, &start, &end);
        if (index >= start && index < end) {
            pango_attr_iterator_get_font(it, font, nullptr, nullptr);
            break;
        }
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    return font;
}

TEST_F(InfoDialogTest, ProductNameIsBoldAndTheTextHasItsSize) {
    SetDialogShownHook([&](GtkDialog *dialog) {
        auto *label = GTK_LABEL(FindNamed(GTK_WIDGET(dialog), "info-text"));
        ASSERT_NE(label, nullptr);
        const std::string text = gtk_label_get_text(label);
        // The text must start with the name and a space, which puts index 8 on the first character
        // after them: index 0 must be bold, index 8 normal, and both 10-point Sans.
        ASSERT_EQ(text.rfind("Morvane ", 0), 0u) << text;
        struct Case {
            int index;
            PangoWeight weight;
        };
        for (const Case &c : {Case{0, PANGO_WEIGHT_BOLD}, Case{8, PANGO_WEIGHT_NORMAL}}) {
            PangoFontDescription *font = FontGivenAt(label, c.index);
            EXPECT_EQ(pango_font_description_get_weight(font), c.weight) << c.index;
            EXPECT_EQ(pango_font_description_get_size(font), 10 * PANGO_SCALE) << c.index;
            EXPECT_STREQ(pango_font_description_get_family(font), "Sans") << c.index;
            pango_font_description_free(font);
        }
        // OK ends the dialog's loop so that ShowInfoDialog returns.
        gtk_dialog_response(dialog, kInfoOkButton);
    });
    ShowInfoDialog();
}

TEST_F(InfoDialogTest, EscapeClosesItAndItCanBeShownAgain) {
    int shown = 0;
    SetDialogShownHook([&](GtkDialog *dialog) {
        ++shown;
        // Escape alone must close the dialog; the second ShowInfoDialog then proves a closed
        // dialog can be built and shown anew.
        test::PressKey(GTK_WIDGET(dialog), GDK_KEY_Escape);
    });
    ShowInfoDialog();
    ShowInfoDialog();
    EXPECT_EQ(shown, 2);
    // Closing must not launch any address.
    EXPECT_TRUE(g_opened.empty());
    EXPECT_EQ(test::CountMappedDialogs(), 0);
}

}  // namespace
