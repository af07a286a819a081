// Worker threads change texts, progress, check marks and enabling while the render thread
// draws frames and another thread reads the texts back. Run under ThreadSanitizer this shows
// any unguarded field; in every run the picture afterwards must be the last state whole.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/widgets/widget_test_support.h"
#include "widgets/check_box.h"
#include "widgets/label.h"
#include "widgets/progress_bar.h"

namespace {

class WidgetThreadsOnScreen : public test::SkinnedScreen {
protected:
    std::vector<uint8_t> Block(int x, int y, int w, int h) {
        return harness_.ReadPixels(x, y, w, h);
    }
};

TEST_F(WidgetThreadsOnScreen, WorkerChangesWidgetsWhileFramesAreDrawn) {
    const int h = ZCheckBox::GetSkinBoxHeight();
    const int barHeight = ZProgressBar::GetSkinSize().second;
    ZLabel *label = Make<ZLabel>(100, 100, 300, 20, nullptr);
    ZProgressBar *bar = Make<ZProgressBar>(100, 150, 200, barHeight, nullptr);
    ZCheckBox *box = Make<ZCheckBox>(100, 200, 200, h, "Remux when possible", nullptr);
    Frame();

    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread worker([&] {
        for (int i = 0; !stop; ++i) {
            // UTF-8 and wide texts of changing lengths and alignments.
            if (i % 2)
                label->SetText("Converting " + std::to_string(i % 1000) + std::string(i % 17, '.'));
            else
                label->SetText(L"Fertig \u00e9\u00e8 " + std::to_wstring(i), i % 3);
            box->SetText(std::wstring(static_cast<size_t>(i % 23), L'x'));
            bar->SetValue(static_cast<float>(i % 101) / 100.0f);
            label->SetEnabled(i % 2 == 0);
            box->SetEnabled(i % 3 != 0);
            bar->SetEnabled(i % 5 != 0);
            box->SetChecked(i % 7 == 0);
            rounds = i;
        }
        // The last state, set from this thread like every other.
        label->SetText("Done", ZLabel::kAlignRight);
        label->SetEnabled(true);
        box->SetText("Remux when possible");
        box->SetEnabled(true);
        box->SetChecked(true);
        bar->SetValue(0.6f);
    });
    std::thread reader([&] {
        size_t seen = 0;
        do {
            seen += label->GetText().size() + label->GetTextW().size() + box->GetText().size();
            seen += box->IsChecked() + static_cast<size_t>(bar->GetFraction() >= 0);
        } while (!stop);
        EXPECT_GT(seen, 0u);
    });
    // Frames go on until the worker has overlapped them for long enough to mean something,
    // however slowly a loaded machine runs either side.
    int frames = 0;
    const bool overlapped = test::WaitFor([&] {
        Frame();
        ++frames;
        return frames >= 200 && rounds.load() > 200 && bar->GetFillBuildCount() > 1;
    });
    stop = true;
    worker.join();
    reader.join();
    EXPECT_TRUE(overlapped) << frames << " frames, " << rounds.load() << " rounds";

    // The same widgets built in their last state from the start draw the same pixels.
    Make<ZLabel>(450, 100, 300, 20, "Done", ZLabel::kAlignRight, nullptr);
    Make<ZProgressBar>(450, 150, 200, barHeight, nullptr)->SetValue(0.6f);
    Make<ZCheckBox>(450, 200, 200, h, "Remux when possible", nullptr)->SetChecked(true);
    Frame();
    Frame();
    EXPECT_EQ(Block(100, 100, 300, 20), Block(450, 100, 300, 20));
    EXPECT_EQ(Block(100, 150, 200, barHeight), Block(450, 150, 200, barHeight));
    EXPECT_EQ(Block(100, 200, 200, h), Block(450, 200, 200, h));
    EXPECT_EQ(label->GetText(), "Done");
}

}  // namespace
