#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/kit/runtime/WeakCallback.h"

namespace {

// A screen-like hierarchy: the shared-from-this base is not the class whose
// members the callbacks reach.
class Base : public std::enable_shared_from_this<Base> {
public:
    virtual ~Base() = default;
    int baseCalls = 0;
    void touchBase() { ++baseCalls; }
};

class Screen : public Base {
public:
    Screen() = default;
    // A callback made before the screen is held by a shared pointer.
    explicit Screen(std::function<void()>* early) { *early = kit::weakCallback(*this, &Screen::tap); }

    int taps = 0;
    std::string last;
    void tap() { ++taps; }
    void show(const std::string& text, int times) {
        for (int i = 0; i < times; ++i) last += text;
    }
    void fill(std::string& out) const { out = "filled"; }
    void take(std::unique_ptr<int> value) { taps += *value; }
    int answer() { return ++taps; }
};

TEST(WeakCallbackTest, RunsWhileTheObjectLivesAndNotAfter) {
    auto screen = std::make_shared<Screen>();
    std::function<void()> member = kit::weakCallback(*screen, &Screen::tap);
    std::function<void()> lambda = kit::weakCallback(*screen, [](Screen& s) { s.last = "lambda"; });
    std::function<void()> inherited = kit::weakCallback(*screen, &Base::touchBase);
    std::function<void()> answered = kit::weakCallback(*screen, &Screen::answer);  // its result is dropped
    member();
    member();
    lambda();
    inherited();
    answered();
    EXPECT_EQ(screen->taps, 3);
    EXPECT_EQ(screen->last, "lambda");
    EXPECT_EQ(screen->baseCalls, 1);

    std::weak_ptr<Screen> watch = screen;
    screen.reset();
    ASSERT_TRUE(watch.expired());
    // Nothing to reach: each is a no-op (a use after free would show under the sanitizers).
    member();
    lambda();
    inherited();
    answered();
}

TEST(WeakCallbackTest, ForwardsArgumentsAsTheCallerPassesThem) {
    auto screen = std::make_shared<Screen>();
    auto show = kit::weakCallback(*screen, &Screen::show);
    show(std::string("ab"), 2);
    EXPECT_EQ(screen->last, "abab");

    // By reference: the target writes into the caller's string.
    std::string out;
    kit::weakCallback(*screen, &Screen::fill)(out);
    EXPECT_EQ(out, "filled");

    // Move-only values pass through.
    auto take = kit::weakCallback(*screen, &Screen::take);
    take(std::make_unique<int>(7));
    EXPECT_EQ(screen->taps, 7);

    // A lambda gets the object first, then the arguments.
    std::function<void(int, const char*)> typed =
        kit::weakCallback(*screen, [](Screen& s, int n, const char* text) { s.last = std::to_string(n) + text; });
    typed(3, "x");
    EXPECT_EQ(screen->last, "3x");
}

TEST(WeakCallbackTest, ACallbackMadeBeforeTheObjectIsSharedNeverRuns) {
    std::function<void()> early;
    auto screen = std::make_shared<Screen>(&early);
    early();
    EXPECT_EQ(screen->taps, 0);
    EXPECT_EQ(kit::weakSelf(*screen).lock(), screen);
}

TEST(WeakCallbackTest, TheCallbackDoesNotKeepTheObjectAlive) {
    auto screen = std::make_shared<Screen>();
    auto callback = kit::weakCallback(*screen, &Screen::tap);
    EXPECT_EQ(screen.use_count(), 1);
    std::weak_ptr<Screen> watch = screen;
    screen.reset();
    EXPECT_TRUE(watch.expired());
    callback();
}

}  // namespace
