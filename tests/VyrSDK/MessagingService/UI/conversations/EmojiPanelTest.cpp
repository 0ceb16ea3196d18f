// The emoji panel driven by taps through the window: each emoji button sends
// its emoji, the delete and send buttons their events, to the panel's delegate.
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/Emoji.h"
#include "VyrSDK/MessagingService/UI/conversations/FacialView.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

// Keeps what the panel reports in arrival order, so a test can check both the count and the
// sequence of taps.
struct Recorder : DXFaceDelegate {
    // One pair per call: an emoji tap gives the emoji and false, the delete button gives nullopt
    // and true.
    std::vector<std::pair<std::optional<std::string>, bool>> selections;
    int sends = 0;
    void selectedFacialView(const std::optional<std::string>& face, bool isDelete) override {
        selections.emplace_back(face, isDelete);
    }
    void sendFace() override { ++sends; }
};

class EmojiPanelTest : public kit::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        panel = DXFaceView::create(kit::Rect(0, 46, 320, 200));
        panel->setBackgroundColor(kit::Color::lightGray());
        window->addSubview(panel);
        recorder = std::make_shared<Recorder>();
        panel->setDelegate(recorder);
    }
    // Walks the views for a button whose title is exactly the emoji. The result is null when none
    // matches, so check it before dereferencing.
    std::shared_ptr<kit::Button> faceButton(const std::string& face) {
        return std::dynamic_pointer_cast<kit::Button>(driver->find([&](kit::View& v) {
            auto* b = dynamic_cast<kit::Button*>(&v);
            return b && b->currentTitle() == face;
        }));
    }
    std::shared_ptr<DXFaceView> panel;
    // The only strong reference to the delegate: resetting it leaves the panel with nobody to
    // report to.
    std::shared_ptr<Recorder> recorder;
};

TEST_F(EmojiPanelTest, EveryEmojiTapInsertsItInPanelOrder) {
    auto faces = Emoji::allEmoji();
    ASSERT_EQ(faces.size(), 35u);
    EXPECT_EQ(panel->facialView()->faces(), faces);
    EXPECT_EQ(panel->facialView()->frame(), kit::Rect(5, 5, 310, 190));
    // The 320 x 200 panel less 5 points on each side is split into 8 columns and 5 rows, so a cell
    // is 38.75 x 38.
    const double iw = 310.0 / 8, ih = 190.0 / 5;
    for (size_t i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(i);
        auto button = faceButton(faces[i]);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->tag(), int(i));
        // Cells fill row by row: index 34, the last, falls in column 2 of row 4, at x 77.5 and y
        // 152.
        EXPECT_EQ(button->frame(), kit::Rect(double(i % 8) * iw, double(i / 8) * ih, iw, ih));
        EXPECT_TRUE(driver->tap(*button));
    }
    // Stops the test on a wrong count, before the loop below indexes past the end.
    ASSERT_EQ(recorder->selections.size(), faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(recorder->selections[i].first, faces[i]);
        EXPECT_FALSE(recorder->selections[i].second);
    }
    EXPECT_EQ(recorder->sends, 0);
}

TEST_F(EmojiPanelTest, DeleteAndSendButtons) {
    auto del = driver->findByTag(FacialView::kDeleteTag);
    ASSERT_TRUE(del);
    // Column 7 of row 4, the grid's last cell.
    EXPECT_EQ(del->frame(), kit::Rect(7 * 38.75, 4 * 38.0, 38.75, 38.0));
    EXPECT_TRUE(driver->tap(*del));
    ASSERT_EQ(recorder->selections.size(), 1u);
    EXPECT_EQ(recorder->selections[0].first, std::nullopt);
    EXPECT_TRUE(recorder->selections[0].second);

    auto send = driver->findByText("发送");
    ASSERT_TRUE(send);
    // Column 6, widened by 10 to the left and inset by 5 above and below: x runs from 222.5 to
    // 271.25, where the delete button starts.
    EXPECT_EQ(send->frame(), kit::Rect(6 * 38.75 - 10, 4 * 38.0 + 5, 38.75 + 10, 38.0 - 10));
    EXPECT_TRUE(driver->tap(*send));
    EXPECT_EQ(recorder->sends, 1);
    // Still just the delete: sending goes through sendFace alone and adds no selection.
    EXPECT_EQ(recorder->selections.size(), 1u);

    // 👍 in the last row, next to the empty cells.
    EXPECT_TRUE(driver->tap(*faceButton("👍")));
    EXPECT_EQ(recorder->selections.back().first, "👍");
}

TEST_F(EmojiPanelTest, TapsWithoutADelegateGoNowhere) {
    recorder.reset();  // the delegate is held weakly
    EXPECT_TRUE(driver->tap(*faceButton("😊")));
    EXPECT_TRUE(driver->tap(*driver->findByText("发送")));
    EXPECT_TRUE(driver->tap(*driver->findByTag(FacialView::kDeleteTag)));
}

}  // namespace
