// The pages behind the profile tab: password form, feedback, about page with
// its links, the settings list with its own log-out; and how addresses and
// picture files reach the desktop.
#include <gtest/gtest.h>

#include "app/profile/AboutViewController.h"
#include "app/profile/ChangeNickViewController.h"
#include "app/profile/ChangepasswordViewController.h"
#include "app/profile/FeedbackViewController.h"
#include "app/signin/LoginViewController.h"
#include "app/profile/SettingViewController.h"
#include "platform/kit/ui/Label.h"
#include "tests/app/profile/ProfileScreensTest.h"

namespace apptest {
namespace {

// Records what the application hands to the desktop.
class RecordingLauncher : public kit::UrlLauncher {
public:
    // Only notes the address and reports success, so a test can read back what would have been
    // opened while no real program starts.
    bool launch(const std::string& url) override {
        launched.push_back(url);
        return true;
    }
    std::vector<std::string> launched;
};

class AccountPagesTest : public ProfileScreensTest {
protected:
    // Creates the page with its default constructor and puts it on the profile tab's navigation
    // stack without animation, then lets a second of virtual time pass so that the page is laid
    // out. Start() has to come first, since it creates `profile` and its navigation controller. A
    // test that needs the page before that second has passed must push it by hand.
    template <class Page>
    std::shared_ptr<Page> Push() {
        auto page = std::make_shared<Page>();
        profile->navigationController()->pushViewController(page, false);
        Settle();
        return page;
    }
};

TEST_F(AccountPagesTest, AboutPageOpensTheHotlineAndTheSiteOnly) {
    Start(kit::ScreenProfile::points320x568(), home);
    auto launcher = std::make_shared<RecordingLauncher>();
    kit::Application::shared().setUrlLauncher(launcher);
    auto about = Push<AboutViewController>();
    EXPECT_EQ(about->title(), "关 于");
    ASSERT_TRUE(driver->findByText("V1.0"));
    auto& table = *about->tableView();
    // Heights in row order: a tall top row, the two rows that can be tapped to open something, and
    // a last row for the rest of the page.
    const double heights[] = {290, 43, 43, 200};
    for (int r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(table.rectForRow({0, r}).size.height, heights[r]);
    struct Case {
        int row;
        const char* url;  // nullptr: nothing opened
    };
    const Case cases[] = {{0, nullptr}, {1, "telprompt://4006068890"}, {2, "http://www.tarnix.com"}, {3, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Emptied before each tap, so that a size of one further down means this row opened one
        // address, not that an earlier row did.
        launcher->launched.clear();
        ASSERT_TRUE(driver->tapRow(table, {0, c.row}));
        Settle();
        if (c.url) {
            ASSERT_EQ(launcher->launched.size(), 1u);
            EXPECT_EQ(launcher->launched[0], c.url);
        } else {
            EXPECT_TRUE(launcher->launched.empty());
        }
    }
    // The application's own list is not cleared between rows and so gives the total of the loop:
    // two rows with an address, two entries.
    EXPECT_EQ(kit::Application::shared().openedURLs().size(), 2u);
}

TEST_F(AccountPagesTest, PasswordFormOnlyPutsTheKeyboardAway) {
    Start(kit::ScreenProfile::points320x568(), home);
    auto form = Push<ChangepasswordViewController>();
    EXPECT_EQ(form->title(), "修改密码");
    EXPECT_EQ(form->oldTText()->placeholder(), "输入老密码");
    EXPECT_EQ(form->nText()->placeholder(), "输入新密码");
    EXPECT_EQ(form->nText2()->placeholder(), "再次输入新密码");
    // The new password and its repetition differ on purpose ("one" and "two"). The confirm button
    // still neither complains nor sends: the checks below find the text in place and the request
    // count unchanged.
    ASSERT_TRUE(driver->type(*form->oldTText(), "old"));
    ASSERT_TRUE(driver->type(*form->nText(), "one"));
    ASSERT_TRUE(driver->type(*form->nText2(), "two"));
    // Signing in has already produced requests, so the count is taken just before the tap and
    // compared afterwards instead of being expected to be zero.
    const size_t requests = sims.platform->requests().size();
    ASSERT_TRUE(driver->tapText("确 定"));
    Settle();
    // The last field typed into is the one that held the keyboard, so this is the field that must
    // have given it up.
    EXPECT_FALSE(form->nText2()->isFirstResponder());
    EXPECT_FALSE(window->currentInputView()) << "the keyboard went down";
    EXPECT_EQ(form->nText()->text(), "one") << "nothing cleared";
    EXPECT_EQ(sims.platform->requests().size(), requests) << "nothing sent";
}

// The forms lie on a white page from the first frame shown: the grey page
// behind them must not show between the fields and the confirm button.
TEST_F(AccountPagesTest, FormsAreWhiteFromTheirFirstFrame) {
    Start(kit::ScreenProfile::points320x568(), home);
    struct Case {
        const char* name;
        // A factory and not a finished page, so that each page is created inside the loop, after
        // Start() has set up the window and just before it is pushed.
        std::function<std::shared_ptr<kit::ViewController>()> make;
        double y;  // in the page, below the last field and above the button at 187
    };
    const Case cases[] = {
        {"nick", [] { return std::make_shared<ChangeNickViewController>(); }, 120},
        {"password", [] { return std::make_shared<ChangepasswordViewController>(); }, 175},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = c.make();
        auto nav = profile->navigationController();
        nav->pushViewController(page, false);
        // Push() is not used here because it settles for a second, and by then a background that
        // was set late would already be white. The screenshot follows the push directly.
        auto shot = driver->screenshot();  // the first frame drawn of the page
        ASSERT_TRUE(shot);
        // The point is given in the page's own coordinates, moved to window coordinates and then
        // multiplied by the scale of the screenshot. At a scale of 2, for example, a window point
        // at x = 160 is read at pixel 320.
        const kit::Point at = page->view()->convertPointToWindow({160, c.y});
        const auto px = shot->pixel(int(at.x * shot->scale()), int(at.y * shot->scale()));
        // At least 250 of 255 in all three channels counts as white. This leaves a little room for
        // rounding but fails for a visibly grey page.
        EXPECT_GE(int(px.r), 250);
        EXPECT_GE(int(px.g), 250);
        EXPECT_GE(int(px.b), 250);
        // The page is taken off again so that the next case is also pushed straight onto the
        // profile page.
        nav->popViewController(false);
        Settle();
    }
}

TEST_F(AccountPagesTest, FeedbackBoxLetsGoOfTheKeyboardOnATouchOutside) {
    Start(kit::ScreenProfile::points320x568(), home);
    auto page = Push<FeedbackViewController>();
    EXPECT_EQ(page->title(), "意见反馈");
    EXPECT_EQ(page->textView()->placeholder(), "请输入您的意见");
    ASSERT_TRUE(driver->type(*page->textView(), "很好用"));
    EXPECT_TRUE(page->textView()->isFirstResponder());
    // The touch has to land on the page outside the text box and above the keyboard; a touch on
    // either of them would not test the page's own handling.
    driver->tapAt(page->view()->convertPointToWindow({160, 200}));  // above the keyboard
    Settle();
    EXPECT_FALSE(page->textView()->isFirstResponder());
    EXPECT_EQ(page->textView()->text(), "很好用");
}

TEST_F(AccountPagesTest, SettingsRowsKeepTheirLinesAndItsLogOutEndsThePlatformSession) {
    Start(kit::ScreenProfile::points320x480(), home);
    auto settings = Push<SettingViewController>();
    EXPECT_EQ(settings->title(), "系统设置");
    auto& table = *settings->mtableview();
    ASSERT_EQ(table.numberOfSections(), 5);
    EXPECT_EQ(table.numberOfRowsInSection(0), 4);
    EXPECT_DOUBLE_EQ(table.rectForHeaderInSection(1).size.height, 10);
    EXPECT_DOUBLE_EQ(table.rectForFooterInSection(1).size.height, 4);
    // Looks at every cell now on screen and counts the tagged views directly in its content view.
    // Cells are reused while the table scrolls, so a line or button left over from an earlier row,
    // or added a second time, shows up here as a wrong count.
    auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (auto& cell : table.visibleCells()) {
            auto ip = table.indexPathForCell(*cell);
            ASSERT_TRUE(ip);
            int lines = 0, buttons = 0;
            for (auto& v : cell->contentView()->subviews()) {
                // The comparison counts as 0 or 1, so the sum is the number of subviews with that
                // tag.
                lines += v->tag() == SettingViewController::kLineTag;
                buttons += v->tag() == SettingViewController::kLogOutButtonTag;
            }
            EXPECT_EQ(lines, ip->section == 0 ? 1 : 0) << ip->section << "/" << ip->row;
            EXPECT_EQ(buttons, ip->section == 4 ? 1 : 0) << ip->section << "/" << ip->row;
            // Read before the log-out section is skipped, so datas() needs an entry for section 4
            // as well, although its text is not compared.
            const std::string entry = settings->datas()[size_t(ip->section)][size_t(ip->row)];
            if (ip->section == 4) continue;
            // The first row of a section shows its entry as it is; the rows after it are indented
            // by two spaces and carry an accessory view.
            EXPECT_EQ(cell->textLabel()->text(), ip->row == 0 ? entry : "  " + entry);
            EXPECT_EQ(cell->accessoryView() != nullptr, ip->row != 0);
        }
    };
    check("at rest");
    // Three drags up add up to 450 points and three down to 600, so the table ends at its top
    // again even if it followed the whole way. Rows leave and return at both edges meanwhile.
    for (double dy : {-150.0, -150.0, -150.0, 200.0, 200.0, 200.0}) {
        ASSERT_TRUE(driver->drag(table, {0, dy}));
        check("after a drag by " + std::to_string(dy));
    }
    // Switched on first, so that finding it off at the end proves that the log-out cleared it.
    Preference::defaultPreference()->setAutoLogin(true);
    ASSERT_TRUE(driver->scrollRowIntoView(table, {4, 0}));
    ASSERT_TRUE(driver->tap(*table.cellForRow({4, 0})->contentView()->viewWithTag(SettingViewController::kLogOutButtonTag)));
    // Checked before any time passes: the platform session has to be over within the tap itself,
    // while the form and the change of tab may wait for Settle().
    EXPECT_FALSE(CVyrPlayManagerLogined()) << "the platform session ended first";
    Settle();
    EXPECT_EQ(driver->topViewController(), app->loginController());
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_FALSE(Preference::defaultPreference()->autoLogin());
}

// Needs no window or simulator, since isLaunchable() is a static check on the text alone, hence a
// plain test without the fixture.
TEST(DesktopServicesTest, OnlyWebMailAndTelephoneAddressesGoToTheDesktop) {
    struct Case {
        const char* url;
        bool launched;
    };
    const Case cases[] = {
        {"http://www.tarnix.com", true},  {"https://example.org/a?b=c", true}, {"telprompt://4006068890", true},
        {"tel:4006068890", true},         {"http://", false},                   {"file:///etc/passwd", false},
        {"mailto:a@b.c", true},           {"mailto:", false},                   {"mailto:a@b.c?s=x y", false},
        {"javascript:alert(1)", false},   {"http://a b", false},
        {"http://a\nb", false},           {"--help", false},                    {"", false},
    };
    // Besides an accepted scheme, an address needs something after it and may contain no space or
    // line break: the mail address alone passes, the scheme alone fails, and so does the one with
    // a space in its subject.
    for (const auto& c : cases) EXPECT_EQ(kit::XdgOpenLauncher::isLaunchable(c.url), c.launched) << c.url;
}

TEST(DesktopServicesTest, FileChooserRunsWithAnArgumentVector) {
    auto args = kit::ZenityFileChooser::arguments("选择图片", "/home/u/Pictures");
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[0], "zenity");
    EXPECT_EQ(args[1], "--file-selection");
    EXPECT_EQ(args[2], "--title=选择图片");
    // The folder is passed in without a closing slash and comes out with one, which makes the
    // chooser open inside the folder instead of preselecting an entry of that name.
    EXPECT_EQ(args.back(), "--filename=/home/u/Pictures/");
    // A title with shell characters stays one argument.
    auto odd = kit::ZenityFileChooser::arguments("a; rm -rf ~ $(x)", "");
    EXPECT_EQ(odd[2], "--title=a; rm -rf ~ $(x)");
    // Movies: the same chooser showing movie files.
    auto movies = kit::ZenityFileChooser::arguments("选择视频", "/home/u/Videos", true);
    // A search with rfind() from position 0 can only match at the start, so this is a test for a
    // prefix; the filter may list further endings after these two.
    EXPECT_EQ(movies[3].rfind("--file-filter=视频 | *.mp4 *.mov", 0), 0u) << movies[3];
    EXPECT_EQ(movies.back(), "--filename=/home/u/Videos/");
}

}  // namespace
}  // namespace apptest
