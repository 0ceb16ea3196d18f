/*
 * Turns the wheels of a date picker, uses such a picker as the input view of a table row, and
 * answers an image picker the way its user would. The fixture fixes the process time zone, because
 * the expected instants and texts are local ones, and restores shared state afterwards. DateCell
 * leads from a tap to focus, from focus to a picker with a toolbar, and from Done to a stored
 * date. PickingScreen both presents the image picker and is its delegate, so it records the answer
 * and takes the picker off the screen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/kit/ui/DatePicker.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/Toolbar.h"
#include "platform/kit/ui/ViewController.h"
#include "UiTest.h"

namespace kit {
namespace {

// 2015-03-09 08:05:00 at UTC+8.
constexpr double kMarch9 = 1425859500;

// The time zone and the camera flag belong to the process, not to a test. They are set back in
// TearDown so that later tests do not depend on the order of running.
class PickerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        // POSIX counts the offset westwards, so CST-8 means eight hours ahead of UTC. The C
        // library picks up the changed variable for certain after tzset.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    void TearDown() override {
        // An empty savedTz_ means that TZ was not set before. It is then removed again, since an
        // unset TZ and an empty one can select different zones.
        if (savedTz_) setenv("TZ", savedTz_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
        ImagePickerController::setCameraAvailable(false);
        UiTest::TearDown();
    }
    std::optional<std::string> savedTz_;
};

// Wheels other than the day wheel of DateAndTime wrap within their own unit. Hour 8 turned by -9
// becomes 23 of the same day, 15 hours later; minute 5 turned by -6 becomes 59, 54 minutes later.
// Month 3 plus 10 gives January of the same year, 59 days earlier, and March 31 plus one day gives
// March 1.
TEST_F(PickerTest, WheelsTurnLikeRealWheels) {
    struct Case {
        const char* name;
        DatePickerMode mode;
        double start;
        // The meaning of a wheel's number depends on the mode: wheel 0 is the day in DateAndTime,
        // the hour in Time and the year in Date. Time has no wheel 2, which makes that number the
        // bad one.
        int wheel, steps;
        double expected;
    } cases[] = {
        {"next day", DatePickerMode::DateAndTime, kMarch9, 0, 1, kMarch9 + 86400},
        {"a week back", DatePickerMode::DateAndTime, kMarch9, 0, -7, kMarch9 - 7 * 86400},
        {"hour wraps within the day", DatePickerMode::DateAndTime, kMarch9, 1, -9, kMarch9 + 15 * 3600},
        {"minute wraps within the hour", DatePickerMode::DateAndTime, kMarch9, 2, -6, kMarch9 + 54 * 60},
        {"time mode: hour", DatePickerMode::Time, kMarch9, 0, 2, kMarch9 + 2 * 3600},
        {"year", DatePickerMode::Date, kMarch9, 0, -1, kMarch9 - 365 * 86400},
        {"month wraps in the year", DatePickerMode::Date, kMarch9, 1, 10, kMarch9 - 59 * 86400},
        // 2015-01-31 08:05 plus one month: February has 28 days.
        {"month keeps a valid day", DatePickerMode::Date, kMarch9 - 37 * 86400, 1, 1, kMarch9 - 9 * 86400},
        {"day wraps in the month", DatePickerMode::Date, kMarch9 + 22 * 86400, 2, 1, kMarch9 - 8 * 86400},
        {"a bad wheel turns nothing", DatePickerMode::Time, kMarch9, 2, 1, kMarch9},
    };
    for (const Case& c : cases) {
        auto picker = std::make_shared<DatePicker>();
        picker->setDatePickerMode(c.mode);
        picker->setDate(Date{c.start});
        int changes = 0;
        picker->addTarget([&](Control&) { ++changes; }, ControlEvent::ValueChanged);
        const bool ok = picker->turnWheel(c.wheel, c.steps);
        EXPECT_EQ(picker->date().secondsSince1970, c.expected) << c.name;
        // A turn that succeeds sends one ValueChanged however many steps it takes, and a refused
        // turn sends none.
        EXPECT_EQ(changes, ok ? 1 : 0) << c.name;
    }
}

TEST_F(PickerTest, WheelsShowLocalDates) {
    auto picker = std::make_shared<DatePicker>();
    picker->setDate(Date{kMarch9});
    EXPECT_EQ(picker->wheelText(0), "3月9日 周一");
    // The second argument is a distance in rows from the selected one, so a neighbouring row can
    // be read without turning the wheel.
    EXPECT_EQ(picker->wheelText(0, -1), "3月8日 周日");
    EXPECT_EQ(picker->wheelText(1), "08");
    EXPECT_EQ(picker->wheelText(2, 1), "06");
    // Changing the mode keeps the date but gives the wheels new meanings: year, month and day in
    // place of day, hour and minute.
    picker->setDatePickerMode(DatePickerMode::Date);
    EXPECT_EQ(picker->wheelText(0) + picker->wheelText(1) + picker->wheelText(2), "2015年3月9日");

}

// A row that edits a date: a tap on it brings up its input view, a picker with a toolbar above it.
class DateCell : public TableViewCell {
public:
    DateCell() : TableViewCell(TableViewCellStyle::Default, "dateinputtableviewcell") {}
    bool canBecomeFirstResponder() const override { return true; }
    void touchesEnded(const Touches& touches) override {
        TableViewCell::touchesEnded(touches);
        // Focus is asked for after the base class has finished with the touch. Getting it is what
        // brings up the two views below.
        becomeFirstResponder();
    }
    std::shared_ptr<View> inputView() override {
        // Counted so that the test can tell that one tap asks for the input view once. A second
        // request would replace the picker that the Done button reads.
        ++inputViewAsked;
        picker = std::make_shared<DatePicker>();
        picker->setDate(Date{kMarch9});
        return picker;
    }
    std::shared_ptr<View> inputAccessoryView() override {
        auto bar = std::make_shared<Toolbar>();
        // Captures a plain this, so the button does not keep the cell alive; the cell must outlive
        // the button's use. The handler also reads picker, so inputView has to have run before
        // Done is tapped.
        auto done = std::make_shared<BarButtonItem>(BarButtonSystemItem::Done, [this](BarButtonItem&) {
            // The date is taken before focus is given up, while the picker is still in place.
            ended = picker->date();
            resignFirstResponder();
        });
        // The flexible space comes first and takes up the spare width, which pushes Done to the
        // right end.
        bar->setItems({std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), done});
        toolbar = bar;
        return bar;
    }
    std::shared_ptr<DatePicker> picker;
    std::shared_ptr<Toolbar> toolbar;
    std::optional<Date> ended;
    int inputViewAsked = 0;
};

TEST_F(PickerTest, ADatePickerServesAsAnInputViewWithAToolbar) {
    auto cell = std::make_shared<DateCell>();
    cell->setFrame(Rect(0, 100, 320, 40));
    window->addSubview(cell);
    ASSERT_TRUE(driver->tap(*cell));
    ASSERT_TRUE(cell->isFirstResponder());
    EXPECT_EQ(cell->inputViewAsked, 1);
    ASSERT_TRUE(cell->picker);
    EXPECT_EQ(window->currentInputView(), cell->picker);
    EXPECT_TRUE(driver->isVisible(*cell->toolbar));
    // Converting to nullptr gives window coordinates, so the frames of two views with different
    // parents can be compared with each other and with the window's bottom edge.
    const Rect pickerFrame = cell->picker->convertRect(cell->picker->bounds(), nullptr);
    const Rect barFrame = cell->toolbar->convertRect(cell->toolbar->bounds(), nullptr);
    EXPECT_EQ(pickerFrame.maxY(), window->bounds().height());
    EXPECT_EQ(barFrame.maxY(), pickerFrame.minY()) << "the toolbar sits on the picker";

    // A tap one row below the middle of the minute wheel turns it on by one.
    const Point below = cell->picker->convertPoint({300, cell->picker->bounds().midY() + DatePicker::kRowHeight}, nullptr);
    // Goes through real hit testing instead of turnWheel. At x 300 the tap lands on the minute
    // wheel, and one row below the middle stands 06.
    driver->tapAt(below);
    EXPECT_EQ(cell->picker->wheelText(2), "06");

    // A picture is written only if the variable names a directory; the checks do not depend on it.
    if (const char* dir = std::getenv("VYR_SCREENSHOT_DIR")) driver->screenshot(std::string(dir) + "/date-picker.png", 2);
    auto done = driver->findByText("完成");
    ASSERT_TRUE(done);
    EXPECT_GT(done->frame().minX(), 200) << "pushed right by the flexible space";
    ASSERT_TRUE(driver->tap(*done));
    ASSERT_TRUE(cell->ended);
    // One minute more than the starting date, which shows that the tapped wheel reached the stored
    // value and not just the text.
    EXPECT_EQ(cell->ended->secondsSince1970, kMarch9 + 60);
    EXPECT_FALSE(cell->isFirstResponder());
    EXPECT_FALSE(window->currentInputView());
}

// Keeps what the picker reports. Since the same object presents the picker, a test can check both
// the report and the dismissal on it.
class PickingScreen : public ViewController, public ImagePickerControllerDelegate {
public:
    std::vector<ImagePickerInfo> picked;
    int cancels = 0;
    bool dismissOnCancel = true;
    void imagePickerDidFinishPicking(ImagePickerController& picker, const ImagePickerInfo& info) override {
        picked.push_back(info);
        // Dismissing is the delegate's part here; the test later checks that no controller is left
        // presented.
        picker.dismissViewController(true);
    }
    void imagePickerDidCancel(ImagePickerController& picker) override {
        ++cancels;
        // With the flag set, the cancel is handed on to the interface's own implementation, which
        // is relied on to dismiss the picker.
        if (dismissOnCancel) ImagePickerControllerDelegate::imagePickerDidCancel(picker);
    }
};

TEST_F(PickerTest, TheImagePickerOnScreenIsAnsweredWithAnImageOrACancel) {
    auto screen = std::make_shared<PickingScreen>();
    window->setRootViewController(screen);
    driver->pump();
    // Twice as wide as high, so a centred square crop measures 20 by 20 and cannot be mistaken for
    // the whole image.
    auto image = Image::create(40, 20);

    struct Case {
        const char* name;
        bool editing;
        std::vector<std::string> media;
        int answer;  // 0 image, 1 movie, 2 cancel through the window's button
        bool accepted;
        int editedSide;  // 0: no edited image
    } cases[] = {
        {"library with editing: a centred square", true, {kMediaTypeImage}, 0, true, 20},
        {"library without editing", false, {kMediaTypeImage}, 0, true, 0},
        {"a movie where only images are offered", false, {kMediaTypeImage}, 1, false, 0},
        {"a movie", false, {kMediaTypeImage, kMediaTypeMovie}, 1, true, 0},
        {"cancel", true, {kMediaTypeImage}, 2, true, 0},
    };
    for (const Case& c : cases) {
        screen->picked.clear();
        screen->cancels = 0;
        auto picker = std::make_shared<ImagePickerController>();
        picker->setAllowsEditing(c.editing);
        picker->setMediaTypes(c.media);
        picker->setDelegate(screen);
        // A picker takes an answer only while it is on screen, so the same call that succeeds
        // further down must fail here.
        EXPECT_FALSE(picker->finishWithImage(image)) << c.name << ": not on screen yet";
        ASSERT_TRUE(screen->presentViewController(picker, true)) << c.name;
        // Lets the animated presentation finish before the picker is looked up as the waiting one.
        driver->advance(1);
        ASSERT_EQ(ImagePickerController::waitingPicker(), picker) << c.name;
        bool accepted = false;
        if (c.answer == 0) accepted = picker->finishWithImage(image);
        if (c.answer == 1) accepted = picker->finishWithMovie("/tmp/clip.mov");
        if (c.answer == 2) accepted = driver->tapText("取消");
        EXPECT_EQ(accepted, c.accepted) << c.name;
        // A refused answer leaves the picker waiting, so it is cancelled here to clear the screen
        // for the next case.
        if (!accepted) {
            EXPECT_TRUE(picker->cancel());
            driver->advance(1);
            continue;
        }
        driver->advance(1);
        EXPECT_FALSE(screen->presentedViewController()) << c.name << ": dismissed";
        EXPECT_FALSE(ImagePickerController::waitingPicker()) << c.name;
        if (c.answer == 2) {
            EXPECT_EQ(screen->cancels, 1);
            EXPECT_TRUE(screen->picked.empty());
            continue;
        }
        ASSERT_EQ(screen->picked.size(), 1u) << c.name;
        const auto& info = screen->picked[0];
        // any_cast needs the exact stored type and throws on another one, so this also checks that
        // the value is a std::string.
        const std::string type = std::any_cast<std::string>(info.at(kImagePickerMediaType));
        EXPECT_EQ(type, c.answer == 0 ? kMediaTypeImage : kMediaTypeMovie) << c.name;
        if (c.answer == 1) {
            EXPECT_EQ(std::any_cast<std::string>(info.at(kImagePickerMediaURL)), "/tmp/clip.mov");
            continue;
        }
        EXPECT_EQ(std::any_cast<std::shared_ptr<Image>>(info.at(kImagePickerOriginalImage)), image);
        // The edited image's key is present only if editing was allowed; without editing it is
        // missing, not null.
        EXPECT_EQ(info.count(kImagePickerEditedImage) > 0, c.editedSide > 0) << c.name;
        if (c.editedSide > 0) {
            auto edited = std::any_cast<std::shared_ptr<Image>>(info.at(kImagePickerEditedImage));
            EXPECT_EQ(edited->pixelWidth(), c.editedSide);
            EXPECT_EQ(edited->pixelHeight(), c.editedSide);
        }
    }
}

TEST_F(PickerTest, TheCameraIsOfferedOnlyWhenThereIsOne) {
    auto picker = std::make_shared<ImagePickerController>();
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    // A refused source returns false and leaves the earlier one in force, which the next line
    // checks.
    EXPECT_FALSE(picker->setSourceType(ImagePickerSourceType::Camera));
    EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::PhotoLibrary);
    // A static switch that affects pickers made before it as well: the same picker accepts the
    // camera now.
    ImagePickerController::setCameraAvailable(true);
    EXPECT_TRUE(picker->setSourceType(ImagePickerSourceType::Camera));
    EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::Camera);
    EXPECT_FALSE(picker->cancel()) << "not on screen: nothing to cancel";
}

}  // namespace
}  // namespace kit
