// The monitoring screens around the live views, driven through the window:
// the history screen and its time choice (texts in Shanghai time at a pinned
// now), device adding (zone choice, no false success), the group screen's
// search and the camera list (no live view without a camera), and the map
// screen (pins, region, one callout at a time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/base/BaseNavigationController.h"
#include "app/base/BaseViewController.h"
#include "monitor/screens/AddDeviceViewController.h"
#include "monitor/screens/AutoAddDeviceViewController.h"
#include "monitor/screens/HistoryViewController.h"
#include "monitor/screens/MapViewController.h"
#include "monitor/screens/MonitorDetailViewController.h"
#include "monitor/screens/MonitorListTableViewController.h"
#include "monitor/screens/MonitoringLandscapeController.h"
#include "monitor/scan/QRCodeViewController.h"
#include "platform/kit/text/TimeZone.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/SearchBar.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace {

using kit::ControlState::Normal;

// Shows the hour as 08 and the minute as 05, so a wheel can be found by its text: a search for
// "08" stops at the hour, which one step turns to 09.
constexpr double kMarch9 = 1425859500;  // 2015-03-09 08:05:00 in Shanghai

// Base fixture for the screens below. It replaces the default time zone and the clock, which are
// shared by the whole process, and must put both back. Each screen is pushed over a blank root
// screen, so it has a back button and its results can be read from the top of the stack.
class MoreScreensTest : public kit::UiTest {
protected:
    void SetUp() override {
        kit::UiTest::SetUp();
        // Saved before the zone is replaced, as TearDown restores this value.
        zone_ = kit::TimeZone::defaultName();
        kit::TimeZone::setDefault("Asia/Shanghai");
        // The clock stands still: advancing the driver runs timers and animations but does not
        // move the date that a picker starts from.
        kit::Date::setNowProvider([] { return kit::Date{kMarch9}; });
        nav = std::make_shared<BaseNavigationController>(std::make_shared<BaseViewController>());
        window->setRootViewController(nav);
        driver->pump();
    }
    // Takes the screens down first, while the clock and zone are still pinned, then restores both.
    // The base class comes last because the window and the driver are used up to that point.
    void TearDown() override {
        nav.reset();
        window->setRootViewController(nullptr);
        driver->pump();
        kit::Date::setNowProvider(nullptr);
        kit::TimeZone::setDefault(zone_);
        kit::UiTest::TearDown();
    }
    // Pushes with animation and lets one second pass so that the transition is over before the
    // test taps. It uses EXPECT since a gtest ASSERT cannot stand in a function that returns a
    // value.
    template <class T>
    std::shared_ptr<T> Push(std::shared_ptr<T> screen) {
        EXPECT_TRUE(nav->pushViewController(screen, true));
        driver->advance(1);
        return screen;
    }
    std::shared_ptr<kit::ViewController> Top() const { return nav->topViewController(); }
    // The text of the newest overlay, or an empty string when none is shown, so that a missing
    // hint fails the comparison instead of reading from an empty list. Tests advance three seconds
    // after a hint to let it go before they provoke the next.
    std::string LastHint() {
        auto overlays = driver->overlays();
        return overlays.empty() ? "" : overlays.back()->labelText();
    }
    // Returns false when the screen has no right item, so the caller's ASSERT_TRUE covers both a
    // missing item and a failed tap.
    bool TapRightItem(kit::ViewController& screen) {
        auto item = screen.navigationItem().rightBarButtonItem();
        return item && driver->tapBarButton(*item);
    }
    // Scrolls to each row before asking for its cell, as a row out of sight may have none. A row
    // that still has no cell is left out and shows up as a shorter list. The table stays scrolled
    // to its last row afterwards.
    std::vector<std::string> RowTexts(kit::TableView& table) {
        std::vector<std::string> texts;
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
            driver->scrollRowIntoView(table, {0, row});
            if (auto cell = table.cellForRow({0, row})) texts.push_back(cell->textLabel()->text());
        }
        return texts;
    }

    // The window's root; Push and Top both work on its stack.
    std::shared_ptr<BaseNavigationController> nav;
    std::string zone_;
};

// ---- history

class HistoryTest : public MoreScreensTest {
protected:
    // Taps a row of the date screen, turns the wheel showing `wheelShows` by `steps` taps
    // (below the middle row: forward), and ends editing with the toolbar's done item.
    void ChooseDate(ChooseDateViewController& screen, int section, const std::string& wheelShows = "", int steps = 0) {
        // An ASSERT that fails in this helper ends only the helper; the calling test goes on and
        // fails at its own checks.
        ASSERT_TRUE(driver->tapRow(*screen.mtableview, {section, 0}));
        auto cell = std::dynamic_pointer_cast<kit::DateInputTableViewCell>(screen.mtableview->cellForRow({section, 0}));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(cell->isFirstResponder());
        auto picker = cell->datePicker();
        // The picker must be the very view shown in the keyboard's place, since the taps below are
        // aimed at its place in the window.
        EXPECT_EQ(window->currentInputView(), picker);
        EXPECT_EQ(picker->datePickerMode(), kit::DatePickerMode::DateAndTime);
        // Without a wheel text the picker is left as it opened, so done takes its starting time,
        // 08:05 at the pinned clock.
        if (!wheelShows.empty()) {
            // Probes the picker from left to right every 4 points and keeps the first x whose
            // wheel shows the text. The -1 means not found, and the check after the loop then
            // fails with the text looked for.
            double x = -1;
            for (double px = 2; px < picker->bounds().width() && x < 0; px += 4)
                if (picker->wheelText(picker->wheelAt(px)) == wheelShows) x = px;
            ASSERT_GE(x, 0) << wheelShows;
            // One row height below the middle for forward, above it for back. Each tap brings the
            // neighbouring row to the middle, so the same point serves for every step: from 08,
            // two taps above give 07 and then 06.
            const double y = picker->bounds().height() / 2 + (steps > 0 ? 1 : -1) * kit::DatePicker::kRowHeight;
            for (int i = 0; i < std::abs(steps); ++i)
                driver->tapAt(picker->convertPointToWindow({x, y}));
        }
        ASSERT_TRUE(driver->tapText("完成"));
        EXPECT_FALSE(cell->isFirstResponder());
    }
    // An empty string stands for a row without a cell, so the comparison fails rather than the
    // test crashing.
    std::string RowText(ChooseDateViewController& screen, int section) {
        auto cell = screen.mtableview->cellForRow({section, 0});
        return cell ? cell->textLabel()->text() : "";
    }
};

TEST_F(HistoryTest, ChosenTimesComeBackInTheirFormats) {
    auto history = std::make_shared<HistoryViewController>();
    // Set before the push, so that the text is there when the screen loads its name button.
    history->placeString = "Cam 1（离线）";
    Push(history);
    EXPECT_EQ(history->navigationItem().title(), "历史浏览");
    // The whole row text of the camera, suffix included, on the name button.
    EXPECT_EQ(history->nameButton->currentTitle(), "Cam 1（离线）");
    // High definition is the starting choice: the label and the selected button must agree.
    EXPECT_EQ(history->homeLabel->text(), "高清");
    EXPECT_TRUE(history->HDButton->isSelected());

    ASSERT_TRUE(driver->tap(*history->chooseDateButton));
    auto choose = std::dynamic_pointer_cast<ChooseDateViewController>(Top());
    ASSERT_TRUE(choose);
    EXPECT_EQ(choose->navigationItem().title(), "设置时间");
    EXPECT_EQ(choose->mtableview->numberOfSections(), 2);
    EXPECT_EQ(RowText(*choose, 0), "开始时间");
    EXPECT_EQ(RowText(*choose, 1), "结束时间");
    // Light gray marks a row that still shows its caption; it turns black once a time is chosen.
    EXPECT_EQ(choose->mtableview->cellForRow({0, 0})->textLabel()->textColor(), kit::Color::lightGray());

    // Only an end: the start is asked for; then only a start missing the end.
    ChooseDate(*choose, 1, "08", 1);
    // The picker opened at 08:05 and one step forward on the hour wheel makes 09:05; the minutes
    // and seconds stay.
    EXPECT_EQ(RowText(*choose, 1), "2015 - 03 - 09   09:05:00");
    ASSERT_TRUE(driver->tap(*choose->confirmButton));
    EXPECT_EQ(LastHint(), "请选择开始时间");
    // A refused confirmation leaves the date screen on top with the end already chosen, so only
    // the start has to be added.
    EXPECT_EQ(Top(), choose);
    driver->advance(3);

    ChooseDate(*choose, 0);
    EXPECT_EQ(RowText(*choose, 0), "2015 - 03 - 09   08:05:00");
    EXPECT_EQ(choose->mtableview->cellForRow({0, 0})->textLabel()->textColor(), kit::Color::black());
    ASSERT_TRUE(driver->tap(*choose->confirmButton));
    driver->advance(1);
    // With both times set, confirming returns to the history screen by itself.
    EXPECT_EQ(Top(), history);
    // The history screen formats the times anew: the row's 08:05:00 loses its seconds here and
    // gets spaces around the colon.
    EXPECT_EQ(history->startTimeLabel->text(), "开始时间: 2015 - 03 - 09  08 : 05");
    EXPECT_EQ(history->endTimeLabel->text(), "结束时间: 2015 - 03 - 09  09 : 05");
}

// The reverse order of the test before: start first, then the end. Confirming checks only that
// both times are there, not their order, so an end two hours before the start goes through.
TEST_F(HistoryTest, AMissingEndIsAskedForAndAnEndBeforeTheStartIsAccepted) {
    auto history = Push(std::make_shared<HistoryViewController>());
    ASSERT_TRUE(driver->tap(*history->chooseDateButton));
    auto choose = std::dynamic_pointer_cast<ChooseDateViewController>(Top());
    ASSERT_TRUE(choose);
    ChooseDate(*choose, 0);
    ASSERT_TRUE(driver->tap(*choose->confirmButton));
    EXPECT_EQ(LastHint(), "请选择结束时间");
    driver->advance(3);
    // Two steps back from 08:05 give 06:05, earlier than the 08:05 chosen as the start.
    ChooseDate(*choose, 1, "08", -2);
    ASSERT_TRUE(driver->tap(*choose->confirmButton));
    driver->advance(1);
    EXPECT_EQ(Top(), history);
    EXPECT_EQ(history->endTimeLabel->text(), "结束时间: 2015 - 03 - 09  06 : 05");
}

TEST_F(HistoryTest, CommandsAndTheDefinitionMenu) {
    auto history = Push(std::make_shared<HistoryViewController>());
    ASSERT_TRUE(driver->tap(*history->voiceButton));
    EXPECT_TRUE(history->voiceButton->isSelected());
    // Checked before any other command, while no earlier hint can be on the screen.
    EXPECT_TRUE(driver->overlays().empty());  // no hint for the sound
    // No recording plays here, so there is no picture to keep.
    ASSERT_TRUE(driver->tap(*history->screenshotButton));
    EXPECT_EQ(LastHint(), "暂无画面,无法抓图");
    driver->advance(3);
    // Nothing can be recorded: it says so and opens no panel.
    ASSERT_TRUE(driver->tap(*history->recordButton));
    EXPECT_EQ(LastHint(), "暂不支持录制");
    // The button could take the focus and bring up a panel in the keyboard's place, so both the
    // focus and the keyboard are checked.
    EXPECT_FALSE(history->recordButton->isFirstResponder());
    EXPECT_FALSE(window->isKeyboardVisible());
    driver->advance(3);

    // The menu button is reached through the view that holds the label. It has to be tapped open
    // before the definition buttons in it can be.
    auto menu = std::dynamic_pointer_cast<BubbleMenuButton>(history->homeLabel->superview()->sharedView());
    ASSERT_TRUE(menu);
    ASSERT_TRUE(driver->tap(*menu));
    ASSERT_TRUE(driver->tap(*history->SDButton));
    EXPECT_EQ(history->homeLabel->text(), "标清");
    // The two definitions exclude each other: choosing one clears the other.
    EXPECT_FALSE(history->HDButton->isSelected());
}

// ---- device adding

TEST_F(MoreScreensTest, ChoosingAZoneFillsTheNumberAndMovesTheHighlight) {
    auto add = Push(std::make_shared<AutoAddDeviceViewController>());
    EXPECT_EQ(add->navigationItem().title(), "添加设备");
    const std::vector<std::string> zones = {"一层奢侈品专区", "二层优雅女装专区", "三层美食专区",
                                            "四层经典男装专区", "五楼运动品牌专区", "六楼萌宠专区"};
    EXPECT_EQ(RowTexts(*add->mtableview), zones);
    // Reads the picture in front of the number field, which changes once a zone is chosen. A left
    // view that is not a button gives an empty name and fails the comparison.
    auto leftImage = [&] {
        auto b = std::dynamic_pointer_cast<kit::Button>(add->deviceText->leftView());
        return b ? b->imageForState(Normal)->name() : "";
    };
    EXPECT_EQ(leftImage(), "ico_monitor_list");
    // Holds no value until a zone is tapped; afterwards it is the row number as text, such as "2".
    EXPECT_FALSE(add->currentIndex);
    EXPECT_EQ(add->deviceText->placeholder(), "设备IMEI号");
    EXPECT_EQ(add->passwordText->placeholder(), "密码");
    EXPECT_TRUE(add->passwordText->isSecureTextEntry());

    // The second round matters as much as the first: after row 4 is tapped, row 2 must have lost
    // its colour, picture and accessory.
    for (int row : {2, 4}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(driver->tapRow(*add->mtableview, {0, row}));
        EXPECT_EQ(add->currentIndex, std::to_string(row));
        EXPECT_EQ(add->deviceText->text(), zones[size_t(row)]);
        EXPECT_EQ(leftImage(), "ico_monitor_choosed");
        // All six rows are looked at, not just the tapped one, so a highlight left behind is
        // caught. They must all be in sight, as a missing cell ends the test.
        for (int other = 0; other < 6; ++other) {
            auto cell = add->mtableview->cellForRow({0, other});
            ASSERT_TRUE(cell);
            const bool chosen = other == row;
            EXPECT_EQ(cell->textLabel()->textColor() == kit::Color::rgb255(255, 62, 0), chosen) << other;
            EXPECT_EQ(cell->imageView()->image()->name(), chosen ? "ico_monitor_choosed" : "ico_monitor_list");
            EXPECT_EQ(cell->accessoryView() != nullptr, chosen);
        }
    }
    // Editing the field afterwards keeps the highlight.
    ASSERT_TRUE(driver->type(*add->deviceText, "1"));
    // The field now holds the zone's name with a 1 after it, which matches no zone, yet the choice
    // made by row stays.
    EXPECT_EQ(add->currentIndex, "4");
    // A touch on the bare screen puts the keyboard away.
    EXPECT_TRUE(window->isKeyboardVisible());
    // The point has to lie on the bare background in the view's own coordinates; a layout that
    // puts a control there would need another point.
    driver->tapAt(add->view()->convertPointToWindow({160, 178}));
    EXPECT_FALSE(window->isKeyboardVisible());
}

// Nothing is sent, so nothing is claimed: the empty field is named, else the
// user is told adding is not available.
TEST_F(MoreScreensTest, TheAddButtonsNeverClaimSuccess) {
    // The number is checked before the password, so with both empty the hint names the number.
    struct Case {
        const char* name;
        const char* number;
        const char* password;
        const char* hint;
    } cases[] = {
        {"both empty", "", "", AutoAddDeviceViewController::kNoDeviceNumberHint},
        {"no password", "861234567890123", "", AutoAddDeviceViewController::kNoPasswordHint},
        {"no number", "", "pw", AutoAddDeviceViewController::kNoDeviceNumberHint},
        {"both", "861234567890123", "pw", AutoAddDeviceViewController::kUnavailableHint},
    };
    auto first = Push(std::make_shared<AutoAddDeviceViewController>());
    ASSERT_TRUE(TapRightItem(*first));
    driver->advance(1);
    auto second = std::dynamic_pointer_cast<AddDeviceViewController>(Top());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->navigationItem().title(), "手动添加");
    EXPECT_TRUE(second->deviceText->rightView());

    // Shared by both adding screens, which must give the same hints. The screen whose fields are
    // passed has to be on top, since the fields and the button are tapped in the window.
    auto check = [&](kit::TextField& number, kit::TextField& password, kit::Button& add) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Text from the case before is still in the fields: without clearing, "no number"
            // would run with the number typed for "no password".
            driver->clear(number);
            driver->clear(password);
            if (*c.number) {
                ASSERT_TRUE(driver->type(number, c.number));
            }
            if (*c.password) {
                ASSERT_TRUE(driver->type(password, c.password));
            }
            ASSERT_TRUE(driver->tap(add));
            EXPECT_EQ(LastHint(), c.hint);
            EXPECT_NE(LastHint(), "添加成功");
            EXPECT_FALSE(window->isKeyboardVisible());
            // Lets this hint go, so that the next case reads its own.
            driver->advance(3);
        }
    };
    // The manual screen is on top now, so it is checked first; the screen below it waits until
    // this one is popped.
    check(*second->deviceText, *second->passwordText, *second->addButton);
    // The scan button in the number field opens the QR-code scanner.
    ASSERT_TRUE(driver->tap(*second->deviceText->rightView()));
    driver->advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<QRCodeViewController>(Top()));
    ASSERT_TRUE(driver->tapBackButton());
    driver->advance(1);
    // Leaving the scanner must lead back to the same manual screen, not to the one below it.
    ASSERT_EQ(Top(), second);
    ASSERT_TRUE(driver->tapBackButton());
    driver->advance(1);
    ASSERT_EQ(Top(), first);
    check(*first->deviceText, *first->passwordText, *first->addButton);
}

// ---- group and camera lists

TEST_F(MoreScreensTest, TheGroupScreensSearchFollowsTheWholeText) {
    auto group = std::make_shared<MonitorDetailViewController>();
    group->setTitle("Site");
    // "Beta" is there twice to show that equal names remain separate rows.
    group->datasArray = {"Alpha", "Beta", "Alphabet", "Gamma", "Beta", "Delta"};
    Push(group);
    // The number in brackets is the row in the table shown, not the place in the array: Alphabet
    // is [2] here and [1] among the results for "al".
    const std::vector<std::string> all = {"Alpha[0]", "Beta[1]", "Alphabet[2]", "Gamma[3]", "Beta[4]", "Delta[5]"};
    EXPECT_EQ(RowTexts(*group->tableView()), all);

    auto results = group->strongSearchDisplayController()->searchResultsTableView();
    // Reading all rows left the list at its end, so the search bar has to be brought back before
    // it can be typed in.
    ASSERT_TRUE(driver->scrollIntoView(*group->searchBar()));
    struct Step {
        const char* action;  // text typed, or "<" for a backspace
        std::vector<std::string> rows;
    } steps[] = {
        {"al", {"Alpha[0]", "Alphabet[1]"}},
        {"phabet", {"Alphabet[0]"}},
        {"x", {}},
        {"<", {"Alphabet[0]"}},  // deleting brings entries back
        {"<", {"Alphabet[0]"}},
    };
    auto field = group->searchBar()->textField();
    for (const auto& s : steps) {
        // The steps build on one text: "al", "alphabet", "alphabetx", then back to "alphabet" and
        // "alphabe". Rows that return after a backspace show that each change filters the full
        // list and not the last results.
        SCOPED_TRACE(s.action);
        // A backspace goes to whatever has the focus, so the steps begin with typing, which puts
        // the focus in the field.
        if (std::string(s.action) == "<") ASSERT_TRUE(driver->pressBackspace());
        else ASSERT_TRUE(driver->type(*field, s.action));
        EXPECT_EQ(RowTexts(*results), s.rows);
    }
    ASSERT_TRUE(driver->clear(*field));
    // An empty text matches every entry.
    EXPECT_EQ(RowTexts(*results).size(), 6u);
    // Upper case finds both entries: the search ignores case and keeps duplicates.
    ASSERT_TRUE(driver->type(*field, "BETA"));
    EXPECT_EQ(RowTexts(*results), (std::vector<std::string>{"Beta[0]", "Beta[1]"}));

    // A result opens the camera list, titled after the group.
    ASSERT_TRUE(driver->tapRow(*results, {0, 1}));
    driver->advance(1);
    auto list = std::dynamic_pointer_cast<MonitorListTableViewController>(Top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->navigationItem().title(), "Site");
}

TEST_F(MoreScreensTest, TheCameraListOpensHistoryAndTheMapButNoLiveViewWithoutACamera) {
    auto list = std::make_shared<MonitorListTableViewController>();
    list->setTitle("Site");
    Push(list);
    EXPECT_EQ(list->navigationItem().title(), "Site");
    // No cameras were given to the screen; it shows two rows of its own.
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 2);
    auto cell = std::dynamic_pointer_cast<MonitorListTableViewCell>(list->tableView()->cellForRow({0, 1}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->monitorNameLabel()->text(), "六楼萌宠专区(北区)");

    // Live: a hint, no screen, no play.
    ASSERT_TRUE(driver->tap(*cell->startMonitoringBtn()));
    EXPECT_EQ(LastHint(), MonitorListTableViewController::kNoCameraHint);
    driver->advance(3);
    EXPECT_EQ(Top(), list);
    // Searches all the views, so a live screen shown over the list instead of pushed would be
    // noticed too.
    EXPECT_TRUE(driver->findAllOf<MonitoringLandscapeController>().empty());

    // History: the zone's name on the history screen; the list's title empties meanwhile.
    ASSERT_TRUE(driver->tap(*cell->historyMonitorBtn()));
    driver->advance(1);
    auto history = std::dynamic_pointer_cast<HistoryViewController>(Top());
    ASSERT_TRUE(history);
    EXPECT_EQ(history->nameButton->currentTitle(), "六楼萌宠专区(北区)");
    EXPECT_EQ(list->navigationItem().title(), "");
    ASSERT_TRUE(driver->tapBackButton());
    driver->advance(1);
    // The title must return with the screen, otherwise the list would stay unnamed after the first
    // visit to the history.
    EXPECT_EQ(list->navigationItem().title(), "Site");

    ASSERT_TRUE(TapRightItem(*list));
    driver->advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<MapViewController>(Top()));
}

// ---- the map

class MapScreenTest : public MoreScreensTest {
protected:
    // The views of the map's point annotations in the order of its list, so index 0 is the first
    // point. Annotations of other types are skipped and do not change the count.
    std::vector<std::shared_ptr<kit::MapAnnotationView>> Pins() {
        std::vector<std::shared_ptr<kit::MapAnnotationView>> pins;
        for (auto& a : map->mMapView->annotations())
            if (std::dynamic_pointer_cast<BasicMapAnnotation>(a)) pins.push_back(map->mMapView->viewForAnnotation(a));
        return pins;
    }
    // Looks for the bubbles among the views themselves, so a bubble left behind counts even when
    // the map screen has forgotten its annotation.
    std::vector<std::shared_ptr<CallOutAnnotationVifew>> Callouts() {
        return driver->findAllOf<CallOutAnnotationVifew>();
    }
    // Taps a pin wherever it lies, even outside the visible part. The test must have set the map
    // field before.
    void TapPin(kit::MapAnnotationView& pin) {
        // Bring it into the middle first: drag the map by the pin's distance from the centre.
        const kit::Point p = pin.convertPointToWindow(pin.bounds().center());
        const kit::Point mid = map->mMapView->convertPointToWindow(map->mMapView->bounds().center());
        // A pin within 40 points of the middle is tapped where it is. Otherwise the map moves by
        // middle minus pin: with the pin at (260, 200) and the middle at (160, 280), the drag is
        // (-100, 80).
        if (std::hypot(p.x - mid.x, p.y - mid.y) > 40) {
            // Starts below and beside the middle, clear of a pin centred by an earlier tap and of
            // the callout standing above it.
            const kit::Point from{mid.x + 30, mid.y + 100};
            driver->dragAt(from, {mid.x - p.x, mid.y - p.y});
        }
        ASSERT_TRUE(driver->tap(pin));
    }
    std::shared_ptr<MapViewController> map;
};

TEST_F(MapScreenTest, FourPinsTheLastInTheMiddleAndOneCalloutAtATime) {
    map = Push(std::make_shared<MapViewController>());
    EXPECT_EQ(map->navigationItem().title(), "监控");
    auto pins = Pins();
    ASSERT_EQ(pins.size(), 4u);
    EXPECT_EQ(map->annotationList.size(), 4u);
    for (auto& pin : pins) EXPECT_EQ(pin->image()->name(), "ico_loc");
    // The region ends on the last point: 40 km fitted to the view's shape.
    const kit::MapRegion region = map->mMapView->region();
    EXPECT_NEAR(region.center.latitude, 30.425622, 1e-9);
    EXPECT_NEAR(region.center.longitude, 120.299605, 1e-9);
    // A degree of latitude is about 111,319 m, and one of longitude is that times cos(latitude),
    // about 0.86 here. A 40 km square fitted to a view that is not square grows along one side, so
    // the smaller side is compared, within one percent.
    EXPECT_NEAR(std::min(region.span.latitudeDelta * 111319.49,
                         region.span.longitudeDelta * 111319.49 * std::cos(30.425622 * M_PI / 180)),
                40000, 400);
    // One call for each point, counted before any pin is tapped. As each call replaces the region,
    // the last point decides what is shown.
    EXPECT_EQ(kit::AnimationLog::count("MapView.setRegion"), 4u);
    EXPECT_TRUE(kit::AnimationLog::lastAnimated("MapView.setRegion"));
    EXPECT_TRUE(Callouts().empty());

    // The first pin: a callout over it, the map centred on it.
    TapPin(*pins[0]);
    ASSERT_EQ(Callouts().size(), 1u);
    EXPECT_EQ(map->calloutAnnotation->latitude, 30.281843);
    EXPECT_NEAR(map->mMapView->centerCoordinate().latitude, 30.281843, 1e-9);
    EXPECT_NEAR(map->mMapView->centerCoordinate().longitude, 120.102193, 1e-9);
    auto bubble = Callouts().front();
    EXPECT_EQ(bubble->frame().size, (kit::Size{230, 180}));
    // It stands over the pin: its pointer's tip 20 points above the pin's centre.
    const kit::Point pinCentre = pins[0]->center();
    // The bubble is 180 high, so its lower edge is 90 below its centre; a centre 110 above the pin
    // leaves the gap of 20.
    EXPECT_NEAR(bubble->center().y, pinCentre.y - 110, 1e-6);
    EXPECT_TRUE(driver->findByText("一楼奢侈品专区"));

    // Again the same pin: nothing changes. A tap on the bubble changes nothing either.
    TapPin(*pins[0]);
    EXPECT_EQ(Callouts().size(), 1u);
    driver->tapAt(bubble->convertPointToWindow({115, 40}));
    EXPECT_EQ(Callouts().size(), 1u);

    // A second pin: still one callout, now at the second pin.
    TapPin(*pins[1]);
    ASSERT_EQ(Callouts().size(), 1u);
    // The annotation itself must belong to the second pin; a count of one alone would also hold if
    // the first callout had stayed.
    EXPECT_EQ(map->calloutAnnotation->latitude, 30.290144);
    EXPECT_NEAR(map->mMapView->centerCoordinate().longitude, 120.146696, 1e-9);

    // A tap on the bare map deselects the pin and takes the callout away.
    const kit::Rect shown = map->mMapView->convertRect(map->mMapView->bounds(), nullptr);
    // The lower left corner, 20 points in, is away from the centred pin and from the bubble above
    // it.
    driver->tapAt({shown.minX() + 20, shown.maxY() - 20});
    EXPECT_TRUE(Callouts().empty());
    EXPECT_FALSE(map->calloutAnnotation);
    // Only the callout goes; the pins stay on the map.
    EXPECT_EQ(Pins().size(), 4u);
}

TEST_F(MapScreenTest, TheCityAroundThePointsIsNamed) {
    map = Push(std::make_shared<MapViewController>());
    // Draws the screen, so that the labels read next are those of a finished picture.
    driver->screenshot();
    std::vector<std::string> names;
    for (const auto& l : map->mMapView->drawnLabels()) names.push_back(l.name);
    // A failure prints all the names found, which tells an empty map from one showing another
    // place.
    EXPECT_NE(std::find(names.begin(), names.end(), "Hangzhou"), names.end()) << ::testing::PrintToString(names);
}

}  // namespace
