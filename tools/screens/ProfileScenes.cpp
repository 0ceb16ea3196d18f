// The profile tab, reached by its tab, and the pages behind it: the banner and
// its rows, the head-image sheet and picker with the upload, the nick-name
// form, the account pages; then, pushed onto the device tree's stack, the
// settings and theme pages, the side bar and the banner that no screen opens.
#include <fstream>

#include "app/profile/AboutViewController.h"
#include "app/base/AppDelegate.h"
#include "app/profile/ChangeNickViewController.h"
#include "app/profile/ChangepasswordViewController.h"
#include "app/base/CycleScrollView.h"
#include "app/profile/FeedbackViewController.h"
#include "app/core/MyCache.h"
#include "app/profile/ProfileViewController.h"
#include "app/profile/SettingViewController.h"
#include "app/base/SliderViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/ui/ActionSheet.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/support/TempFolder.h"
#include "tools/screens/Scenes.h"


namespace profile_scenes {

using screens::SceneContext;

// A holiday picture the person picks, written to `path`: sky, sea and a sun, wider than high.
void WritePicture(const std::string& path) {
    const int w = 480, h = 320;
    // Four bytes a pixel, in the order red, green, blue, alpha; the size is computed in size_t to
    // keep the product out of int.
    kit::Image::Bytes rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows lie one after another from the top. Pixel x = 10, y = 2 starts at byte (2 * 480
            // + 10) * 4 = 3880.
            uint8_t* p = &rgba[(size_t(y) * w + size_t(x)) * 4];
            const double dx = x - 300, dy = y - 110;
            // Compares squared distances, which spares a square root. Pixel (330, 140) gives 900 +
            // 900 = 1800, under 2500, and so belongs to the sun. This test must come before the
            // sky's, because the sun lies wholly within the sky rows.
            if (dx * dx + dy * dy < 50 * 50) {
                p[0] = 250, p[1] = 200, p[2] = 60;
            } else if (y < 190) {
                // The sky brightens downwards: over rows 0 to 189 red runs from 90 to 137 and
                // green from 150 to 187, so neither overflows its byte.
                p[0] = uint8_t(90 + y / 4), p[1] = uint8_t(150 + y / 5), p[2] = 235;
            } else {
                // The sea counts from its own first row: by row 319 green has risen from 90 to 133
                // and blue from 150 to 182.
                p[0] = 20, p[1] = uint8_t(90 + (y - 190) / 3), p[2] = uint8_t(150 + (y - 190) / 4);
            }
            p[3] = 255;
        }
    auto png = kit::Image::fromPixels(rgba, w, h)->pngData();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // when the function returns. Binary mode keeps the PNG bytes from being altered as line ends.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

// Until the hint shows (the platform answers in real time).
bool HintShows(SceneContext& c, const std::string& text) {
    return c.pump([&] {
        // Overlays are fetched anew on each pass, since the hint may be added while waiting. The
        // text must match exactly, and the result is false if it has not appeared when the pump
        // gives up.
        for (auto& o : c.driver().overlays())
            if (o->labelText() == text) return true;
        return false;
    });
}

void Profile(SceneContext& c) {
    auto& d = c.driver();
    auto profile = c.app().profileController();
    c.need(profile && d.tapTab(3), "cannot tap the profile tab");
    c.settle(1);
    c.need(d.topViewController() == profile, "the profile tab did not show");
    // The name arrives after the tab is shown, so an empty label means not yet rather than no
    // name.
    c.need(c.pump([&] { return !profile->nicknameLabel()->text().empty(); }), "the banner shows no nick name");
    c.settle();
    c.shot("profile-top");

    auto& table = *profile->theTableView();

    // The head image: the sheet, the picker, the upload.
    auto chooser = std::make_shared<kit::ScriptedFileChooser>();
    // Installed before the picker can open, so the picker asks this chooser and not the desktop's.
    // It gives no file until answer is called, which leaves time for the shot of the waiting
    // picker.
    kit::ImagePickerController::setFileChooser(chooser);
    c.need(d.tap(*profile->avatarImageView()), "cannot tap the head image");
    c.settle();
    c.shot("profile-avatar-sheet");
    auto sheets = d.actionSheets();
    // Button 0 would take a photo; button 1 opens the library.
    c.need(sheets.size() == 1 && d.tap(*sheets[0], 1), "cannot choose the photo library");
    c.settle();
    c.shot("profile-picker");
    vyrtest::TempFolder pictures;
    const std::string picked = pictures / "holiday.png";
    WritePicture(picked);
    // Answered only after the picture has been written, because the path must lead to a finished
    // file.
    chooser->answer(picked);
    c.need(HintShows(c, "修改成功"), "the upload did not succeed");
    // A short wait, so that the hint is still over the picker in the shot.
    c.settle(0.3);
    c.shot("profile-head-uploaded");
    // Lets the cache finish its work on files before the banner is examined; the pause after it
    // gives the picker time to close.
    MyCache::currentCache()->waitForFileWork();
    c.settle(1.5);
    c.need(c.pump([&] {
        auto head = profile->avatarImageView()->image();
        // The picked picture is 480 wide, so a width of 400 tells the converted head from the
        // original.
        return head && head->pixelWidth() == 400;
    }),
           "the banner does not show the new head");
    // The nick-name steps wait for a hint with the same text, so this one must have gone first or
    // it would be taken for theirs.
    c.settle(UIViewControllerHUD::kHintSeconds);
    c.shot("profile-new-head");
    // Removes the scripted chooser, so later pickers are not left with one that has already been
    // used.
    kit::ImagePickerController::setFileChooser(nullptr);

    // The nick name.
    c.need(d.tap(*profile->nicknameLabel()), "cannot tap the nick name");
    c.settle();
    auto nick = std::dynamic_pointer_cast<ChangeNickViewController>(profile->navigationController()->topViewController());
    c.need(nick != nullptr, "no nick-name form");
    c.shot("nick-open");
    // The field opens with the current name, so it is cleared before typing. The edit also has to
    // precede the confirm tap, because the button is disabled until something changes.
    c.need(d.clear(*nick->nickText()) && d.type(*nick->nickText(), "演示用户 2"), "cannot type the nick name");
    c.need(d.tap(*nick->okbutton()), "cannot confirm the nick name");
    c.need(HintShows(c, "修改成功"), "the nick name was not stored");
    c.settle(0.3);
    c.shot("nick-saved");
    MyCache::currentCache()->waitForFileWork();
    // The form leaves by itself about a second after the name is stored, so no back button is
    // tapped here.
    c.settle(1.5);
    c.need(profile->navigationController()->topViewController() == profile, "the form did not go back");
    // Again outlasts the hint, since the restoring step below looks for the same words.
    c.settle(UIViewControllerHUD::kHintSeconds);

    // The pages of the rows.
    struct Page {
        kit::IndexPath row;
        const char* shot;
    };
    // Each page is the first row of its own section. Every round ends back on the profile, so the
    // same table can be tapped for the next page.
    for (const Page& page : {Page{{1, 0}, "password-form"}, Page{{2, 0}, "feedback-page"}, Page{{3, 0}, "about-page"}}) {
        c.need(d.tapRow(table, page.row), std::string("cannot open ") + page.shot);
        c.settle(1);
        c.shot(page.shot);
        c.need(d.tapBackButton(), "cannot go back to the profile");
        c.settle(1);
    }
    // Put the nick name back, as a person would.
    c.need(d.tap(*profile->nicknameLabel()), "cannot tap the nick name");
    c.settle();
    // The earlier form has been popped, and the tap opened another, so the pointer has to be
    // fetched again.
    nick = std::dynamic_pointer_cast<ChangeNickViewController>(profile->navigationController()->topViewController());
    // The order in this chain matters: a missing form stops it before any use, and confirm is
    // tapped only after the old name has been cleared and the new one typed.
    c.need(nick && d.clear(*nick->nickText()) && d.type(*nick->nickText(), "演示用户") && d.tap(*nick->okbutton()),
           "cannot restore the nick name");
    c.need(HintShows(c, "修改成功"), "the nick name was not restored");
    MyCache::currentCache()->waitForFileWork();
    c.settle(1.5);
    c.need(profile->navigationController()->topViewController() == profile, "the form did not go back");
    c.settle(UIViewControllerHUD::kHintSeconds);
    // The scenes that follow push onto the device tree's stack, so its tab has to be the one
    // showing.
    c.need(d.tapTab(0), "cannot go back to the device-tree tab");
    c.settle(1);
}

void Settings(SceneContext& c) {
    // Both pages are shown as they open, with no taps. Each is popped before the next is pushed,
    // which keeps the stack at the tree between them.
    auto settings = std::make_shared<SettingViewController>();
    c.push(settings);
    c.shot("settings-page");
    c.back();
    c.push(std::make_shared<ThemeViewController>());
    c.shot("theme-page");
    c.back();
}

// A side screen and a content screen for the side bar's picture.
class SidePage : public kit::ViewController {
public:
    // Only keeps the values; there is no view to colour until viewDidLoad runs.
    SidePage(kit::Color colour, std::string text) : colour_(colour), text_(std::move(text)) {}
    void viewDidLoad() override {
        view()->setBackgroundColor(colour_);
        auto label = std::make_shared<kit::Label>(kit::Rect(20, 80, 200, 30));
        label->setText(text_);
        label->setTextColor(kit::Color::white());
        view()->addSubview(label);
    }

private:
    kit::Color colour_;
    std::string text_;
};

// A blank page that gives the banner a navigation bar and a view to sit in.
class ContainersHost : public kit::ViewController {
public:
    void viewDidLoad() override { view()->setBackgroundColor(kit::Color::white()); }
};

void SideBarAndBanner(SceneContext& c) {
    auto& d = c.driver();
    auto slider = std::make_shared<SliderViewController>();
    // Both sides and the content are handed over before the push, so the container has all three
    // when its view loads.
    slider->setLeftVC(std::make_shared<SidePage>(kit::Color::rgb255(50, 60, 80), "左侧菜单"));
    slider->setRightVC(std::make_shared<SidePage>(kit::Color::rgb255(80, 60, 50), "右侧菜单"));
    auto main = std::make_shared<SidePage>(kit::Color::rgb255(240, 150, 60), "内容");
    slider->setMainVC(main);
    c.push(slider);
    auto content = slider->mainContentView();
    // The drag goes to the right in steps along one line, far enough to pass the offset at which
    // the container decides to open the left side; the check below confirms that it did.
    c.need(d.pan(*content, {{40, 0}, {90, 0}, {150, 0}}), "cannot drag the content");
    c.settle(0.5);
    c.need(slider->isShowingLeft(), "the left side did not open");
    c.shot("sidebar-left-open");
    c.need(d.tap(*content), "cannot tap the content");
    c.settle(0.5);
    // The container hid the bar; the way back is the stack's.
    slider->navigationController()->setNavigationBarHidden(false, false);
    c.back();

    auto host = std::make_shared<ContainersHost>();
    host->setTitle("广告");
    c.push(host);
    auto banner = CycleScrollView::create(kit::Rect(0, 0, 320, 160), 3);
    std::vector<std::shared_ptr<kit::View>> pages;
    const kit::Color colours[] = {kit::Color::rgb255(230, 120, 60), kit::Color::rgb255(60, 140, 220),
                                  kit::Color::rgb255(90, 180, 90)};
    // The labels are the size of the banner, and each has its own colour and number, so the shot
    // shows plainly which page is up.
    for (int i = 0; i < 3; ++i) {
        auto page = std::make_shared<kit::Label>(kit::Rect(0, 0, 320, 160));
        page->setBackgroundColor(colours[i]);
        page->setText("第 " + std::to_string(i + 1) + " 页");
        page->setTextColor(kit::Color::white());
        page->setTextAlignment(kit::TextAlignment::Center);
        page->setFont(kit::Font::boldSystem(24));
        pages.push_back(page);
    }
    // The callback holds its own copy of the vector, so the labels live as long as the banner
    // keeps the callback. at() throws on an index outside 0 to 2, including a negative one, which
    // becomes huge in the cast.
    banner->setFetchContentViewAtIndex([pages](long i) { return pages.at(size_t(i)); });
    // Has to agree with the number of labels built above, or the banner would ask for a page that
    // at() rejects.
    banner->setTotalPagesCount([] { return 3L; });
    host->view()->addSubview(banner);
    // Just past the interval of 3 given to create, so the timer has fired once: the page goes from
    // 0 to 1, and the next advance is not due until 6.
    c.settle(3.2);
    c.need(banner->currentPageIndex() == 1, "the banner did not advance");
    c.shot("banner-second-page");
    banner->removeFromSuperview();
    c.back();
}

// Registered during static initialisation. The names are those given to c.shot, including the
// three that Profile passes through its table of pages.
const bool registered = screens::registerSceneFamily(
    {60,
     {
         {"profile-top", "Profile tab", "The banner with the nick name (the platform has no head image for the user yet: the default head), the three message switches, the rows of the pages and the log-out button.", false},
         {"profile-avatar-sheet", "Profile, head image sheet", "A tap on the head image: take a photo, choose from the library, or cancel.", false},
         {"profile-picker", "Profile, picture picker", "The library picker waiting for the file chooser (on the desktop, the desktop's own).", false},
         {"profile-head-uploaded", "Profile, head image stored", "A picture chosen: made 400 x 400, stored on the platform; the hint says so over the picker.", false},
         {"profile-new-head", "Profile, new head image", "A second later the picker has gone and the banner shows the new head.", false},
         {"nick-open", "Nick-name form", "The current nick name in the field, the keyboard up, the confirm button disabled until an edit.", false},
         {"nick-saved", "Nick-name form, stored", "A new nick name confirmed: stored on the platform; the form goes back a second later.", false},
         {"password-form", "Change password", "Old password and the new one twice; confirming only puts the keyboard away.", false},
         {"feedback-page", "Feedback", "The text box with its placeholder.", false},
         {"about-page", "About", "Logo, version V1.0, the hotline and the web site (a tap dials or opens them).", false},
         {"settings-page", "Settings", "The notification heading over its three switches, the page rows and the log-out, which also ends the platform session.", false},
         {"theme-page", "Theme", "The empty theme page.", false},
         {"sidebar-left-open", "Side bar, left open", "The content dragged past the judge offset: shrunk aside over the left side screen.", false},
         {"banner-second-page", "Banner, second page", "The banner advanced by its timer; the marker dot on the second page.", false},
     },
     [](SceneContext& c) {
         // Profile runs first and finishes on the device-tree tab, which the other two rely on
         // when they push their screens.
         Profile(c);
         Settings(c);
         SideBarAndBanner(c);
     }});

}  // namespace profile_scenes
