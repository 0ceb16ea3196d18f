// The chat in a desktop window on a private X server: "复制" puts the message
// on the desktop's clipboard, and what was copied elsewhere is pasted into the
// input bar by Ctrl+V and by the input's long-press menu. Every step is a
// mouse or key event as the desktop sends it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/MenuController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/sdl/SdlWindow.h"
#include "tests/VyrSDK/MessagingService/ChatWindowTest.h"
#include "tests/support/VirtualDisplay.h"

namespace im::test {
namespace {

// One private X server for the whole suite.
class ChatDesktopTest : public ChatWindowTest {
protected:
    static void SetUpTestSuite() { kit::VirtualDisplay::startForSuite(); }
    static void TearDownTestSuite() { kit::VirtualDisplay::stopForSuite(); }
    void SetUp() override {
        if (kit::VirtualDisplay::program().empty()) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_TRUE(kit::VirtualDisplay::running(&why)) << why;
        ChatWindowTest::SetUp();
    }
    void TearDown() override {
        if (kit::MenuController::shared().isMenuVisible()) kit::MenuController::shared().setMenuVisible(false, false);
        desktop.reset();
        nav.reset();
        screen.reset();
        ChatWindowTest::TearDown();
    }
    void open(Peer& user, const std::string& chatter) {
        nav = std::make_shared<kit::NavigationController>(std::make_shared<kit::ViewController>());
        window->setRootViewController(nav);
        screen = ChatViewController::initWithChatter(chatter, false, user.client);
        nav->pushViewController(screen, false);
        ASSERT_TRUE(waitUntil([&] { return screen->isViewLoaded() && !screen->isBusy(); }));
        ASSERT_TRUE(drainMain());
        window->layoutIfNeeded();
        std::string error;
        desktop = kit::SdlWindow::open(window, {}, &error);
        ASSERT_TRUE(desktop) << error;
    }

    // The mouse and the keys as the desktop sends them, at points of the kit window (zoom 1).
    void button(Uint32 type, kit::Point p) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = desktop->windowID();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(std::lround(p.x));
        e.button.y = int(std::lround(p.y));
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        desktop->pump();
    }
    void click(const kit::View& v) {
        const kit::Point p = v.convertRect(v.bounds(), nullptr).center();
        button(SDL_MOUSEBUTTONDOWN, p);
        button(SDL_MOUSEBUTTONUP, p);
        kit::RunLoop::main().runFor(0.1);
    }
    void holdDown(const kit::View& v) {
        const kit::Point p = v.convertRect(v.bounds(), nullptr).center();
        button(SDL_MOUSEBUTTONDOWN, p);
        kit::RunLoop::main().runFor(1.0);  // past the long press's half second
        button(SDL_MOUSEBUTTONUP, p);
        kit::RunLoop::main().runFor(0.3);
    }
    void ctrlKey(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = desktop->windowID();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        e.key.keysym.mod = KMOD_LCTRL;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        desktop->pump();
    }
    // The edit menu's button of that title, while the menu shows.
    std::shared_ptr<kit::Button> menuItem(const std::string& title) {
        auto menu = kit::MenuController::shared().menuView();
        if (!menu || !kit::MenuController::shared().isMenuVisible()) return nullptr;
        for (auto& b : driver->findAllOf<kit::Button>())
            if (b->isDescendantOf(menu.get()) && b->currentTitle() == title) return b;
        return nullptr;
    }
    std::shared_ptr<EMChatViewCell> cellOf(const std::string& content) {
        for (size_t i = 0; i < screen->dataSource().size(); ++i) {
            const auto& r = screen->dataSource()[i];
            if (r.isTime() || r.model->content != content) continue;
            return std::dynamic_pointer_cast<EMChatViewCell>(screen->tableView()->cellForRow({0, int(i)}));
        }
        return nullptr;
    }
    std::string clipboard() {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }

    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<ChatViewController> screen;
    std::unique_ptr<kit::SdlWindow> desktop;
};

TEST_F(ChatDesktopTest, CopyGoesToTheDesktopsClipboardAndWhatWasCopiedThereIsPasted) {
    kit::Pasteboard::general().setString("kept in the process");
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    bob.client->sendMessage(Message::create("alice", {std::make_shared<TextBody>("抄下这一句 copy me")}));
    open(alice, "bob");
    ASSERT_TRUE(waitUntil([&] {
        desktop->pump();
        return cellOf("抄下这一句 copy me") != nullptr;
    }));
    ASSERT_TRUE(drainMain());
    window->layoutIfNeeded();

    // "复制" on the message: the desktop's clipboard has it.
    holdDown(*cellOf("抄下这一句 copy me")->bubbleView());
    auto copy = menuItem("复制");
    ASSERT_TRUE(copy) << "the long press shows the menu";
    click(*copy);
    EXPECT_FALSE(kit::MenuController::shared().isMenuVisible());
    EXPECT_EQ(clipboard(), "抄下这一句 copy me");

    // Copied in another program: Ctrl+V in the input bar pastes it.
    ASSERT_EQ(SDL_SetClipboardText("别处复制的"), 0) << SDL_GetError();
    auto input = screen->chatToolBar()->inputTextView();
    click(*input);
    ASSERT_TRUE(input->isFirstResponder());
    ctrlKey(SDLK_v);
    EXPECT_EQ(input->text(), "别处复制的");

    // And the input's long-press menu pastes it too.
    holdDown(*input);
    auto paste = menuItem("粘贴");
    ASSERT_TRUE(paste) << "the long press on the input offers to paste";
    click(*paste);
    EXPECT_EQ(input->text(), "别处复制的别处复制的");

    // The window gone, the pasteboard is the process's own again.
    desktop.reset();
    EXPECT_EQ(kit::Pasteboard::general().string(), "kept in the process");
}

}  // namespace
}  // namespace im::test
