/*
 * Runs the SDL window against a private X server and checks both directions: desktop events turned
 * into touches, keys and text for the kit's views, and the view tree painted into pixels that are
 * read back. The fixture builds a 200x300 point kit window; each test adds views, calls open(),
 * pushes SDL events with the helpers, and lets them through either with sdl->pump() or by running
 * the main loop, on which the window pumps itself. Pictures are compared with what Renderer paints
 * without a display. One SDL window may be open at a time, so tests that loop over cases reset sdl
 * before the next.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/MenuController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "platform/kit/ui/ViewController.h"
#include "platform/kit/ui/Window.h"
#include "platform/kit/ui/sdl/SdlWindow.h"
#include "tests/platform/kit/ui/sdl/DesktopProperties.h"
#include "tests/support/VirtualDisplay.h"

namespace kit {
namespace {

// One private X server for the whole suite.
class SdlWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VirtualDisplay::startForSuite(); }
    static void TearDownTestSuite() { VirtualDisplay::stopForSuite(); }

    // Rebuilds the shared state before each test, since the loop, the application and the screen
    // outlive it. The kit window comes last because it is given no size of its own, and the tests
    // count on it matching the 200x300 screen set just before.
    void SetUp() override {
        if (VirtualDisplay::program().empty()) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_TRUE(VirtualDisplay::running(&why)) << why;
        // The tests run the loop by hand from their own thread, while another thread may post to
        // it, as the decoder case does.
        RunLoop::main().bindToCurrentThread();
        RunLoop::main().reset();
        // Real time: the window pumps from a timer on the main loop.
        RunLoop::main().setClock(std::make_shared<SteadyClock>());
        Application::shared().reset();
        ScreenProfile profile;
        profile.size = {200, 300};
        profile.scale = 2;
        Screen::main().setProfile(profile);
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::white());
        window->makeKeyAndVisible();
    }
    // The SDL window goes before the kit window it shows. After a skipped set-up this still runs,
    // and then both pointers are null and the resets do nothing.
    void TearDown() override {
        sdl.reset();
        window.reset();
        RunLoop::main().reset();
    }

    // An ASSERT here leaves this helper but not the test that called it, which is why the tests
    // check sdl again before using it.
    void open(SdlWindowOptions options = {}) {
        std::string error;
        sdl = SdlWindow::open(window, options, &error);
        ASSERT_NE(sdl, nullptr) << error;
        // Remembered so that the mouse helpers and shownAt can go on taking kit points whatever
        // the size of the desktop window.
        zoom = options.zoom;
    }

    // Mouse events in the kit window's points, pushed as the desktop would send them.
    void press(Point p, int clicks = 1, uint8_t button = SDL_BUTTON_LEFT) { pushButton(SDL_MOUSEBUTTONDOWN, p, clicks, button); }
    void release(Point p, uint8_t button = SDL_BUTTON_LEFT) { pushButton(SDL_MOUSEBUTTONUP, p, 1, button); }
    void move(Point p) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = sdl->windowID();
        // SDL reports the mouse in window pixels, so the point is scaled and rounded: x 60 at a
        // zoom of 1.5 becomes 90.
        e.motion.x = int(std::lround(p.x * zoom));
        e.motion.y = int(std::lround(p.y * zoom));
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Both events are merely queued; nothing reaches a view until the window is pumped.
    void click(Point p) {
        press(p);
        release(p);
    }
    // A drag with the left button held, the window pumped at each step, held still at the end
    // before letting go (no momentum).
    void dragHeld(Point from, Point via, Point to) {
        press(from);
        sdl->pump();
        move(via);
        sdl->pump();
        move(to);
        sdl->pump();
        // Time has to pass for real here, because the loop runs on a steady clock; a release
        // straight after the last move would count as a flick.
        RunLoop::main().runFor(0.15);
        release(to);
        sdl->pump();
    }
    void windowEvent(uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdl->windowID();
        e.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Sends the press alone, with no key-up after it, so what the tests see comes from the key
    // going down.
    void key(SDL_Keycode code, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = sdl->windowID();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Text as an input method commits it: SDL_TEXTINPUT events of at most 31 bytes, cut
    // between characters.
    void typeText(const std::string& s) {
        // SDL's text field has 32 bytes, the last for the ending zero that the cleared event
        // already holds. The inner loop steps back while the first byte left out continues a
        // character. For 16 Chinese characters, 48 bytes, 31 would cut the eleventh, so the first
        // event takes 30 bytes and the second 18.
        size_t i = 0;
        while (i < s.size()) {
            size_t n = std::min<size_t>(s.size() - i, 31);
            while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) --n;
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.windowID = sdl->windowID();
            std::memcpy(e.text.text, s.data() + i, n);
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
            i += n;
        }
    }

    // Pixel of the window read back, at a point of the kit window.
    Rgba8 shownAt(Point p) {
        auto shot = sdl->readPixels();
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // reported here and an empty pixel returned.
        EXPECT_NE(shot, nullptr);
        if (!shot) return {};
        return shot->pixel(int(p.x * zoom), int(p.y * zoom));
    }

    std::shared_ptr<Window> window;
    std::unique_ptr<SdlWindow> sdl;
    // Desktop pixels per kit point; open() sets it from the options each time.
    double zoom = 1;

private:
    void pushButton(uint32_t type, Point p, int clicks, uint8_t button) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = sdl->windowID();
        e.button.button = button;
        // State and type say the same thing twice, as in events that come from SDL itself.
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = uint8_t(clicks);
        e.button.x = int(std::lround(p.x * zoom));
        e.button.y = int(std::lround(p.y * zoom));
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

// True when red, green and blue each differ by no more than the tolerance; alpha is not looked at.
bool near(Rgba8 a, Rgba8 b, int tolerance = 12) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string describe(Rgba8 c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a) + ")";
}

TEST_F(SdlWindowTest, WindowHasTheScreenSizeTimesTheZoom) {
    struct Case {
        const char* name;
        double zoom;
        int width, height;
    } cases[] = {{"actual size", 1, 200, 300}, {"double", 2, 400, 600}, {"one and a half", 1.5, 300, 450}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdlWindowOptions options;
        options.zoom = c.zoom;
        open(options);
        ASSERT_NE(sdl, nullptr);
        EXPECT_EQ(sdl->pixelWidth(), c.width);
        EXPECT_EQ(sdl->pixelHeight(), c.height);
        // The middle pixel has to lead back to the same kit point at every zoom: 150 across at 1.5
        // is 100 again.
        EXPECT_EQ(sdl->pointAt(c.width / 2, c.height / 2), (Point{100, 150}));
        // Closed before the next case, because a second window is refused while this one is open.
        sdl.reset();
    }
}

TEST_F(SdlWindowTest, OpenRefusesBadRequestsWithAReason) {
    struct Case {
        const char* name;
        bool withWindow;
        SdlWindowOptions options;
    };
    // One field is spoiled in each and the rest keep their defaults, so a refusal can be put down
    // to that field.
    SdlWindowOptions zero, nan, negativeScale, noInterval;
    zero.zoom = 0;
    nan.zoom = std::nan("");
    negativeScale.renderScale = -1;
    noInterval.pumpInterval = 0;
    const Case cases[] = {{"no window", false, {}},
                          {"zoom 0", true, zero},
                          {"zoom not a number", true, nan},
                          {"negative painting scale", true, negativeScale},
                          {"no pump interval", true, noInterval}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Each bad request must answer with a null pointer and a reason as well, since the caller
        // has nothing else to show.
        auto w = SdlWindow::open(c.withWindow ? window : nullptr, c.options, &error);
        EXPECT_EQ(w, nullptr);
        EXPECT_FALSE(error.empty());
    }

    open();
    std::string error;
    EXPECT_EQ(SdlWindow::open(window, {}, &error), nullptr) << "SDL's events would be shared by two windows";
    EXPECT_FALSE(error.empty());
    sdl.reset();
    open();
    EXPECT_NE(sdl, nullptr) << "closing the first window frees the place";
}

TEST_F(SdlWindowTest, WithoutADisplayProgramsStayHeadless) {
    EXPECT_TRUE(SdlWindow::displayAvailable());
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    // Copied into a string, because the pointer from getenv may no longer hold after the variable
    // is removed.
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_FALSE(SdlWindow::displayAvailable());
    std::string error;
    EXPECT_EQ(SdlWindow::open(window, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // Put back before opening again: the reopening and the tests that follow need the address of
    // the private server.
    setenv("DISPLAY", display.c_str(), 1);
    open();
    EXPECT_NE(sdl, nullptr) << "a failed open leaves nothing behind";
}

TEST_F(SdlWindowTest, MouseClicksReachButtonsThroughHitTesting) {
    using Step = std::function<void()>;
    // The button covers x 20 to 100 and y 20 to 60. The first point is inside it, the second
    // straight below it, and the third in the far corner of the window.
    const Point on{60, 40}, off{60, 200}, far{190, 290};
    struct Case {
        const char* name;
        double zoom, renderScale;
        std::vector<Step> steps;
        int fired;
    } cases[] = {
        {"click on the button", 1, 0, {[&] { click(on); }}, 1},
        {"click on the button, zoomed twice", 2, 0, {[&] { click(on); }}, 1},
        {"click at one and a half, painted at one", 1.5, 1, {[&] { click(on); }}, 1},
        {"two clicks", 1, 0, {[&] { click(on); }, [&] { click(on); }}, 2},
        {"click beside the button", 1, 0, {[&] { click(off); }}, 0},
        {"dragged off the button before release", 1, 0,
         {[&] { press(on); }, [&] { move(far); }, [&] { release(far); }}, 0},
        {"focus lost while pressed", 1, 0,
         {[&] { press(on); }, [&] { windowEvent(SDL_WINDOWEVENT_FOCUS_LOST); },
          [&] { release(on); }},
         0},
        {"right button", 1, 0,
         {[&] { press(on, 1, SDL_BUTTON_RIGHT); }, [&] { release(on, SDL_BUTTON_RIGHT); }}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_shared<Button>(Rect(20, 20, 80, 40));
        button->setTitle("确定", ControlState::Normal);
        window->addSubview(button);
        // Counted afresh for each case; the steps refer to the fixture, so they act on whichever
        // window is open when they run.
        int fired = 0;
        button->addTarget([&](Control&) { ++fired; }, ControlEvent::TouchUpInside);
        SdlWindowOptions options;
        options.zoom = c.zoom;
        options.renderScale = c.renderScale;
        open(options);
        ASSERT_NE(sdl, nullptr);
        for (const auto& step : c.steps) step();
        if (c.fired > 0) {
            // Delivered by the window's own pumping on the main loop.
            EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired >= c.fired; }));
        } else {
            // Waiting for something that should not happen would only use up the time limit. One
            // pump delivers all the queued events, after which the count can be judged.
            sdl->pump();
        }
        EXPECT_EQ(fired, c.fired);
        // Matters most after the lost focus and the drag away: there the button was pressed
        // without a click, and it must not stay lit.
        EXPECT_FALSE(button->isHighlighted()) << "no touch is left behind";
        sdl.reset();
        button->removeFromSuperview();
    }
}

TEST_F(SdlWindowTest, DragsAndClickCountsBecomeGestures) {
    struct Case {
        const char* name;
        double zoom;
        std::vector<Point> path;  // pressed at the first point, released at the last
        int clicks;
        const char* recognized;
        Point translation;
    } cases[] = {
        {"pan to the right", 1, {{40, 150}, {60, 150}, {100, 150}, {100, 150}}, 1, "pan", {60, 0}},
        {"pan down, zoomed twice", 2, {{100, 60}, {100, 80}, {100, 140}, {100, 140}}, 1, "pan", {0, 80}},
        {"swipe left", 1, {{160, 150}, {120, 150}, {60, 152}}, 1, "swipe", {}},
        {"double click", 1, {{100, 150}, {100, 150}}, 2, "double tap", {}},
        {"single click is no double tap", 1, {{100, 150}, {100, 150}}, 1, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto area = std::make_shared<View>(Rect(0, 0, 200, 300));
        window->addSubview(area);
        std::string recognized;
        Point translation;
        auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
            // A pan reports its state many times during a drag; the total is taken once, at its
            // end.
            if (g.state() == GestureState::Ended) {
                recognized = "pan";
                translation = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr);
            }
        });
        auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { recognized = "swipe"; });
        swipe->setDirection(SwipeDirection::Left);
        auto doubleTap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { recognized = "double tap"; });
        // With two taps required, the single click at the end of the table must leave the name
        // empty.
        doubleTap->setNumberOfTapsRequired(2);
        area->addGestureRecognizer(swipe);
        area->addGestureRecognizer(doubleTap);
        // A pan would claim a swipe's stroke first.
        if (std::string(c.recognized) != "swipe") area->addGestureRecognizer(pan);
        SdlWindowOptions options;
        options.zoom = c.zoom;
        open(options);
        ASSERT_NE(sdl, nullptr);
        // A desktop sends a double click as a full first click with count 1 and then a second
        // press with count 2, so the first one is added here.
        if (c.clicks == 2) {
            press(c.path.front(), 1);
            release(c.path.front());
        }
        press(c.path.front(), c.clicks);
        // Only the points between the first and the last are moves; the last is where the button
        // is released. The pan paths name their last point twice, so that the pointer has arrived
        // there by a move before letting go.
        for (size_t i = 1; i + 1 < c.path.size(); ++i) move(c.path[i]);
        release(c.path.back());
        sdl->pump();
        EXPECT_EQ(recognized, c.recognized);
        EXPECT_EQ(translation, c.translation);
        sdl.reset();
        area->removeFromSuperview();
    }
}

TEST_F(SdlWindowTest, TypedTextReachesTheFocusedInput) {
    struct Case {
        const char* name;
        bool textView;
        std::vector<std::string> typed;  // "\b" is Backspace, "\n" Return
        std::string expected;
        int returns;  // return keys the field's delegate saw
    } cases[] = {
        {"Chinese text into a field", false, {"你好", "世界"}, "你好世界", 0},
        {"a sentence longer than one event", false, {"摄像机在线，正在播放实时视频画面"}, "摄像机在线，正在播放实时视频画面", 0},
        {"backspace removes a whole character", false, {"你好世界", "\b"}, "你好世", 0},
        {"backspace on an empty field", false, {"\b", "ab"}, "ab", 0},
        {"return goes to the field's delegate", false, {"admin", "\n"}, "admin", 1},
        {"text view takes return as a new line", true, {"第一行", "\n", "第二行"}, "第一行\n第二行", 0},
    };
    struct Counter : TextFieldDelegate {
        int returns = 0;
        // The comma counts the key and then returns true.
        bool textFieldShouldReturn(TextField&) override { return ++returns, true; }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto field = std::make_shared<TextField>(Rect(10, 20, 180, 30));
        auto textView = std::make_shared<TextView>(Rect(10, 20, 180, 60));
        auto delegate = std::make_shared<Counter>();
        field->setDelegate(delegate);
        // Both inputs are made, but only the one the case asks for enters the window. The cast
        // gives the two branches one type.
        std::shared_ptr<View> input = c.textView ? std::static_pointer_cast<View>(textView) : field;
        window->addSubview(input);
        open();
        ASSERT_NE(sdl, nullptr);
        // Adding an input and opening the window must not start text input; the click below does.
        EXPECT_FALSE(SDL_IsTextInputActive());
        // This point lies inside both shapes of input, the field from y 20 to 50 and the text view
        // from 20 to 80.
        click({100, 35});
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return SDL_IsTextInputActive(); }))
            << "a click focuses the input and starts text input";
        EXPECT_TRUE(input->isFirstResponder());
        // Backspace and Return travel as key presses, everything else as committed text, and the
        // queue keeps their order. A case such as a backspace after four characters depends on
        // that.
        for (const auto& t : c.typed) {
            if (t == "\b") key(SDLK_BACKSPACE);
            else if (t == "\n") key(SDLK_RETURN);
            else typeText(t);
        }
        sdl->pump();
        // The text view keeps the line break in its text, while the field leaves its text alone
        // and tells its delegate.
        EXPECT_EQ(c.textView ? textView->text() : field->text(), c.expected);
        EXPECT_EQ(delegate->returns, c.returns);
        sdl.reset();
        input->removeFromSuperview();
    }
}

// While the window is open the pasteboard is the desktop's clipboard both ways, and Ctrl+V
// pastes it into the focused input; closed, the process's own pasteboard is back as it was.
TEST_F(SdlWindowTest, ThePasteboardIsTheDesktopsClipboardWhileTheWindowIsOpen) {
    auto clipboard = [] {
        // SDL allocates this text for the caller, so it is copied and given back with SDL_free.
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    };
    // Set before the window opens, so the last check can tell that this text outlived everything
    // copied in between.
    Pasteboard::general().setString("headless text");
    auto field = std::make_shared<TextField>(Rect(10, 20, 180, 30));
    window->addSubview(field);
    open();
    ASSERT_NE(sdl, nullptr);
    Pasteboard::general().setString("复制的文字");
    EXPECT_EQ(clipboard(), "复制的文字");
    // Goes past the kit, straight to SDL, as if another program had copied something; the
    // pasteboard must then read the new text and not what it was last given.
    ASSERT_EQ(SDL_SetClipboardText("别处复制的 text"), 0) << SDL_GetError();
    EXPECT_EQ(Pasteboard::general().string(), "别处复制的 text");

    // The cases share one field and build on each other: nothing pasted, then the text once, then
    // a second copy after the first.
    struct Case {
        const char* name;
        uint16_t mod;
        const char* expected;
    } cases[] = {
        {"v alone pastes nothing", KMOD_NONE, ""},
        {"left Ctrl+V", KMOD_LCTRL, "别处复制的 text"},
        {"right Ctrl+V", KMOD_RCTRL, "别处复制的 text别处复制的 text"},
    };
    click({100, 35});
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return field->isFirstResponder(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        key(SDLK_v, c.mod);
        sdl->pump();
        EXPECT_EQ(field->text(), c.expected);
    }

    sdl.reset();
    EXPECT_EQ(Pasteboard::general().string(), "headless text");
}

// The icon the window is opened with is the one the desktop is given (_NET_WM_ICON: width,
// height, then each pixel as ARGB); without one it is given none.
TEST_F(SdlWindowTest, TheWindowCarriesItsIcon) {
    // Width and height differ, and so does the colour of each pixel, so swapped axes, rows or
    // channels would show up.
    const int w = 12, h = 8;
    Image::Bytes px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[size_t(y * w + x) * 4];
            // The largest values are 20 * 11 = 220 and 30 * 7 = 210, so none wraps round in a
            // byte.
            p[0] = uint8_t(20 * x), p[1] = uint8_t(30 * y), p[2] = 200, p[3] = 255;
        }
    struct Case {
        const char* name;
        std::shared_ptr<Image> icon;
    } cases[] = {{"an icon", Image::fromPixels(px, w, h)}, {"none", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SdlWindowOptions options;
        options.icon = c.icon;
        open(options);
        ASSERT_NE(sdl, nullptr);
        sdl->pump();
        const std::vector<uint32_t> v = desktopIconOf(SDL_GetWindowFromID(sdl->windowID()));
        if (!c.icon) {
            EXPECT_TRUE(v.empty());
        } else {
            // Two numbers for the size and one for each of the 96 pixels, 98 in all.
            ASSERT_EQ(v.size(), size_t(2 + w * h));
            EXPECT_EQ(v[0], uint32_t(w));
            EXPECT_EQ(v[1], uint32_t(h));
            // The picture is stored as RGBA bytes, but the desktop gets one number per pixel with
            // alpha on top. The pixel at x 1, y 2 has red 20, green 60 and blue 200, which makes
            // 0xFF143CC8.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(v[size_t(2 + y * w + x)], 0xFF000000u | uint32_t(20 * x) << 16 | uint32_t(30 * y) << 8 | 200u)
                        << x << "," << y;
        }
        sdl.reset();
    }
}

TEST_F(SdlWindowTest, TextWithoutAFocusedInputIsDropped) {
    auto field = std::make_shared<TextField>(Rect(10, 20, 180, 30));
    auto button = std::make_shared<Button>(Rect(10, 200, 180, 40));
    window->addSubview(field);
    window->addSubview(button);
    open();
    // These events are pushed by hand, so they arrive even though text input is off; the window
    // has to drop them itself when no input has the focus.
    typeText("你好");
    key(SDLK_BACKSPACE);
    sdl->pump();
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(SDL_IsTextInputActive());

    // The click and the text wait in the same queue. One pump handles them in order, so the field
    // has the focus by the time the text comes.
    click({100, 35});
    typeText("在线");
    sdl->pump();
    EXPECT_EQ(field->text(), "在线");
    ASSERT_TRUE(field->resignFirstResponder());
    // The window notices a change of first responder while pumping, so SDL's text input is still
    // to be switched off until this call.
    sdl->pump();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input follows the first responder";
    typeText("离线");
    sdl->pump();
    EXPECT_EQ(field->text(), "在线");
}

// How far a picture read back is from the headless one: mean channel difference and the
// share of pixels off by more than a visible step.
struct Difference {
    double mean = 0;
    // Runs from 0 to 1; it catches a small area that is quite wrong, which the mean over the whole
    // picture would hide.
    double badShare = 0;
};

// Walks over the size of the first picture, so the second must be at least as large, and there
// must be at least one pixel to divide by. Alpha is left out. A pixel off by 10, 0 and 50 adds 20
// to the sum and counts as bad, because its worst channel is above 40.
Difference compare(const Image& a, const Image& b) {
    Difference d;
    const int w = a.pixelWidth(), h = a.pixelHeight();
    long bad = 0;
    double sum = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba8 p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(p.r - q.r), dg = std::abs(p.g - q.g), db = std::abs(p.b - q.b);
            sum += (dr + dg + db) / 3.0;
            if (std::max({dr, dg, db}) > 40) ++bad;
        }
    }
    d.mean = sum / (double(w) * h);
    d.badShare = double(bad) / (double(w) * h);
    return d;
}

// Fills a window with one of each thing that is painted differently: a plain area, text, rounded
// corners with a border, a button and a scaled picture. The card covers (100, 100), where the test
// looks to make sure something was drawn.
void buildScene(Window& window) {
    auto header = std::make_shared<View>(Rect(0, 0, 200, 44));
    header->setBackgroundColor(Color::rgb255(40, 120, 220));
    window.addSubview(header);
    auto title = std::make_shared<Label>(Rect(10, 8, 180, 28));
    title->setText("设备列表");
    title->setTextColor(Color::white());
    title->setTextAlignment(TextAlignment::Center);
    header->addSubview(title);
    auto card = std::make_shared<View>(Rect(20, 70, 160, 90));
    card->setBackgroundColor(Color::rgb255(250, 200, 60));
    card->layer().setCornerRadius(12);
    card->layer().setBorderWidth(2);
    card->layer().setBorderColor(Color::rgb255(120, 60, 0));
    window.addSubview(card);
    auto button = std::make_shared<Button>(ButtonType::System, Rect(40, 190, 120, 40));
    button->setTitle("确定", ControlState::Normal);
    button->setBackgroundColor(Color::rgb255(30, 160, 80));
    window.addSubview(button);
    // A small video-like picture: horizontal stripes of three colours.
    Image::Bytes rgba(40 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = &rgba[(y * 40 + x) * 4];
            // Each band of ten rows raises one channel: red at the top, green in the middle, blue
            // at the bottom.
            p[0] = y < 10 ? 230 : 20, p[1] = y >= 10 && y < 20 ? 200 : 30, p[2] = y >= 20 ? 210 : 40, p[3] = 255;
        }
    auto picture = std::make_shared<ImageView>(Rect(60, 245, 80, 45));
    picture->setImage(Image::fromPixels(std::move(rgba), 40, 30));
    window.addSubview(picture);
}

TEST_F(SdlWindowTest, ShownPictureMatchesTheHeadlessRendering) {
    struct Case {
        const char* name;
        double zoom, renderScale;
        // Limits for compare(). The last case allows more, since there the window and the test
        // each shrink the picture in their own way and need not agree on the edges.
        double maxMean, maxBadShare;
    } cases[] = {
        {"painted and shown at one", 1, 1, 1.0, 0.002},
        {"painted and shown at two", 2, 2, 1.0, 0.002},
        {"painted at two, shown at one", 1, 2, 6.0, 0.04},
    };
    // Built once for all cases: the views belong to the kit window and stay when the SDL window on
    // top of it is closed.
    buildScene(*window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SdlWindowOptions options;
        options.zoom = c.zoom;
        options.renderScale = c.renderScale;
        open(options);
        ASSERT_NE(sdl, nullptr);
        sdl->pump();
        auto shown = sdl->readPixels();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->pixelWidth(), int(200 * c.zoom));
        ASSERT_EQ(shown->pixelHeight(), int(300 * c.zoom));
        auto headless = Renderer::render(*window, c.renderScale);
        ASSERT_NE(headless, nullptr);
        // Brings the headless picture to the size of the shown one, which compare() needs: painted
        // at two it is 400x600 and must become 200x300.
        if (c.renderScale != c.zoom) headless = headless->scaledTo({200 * c.zoom, 300 * c.zoom}, 1);
        ASSERT_NE(headless, nullptr);
        const Difference d = compare(*shown, *headless);
        EXPECT_LE(d.mean, c.maxMean);
        EXPECT_LE(d.badShare, c.maxBadShare);
        // And the picture is really there, not two equally blank images.
        EXPECT_TRUE(near(shown->pixel(int(100 * c.zoom), int(100 * c.zoom)), {250, 200, 60, 255}))
            << describe(shown->pixel(int(100 * c.zoom), int(100 * c.zoom)));
        sdl.reset();
    }
}

// A decoded picture as the decoder hands it over: opaque bytes it owns, in the display's own
// BGRX order or as RGB, wrapped without a copy. Left half one colour, right half another.
std::shared_ptr<Image> videoPicture(PixelLayout layout, Rgba8 left, Rgba8 right, int w = 64, int h = 36) {
    const size_t bpp = Image::bytesPerPixel(layout);
    // Rounds the row up to a multiple of 64 bytes, so rows may end in padding. An RGB row 50
    // pixels wide holds 150 bytes and takes 192; the default 64 pixels fill 192 exactly.
    const size_t stride = (size_t(w) * bpp + 63) / 64 * 64;
    auto bytes = std::shared_ptr<uint8_t[]>(new uint8_t[stride * size_t(h)]());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba8 c = x < w / 2 ? left : right;
            uint8_t* p = bytes.get() + size_t(y) * stride + size_t(x) * bpp;
            if (layout == PixelLayout::BGRX) p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
            else p[0] = c.r, p[1] = c.g, p[2] = c.b;
        }
    // The second pointer shares ownership of the array, so the pixels live as long as the image
    // holds on to them.
    return Image::wrap(std::shared_ptr<const uint8_t>(bytes, bytes.get()), w, h, stride, layout);
}

// Compares without any tolerance, unlike compare(): two ways of painting in the same window must
// agree to the last bit. Different sizes count as different.
bool samePixels(const Image& a, const Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!(a.pixel(x, y) == b.pixel(x, y))) return false;
    return true;
}

TEST_F(SdlWindowTest, NewVideoPicturesAreShownWithoutPaintingAndLookAsAFullRepaint) {
    struct Case {
        const char* name;
        PixelLayout layout;
        InterfaceOrientation orientation;
        double zoom;
    } cases[] = {
        {"display's own pixels, upright", PixelLayout::BGRX, InterfaceOrientation::Portrait, 1},
        {"RGB pixels, upright", PixelLayout::RGB, InterfaceOrientation::Portrait, 1},
        {"display's own pixels, a landscape screen at one and a half", PixelLayout::BGRX,
         InterfaceOrientation::LandscapeRight, 1.5},
    };
    const Rgba8 red{220, 30, 30, 255}, green{30, 200, 60, 255}, blue{30, 60, 220, 255}, yellow{230, 210, 40, 255};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window opens, because the size of the SDL window follows it: 200x300
        // upright, 300x200 in landscape.
        Application::shared().setStatusBarOrientation(c.orientation);
        // A screen as the live view builds it: turned itself in landscape, black around a fitted
        // picture, a translucent bar and a button over the picture.
        const Rect ob = window->orientedBounds();
        auto screen = std::make_shared<View>(Rect(0, 0, ob.width(), ob.height()));
        // In landscape the screen is 300x200. Turned a quarter about the middle of the portrait
        // window, it covers that window's 200x300 exactly.
        screen->setCenter({window->bounds().midX(), window->bounds().midY()});
        if (c.orientation != InterfaceOrientation::Portrait) screen->setTransform(AffineTransform::rotation(M_PI / 2));
        screen->setBackgroundColor(Color::black());
        auto video = std::make_shared<ImageView>(Rect(10, 30, ob.width() - 20, ob.height() - 60));
        video->setContentMode(ContentMode::ScaleAspectFit);
        screen->addSubview(video);
        auto bar = std::make_shared<View>(Rect(0, 30, ob.width(), 30));
        bar->setBackgroundColor(Color::white(0, 0.5));
        screen->addSubview(bar);
        int taps = 0;
        auto button = std::make_shared<Button>(ButtonType::Custom, Rect(ob.width() - 70, ob.height() - 80, 60, 30));
        button->setBackgroundColor(Color::rgb255(200, 200, 200));
        button->addTarget([&taps](Control&) { ++taps; }, ControlEvent::TouchUpInside);
        screen->addSubview(button);
        window->addSubview(screen);

        SdlWindowOptions options;
        options.zoom = c.zoom;
        open(options);
        ASSERT_NE(sdl, nullptr);
        EXPECT_EQ(sdl->orientation(), c.orientation);
        EXPECT_EQ(sdl->pixelWidth(), int(std::lround(ob.width() * c.zoom)));
        EXPECT_EQ(sdl->pixelHeight(), int(std::lround(ob.height() * c.zoom)));
        video->setImage(videoPicture(c.layout, red, green));
        // The first picture is painted in full, so the counts taken next start from a settled
        // screen.
        sdl->pump();

        // The next picture: uploaded and shown, nothing painted.
        const int painted = sdl->repaintCount(), uploads = sdl->pictureUpdateCount();
        video->setImage(videoPicture(c.layout, blue, yellow));
        sdl->pump();
        EXPECT_EQ(sdl->repaintCount(), painted);
        // One new picture must cost one upload and no painting; more uploads would mean the same
        // frame was sent twice.
        EXPECT_EQ(sdl->pictureUpdateCount(), uploads + 1);
        auto fast = sdl->readPixels();
        // Forces the whole tree to be painted with the same picture, which gives the fast path
        // something to be measured against.
        sdl->setNeedsRepaint();
        sdl->pump();
        EXPECT_GT(sdl->repaintCount(), painted);
        auto full = sdl->readPixels();
        ASSERT_TRUE(fast && full);
        EXPECT_TRUE(samePixels(*fast, *full)) << "the fast path shows what a full repaint shows";
        // And what the headless renderer paints, upright as a person sees it.
        auto headless = Renderer::renderAsShown(*window, c.zoom);
        ASSERT_NE(headless, nullptr);
        ASSERT_EQ(headless->pixelWidth(), full->pixelWidth());
        const Difference d = compare(*full, *headless);
        EXPECT_LE(d.mean, 1.5);
        EXPECT_LE(d.badShare, 0.01);
        // The new picture is the one shown, upright: its left half blue, its right half yellow.
        const Rect r = window->orientedFromWindow().apply(video->convertRect(video->bounds(), nullptr));
        // A quarter and three quarters of the way across are well inside the two halves, away from
        // the seam in the middle and the black margins at the sides. At half height neither the
        // bar nor the button is in the way.
        const Rgba8 left = full->pixel(int((r.minX() + r.width() * 0.25) * c.zoom), int(r.midY() * c.zoom));
        const Rgba8 right = full->pixel(int((r.minX() + r.width() * 0.75) * c.zoom), int(r.midY() * c.zoom));
        EXPECT_TRUE(near(left, blue)) << describe(left);
        EXPECT_TRUE(near(right, yellow)) << describe(right);

        // A view over the picture changes, or moves: only its rectangles are painted, and the
        // window still shows what a full repaint shows (nothing left where it was).
        const std::function<void()> changes[] = {
            [&] { bar->setBackgroundColor(Color::rgba(1, 0, 0, 0.5)); },
            [&] { bar->setFrame(bar->frame().offsetBy(0, 25)); },
        };
        // The changes build on each other, so the bar that moves is already red. A move has to
        // repaint two places, the one it left and the one it came to.
        for (const auto& change : changes) {
            change();
            sdl->pump();
            // The bar is 30 points high in a window at least 200 high, so even its old and new
            // places together stay below a third of the area.
            EXPECT_LT(sdl->lastPaintedArea(), 0.5 * sdl->pixelWidth() * sdl->pixelHeight());
            auto part = sdl->readPixels();
            sdl->setNeedsRepaint();
            sdl->pump();
            auto whole = sdl->readPixels();
            ASSERT_TRUE(part && whole);
            EXPECT_TRUE(samePixels(*part, *whole));
        }

        // A click on the turned screen's button reaches it.
        const Point seen = window->orientedFromWindow().apply(button->convertRect(button->bounds(), nullptr).center());
        zoom = 1;  // press and release take desktop pixels here
        press({seen.x * c.zoom, seen.y * c.zoom});
        release({seen.x * c.zoom, seen.y * c.zoom});
        sdl->pump();
        EXPECT_EQ(taps, 1);

        sdl.reset();
        screen->removeFromSuperview();
        // The orientation belongs to the shared application and not to the window, so closing the
        // window does not undo it.
        Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
    }
}

// A view that paints a colour of its own and asks to be redrawn when it changes.
class Swatch : public View {
public:
    using View::View;
    void setColour(Color c) {
        colour_ = c;
        // Without this the new colour would sit in the field unseen, since nothing else tells the
        // window that the view looks different.
        setNeedsDisplay();
    }
    void draw(Painter& painter, const Rect& rect) override { painter.fillRect(rect, colour_); }

private:
    Color colour_ = Color::black();
};

TEST_F(SdlWindowTest, RepaintsWhenTheTreeChangesOrAPictureArrives) {
    const Rgba8 blue{0, 0, 255, 255}, red{255, 0, 0, 255}, green{0, 200, 0, 255}, white{255, 255, 255, 255};
    struct Scene {
        std::shared_ptr<View> box;
        std::shared_ptr<Swatch> swatch;
        std::shared_ptr<ImageView> video;
    };
    struct Case {
        const char* name;
        std::function<void(Scene&, Window&)> change;
        // The middle of the area the change affects, so that soft edges cannot spoil the colour
        // read there.
        Point at;
        Rgba8 expected;
    } cases[] = {
        {"background colour", [](Scene& s, Window&) { s.box->setBackgroundColor(Color::rgba(1, 0, 0)); }, {40, 40}, red},
        {"view hidden", [](Scene& s, Window&) { s.box->setHidden(true); }, {40, 40}, white},
        {"view moved", [](Scene& s, Window&) { s.box->setFrame(Rect(120, 20, 40, 40)); }, {140, 40}, blue},
        {"subview added",
         [](Scene&, Window& w) {
             auto v = std::make_shared<View>(Rect(120, 20, 40, 40));
             v->setBackgroundColor(Color::rgba(0, 200 / 255.0, 0));
             w.addSubview(v);
         },
         {140, 40},
         green},
        {"view redrawn", [](Scene& s, Window&) { s.swatch->setColour(Color::rgba(1, 0, 0)); }, {140, 120}, red},
        {"video picture from a decoding thread",
         [](Scene& s, Window&) {
             // As the decoder hands pictures over: RGB bytes it owns, wrapped, set on the main loop.
             std::weak_ptr<ImageView> target = s.video;
             // The thread gets a weak pointer, so a picture under way does not keep a closed view
             // alive.
             std::thread decoder([target] {
                 auto bytes = std::shared_ptr<uint8_t[]>(new uint8_t[16 * 8 * 3]);
                 for (int i = 0; i < 16 * 8; ++i) bytes[i * 3] = 0, bytes[i * 3 + 1] = 200, bytes[i * 3 + 2] = 0;
                 auto picture = Image::wrap(std::shared_ptr<const uint8_t>(bytes, bytes.get()), 16, 8, 16 * 3,
                                            PixelLayout::RGB);
                 // Views are touched on the main loop alone, so the thread posts the last step
                 // there. The picture travels inside the posted function, and the view is looked
                 // up again when it runs.
                 RunLoop::main().post([target, picture] {
                     if (auto v = target.lock()) v->setImage(picture);
                 });
             });
             // The thread is over when this returns, but the posted step has not run yet; it runs
             // when the test waits on the main loop below.
             decoder.join();
         },
         {60, 230},
         green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.box = std::make_shared<View>(Rect(20, 20, 40, 40));
        s.box->setBackgroundColor(Color::rgba(0, 0, 1));
        s.swatch = std::make_shared<Swatch>(Rect(120, 100, 40, 40));
        s.video = std::make_shared<ImageView>(Rect(20, 200, 80, 60));
        for (auto& v : {s.box, std::static_pointer_cast<View>(s.swatch), std::static_pointer_cast<View>(s.video)})
            window->addSubview(v);
        open();
        ASSERT_NE(sdl, nullptr);
        sdl->pump();
        // The first pump has painted the new tree; any rise above this number is due to the
        // change.
        const int painted = sdl->repaintCount();
        for (int i = 0; i < 3; ++i) sdl->pump();
        EXPECT_EQ(sdl->repaintCount(), painted) << "an unchanged tree is not painted again";

        c.change(s, *window);
        // Nobody pumps by hand here: the window's own timer has to notice the change and paint it.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return sdl->repaintCount() > painted; }));
        const Rgba8 shown = shownAt(c.at);
        EXPECT_TRUE(near(shown, c.expected)) << describe(shown);
        sdl.reset();
        // Loops over a copy, because each removal changes the window's own list.
        for (auto& v : std::vector<std::shared_ptr<View>>(window->subviews())) v->removeFromSuperview();
    }
}

TEST_F(SdlWindowTest, ClosingTheWindowEndsTheMainLoopOrCallsTheHandler) {
    open();
    int closes = 0;
    sdl->setOnClose([&] { ++closes; });
    windowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return closes == 1; }));

    // With the handler gone, the same event must end the loop instead, which the second half
    // checks.
    sdl->setOnClose(nullptr);
    windowEvent(SDL_WINDOWEVENT_CLOSE);
    bool fallback = false;
    // Bounds the run when the close is lost.
    RunLoop::main().after(20, [&] {
        fallback = true;
        RunLoop::main().quit();
    });
    // Returns when something quits the loop, either the close or the fallback timer; the flag
    // tells which of them it was.
    RunLoop::main().run();
    EXPECT_FALSE(fallback) << "closing without a handler quits the main loop";
}


TEST_F(SdlWindowTest, AnActionMayCloseTheWindow) {
    struct Case {
        const char* name;
        unsigned event;
    } cases[] = {{"on touch down", ControlEvent::TouchDown}, {"on touch up inside", ControlEvent::TouchUpInside}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto quit = std::make_shared<Button>(Rect(20, 20, 80, 40));
        window->addSubview(quit);
        // Destroys the SDL window from inside an action, that is, while the window is still busy
        // delivering the event that caused it.
        quit->addTarget([&](Control&) { sdl.reset(); }, c.event);
        open();
        ASSERT_NE(sdl, nullptr);
        click({60, 40});
        // Queued before the first click is delivered, so these events are still waiting for a
        // window that has gone by the time their turn comes.
        click({60, 40});
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return sdl == nullptr; }));
        // When the window closes on touch down, the release does not arrive in the usual way, so
        // closing has to end the touch itself.
        EXPECT_FALSE(quit->isTracking()) << "the touch in progress was ended";
        // The place is free again for a new window.
        open();
        ASSERT_NE(sdl, nullptr);
        sdl->pump();
        quit->removeFromSuperview();
        sdl.reset();
    }
}

// Cameras in a table; a tap on a row pushes a screen named after it.
struct CameraRows : TableViewDataSource, TableViewDelegate {
    std::vector<std::string> names{"正门", "Lobby", "机房"};
    std::function<void(const std::string&)> onSelect;
    int numberOfRows(TableView&, int) override { return int(names.size()); }
    // A recycled cell is used when there is one and made otherwise. The text is set in both cases,
    // since a recycled cell still shows the row it was last used for.
    std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath ip) override {
        auto cell = table.dequeueReusableCell("camera");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "camera");
        cell->textLabel()->setText(names[size_t(ip.row)]);
        return cell;
    }
    // The function is optional, so a table without one simply ignores the choice.
    void didSelectRow(TableView&, IndexPath ip) override {
        if (onSelect) onSelect(names[size_t(ip.row)]);
    }
};

class CameraScreen : public ViewController {
public:
    bool appeared = false;
    void viewDidLoad() override {
        view()->setBackgroundColor(Color::rgba(0, 200 / 255.0, 0));
        // The title is read while the view loads, so it has to be set before anything asks for the
        // view; the test sets it before the push.
        auto name = std::make_shared<Label>(Rect(10, 100, 180, 30));
        name->setText("摄像机 " + title());
        view()->addSubview(name);
    }
    // Marks the end of the push, which the test waits for.
    void viewDidAppear(bool) override { appeared = true; }
};

TEST_F(SdlWindowTest, ClickOnATableRowPushesTheNextScreen) {
    auto list = std::make_shared<ViewController>();
    list->setTitle("设备");
    auto table = std::make_shared<TableView>(list->view()->bounds());
    table->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    list->view()->addSubview(table);
    auto rows = std::make_shared<CameraRows>();
    table->setDataSource(rows);
    table->setDelegate(rows);
    auto nav = std::make_shared<NavigationController>(list);
    std::shared_ptr<CameraScreen> pushed;
    // Keeps the new screen in a variable of the test, so that it can be checked after the push.
    rows->onSelect = [&](const std::string& name) {
        pushed = std::make_shared<CameraScreen>();
        pushed->setTitle(name);
        nav->pushViewController(pushed, true);
    };
    window->setRootViewController(nav);
    open();
    ASSERT_NE(sdl, nullptr);
    sdl->pump();
    auto before = sdl->readPixels();
    ASSERT_NE(before, nullptr);

    // Section 0, row 1: the second name in the list, "Lobby".
    auto cell = table->cellForRow({0, 1});
    ASSERT_NE(cell, nullptr);
    // The cell knows its middle in its own coordinates; the mouse helpers need it in the window's.
    click(cell->convertPointToWindow({cell->bounds().midX(), cell->bounds().midY()}));
    // The push is animated, so the screen exists some time before it has arrived. Reading pixels
    // earlier could catch both screens halfway.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return pushed && pushed->appeared; }));
    EXPECT_EQ(pushed->title(), "Lobby");
    EXPECT_EQ(nav->topViewController(), pushed);

    // What the window shows is the new screen, as the headless renderer paints it.
    sdl->pump();
    auto after = sdl->readPixels();
    ASSERT_NE(after, nullptr);
    // The window paints at the screen's scale of 2 and shows 200x300 pixels, so the headless
    // picture is made the same way before comparing.
    auto headless = Renderer::render(*window, Screen::main().scale())->scaledTo({200, 300}, 1);
    const Difference shown = compare(*after, *headless);
    EXPECT_LE(shown.mean, 6.0);
    EXPECT_LE(shown.badShare, 0.04);
    EXPECT_GT(compare(*after, *before).mean, 20.0) << "the list is no longer what is shown";
    // Below the label, which ends at y 130, so the plain background is what must be found here.
    const Rgba8 middle = after->pixel(100, 200);
    EXPECT_TRUE(near(middle, {0, 200, 0, 255})) << describe(middle);
}

TEST_F(SdlWindowTest, TheWheelAndAMouseDragScrollTheTableUnderThePointer) {
    auto rows = std::make_shared<CameraRows>();
    // The three default names would fit on the screen; forty rows give the table something to
    // scroll.
    rows->names.clear();
    for (int i = 0; i < 40; ++i) rows->names.push_back("Camera " + std::to_string(i));
    std::vector<std::string> selected;
    rows->onSelect = [&](const std::string& name) { selected.push_back(name); };
    auto table = std::make_shared<TableView>(Rect(0, 0, 200, 300));
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    SdlWindowOptions options;
    options.zoom = 2;
    open(options);
    ASSERT_NE(sdl, nullptr);

    // Wheel notches (and a touchpad's fractions), 40 points each; up is toward the start. Under
    // natural scrolling the desktop has turned the amounts round before they arrive.
    struct Wheel {
        const char* name;
        float y;
        bool flipped;
        // The offsets add up from one event to the next: 40, then 10 more, then 40 to 90, then 80
        // back to 10. The last would go to -110 and stops at 0.
        double offset;  // after the event
    } wheels[] = {
        {"one notch down", -1, false, 40},
        {"a touchpad's quarter down", -0.25f, false, 50},
        {"natural scrolling, as the desktop reports it", -1, true, 90},
        {"two notches up", 2, false, 10},
        {"past the top: clamped", 3, false, 0},
    };
    for (const auto& w : wheels) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = sdl->windowID();
        // The whole-number field loses fractions: a quarter notch becomes 0 here, so the table can
        // move by 10 points only if the precise value is read.
        e.wheel.y = int(w.y);
        e.wheel.preciseY = w.y;
        // The flipped case expects the same direction as a plain -1, so the flag must not turn the
        // amount round a second time.
        e.wheel.direction = w.flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        // The wheel goes to the view under the pointer, given in window pixels: at a zoom of 2,
        // (200, 300) is the middle of the table.
        e.wheel.mouseX = int(100 * zoom);
        e.wheel.mouseY = int(150 * zoom);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        sdl->pump();
        EXPECT_EQ(table->contentOffset().y, w.offset) << w.name;
    }

    // A drag with the left button held: the row it started on is not chosen.
    dragHeld({100, 250}, {100, 200}, {100, 130});
    // The wheel left the table at 0, and the finger moved up from y 250 to 130, so the content
    // moved on by exactly 120, with no run-on after the release.
    EXPECT_EQ(table->contentOffset().y, 120);
    EXPECT_TRUE(selected.empty());
    EXPECT_FALSE(table->isDecelerating());

    // A click still chooses the row under it.
    click({100, 22});
    sdl->pump();
    // At y 22, with 120 points scrolled away, the click lands 142 points down the content, in the
    // fourth row, which has index 3.
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front(), "Camera 3") << "the row 120 points down the content";
    // What shows is the scrolled table, as the headless renderer paints it.
    sdl->pump();
    auto shown = sdl->readPixels();
    ASSERT_NE(shown, nullptr);
    auto headless = Renderer::render(*window, Screen::main().scale())->scaledTo({400, 600}, 1);
    const Difference d = compare(*shown, *headless);
    EXPECT_LE(d.mean, 6.0);
}

// Stand-ins for the desktop's programs, found first on PATH: they do what the
// real ones are asked for (print a chosen file; note the address opened).
class DesktopPrograms {
public:
    DesktopPrograms() {
        // mkdtemp writes the final name over the X's, so this has to be an array that can be
        // changed and not a literal.
        char pattern[] = "/tmp/vyr-desktop-XXXXXX";
        folder_ = ::mkdtemp(pattern);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // Put in front of the old path, so these programs are found before real ones of the same
        // name; programs started later inherit it.
        setenv("PATH", (folder_ + ":" + oldPath_).c_str(), 1);
    }
    ~DesktopPrograms() {
        setenv("PATH", oldPath_.c_str(), 1);
        // Taking an error code keeps the removal from throwing, which a destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    void program(const std::string& name, const std::string& body) {
        const std::string path = folder_ + "/" + name;
        // The temporary stream closes at the end of the statement, so the script is complete on
        // disk before it is made executable and can be run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_, oldPath_;
};

struct PickerAnswers : ImagePickerControllerDelegate {
    std::shared_ptr<Image> picked;
    int cancels = 0;
    void imagePickerDidFinishPicking(ImagePickerController&, const ImagePickerInfo& info) override {
        // Both steps throw when the entry is missing or holds another type, so a wrong answer
        // cannot pass as a null picture.
        picked = std::any_cast<std::shared_ptr<Image>>(info.at(kImagePickerOriginalImage));
    }
    void imagePickerDidCancel(ImagePickerController& picker) override {
        ++cancels;
        // A cancelled picker is dismissed here, whereas after a successful choice the test
        // dismisses it itself.
        picker.dismissViewController(false);
    }
};

TEST_F(SdlWindowTest, TheDesktopOpensAddressesAndChoosesPictureFiles) {
    // Made before the window opens, so that the search path is already changed when the window
    // starts a program, and destroyed last.
    DesktopPrograms desktop;
    // Six wide and four high, 96 bytes of one value; the width is what shows later that this very
    // file was read.
    auto png = Image::fromPixels(Image::Bytes(4 * 6 * 4, 200), 6, 4)->pngData();
    std::ofstream(desktop.path("chosen file.png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    // The chooser gets its arguments one by one; the opener notes each of its own.
    desktop.program("zenity", "printf '%s\\n' \"$@\" > '" + desktop.path("zenity-args") + "'\nprintf '%s\\n' '" +
                                  desktop.path("chosen file.png") + "'");
    // The arguments are written to another file and then renamed, so the file the test waits for
    // appears only with its contents complete.
    desktop.program("xdg-open", "printf '%s\\n' \"$@\" > '" + desktop.path("opened.tmp") + "' && mv '" +
                                    desktop.path("opened.tmp") + "' '" + desktop.path("opened") + "'");
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    open();

    auto answers = std::make_shared<PickerAnswers>();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setDelegate(answers);
    root->presentViewController(picker, false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers->picked != nullptr; }, 60)) << "the chosen file answers";
    EXPECT_EQ(answers->picked->pixelWidth(), 6);
    std::ifstream args(desktop.path("zenity-args"));
    std::string first;
    std::getline(args, first);
    EXPECT_EQ(first, "--file-selection");

    // A cancel in the chooser cancels the picker.
    root->dismissViewController(false);
    // Replaces the earlier script: it prints no file and ends with status 1.
    desktop.program("zenity", "exit 1");
    auto second = std::make_shared<ImagePickerController>();
    second->setDelegate(answers);
    root->presentViewController(second, false);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers->cancels == 1; }, 60));

    // An address with a space-free query and shell characters arrives as one argument.
    const std::string url = "http://www.example.org/a?b=$(id)&c=`x`;d";
    EXPECT_TRUE(Application::shared().openURL(url));
    // A file address is turned down, while the web address before it is accepted.
    EXPECT_FALSE(Application::shared().openURL("file:///etc/passwd"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return std::filesystem::exists(desktop.path("opened")); }, 60));
    std::ifstream opened(desktop.path("opened"));
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(opened, line)) lines.push_back(line);
    // One line means one argument. A shell in between would have run the parts in $(id) and
    // backquotes or split the address at & and ;.
    EXPECT_EQ(lines, std::vector<std::string>{url});

    // Without the window nothing leaves the process.
    sdl.reset();
    // Both hooks were installed by the open window and must go with it, or a later call would
    // still reach the desktop.
    EXPECT_FALSE(Application::shared().urlLauncher());
    EXPECT_FALSE(ImagePickerController::fileChooser());
}

TEST_F(SdlWindowTest, InALandscapeWindowTheWheelAndDragsMoveTheTurnedScreensContentAlongItsOwnAxes) {
    // A landscape screen as the live view makes one: the status bar turned, the screen's view
    // turned a quarter inside the portrait window, a list filling it.
    Application::shared().setStatusBarOrientation(InterfaceOrientation::LandscapeRight);
    auto rows = std::make_shared<CameraRows>();
    rows->names.clear();
    for (int i = 0; i < 40; ++i) rows->names.push_back("Camera " + std::to_string(i));
    const Rect ob = window->orientedBounds();
    auto screen = std::make_shared<View>(Rect(0, 0, ob.width(), ob.height()));
    // The same arrangement as for the turned video screen: a 300x200 view, centred and turned,
    // exactly fills the portrait window.
    screen->setCenter({window->bounds().midX(), window->bounds().midY()});
    screen->setTransform(AffineTransform::rotation(M_PI / 2));
    auto table = std::make_shared<TableView>(Rect(0, 0, ob.width(), ob.height()));
    table->setDataSource(rows);
    table->setDelegate(rows);
    screen->addSubview(table);
    window->addSubview(screen);
    open();
    ASSERT_NE(sdl, nullptr);
    ASSERT_EQ(sdl->pixelWidth(), 300);
    ASSERT_EQ(sdl->pixelHeight(), 200);

    // Down on the desktop is down the list.
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = sdl->windowID();
    e.wheel.y = -1;
    e.wheel.preciseY = -1;
    e.wheel.mouseX = 150;
    e.wheel.mouseY = 100;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    sdl->pump();
    EXPECT_EQ(table->contentOffset().y, 40);
    // Had the wheel been applied along the axes of the portrait window, the list would have moved
    // sideways or not at all; this tells the two apart.
    EXPECT_EQ(table->contentOffset().x, 0);

    // A drag up the desktop window by 70 pixels moves the list on by 70 points.
    dragHeld({150, 170}, {150, 130}, {150, 100});
    // The wheel's 40 points plus the 70 from y 170 to 100. At a zoom of 1, pixels and points are
    // the same.
    EXPECT_EQ(table->contentOffset().y, 110);
    EXPECT_EQ(table->contentOffset().x, 0);

    sdl.reset();
    screen->removeFromSuperview();
    Application::shared().setStatusBarOrientation(InterfaceOrientation::Portrait);
}

}  // namespace
}  // namespace kit
