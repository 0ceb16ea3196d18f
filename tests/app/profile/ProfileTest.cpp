// The profile tab: its table on the small and the tall screen, rows that keep
// their controls while the table scrolls, the head image from the picker to
// the platform and back, the nick-name form, and the log-out.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "app/profile/AboutViewController.h"
#include "app/profile/ChangeNickViewController.h"
#include "app/profile/ChangepasswordViewController.h"
#include "app/profile/FeedbackViewController.h"
#include "app/signin/LoginViewController.h"
#include "platform/im/Client.h"
#include "platform/kit/text/Base64.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/TabBarItem.h"
#include "tests/app/profile/ProfileScreensTest.h"

using Kind = sim::PlatformAction::Kind;

namespace apptest {
namespace {

// The texts expected on the table, by section and then row; the sizes also give the expected row
// counts. The last entry only serves for the count and for messages: that cell has an empty label,
// and its button spells the word with spaces.
const std::vector<std::vector<std::string>> kRows = {
    {"平台消息开关", "系统消息开关", "报警消息开关"}, {"修改密码"}, {"意见反馈"}, {"关于我们"}, {"注销"}};

// A picture of `w` x `h` pixels, red on its left half and blue on its right.
std::string WritePicture(const TempFolder& folder, const std::string& name, int w, int h) {
    // Four bytes for each pixel, 720000 for a picture of 600 x 300. The factors are widened before
    // they are multiplied, so the product is not computed in int.
    kit::Image::Bytes rgba(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows lie one after another without padding. In a picture 600 wide, the pixel at x =
            // 1, y = 2 starts at byte (2 * 600 + 1) * 4 = 4804.
            uint8_t* p = &rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
            const bool left = x < w / 2;
            p[0] = left ? 220 : 20;
            p[1] = 30;
            p[2] = left ? 20 : 220;
            p[3] = 255;
        }
    // PNG loses nothing, so the colours in the file are exactly those set above, and any shift
    // seen later comes from the JPEG that the application makes.
    auto png = kit::Image::fromPixels(rgba, w, h)->pngData();
    std::string path = folder / name;
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before its path is returned to the test.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path;
}

// The limits of 150 and 100 lie well away from the 220 and 20 that WritePicture() uses, so scaling
// and JPEG compression may shift the values without changing the answer.
bool Reddish(kit::Rgba8 p) { return p.r > 150 && p.b < 100; }
bool Bluish(kit::Rgba8 p) { return p.b > 150 && p.r < 100; }

class ProfileTest : public ProfileScreensTest {
protected:
    // Looked up anew on each call, because Start() replaces `profile` and its table. A reference
    // kept across a second Start() would belong to the old screen.
    kit::TableView& Table() { return *profile->theTableView(); }

    // Every row on screen shows its own text and only its own controls: a switch
    // of the screen on the first section's rows (each switch once), a disclosure
    // on the page rows, the log-out button on the last row only.
    void ExpectRowsKeepTheirControls(const std::string& when) {
        SCOPED_TRACE(when);
        // Holds the switches met during this one pass over the visible cells. Inserting a switch a
        // second time fails, which gives away a reused cell that still holds the switch of another
        // row.
        std::set<const kit::View*> switchesSeen;
        // Only cells on screen can be looked at, so a single call says nothing about the rows
        // outside; the tests repeat it after every drag.
        for (auto& cell : Table().visibleCells()) {
            auto ip = Table().indexPathForCell(*cell);
            ASSERT_TRUE(ip);
            SCOPED_TRACE(kRows[size_t(ip->section)][size_t(ip->row)]);
            auto button = cell->contentView()->viewWithTag(ProfileViewController::kLogOutButtonTag);
            // Counted one by one, because a lookup by tag returns a single view and would hide a
            // second button added to a reused cell.
            int buttons = 0;
            for (auto& v : cell->contentView()->subviews())
                if (v->tag() == ProfileViewController::kLogOutButtonTag) ++buttons;
            if (ip->section == 4) {
                EXPECT_EQ(buttons, 1);
                EXPECT_EQ(cell->textLabel()->text(), "");
                EXPECT_EQ(cell->accessoryType(), kit::TableViewCellAccessoryType::None);
            } else {
                EXPECT_EQ(buttons, 0);
                EXPECT_EQ(cell->textLabel()->text(), kRows[size_t(ip->section)][size_t(ip->row)]);
            }
            if (ip->section == 0) {
                // Compares the objects, not their kind: the cell must hold the very switch the
                // screen keeps for this row. That is why a switch keeps its state when its cell
                // goes away and comes back.
                EXPECT_EQ(cell->accessoryView(), profile->messageSwitch(ip->row));
                EXPECT_TRUE(switchesSeen.insert(cell->accessoryView().get()).second) << "a switch on two rows";
                EXPECT_EQ(cell->selectionStyle(), kit::TableViewCellSelectionStyle::None);
            } else {
                // A cell that served a switch row before must have dropped the switch by the time
                // it shows another row.
                EXPECT_EQ(cell->accessoryView(), nullptr);
            }
            if (ip->section >= 1 && ip->section <= 3) {
                EXPECT_EQ(cell->accessoryType(), kit::TableViewCellAccessoryType::DisclosureIndicator);
                EXPECT_NE(cell->selectionStyle(), kit::TableViewCellSelectionStyle::None);
            }
        }
    }
};

struct ScreenCase {
    const char* name;
    kit::ScreenProfile screen;
    double footer;  // 30 on the 640 x 1136 display, 130 otherwise
};

// The base fixture is already a gtest fixture, so only the parameter interface is mixed in;
// deriving from TestWithParam as well would bring in a second Test base.
class ProfileLayoutTest : public ProfileTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ProfileLayoutTest, SectionsRowsAndRowsThatKeepTheirControlsWhileScrolling) {
    Start(GetParam().screen, home);
    auto& table = Table();
    ASSERT_EQ(table.numberOfSections(), 5);
    for (int s = 0; s < 5; ++s) {
        ASSERT_EQ(table.numberOfRowsInSection(s), int(kRows[size_t(s)].size())) << s;
        EXPECT_DOUBLE_EQ(table.rectForHeaderInSection(s).size.height, 10) << s;
        EXPECT_DOUBLE_EQ(table.rectForFooterInSection(s).size.height, 0) << s;
        // The first row of a section is 44 points high and the others 50, so the switch section
        // takes 44 + 50 + 50 = 144. With the four single rows and five headers of 10 that makes
        // 144 + 176 + 50 = 370 points, before the table's own header and footer views.
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r)
            EXPECT_DOUBLE_EQ(table.rectForRow({s, r}).size.height, r == 0 ? 44 : 50) << s << "/" << r;
    }
    EXPECT_DOUBLE_EQ(table.frame().size.height, profile->view()->bounds().size.height + 30);
    EXPECT_DOUBLE_EQ(table.tableFooterView()->frame().size.height, GetParam().footer);
    EXPECT_DOUBLE_EQ(table.tableHeaderView()->frame().size.height, 131);
    EXPECT_EQ(profile->avatarImageView()->frame(), kit::Rect(25, 24, 82, 82));
    // Half of the 82 points of the frame, which turns the square image view into a circle. The two
    // numbers have to change together.
    EXPECT_DOUBLE_EQ(profile->avatarImageView()->layer().cornerRadius(), 41);
    EXPECT_EQ(profile->nicknameLabel()->frame(), kit::Rect(132, 56, 180, 18));
    EXPECT_EQ(profile->title(), "我");
    // Minus six at the top and plus six at the bottom move the tab's image up by six points
    // without changing its size.
    EXPECT_EQ(profile->tabBarItem()->imageInsets(), (kit::EdgeInsets{-6, 0, 6, 0}));

    ExpectRowsKeepTheirControls("at rest");
    // A switch turned on stays on its row, wherever the table goes.
    ASSERT_TRUE(driver->tap(*profile->messageSwitch(1)));
    // Only the middle switch is turned on, so a mix-up between rows shows on either side when all
    // three are read again after the drags.
    ASSERT_TRUE(profile->messageSwitch(1)->isOn());

    // Down to the end and back up, a finger's drag at a time.
    const double top = table.contentOffset().y;
    double lowest = top;
    // A negative distance moves the finger up and scrolls towards the end. The upward drags add up
    // to 620 points and the downward ones to 840, so the table is back at its top afterwards. The
    // changes of direction in between make cells return from both edges.
    for (double dy : {-120.0, -120.0, -120.0, -200.0, 90.0, 150.0, -60.0, 200.0, 200.0, 200.0}) {
        ASSERT_TRUE(driver->drag(table, {0, dy}));
        lowest = std::max(lowest, table.contentOffset().y);
        ExpectRowsKeepTheirControls("after a drag by " + std::to_string(dy));
    }
    // Guards the loop itself: if the drags had moved nothing, the checks on reused cells would
    // pass without any reuse.
    EXPECT_GT(lowest, top) << "the table scrolled";
    EXPECT_DOUBLE_EQ(table.contentOffset().y, top) << "back at the top";
    EXPECT_TRUE(profile->messageSwitch(1)->isOn());
    EXPECT_FALSE(profile->messageSwitch(0)->isOn());
    EXPECT_FALSE(profile->messageSwitch(2)->isOn());
}

// The generator turns the name of each case into the test's suffix, and gtest accepts only
// letters, digits and underscores there, so a new case needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Screens, ProfileLayoutTest,
                         ::testing::Values(ScreenCase{"small_480", kit::ScreenProfile::points320x480(), 130},
                                           ScreenCase{"tall_568", kit::ScreenProfile::points320x568(), 30}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileTest, PageRowsPushTheirPagesAndOtherRowsDoNothing) {
    Start(kit::ScreenProfile::points320x568(), home);
    auto nav = profile->navigationController();
    struct Case {
        kit::IndexPath row;
        const char* pushed;  // nullptr: nothing
    };
    const Case cases[] = {{{1, 0}, "修改密码"}, {{2, 0}, "意见反馈"}, {{3, 0}, "关 于"}, {{0, 0}, nullptr}, {{0, 2}, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row.section) + "/" + std::to_string(c.row.row));
        auto cell = Table().cellForRow(c.row);
        ASSERT_TRUE(driver->scrollRowIntoView(Table(), c.row));
        // Asked for again after scrolling, since the row may have been off screen before or may
        // have received a different cell on the way.
        cell = Table().cellForRow(c.row);
        ASSERT_TRUE(cell);
        // The row's text, away from a switch.
        ASSERT_TRUE(driver->tapAt(cell->convertPointToWindow({60, 20})));
        Settle();
        if (!c.pushed) {
            // Nothing was pushed, so there is no page to go back from, and the rest of the loop
            // body is skipped.
            EXPECT_EQ(nav->topViewController(), profile);
            continue;
        }
        auto top = nav->topViewController();
        EXPECT_NE(top, profile);
        EXPECT_EQ(top->title(), c.pushed);
        EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        ASSERT_TRUE(driver->tapBackButton());
        Settle();
        // The tap selected the row in order to open its page; coming back must leave no row
        // selected.
        EXPECT_FALSE(Table().indexPathForSelectedRow()) << "deselected";
    }
    EXPECT_FALSE(profile->messageSwitch(0)->isOn()) << "a tap on the row's text leaves the switch";
    // The log-out row's cell below its button: nothing.
    ASSERT_TRUE(driver->scrollRowIntoView(Table(), {4, 0}));
    auto cell = Table().cellForRow({4, 0});
    ASSERT_TRUE(cell);
    // The row is 44 points high, so y = 43 is its last point: inside the cell but under the
    // button.
    driver->tapAt(cell->convertPointToWindow({160, 43}));
    Settle();
    // The monitor screen is the one that puts up the log-in form, so this is where a log-out
    // started by mistake would show.
    EXPECT_FALSE(monitor->presentedViewController());
}

TEST_F(ProfileTest, AUserWithoutAPictureHasTheDefaultHeadFromTheFirstAppearance) {
    // The loader's first answer for such a user carries no image; the banner is not left empty.
    Start(kit::ScreenProfile::points320x568(), home);
    ASSERT_TRUE(waitUntil([&] { return !profile->nicknameLabel()->text().empty(); }));
    auto head = profile->avatarImageView()->image();
    ASSERT_TRUE(head);
    // Compared by name, which tells the built-in picture apart from a head that was loaded for the
    // user.
    EXPECT_EQ(head->name(), EMUserInfoLoader::kDefaultHeadImage);
}

TEST_F(ProfileTest, HeadImageSheetChoices) {
    Start(kit::ScreenProfile::points320x568(), home);
    struct Case {
        const char* name;
        int index;
        bool camera;
        bool pickerShown;
        const char* hint;
    };
    // The second number is the position of the button on the sheet. The camera button is tried
    // twice, without and with a camera, because only the availability set before the tap decides
    // between a hint and the picker.
    const Case cases[] = {
        {"cancel", 2, false, false, nullptr},
        {"camera, none on this machine", 0, false, false, "没有可用的相机"},
        {"camera", 0, true, true, nullptr},
        {"library", 1, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ImagePickerController::setCameraAvailable(c.camera);
        ASSERT_TRUE(driver->tap(*profile->avatarImageView()));
        auto sheets = driver->actionSheets();
        // Exactly one sheet also means that the sheet of the previous case has gone.
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0]->title(), "设置头像");
        EXPECT_EQ(sheets[0]->tag(), ProfileViewController::kAvatarSheetTag);
        ASSERT_EQ(sheets[0]->numberOfButtons(), 3);
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(0), "拍照");
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(1), "从相册选择");
        EXPECT_EQ(sheets[0]->buttonTitleAtIndex(2), "取消");
        ASSERT_TRUE(driver->tap(*sheets[0], c.index));
        Settle();
        // The cast gives null when nothing is presented and also when something other than a
        // picker is, so the one comparison below covers both.
        auto picker = std::dynamic_pointer_cast<kit::ImagePickerController>(profile->presentedViewController());
        EXPECT_EQ(picker != nullptr, c.pickerShown);
        if (c.hint) {
            EXPECT_TRUE(Shows(c.hint));
        }
        if (picker) {
            EXPECT_TRUE(picker->allowsEditing());
            EXPECT_EQ(picker->sourceType(), c.index == 0 ? kit::ImagePickerSourceType::Camera
                                                         : kit::ImagePickerSourceType::PhotoLibrary);
            // The two sources are left in different ways: the library is waiting for the file
            // chooser, so an empty answer from there cancels it, while the camera picker is
            // cancelled directly.
            if (c.index == 1) {
                chooser->answer(std::nullopt);  // the person closes the file chooser
            } else {
                ASSERT_TRUE(picker->cancel());
            }
            Settle();
            EXPECT_FALSE(profile->presentedViewController()) << "a cancel closes the picker";
        }
        // Lets a hint run out so that it does not lie over the next case; the seconds are virtual
        // and cost no waiting.
        Settle(2.5);  // hints gone
    }
    // The setting is static and outlives the test, and TearDown() only takes back the file
    // chooser, so it is put back here.
    kit::ImagePickerController::setCameraAvailable(false);
}

TEST_F(ProfileTest, HeadImageGoesToThePlatformAndAFreshClientShowsIt) {
    Start(kit::ScreenProfile::points320x568(), home);
    // Twice as wide as high, so that cropping shows. The middle square covers columns 150 to 449,
    // and the change of colour at column 300 falls on its centre, which becomes column 200 once
    // the square is scaled to 400.
    const std::string picture = WritePicture(home, "holiday.png", 600, 300);
    ASSERT_TRUE(driver->tap(*profile->avatarImageView()));
    ASSERT_TRUE(driver->tap(*driver->actionSheets().at(0), 1));
    Settle();
    auto picker = std::dynamic_pointer_cast<kit::ImagePickerController>(profile->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(chooser->requests(), 1) << "the library asks for a file as it comes up";
    // The platform takes its time: the wait shows over the picker meanwhile.
    sim::PlatformAction slow;
    slow.delayMs = 400;
    // Has to be in place before the chooser answers, because the answer starts the upload. The 400
    // milliseconds leave time to see the progress text before the reply ends it.
    sims.platform->script(403, slow);
    chooser->answer(picture);
    // The text alone is not enough: the overlay has to be visible and sit inside the picker's
    // view, since one on the profile page would lie hidden behind the picker.
    ASSERT_TRUE(waitUntil([&] {
        for (auto& o : driver->overlays())
            if (o->labelText() == "正在提交..." && driver->isVisible(*o) && o->isDescendantOf(picker->view().get()))
                return true;
        return false;
    }));
    ASSERT_TRUE(waitUntil([&] { return Shows("修改成功"); }));
    // The cache writes its files on a queue of its own, in real time; the
    // screen's second runs on the virtual clock.
    MyCache::currentCache()->waitForFileWork();

    // What went to the platform: a 400 x 400 JPEG, no nick name.
    auto sets = sims.platform->requests(403);
    ASSERT_EQ(sets.size(), 1u);
    const auto& params = sets[0].json["params"];
    EXPECT_EQ(params.value("userName", ""), kImUser);
    // The key must be missing, not merely empty: a request for the head alone does not speak about
    // the name.
    EXPECT_FALSE(params.contains("nick"));
    auto bytes = kit::base64Decode(params.value("head", ""));
    ASSERT_TRUE(bytes);
    ASSERT_GE(bytes->size(), 3u);
    // FF D8 are the two bytes every JPEG file starts with.
    EXPECT_EQ((*bytes)[0], 0xFF);
    EXPECT_EQ((*bytes)[1], 0xD8) << "JPEG";
    auto sent = kit::Image::decode(*bytes);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pixelWidth(), 400);
    EXPECT_EQ(sent->pixelHeight(), 400);
    // The square kept from the middle of the picture: red on the left, blue on the right.
    EXPECT_TRUE(Reddish(sent->pixel(100, 200)));
    // Column 300 of the sent picture comes from about column 150 + 300 * 3 / 4 = 375 of the
    // original, in the blue half; column 100 comes from 225, in the red one. A picture squeezed
    // instead of cropped would pass here too, so these two points prove the order of the halves.
    EXPECT_TRUE(Bluish(sent->pixel(300, 200)));

    // Stops just short of the second, then the next two calls complete it and leave time for the
    // picker to close.
    Settle(0.9);
    EXPECT_TRUE(profile->presentedViewController()) << "the picker stays for a second";
    Settle(0.1);
    Settle();
    EXPECT_FALSE(profile->presentedViewController());
    ASSERT_TRUE(waitUntil([&] {
        auto head = profile->avatarImageView()->image();
        return head && head->pixelWidth() == 400;
    })) << "the banner shows the new head";

    // A fresh client: another home, an empty cache, the same platform.
    TempFolder other;
    // Start() builds a new window, application and set of screens, but skips the sign-in because
    // the platform session is still open. With an empty cache in the new home, the head can only
    // come from the platform.
    Start(kit::ScreenProfile::points320x568(), other);
    auto head = profile->avatarImageView()->image();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->pixelWidth(), 400);
    EXPECT_TRUE(Reddish(head->pixel(100, 200)));
    EXPECT_TRUE(Bluish(head->pixel(300, 200)));

    // And the first client started again on its own home.
    Start(kit::ScreenProfile::points320x568(), home);
    // Read again from the new `profile`; the pointer fetched above belongs to the screen that
    // Start() has just replaced.
    head = profile->avatarImageView()->image();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->pixelWidth(), 400);
}

TEST_F(ProfileTest, RefusedUploadSaysSoAndStillClosesThePicker) {
    Start(kit::ScreenProfile::points320x568(), home);
    // Refused however often it is asked (a retry after a slow read included).
    sims.platform->scriptMatching(403, "", sim::PlatformAction::reply({{"status", 0}}));
    const std::string picture = WritePicture(home, "p.png", 64, 64);
    ASSERT_TRUE(driver->tap(*profile->avatarImageView()));
    ASSERT_TRUE(driver->tap(*driver->actionSheets().at(0), 1));
    Settle();
    chooser->answer(picture);
    ASSERT_TRUE(waitUntil([&] { return Shows("提交失败"); }));
    // A refusal keeps the same timing as a success: the picker stays while the message can be read
    // and closes after a second.
    Settle(0.9);
    EXPECT_TRUE(profile->presentedViewController());
    Settle(0.1);
    Settle();
    EXPECT_FALSE(profile->presentedViewController());
    auto head = profile->avatarImageView()->image();
    // Either no picture or the default one will do here. A width of 400 is what an accepted upload
    // leaves in the banner.
    EXPECT_FALSE(head && head->pixelWidth() == 400) << "nothing new to show";
}

TEST_F(ProfileTest, AFileThatIsNoPictureKeepsThePickerWaiting) {
    Start(kit::ScreenProfile::points320x568(), home);
    std::ofstream(home / "notes.txt") << "not a picture";
    ASSERT_TRUE(driver->tap(*profile->avatarImageView()));
    ASSERT_TRUE(driver->tap(*driver->actionSheets().at(0), 1));
    Settle();
    auto picker = std::dynamic_pointer_cast<kit::ImagePickerController>(profile->presentedViewController());
    ASSERT_TRUE(picker);
    chooser->answer(home / "notes.txt");
    Settle();
    EXPECT_TRUE(picker->isWaiting());
    EXPECT_EQ(picker->statusText(), "所选文件不是图片");
    // The file is turned down on this side, before anything is sent.
    EXPECT_TRUE(sims.platform->requests(403).empty());
    // The person chooses again from the picker's button.
    chooser->answer(WritePicture(home, "ok.png", 40, 40));
    // The new answer is laid ready first, then this tap makes the picker ask the chooser again.
    // The same picker carries on, so the sheet is not needed a second time.
    ASSERT_TRUE(driver->tapText("选择图片…"));
    ASSERT_TRUE(waitUntil([&] { return Shows("修改成功"); }));
    // One request as the picker came up and one from its button.
    EXPECT_EQ(chooser->requests(), 2);
}

TEST_F(ProfileTest, NickNameFormStoresTheNameASecondClientSees) {
    Start(kit::ScreenProfile::points320x568(), home);
    ASSERT_TRUE(driver->tap(*profile->nicknameLabel()));
    Settle();
    // The cast checks the kind of page as well: if another page were on top, the pointer would be
    // null and the test would stop at the next line.
    auto nick = std::dynamic_pointer_cast<ChangeNickViewController>(profile->navigationController()->topViewController());
    ASSERT_TRUE(nick);
    EXPECT_EQ(nick->title(), "修改昵称");
    EXPECT_TRUE(nick->hidesBottomBarWhenPushed());
    EXPECT_EQ(nick->nickText()->text(), "爱丽丝");
    EXPECT_TRUE(nick->nickText()->isFirstResponder());
    EXPECT_FALSE(nick->okbutton()->isEnabled()) << "disabled until the first edit";
    // Passes if the tap is refused, and also if it is accepted but sends nothing. What must not
    // happen is a request going out before any edit.
    EXPECT_FALSE(driver->tap(*nick->okbutton()) && !sims.platform->requests(403).empty());

    ASSERT_TRUE(driver->clear(*nick->nickText()));
    EXPECT_TRUE(nick->okbutton()->isEnabled()) << "clearing the field enables it";
    // Latin letters, a space and a Chinese character, so the comparisons below also show that the
    // text travels to the platform and back unchanged.
    ASSERT_TRUE(driver->type(*nick->nickText(), "Alice 二"));
    ASSERT_TRUE(driver->tap(*nick->okbutton()));
    EXPECT_FALSE(nick->nickText()->isFirstResponder());
    ASSERT_TRUE(waitUntil([&] { return Shows("修改成功"); }));
    MyCache::currentCache()->waitForFileWork();
    auto sets = sims.platform->requests(403);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].json["params"].value("nick", ""), "Alice 二");
    // The counterpart of the head upload: a change of name leaves the picture out of the request.
    EXPECT_FALSE(sets[0].json["params"].contains("head"));
    EXPECT_EQ(profile->navigationController()->topViewController(), nick) << "a second before going back";
    // The first call lets the second run out that the form waits after a success; the one after it
    // gives the return to the profile page time to finish.
    Settle(1.0);
    Settle();
    EXPECT_EQ(profile->navigationController()->topViewController(), profile);
    EXPECT_TRUE(waitUntil([&] { return profile->nicknameLabel()->text() == "Alice 二"; }))
        << profile->nicknameLabel()->text();

    // Another client, with a cache of its own, reads the user's infos from the platform.
    TempFolder otherCache;
    auto other = std::make_shared<EMUserInfoLoader>(std::make_shared<MyCache>(otherCache.path()));
    other->setBatchPause(0);
    std::optional<EMUserInfoLoader::NickDictionary> seen;
    bool done = false;
    // Both names go in one string, separated by a semicolon. The callback writes to locals of this
    // test, so the wait below must see `done` before they are used; Bob's name shows that the
    // change reached only one user.
    other->fetchUserInfosWithUserNames(std::string(kImUser) + ";im_bob", [&](bool, const auto& nicks) {
        seen = nicks;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)[kImUser], "Alice 二");
    EXPECT_EQ((*seen)["im_bob"], "Bob");
}

TEST_F(ProfileTest, RefusedNickNameSaysSoAndStays) {
    Start(kit::ScreenProfile::points320x568(), home);
    sims.platform->scriptMatching(403, "", sim::PlatformAction::reply({{"status", 0}}));
    ASSERT_TRUE(driver->tap(*profile->nicknameLabel()));
    Settle();
    auto nick = std::dynamic_pointer_cast<ChangeNickViewController>(profile->navigationController()->topViewController());
    ASSERT_TRUE(nick);
    // Typing is the edit that enables the button, so the field need not be cleared first.
    ASSERT_TRUE(driver->type(*nick->nickText(), "x"));
    ASSERT_TRUE(driver->tap(*nick->okbutton()));
    ASSERT_TRUE(waitUntil([&] { return Shows("提交失败"); }));
    // Longer than the second after which an accepted name returns to the profile page, so a form
    // still on top has really stayed.
    Settle(1.5);
    EXPECT_EQ(profile->navigationController()->topViewController(), nick);
}

TEST_F(ProfileTest, LogOutShowsTheFormOnTheFirstTabAndEndsTheMessagingSession) {
    Start(kit::ScreenProfile::points320x480(), home);
    // Signed in to the messaging service as the log-in road leaves it.
    vyrtest::ImWorld::server().createAccount(kImUser, "impw");
    auto client = im::Client::shared();
    bool signedIn = false;
    // The flag is set only when no error comes back; a failed sign-in leaves it false and the wait
    // below ends the test.
    client->signIn(kImUser, "impw", [&](auto, im::OptError e) { signedIn = !e; });
    ASSERT_TRUE(waitUntil([&] { return signedIn; }));
    // Hands the signed-in client to the application, which is how the log-out gets at the
    // messaging session it has to end.
    app->setMessagingClient(client);

    Preference::defaultPreference()->setAutoLogin(true);
    ASSERT_TRUE(driver->scrollRowIntoView(Table(), {4, 0}));
    auto button = Table().cellForRow({4, 0})->contentView()->viewWithTag(ProfileViewController::kLogOutButtonTag);
    ASSERT_TRUE(button);
    EXPECT_EQ(kit::TestDriver::textOf(*button), "注  销");
    ASSERT_TRUE(driver->tap(*button));
    // Looked at before Settle(): the form exists as soon as the tap returns, while the tab is
    // still the profile tab.
    auto form = app->loginController();
    ASSERT_TRUE(form);
    // The form reports to the monitor screen, not to the profile page that asked for the log-out,
    // so a new sign-in is handled where the first one was.
    EXPECT_EQ(form->delegate(), static_cast<LoginViewControllerDelegate*>(monitor.get()));
    EXPECT_EQ(tabs->selectedIndex(), 1u) << "the first tab only once the form is up";
    Settle();
    EXPECT_EQ(driver->topViewController(), form);
    EXPECT_EQ(tabs->selectedIndex(), 0u);
    EXPECT_FALSE(Preference::defaultPreference()->autoLogin());
    // The log-out clears the automatic log-in but keeps the messaging user remembered.
    EXPECT_EQ(Preference::defaultPreference()->recentOrCurrentUserForMessaging(), kImUser);
    EXPECT_TRUE(CVyrPlayManagerLogined()) << "the platform session goes on";
    // The messaging session ends with it: nothing more arrives for a person who signed out.
    ASSERT_TRUE(waitUntil([&] { return !client->isSignedIn(); }));

    // A second log-out while the form is up presents nothing more.
    profile->loginOffAction();
    // The action was called directly, since the form now lies over the log-out button and a tap
    // could not reach it.
    Settle();
    EXPECT_EQ(driver->topViewController(), form);
    EXPECT_FALSE(form->presentedViewController());

    // Signing in again on the form brings the messaging session back.
    for (auto [field, text] : {std::pair{form->accountText(), "alice"}, std::pair{form->PSDText(), "secret"}}) {
        // A field may come up already filled, and typing adds to what is there, so it is cleared
        // first when it holds text.
        if (!field->text().empty()) {
            ASSERT_TRUE(driver->clear(*field));
        }
        ASSERT_TRUE(driver->type(*field, text));
    }
    auto login = driver->findByTag(LoginViewController::kLoginTag);
    // The order matters: the button must be found before it is scrolled to, and be in view before
    // it can be tapped. The first step that fails ends the chain and the test.
    ASSERT_TRUE(login && driver->scrollIntoView(*login) && driver->tap(*login));
    // The name typed is the platform account, while the messaging session has to come up under the
    // messaging user name. Two services answer in turn, hence the longer limit of 60.
    ASSERT_TRUE(waitUntil([&] { return client->isSignedIn() && client->currentUsername() == kImUser; }, 60));
    EXPECT_TRUE(waitUntil([&] {
        // Each try also moves the virtual clock by a tenth of a second; without it, timers and
        // transitions that take the form away would not run while the wait goes on in real time.
        Settle(0.1);
        return driver->topViewController() != form;
    }));
    bool out = false;
    // The client is shared by the whole process, so the session is closed before the next test.
    // The callback refers to a local variable, which is why the test waits for it before
    // returning.
    client->signOut([&](auto, auto) { out = true; });
    waitUntil([&] { return out; });
}

}  // namespace
}  // namespace apptest
