// The pages the chat screen opens for its media: the location page (showing a
// received position, and naming and sending the device's own), the picture
// viewer and the call screen. Two real clients through the messaging server;
// the screens are driven through their window as a person does.
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <set>

#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "app/base/AppDelegate.h"
#include "app/base/BaseNavigationController.h"
#include "app/core/MyCache.h"
#include "platform/kit/location/PlaceIndex.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Appearance.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/ProgressOverlay.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "tests/VyrSDK/MessagingService/ChatWindowTest.h"
#include "tests/platform/im/HeldLink.h"
#include "platform/im/LocalStore.h"
#include "platform/im/MediaCodec.h"
#include "tests/platform/kit/graphics/BigPictures.h"
#include "tests/support/media/MediaFixtures.h"

namespace im::test {
namespace {

// The place index's answers, counted, or held back until the test lets them go (in any order).
// An answer still on its way when the page and this are gone (a test that failed early) is
// counted by nobody: the main loop runs it in the teardown.
class ScriptedGeocoder : public kit::Geocoder, public std::enable_shared_from_this<ScriptedGeocoder> {
public:
    void reverseGeocodeLocation(const kit::LocationFix& location, Completion completion) override {
        ++asked;
        if (!hold) {
            inner.reverseGeocodeLocation(location, [weak = weak_from_this(), completion](auto& placemarks, auto& error) {
                if (auto self = weak.lock()) ++self->answered;
                completion(placemarks, error);
            });
            return;
        }
        held.push_back([location, completion] {
            auto placemarks = kit::PlaceGeocoder::lookUp(kit::PlaceIndex::shared(), location);
            completion(placemarks.value_or(std::vector<kit::Placemark>{}), std::nullopt);
        });
    }
    kit::PlaceGeocoder inner;
    bool hold = false;
    int asked = 0, answered = 0;
    std::deque<std::function<void()>> held;
};

struct SentLocation {
    double latitude, longitude;
    std::string address;
};

// The chat screen's part of the location page: what the page hands back goes out as a message.
class LocationSender : public LocationViewDelegate {
public:
    LocationSender(std::shared_ptr<Client> client, std::string to) : client_(std::move(client)), to_(std::move(to)) {}
    void sendLocationLatitude(double latitude, double longitude, const std::string& address) override {
        calls.push_back({latitude, longitude, address});
        ChatSendHelper::sendLocationLatitude(latitude, longitude, address, to_, false, false, client_);
    }
    std::vector<SentLocation> calls;

private:
    std::shared_ptr<Client> client_;
    std::string to_;
};

class ChatMediaTest : public ChatWindowTest {
protected:
    void SetUp() override {
        ChatWindowTest::SetUp();
        root = std::make_shared<kit::ViewController>();
        nav = std::make_shared<kit::NavigationController>(root);
        window->setRootViewController(nav);
        driver->pump();
    }
    void TearDown() override {
        kit::LocationManager::setPosition(std::nullopt);
        kit::Appearance::reset();
        nav.reset();
        root.reset();
        chat.reset();
        ChatWindowTest::TearDown();
    }
    // Signs the user in through a link that can hold back what the server sends it.
    Peer& signInThroughLink(const std::string& user) {
        link = std::make_unique<HeldLink>(server_->port());
        Client::Options options = optionsFor(user);
        options.port = link->port();
        peers_.push_back(std::make_unique<Peer>(makePeer(user, options)));
        signInAndWait(*peers_.back());
        return *peers_.back();
    }
    void push(const std::shared_ptr<kit::ViewController>& screen) {
        nav->pushViewController(screen, false);
        window->layoutIfNeeded();
        driver->pump();
    }
    void openChat(Peer& user, const std::string& chatter) {
        chat = ChatViewController::initWithChatter(chatter, false, user.client);
        push(chat);
        ASSERT_TRUE(waitUntil([&] { return chat->isViewLoaded() && !chat->isBusy(); }));
        ASSERT_TRUE(drainMain());
        window->layoutIfNeeded();
    }
    // The bubble of the first message of `type`, scrolled into view, once the row shows it.
    std::shared_ptr<EMChatBaseBubbleView> bubbleOfType(int type) {
        for (size_t i = 0; i < chat->dataSource().size(); ++i) {
            const auto& r = chat->dataSource()[i];
            if (r.isTime() || r.model->type != type) continue;
            if (!driver->scrollRowIntoView(*chat->tableView(), {0, int(i)})) return nullptr;
            auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat->tableView()->cellForRow({0, int(i)}));
            return cell ? cell->bubbleView() : nullptr;
        }
        return nullptr;
    }
    static void sendPicture(Peer& from, Peer& to, int width, int height) {
        from.client->sendMessage(Message::create(
            to.user, {std::make_shared<ImageBody>(makePicture(width, height), "image.jpg", ImageOptions{0.6})}));
    }
    // Picture rows whose thumbnail is on the device.
    int thumbnailsShown() const {
        int n = 0;
        for (const auto& r : chat->dataSource())
            if (!r.isTime() && r.model->type == 2 && !r.model->thumbnailPath.empty()) ++n;
        return n;
    }
    // A tap on the (one) picture that ends in `hint`, with no overlay left and no viewer.
    void tapPictureForHint(const std::string& hint) {
        auto bubble = bubbleOfType(2);
        ASSERT_TRUE(bubble);
        ASSERT_TRUE(driver->tap(*bubble));
        ASSERT_TRUE(waitUntil([&] { return hintShown(hint); }));
        EXPECT_FALSE(overlayShowing("正在获取大图..."));
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(nav->presentedViewController());
    }
    // A hint or an overlay with that text, on screen.
    bool hintShown(const std::string& text) {
        for (auto& o : driver->overlays())
            if (o->labelText() == text && o->superview()) return true;
        return false;
    }
    bool overlayShowing(const std::string& text) {
        for (auto& o : driver->overlays())
            if (!o->isHidden() && o->alpha() > 0 && o->labelText() == text) return true;
        return false;
    }
    // The page in send mode, pushed as the chat screen's more panel does.
    std::shared_ptr<LocationViewController> openSendPage(const std::shared_ptr<LocationSender>& sender,
                                                         const std::shared_ptr<ScriptedGeocoder>& geocoder) {
        auto page = std::make_shared<LocationViewController>();
        page->setDelegate(sender);
        page->setGeocoder(geocoder);
        push(page);
        return page;
    }
    std::shared_ptr<kit::Button> sendButtonOf(LocationViewController& page) {
        auto item = page.navigationItem().rightBarButtonItem();
        return item ? std::dynamic_pointer_cast<kit::Button>(item->customView()) : nullptr;
    }
    // How the button's title stands out from the bar behind it, as drawn: the contrast ratio of
    // its pixel farthest from the bar's colour (taken at the button's corner) against that colour.
    double titleContrast(const kit::Button& button) {
        const double scale = 2;
        const auto shot = driver->screenshot(scale);
        const kit::Rect r = driver->visibleRectInWindow(button);
        auto lum = [&](int x, int y) {
            const kit::Rgba8 p = shot->pixel(x, y);
            return kit::Color::rgb255(p.r, p.g, p.b).luminance();
        };
        const double bar = lum(int(r.minX() * scale) + 1, int(r.minY() * scale) + 1);
        double best = 1;
        for (int y = int(r.minY() * scale); y < int(r.maxY() * scale); ++y)
            for (int x = int(r.minX() * scale); x < int(r.maxX() * scale); ++x) {
                const double l = lum(x, y);
                best = std::max(best, (std::max(l, bar) + 0.05) / (std::min(l, bar) + 0.05));
            }
        return best;
    }

    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<ChatViewController> chat;
    std::unique_ptr<HeldLink> link;  // goes after the clients
};

// ---- location page -----------------------------------------------------------------------------

TEST_F(ChatMediaTest, ATappedLocationBubbleOpensThePageOnItsPosition) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    bob.client->sendMessage(Message::create("alice", {std::make_shared<LocationBody>(39.9, 116.4, "北京市")}));
    sentinel(bob, alice);
    openChat(alice, "bob");
    auto bubble = bubbleOfType(4);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    driver->pump();
    auto page = std::dynamic_pointer_cast<LocationViewController>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isSendMode());
    EXPECT_EQ(page->title(), "位置信息");
    // On the point, with one pin there, no overlay and no send button.
    auto map = page->mapView();
    EXPECT_NEAR(map->centerCoordinate().latitude, 39.9, 1e-6);
    EXPECT_NEAR(map->centerCoordinate().longitude, 116.4, 1e-6);
    // 0.01 degree each way, widened along one axis to the map's shape.
    const auto span = map->region().span;
    EXPECT_NEAR(std::min(span.latitudeDelta, span.longitudeDelta), 0.01, 1e-4);
    EXPECT_GE(std::max(span.latitudeDelta, span.longitudeDelta), 0.01);
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->coordinate(), (kit::MapCoordinate{39.9, 116.4}));
    EXPECT_TRUE(driver->isVisible(*map->viewForAnnotation(map->annotations()[0])));
    EXPECT_FALSE(overlayShowing("正在定位..."));
    EXPECT_FALSE(page->navigationItem().rightBarButtonItem());
    // Back leaves it for the chat.
    ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("back")));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == chat; }));
}

TEST_F(ChatMediaTest, SendModeNamesTheFixedPositionAndTheOtherSideGetsIt) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    kit::LocationManager::setPosition(kit::LocationFix{30.2741, 120.1551});
    auto sender = std::make_shared<LocationSender>(alice.client, "bob");
    // The place name held back until the locating state is seen.
    auto geocoder = std::make_shared<ScriptedGeocoder>();
    geocoder->hold = true;
    auto page = openSendPage(sender, geocoder);
    // Locating: the overlay, the send button there but off.
    auto send = sendButtonOf(*page);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->titleForState(kit::ControlState::Normal), "发送");
    EXPECT_FALSE(send->isEnabled());
    EXPECT_TRUE(overlayShowing("正在定位..."));
    // A tap on the disabled button does nothing.
    driver->tap(*send);
    EXPECT_TRUE(sender->calls.empty());
    EXPECT_EQ(nav->topViewController(), page);

    ASSERT_TRUE(waitUntil([&] { return geocoder->asked > 0; }));
    geocoder->held.back()();
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    ASSERT_TRUE(page->addressString());
    const std::string address = *page->addressString();
    EXPECT_EQ(address, "Hangzhou");
    EXPECT_FALSE(overlayShowing("正在定位..."));
    auto map = page->mapView();
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->coordinate(), (kit::MapCoordinate{30.2741, 120.1551}));

    ASSERT_TRUE(driver->tap(*send));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == root; }));
    ASSERT_EQ(sender->calls.size(), 1u);
    EXPECT_EQ(sender->calls[0].latitude, 30.2741);
    EXPECT_EQ(sender->calls[0].longitude, 120.1551);
    EXPECT_EQ(sender->calls[0].address, address);
    // Bob receives that position and name.
    ASSERT_TRUE(waitUntil([&] { return !bob.log->received.empty(); }));
    auto got = std::dynamic_pointer_cast<LocationBody>(bob.log->received[0]->firstBody());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->latitude(), 30.2741);
    EXPECT_EQ(got->longitude(), 120.1551);
    EXPECT_EQ(got->address(), address);
}

// On the application's orange bar the send button's title reads as the bar's other buttons do
// (white: about 2.3:1 on its orange; the teal gave about 1.9:1), and plainer than while it is off.
TEST_F(ChatMediaTest, TheSendButtonReadsOnTheOrangeBar) {
    AppDelegate::customizeAppearance();
    nav = std::make_shared<BaseNavigationController>(root);
    window->setRootViewController(nav);
    driver->pump();
    Peer& alice = signIn("alice");
    kit::LocationManager::setPosition(kit::LocationFix{30.2741, 120.1551});
    // The place names held back until the off state is seen (answered here, never behind the test).
    auto geocoder = std::make_shared<ScriptedGeocoder>();
    geocoder->hold = true;
    auto page = openSendPage(std::make_shared<LocationSender>(alice.client, "bob"), geocoder);
    auto send = sendButtonOf(*page);
    ASSERT_TRUE(send);
    ASSERT_TRUE(waitUntil([&] { return geocoder->asked > 0; }));
    ASSERT_FALSE(send->isEnabled());
    const double off = titleContrast(*send);
    geocoder->held.back()();
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    driver->pump();
    const double on = titleContrast(*send);
    EXPECT_GE(on, 2.2);
    EXPECT_GT(on, off + 0.4);
    ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("back")));
    ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == root; }));
}

TEST_F(ChatMediaTest, SendModeWithoutAPositionOrAPlaceNameStaysLocating) {
    struct Case {
        const char* name;
        std::optional<kit::LocationFix> position;  // none: the location service refuses
        bool failureHint;
    };
    const Case cases[] = {
        {"location refused", std::nullopt, true},
        {"open sea, no place name", kit::LocationFix{0, -30}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("VYR_LOCATION", "denied", 1);
        kit::LocationManager::setPosition(c.position);
        auto sender = std::make_shared<LocationSender>(nullptr, "bob");
        auto geocoder = std::make_shared<ScriptedGeocoder>();
        auto page = openSendPage(sender, geocoder);
        auto send = sendButtonOf(*page);
        ASSERT_TRUE(send);
        if (c.failureHint) {
            ASSERT_TRUE(waitUntil([&] { return hintShown("定位失败"); }));
            EXPECT_EQ(geocoder->asked, 0);
        } else {
            // Once the look-up has answered (and the main loop has run what it posted), nothing moved.
            ASSERT_TRUE(waitUntil([&] { return geocoder->answered >= 1; }));
            ASSERT_TRUE(drainMain());
        }
        EXPECT_FALSE(send->isEnabled());
        EXPECT_TRUE(overlayShowing("正在定位..."));
        EXPECT_TRUE(page->mapView()->annotations().empty());
        EXPECT_FALSE(page->addressString());
        // The way out is back; nothing is sent.
        ASSERT_TRUE(driver->tap(*driver->findByAccessibilityLabel("back")));
        ASSERT_TRUE(waitUntil([&] { return nav->topViewController() == root; }));
        EXPECT_TRUE(sender->calls.empty());
        unsetenv("VYR_LOCATION");
    }
}

TEST_F(ChatMediaTest, LaterPositionsMoveTheOnePinEvenWhenNamesComeBackOutOfOrder) {
    kit::LocationManager::setPosition(kit::LocationFix{30.2741, 120.1551});
    auto geocoder = std::make_shared<ScriptedGeocoder>();
    geocoder->hold = true;
    auto page = openSendPage(nullptr, geocoder);
    ASSERT_TRUE(waitUntil([&] { return geocoder->asked == 1; }));
    kit::LocationManager::setPosition(kit::LocationFix{31.2304, 121.4737});
    ASSERT_TRUE(waitUntil([&] { return geocoder->asked == 2; }));
    // The newer name first, then the older one: the older is dropped.
    auto older = geocoder->held.front();
    geocoder->held.back()();
    older();
    auto map = page->mapView();
    ASSERT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(map->annotations()[0]->coordinate(), (kit::MapCoordinate{31.2304, 121.4737}));
    EXPECT_EQ(page->addressString().value_or(""), "Shanghai");
    EXPECT_NEAR(map->centerCoordinate().latitude, 31.2304, 1e-6);
    // One more named fix: still one pin.
    ASSERT_TRUE(waitUntil([&] { return geocoder->asked == 3; }));
    geocoder->held.back()();
    EXPECT_EQ(map->annotations().size(), 1u);
    EXPECT_EQ(driver->findAllOf<kit::MapAnnotationView>().size(), 1u);
}

// ---- picture viewer ----------------------------------------------------------------------------

TEST_F(ChatMediaTest, ATappedPictureOpensInFullAfterItsDownload) {
    Peer& alice = signInThroughLink("alice");
    Peer& bob = signIn("bob");
    sendPicture(bob, alice, 640, 480);
    sendPicture(bob, alice, 300, 500);
    sentinel(bob, alice);
    openChat(alice, "bob");
    // Both thumbnails on the device, neither full picture.
    ASSERT_TRUE(waitUntil([&] { return thumbnailsShown() == 2; }));
    auto first = std::dynamic_pointer_cast<ImageBody>(alice.log->received.at(0)->firstBody());
    ASSERT_TRUE(first);
    EXPECT_NE(first->attachmentDownloadState(), DownloadState::Succeeded);

    auto bubble = bubbleOfType(2);
    ASSERT_TRUE(bubble);
    // The picture's answer held back on its way: the overlay shows while it downloads.
    link->hold(true);
    ASSERT_TRUE(driver->tap(*bubble));
    EXPECT_TRUE(overlayShowing("正在获取大图..."));
    EXPECT_FALSE(root->presentedViewController());
    link->hold(false);
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() != nullptr; }));
    driver->pump();
    auto browser = MessageReadManager::defaultManager()->photoBrowser();
    EXPECT_EQ(root->presentedViewController(), MessageReadManager::defaultManager()->photoNavigationController());
    EXPECT_FALSE(overlayShowing("正在获取大图..."));
    ASSERT_TRUE(browser->shownImage());
    EXPECT_EQ(browser->shownImage()->size(), (kit::Size{640, 480}));
    EXPECT_EQ(browser->title(), "1 / 1");
    EXPECT_EQ(browser->currentIndex(), 0u);
    EXPECT_FALSE(driver->isVisible(*browser->failureLabel()));
    // 完成 closes it; the chat is where it was.
    ASSERT_TRUE(driver->tapText("完成"));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));

    // The second picture: the same browser, on its first (only) photo again.
    size_t second = 0;
    for (size_t i = 0; i < chat->dataSource().size(); ++i)
        if (!chat->dataSource()[i].isTime() && chat->dataSource()[i].model->type == 2) second = i;
    ASSERT_TRUE(driver->scrollRowIntoView(*chat->tableView(), {0, int(second)}));
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(chat->tableView()->cellForRow({0, int(second)}));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(*cell->bubbleView()));
    ASSERT_TRUE(waitUntil([&] { return root->presentedViewController() != nullptr; }));
    driver->pump();
    EXPECT_EQ(MessageReadManager::defaultManager()->photoBrowser(), browser);
    ASSERT_TRUE(browser->shownImage());
    EXPECT_EQ(browser->shownImage()->size(), (kit::Size{300, 500}));
    EXPECT_EQ(browser->currentIndex(), 0u);
    ASSERT_TRUE(driver->tapText("完成"));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
}

TEST_F(ChatMediaTest, APictureTheServerNoLongerHasGivesAHintAndNoViewer) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    sendPicture(bob, alice, 640, 480);
    sentinel(bob, alice);
    auto got = std::dynamic_pointer_cast<ImageBody>(alice.log->received.at(0)->firstBody());
    ASSERT_TRUE(got);
    // The server loses the full picture (not its thumbnail).
    int removed = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "server"))
        if (entry.is_regular_file() && got->remotePath().find(entry.path().filename().string()) != std::string::npos)
            removed += fs::remove(entry.path()) ? 1 : 0;
    ASSERT_EQ(removed, 1);
    openChat(alice, "bob");
    ASSERT_TRUE(waitUntil([&] { return thumbnailsShown() == 1; }));
    tapPictureForHint("大图获取失败!");
}

TEST_F(ChatMediaTest, APictureWithoutItsThumbnailFetchesOnlyTheThumbnail) {
    // Sent while alice is away; the server has lost the thumbnail when she comes.
    Peer& bob = signIn("bob");
    bob.client->sendMessage(
        Message::create("alice", {std::make_shared<ImageBody>(makePicture(640, 480), "image.jpg", ImageOptions{0.6})}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->sent.size() == 1; }));
    auto sent = std::dynamic_pointer_cast<ImageBody>(bob.log->sent[0]->firstBody());
    ASSERT_TRUE(sent);
    fs::path thumbnail, aside = root_ / "thumbnail-aside";
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "server"))
        if (entry.is_regular_file() &&
            sent->thumbnailRemotePath().find(entry.path().filename().string()) != std::string::npos)
            thumbnail = entry.path();
    ASSERT_FALSE(thumbnail.empty());
    fs::rename(thumbnail, aside);
    Peer& alice = signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return alice.log->received.size() == 1; }));
    auto got = std::dynamic_pointer_cast<ImageBody>(alice.log->received[0]->firstBody());
    ASSERT_TRUE(got);
    ASSERT_TRUE(waitUntil([&] { return got->thumbnailDownloadState() == DownloadState::Failed; }));
    openChat(alice, "bob");
    ASSERT_EQ(thumbnailsShown(), 0);

    // A tap asks for the thumbnail only; it is not there: a hint, no viewer.
    tapPictureForHint("缩略图获取失败!");

    // The server has it again: the next tap brings the thumbnail into the row, still no viewer.
    fs::rename(aside, thumbnail);
    auto bubble = bubbleOfType(2);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(driver->tap(*bubble));
    ASSERT_TRUE(waitUntil([&] { return thumbnailsShown() == 1 && !chat->isBusy(); }));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(nav->presentedViewController());
    EXPECT_NE(got->attachmentDownloadState(), DownloadState::Succeeded);
}

// Twenty pictures whose thumbnails, as the server hands them out, are far larger than any
// bubble: a 170 KB PNG of 6300 x 6300 pixels, a JPEG of 3000 x 2250 and a PNG of 1200 x 900. The
// chat opens and scrolls through them by drags and the wheel: each bubble keeps the size its
// message names while it waits, then shows a picture of at most what it can show (the refused
// PNG as the failure image), and the decoded pictures stay under the cache's bound.
TEST_F(ChatMediaTest, ThumbnailsFarLargerThanABubbleAreShownBoundedWhileTheChatScrolls) {
    ChatThumbnails::shared().clear();
    Peer& bob = signIn("bob");
    constexpr int kPictures = 20;
    for (int i = 0; i < kPictures; ++i)
        bob.client->sendMessage(Message::create(
            "alice", {std::make_shared<ImageBody>(makePicture(640, 480), "image.jpg", ImageOptions{0.6})}));
    ASSERT_TRUE(waitUntil([&] { return bob.log->sent.size() == size_t(kPictures); }));
    // What a hostile sender puts where the server keeps the thumbnails.
    const std::vector<kit::Image::Bytes> bombs = {kit::test::flatPng(6300, 6300), kit::test::quadrantJpeg(3000, 2250),
                                                  kit::test::flatPng(1200, 900)};
    for (int i = 0; i < kPictures; ++i) {
        auto sent = std::dynamic_pointer_cast<ImageBody>(bob.log->sent[size_t(i)]->firstBody());
        ASSERT_TRUE(sent);
        int replaced = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root_ / "server"))
            if (entry.is_regular_file() &&
                sent->thumbnailRemotePath().find(entry.path().filename().string()) != std::string::npos) {
                const auto& bomb = bombs[size_t(i) % bombs.size()];
                std::ofstream(entry.path(), std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(bomb.data()), std::streamsize(bomb.size()));
                ++replaced;
            }
        ASSERT_EQ(replaced, 1);
    }
    Peer& alice = signIn("alice");
    ASSERT_TRUE(waitUntil([&] {
        if (alice.log->received.size() < size_t(kPictures)) return false;
        for (const auto& m : alice.log->received)
            if (std::dynamic_pointer_cast<ImageBody>(m->firstBody())->thumbnailDownloadState() !=
                DownloadState::Succeeded)
                return false;
        return true;
    }, 60));
    openChat(alice, "bob");
    ASSERT_EQ(chat->messageRowCount(), kPictures);
    auto table = chat->tableView();
    const double contentHeight = table->contentSize().height;

    std::set<int> seen;
    auto inWindow = [](const kit::View& v) { return kit::Rect(v.convertPointToWindow({0, 0}), v.bounds().size); };
    auto checkShown = [&] {
        window->layoutIfNeeded();
        const auto rows = table->indexPathsForVisibleRows();
        // The rows as laid out before any picture came in.
        std::map<int, kit::Rect> bubbles;
        for (const auto& ip : rows)
            if (auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRow(ip)))
                bubbles[ip.row] = inWindow(*cell->bubbleView());
        // Each bubble on screen comes to show a picture (its thumbnail, or the failure image).
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& [row, frame] : bubbles) {
                auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRow({0, row}));
                auto bubble = cell ? std::dynamic_pointer_cast<EMChatImageBubbleView>(cell->bubbleView()) : nullptr;
                if (bubble && !bubble->imageView()->image()) return false;
            }
            return true;
        }, 60));
        window->layoutIfNeeded();
        EXPECT_EQ(table->contentSize().height, contentHeight);
        for (const auto& [row, frame] : bubbles) {
            SCOPED_TRACE("row " + std::to_string(row));
            auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table->cellForRow({0, row}));
            ASSERT_TRUE(cell);
            auto bubble = std::dynamic_pointer_cast<EMChatImageBubbleView>(cell->bubbleView());
            ASSERT_TRUE(bubble);
            EXPECT_EQ(inWindow(*bubble), frame) << "the row moved when its picture came";
            EXPECT_EQ(bubble->imageView()->frame().size, (kit::Size{120, 90}));
            auto shown = bubble->imageView()->image();
            ASSERT_TRUE(shown);
            if (shown->name() != EMChatImageBubbleView::kDownloadFailImage) {
                EXPECT_LE(shown->pixelWidth(), ChatThumbnails::kMaxSide);
                EXPECT_LE(shown->pixelHeight(), ChatThumbnails::kMaxSide);
            }
            seen.insert(row);
        }
        EXPECT_LE(ChatThumbnails::shared().bytes(), ChatThumbnails::shared().byteLimit());
    };
    ASSERT_NO_FATAL_FAILURE(checkShown());
    // Up to the first picture by drags, then down again by the wheel.
    for (int step = 0; table->contentOffset().y > 0 && step < 40; ++step) {
        driver->dragAt(table->convertPointToWindow({160, table->contentOffset().y + table->bounds().height() / 2}),
                       {0, 200});
        ASSERT_NO_FATAL_FAILURE(checkShown());
    }
    EXPECT_EQ(table->contentOffset().y, 0);
    for (int step = 0; step < 40 && table->contentOffset().y + table->bounds().height() < contentHeight - 1; ++step) {
        ASSERT_TRUE(driver->wheel(*table, 0, 150));
        ASSERT_NO_FATAL_FAILURE(checkShown());
    }
    // Every row was on screen, with each kind of thumbnail among them.
    int pictures = 0;
    for (int row : seen) pictures += chat->dataSource()[size_t(row)].isTime() ? 0 : 1;
    EXPECT_EQ(pictures, kPictures);
}

// ---- voice play state --------------------------------------------------------------------------

TEST_F(ChatMediaTest, VoiceTapsKeepOnePlayingMessageAndStoreThePlayedMark) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const std::string wav = (root_ / "voice.wav").string();
    ASSERT_TRUE(MediaCodec::writeWav(wav, std::vector<int16_t>(8000, 1000), 8000));
    for (int i = 0; i < 2; ++i)
        bob.client->sendMessage(
            Message::create("alice", {std::make_shared<VoiceBody>(std::make_shared<Voice>(Voice{wav, "audio", 1}))}));
    bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>("text")}));
    sentinel(bob, alice);
    ASSERT_EQ(alice.log->received.size(), 3u);
    // Voice is played once on the device (the library fetches it by itself).
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 2; ++i) {
            auto voice = std::dynamic_pointer_cast<VoiceBody>(alice.log->received[size_t(i)]->firstBody());
            if (!voice || voice->attachmentDownloadState() != DownloadState::Succeeded) return false;
        }
        return true;
    }));
    ASSERT_TRUE(drainMain());
    auto a = MessageModelManager::modelWithMessage(alice.log->received[0], alice.client);
    auto b = MessageModelManager::modelWithMessage(alice.log->received[1], alice.client);
    auto text = MessageModelManager::modelWithMessage(alice.log->received[2], alice.client);
    ASSERT_EQ(a->type, 5);
    ASSERT_FALSE(a->isPlayed);
    auto manager = MessageReadManager::defaultManager();
    ASSERT_FALSE(manager->audioMessageModel());

    std::vector<std::pair<MessageModelPtr, MessageModelPtr>> updates;
    auto record = [&](const MessageModelPtr& previous, const MessageModelPtr& current) {
        updates.emplace_back(previous, current);
    };
    // Read from alice's message store itself, not from the library's live records.
    auto storedPlayedMark = [&](const MessageModelPtr& m) {
        LocalStore store(root_ / "home-alice" / "users" / "alice");
        auto stored = store.message(m->message->from(), m->messageId);
        auto ext = stored ? stored->ext() : std::nullopt;
        if (!ext) return false;
        auto it = ext->find("isPlayed");
        return it != ext->end() && it->second.asBool(false);
    };

    // Not a voice message: nothing at all.
    EXPECT_FALSE(manager->prepareMessageAudioModel(text, record, alice.client));
    EXPECT_TRUE(updates.empty());

    // First tap on A: plays, played, and the mark is stored with the message.
    EXPECT_TRUE(manager->prepareMessageAudioModel(a, record, alice.client));
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], std::make_pair(MessageModelPtr(), a));
    EXPECT_TRUE(a->isPlaying);
    EXPECT_TRUE(a->isPlayed);
    EXPECT_TRUE(storedPlayedMark(a));
    EXPECT_FALSE(storedPlayedMark(b));

    // B while A plays: B is the one, A stops.
    EXPECT_TRUE(manager->prepareMessageAudioModel(b, record, alice.client));
    EXPECT_EQ(updates.back(), std::make_pair(a, b));
    EXPECT_FALSE(a->isPlaying);
    EXPECT_TRUE(b->isPlaying);
    EXPECT_EQ(manager->audioMessageModel(), b);
    // A's playback, cut short, reports its end: B plays on.
    EXPECT_FALSE(manager->stopMessageAudioModel(a));
    EXPECT_TRUE(b->isPlaying);
    EXPECT_EQ(manager->audioMessageModel(), b);

    // A second tap on B stops it.
    EXPECT_FALSE(manager->prepareMessageAudioModel(b, record, alice.client));
    EXPECT_EQ(updates.back(), std::make_pair(b, MessageModelPtr()));
    EXPECT_FALSE(b->isPlaying);
    EXPECT_FALSE(manager->audioMessageModel());

    // B again, then its playback ends by itself: B once, then nothing.
    EXPECT_TRUE(manager->prepareMessageAudioModel(b, record, alice.client));
    EXPECT_EQ(updates.back(), std::make_pair(MessageModelPtr(), b));
    EXPECT_EQ(manager->stopMessageAudioModel(b), b);
    EXPECT_FALSE(b->isPlaying);
    EXPECT_FALSE(manager->stopMessageAudioModel());

    // A message without an ext is marked in the model only.
    auto bare = MessageModelManager::modelWithMessage(alice.log->received[0], alice.client);
    bare->isPlayed = false;
    bare->message->setExt(std::nullopt);
    EXPECT_TRUE(manager->prepareMessageAudioModel(bare, nullptr, alice.client));
    EXPECT_TRUE(bare->isPlayed);
    EXPECT_FALSE(bare->message->ext());
    EXPECT_EQ(manager->stopMessageAudioModel(), bare);
}

// ---- call screen -------------------------------------------------------------------------------

TEST_F(ChatMediaTest, TheCallScreenMovesThroughTheStatesOfACall) {
    auto call = CallViewController::shareController();
    ASSERT_EQ(call, CallViewController::shareController());
    ASSERT_EQ(call->status(), CallViewController::Idle);
    // The first call-out comes before the screen has ever shown: its views are made for it.
    call->setupCallOutWithChatter("bob");
    ASSERT_TRUE(root->presentViewController(call, false));
    window->layoutIfNeeded();
    driver->pump();
    const double w = call->view()->bounds().width(), h = call->view()->bounds().height();
    EXPECT_EQ(call->status(), CallViewController::CallingOut);
    EXPECT_EQ(call->statusLabel()->text(), "正在建立连接...");
    EXPECT_EQ(call->nameLabel()->text(), "bob");
    EXPECT_TRUE(driver->isVisible(*call->statusLabel()));
    EXPECT_TRUE(driver->isVisible(*call->nameLabel()));
    EXPECT_EQ(call->hangupButton()->frame(), kit::Rect((w - 200) / 2, h - 120, 200, 40));
    EXPECT_FALSE(call->answerButton()->superview());
    for (const auto& v : std::vector<std::shared_ptr<kit::View>>{call->silenceButton(), call->silenceLabel(),
                                                                  call->speakerOutButton(), call->outLabel()})
        EXPECT_TRUE(driver->isVisible(*v));
    EXPECT_EQ(call->silenceButton()->frame(), kit::Rect((w / 2 - 40) / 2, h - 230, 40, 40));
    EXPECT_EQ(call->speakerOutButton()->frame(), kit::Rect(w / 2 + (w / 2 - 40) / 2, h - 230, 40, 40));

    // A second call while one is on changes nothing.
    call->setupCallOutWithChatter("carol");
    EXPECT_EQ(call->nameLabel()->text(), "bob");
    EXPECT_EQ(call->status(), CallViewController::CallingOut);

    // Mute and speaker only flip their pictures.
    ASSERT_TRUE(driver->tap(*call->silenceButton()));
    EXPECT_TRUE(call->silenceButton()->isSelected());
    EXPECT_FALSE(call->speakerOutButton()->isSelected());
    ASSERT_TRUE(driver->tap(*call->speakerOutButton()));
    ASSERT_TRUE(driver->tap(*call->speakerOutButton()));
    EXPECT_FALSE(call->speakerOutButton()->isSelected());
    EXPECT_EQ(call->status(), CallViewController::CallingOut);

    // Hang-up: idle, no chatter, the screen goes.
    ASSERT_TRUE(driver->tap(*call->hangupButton()));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
    EXPECT_EQ(call->status(), CallViewController::Idle);
    EXPECT_EQ(call->chatter(), "");

    // The next call works again and finds the toggles as they were left.
    call->setupCallOutWithChatter("carol");
    ASSERT_TRUE(root->presentViewController(call, false));
    driver->pump();
    EXPECT_EQ(call->nameLabel()->text(), "carol");
    EXPECT_EQ(call->statusLabel()->text(), "正在建立连接...");
    EXPECT_TRUE(call->silenceButton()->isSelected());
    ASSERT_TRUE(driver->tap(*call->hangupButton()));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));

    // Incoming: hang-up on the left half, answer on the right, no toggles; answering talks.
    call->setupCallInWithChatter("dave");
    ASSERT_TRUE(root->presentViewController(call, false));
    driver->pump();
    EXPECT_EQ(call->status(), CallViewController::Incoming);
    EXPECT_EQ(call->statusLabel()->text(), "等待接听...");
    EXPECT_EQ(call->hangupButton()->frame(), kit::Rect((w / 2 - 100) / 2, h - 120, 100, 40));
    EXPECT_EQ(call->answerButton()->frame(), kit::Rect(w / 2 + (w / 2 - 100) / 2, h - 120, 100, 40));
    EXPECT_TRUE(driver->isVisible(*call->answerButton()));
    EXPECT_FALSE(driver->isVisible(*call->silenceButton()));
    EXPECT_FALSE(driver->isVisible(*call->outLabel()));
    ASSERT_TRUE(driver->tap(*call->answerButton()));
    EXPECT_EQ(call->status(), CallViewController::Talking);
    EXPECT_EQ(call->statusLabel()->text(), "正在通话");
    EXPECT_FALSE(call->answerButton()->superview());
    EXPECT_EQ(call->hangupButton()->frame(), kit::Rect((w - 200) / 2, h - 120, 200, 40));
    EXPECT_TRUE(driver->isVisible(*call->silenceButton()));
    ASSERT_TRUE(driver->tap(*call->hangupButton()));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
    EXPECT_EQ(call->status(), CallViewController::Idle);
}

// The mute and speaker pictures draw no larger than the buttons that answer their taps: around
// each button the screen shows what it shows when the toggles are hidden (an incoming call).
TEST_F(ChatMediaTest, TheCallScreensTogglesDrawNoLargerThanTheirButtons) {
    auto call = CallViewController::shareController();
    ASSERT_EQ(call->status(), CallViewController::Idle);
    call->setupCallOutWithChatter("bob");
    ASSERT_TRUE(root->presentViewController(call, false));
    driver->pump();
    const double scale = 2;
    const auto calling = driver->screenshot(scale);
    const std::vector<kit::Rect> toggles = {call->silenceButton()->frame(), call->speakerOutButton()->frame()};
    ASSERT_TRUE(driver->tap(*call->hangupButton()));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
    call->setupCallInWithChatter("dave");
    ASSERT_TRUE(root->presentViewController(call, false));
    driver->pump();
    ASSERT_FALSE(driver->isVisible(*call->silenceButton()));
    const auto incoming = driver->screenshot(scale);
    for (const kit::Rect& frame : toggles) {
        // A band of 12 points beside and above the button (its caption is below), one point clear of
        // its edge.
        const kit::Rect outer = frame.inset({-13, -13, 0, -13}), inner = frame.inset({-1, -1, -1, -1});
        int differing = 0;
        for (int y = int(outer.minY() * scale); y < int(outer.maxY() * scale); ++y)
            for (int x = int(outer.minX() * scale); x < int(outer.maxX() * scale); ++x) {
                if (inner.contains({(x + 0.5) / scale, (y + 0.5) / scale})) continue;
                const auto p = calling->pixel(x, y), q = incoming->pixel(x, y);
                differing += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 6;
            }
        EXPECT_EQ(differing, 0) << "drawn beyond the button at " << frame.minX() << "," << frame.minY();
    }
    ASSERT_TRUE(driver->tap(*call->hangupButton()));
    ASSERT_TRUE(waitUntil([&] { return !root->presentedViewController(); }));
}

}  // namespace
}  // namespace im::test
