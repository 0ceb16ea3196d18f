// The version check against a store look-up service on loopback: the numeric
// comparison, the odd and failed answers, and the alert's update button, which
// opens web links only.
#include <stdlib.h>

#include <chrono>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/base/VersionCheck.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"
#include "sim/platform/StoreLookupServer.h"

namespace {

// The identifier that is both published and asked for; the hand-written answer in the test without
// release notes repeats it literally.
constexpr char kBundle[] = "com.tarnix.vyr";
constexpr char kPage[] = "http://store.test/app/vyr";

// None means that the delegate has not been called since the last reset; each of the others stands
// for one callback.
enum class Outcome { None, Newer, Newest, NotFound };

// Keeps the last outcome and counts the calls, so a test can tell one answer from several. The
// result is stored only for a newer version and is not cleared between checks, so it should be
// read only after Newer.
struct Recorder : VersionCheckDelegate {
    Outcome outcome = Outcome::None;
    int calls = 0;
    kit::Dictionary result;
    void versionCheckNewVersionAvailable(const kit::Dictionary& r) override {
        outcome = Outcome::Newer;
        result = r;
        ++calls;
    }
    void versionCheckIsNewestVersionAlready() override {
        outcome = Outcome::Newest;
        ++calls;
    }
    void versionCheckNotFoundAnyUpdateInfo() override {
        outcome = Outcome::NotFound;
        ++calls;
    }
};

class VersionCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests wait by running the main loop on this thread, so the loop has to be bound to
        // it before a check starts.
        kit::RunLoop::main().bindToCurrentThread();
        kit::Application::shared().reset();
        // The server starts first because its port is read just below and passed on through the
        // environment, where the check finds the store.
        ASSERT_TRUE(store.start());
        setenv("VYR_STORE_HOST", "127.0.0.1", 1);
        setenv("VYR_STORE_PORT", std::to_string(store.port()).c_str(), 1);
        window = std::make_shared<kit::Window>(kit::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        driver = std::make_unique<kit::TestDriver>(window);
        recorder = std::make_shared<Recorder>();
        VersionCheck::sharedInstance().setDelegate(recorder);
    }
    void TearDown() override {
        // The checker is a singleton that outlives the test, so it is detached from this recorder
        // first. The alerts are closed next, while the driver that lists them still exists, and
        // with button 0, which opens no page.
        VersionCheck::sharedInstance().setDelegate({});
        for (auto& a : driver->alerts()) a->dismissWithClickedButtonIndex(0, false);
        driver.reset();
        window.reset();
        // The environment belongs to the whole process; clearing it keeps later tests from asking
        // a server that has stopped.
        unsetenv("VYR_STORE_HOST");
        unsetenv("VYR_STORE_PORT");
        store.stop();
        kit::Application::shared().reset();
    }

    // Runs one check; the outcome the delegate heard.
    Outcome check(const std::string& localVersion) {
        // Reset before the check starts; a count left from the previous check would end the wait
        // at once.
        recorder->outcome = Outcome::None;
        recorder->calls = 0;
        VersionCheck::sharedInstance().checkAppVersionWithBundleIdentifier(kBundle, localVersion);
        // Runs the loop until the first callback. The expectation is non-fatal because a fatal one
        // cannot be used in a function that returns a value. After a timeout the outcome is still
        // None, which no test expects.
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return recorder->calls > 0; }, 60));
        return recorder->outcome;
    }
    void publish(const std::string& version, const std::string& notes = "修复问题", const std::string& link = kPage) {
        store.publish({kBundle, version, notes, link});
    }
    // The most recent alert, or null when there is none.
    std::shared_ptr<kit::AlertView> alert() const {
        auto all = driver->alerts();
        return all.empty() ? nullptr : all.back();
    }

    sim::StoreLookupServer store;
    std::shared_ptr<kit::Window> window;
    std::unique_ptr<kit::TestDriver> driver;
    std::shared_ptr<Recorder> recorder;
};

TEST_F(VersionCheckTest, ComparesVersionsByTheirNumbers) {
    struct Case {
        const char* local;
        const char* store;
        Outcome expected;
    };
    // The parts are compared as numbers: 1.10 is newer than 1.9 because 10 > 9, although as text
    // it would sort first. A missing part makes a version older (1.0 before 1.0.1), and leading
    // zeros do not count, so 1.01 equals 1.1.
    const Case cases[] = {
        {"1.0", "1.0.1", Outcome::Newer},   {"1.9", "1.10", Outcome::Newer},   {"2.0", "10.0", Outcome::Newer},
        {"1.10", "1.9", Outcome::Newest},   {"1.0.1", "1.0.1", Outcome::Newest}, {"1.01", "1.1", Outcome::Newest},
        {"", "9.9", Outcome::Newest},       // no running version: never older
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.local) + " against " + c.store);
        publish(c.store);
        EXPECT_EQ(check(c.local), c.expected);
        EXPECT_EQ(recorder->calls, 1);
        EXPECT_EQ(alert() != nullptr, c.expected == Outcome::Newer);
        if (auto a = alert()) {
            EXPECT_EQ(a->title(), "升级提示");
            EXPECT_EQ(a->message(), "修复问题");
            ASSERT_EQ(a->numberOfButtons(), 2);
            EXPECT_EQ(a->buttonTitleAtIndex(0), "下次再说");
            EXPECT_EQ(a->buttonTitleAtIndex(1), "立即更新");
            EXPECT_EQ(recorder->result.at("trackViewUrl").asText(), kPage);
            // The alert is closed with its "later" button and given time to go. Left open, it
            // would be found by the next case, which may expect none.
            ASSERT_TRUE(driver->tap(*a, 0));
            kit::RunLoop::main().runFor(0.5);
        }
    }
    // The look-up asked for this application, by its identifier.
    ASSERT_FALSE(store.requests().empty());
    EXPECT_EQ(store.requests().back(), std::string("/lookup?bundleId=") + kBundle);
    EXPECT_TRUE(kit::Application::shared().openedURLs().empty());
}

TEST_F(VersionCheckTest, OddOrFailedAnswersEndAsNoUpdateInfoWithoutAnAlert) {
    struct Case {
        const char* name;
        std::optional<std::string> body;
        int status;
        bool close;
    };
    const Case cases[] = {
        {"no results", R"({"resultCount":0,"results":[]})", 200, false},
        {"no results key", R"({"resultCount":1})", 200, false},
        {"results not a list", R"({"results":{"version":"9"}})", 200, false},
        {"first result without bundleId", R"({"results":[{"version":"9.0"}]})", 200, false},
        {"first result without version", R"({"results":[{"bundleId":"x"}]})", 200, false},
        {"version not a text", R"({"results":[{"bundleId":"x","version":9}]})", 200, false},
        {"first result not an object", R"({"results":["9.0"]})", 200, false},
        {"not JSON", "<html>busy</html>", 200, false},
        {"server error", R"({"results":[{"bundleId":"x","version":"9.0"}]})", 500, false},
        {"closed without a reply", std::nullopt, 200, true},
    };
    // The store holds a version newer than the 1.0 being checked, so a normal answer would give
    // Newer. NotFound therefore shows that the odd answer was received and rejected. The 500 case
    // has a well-formed newer version in its body, so there it is the status that decides.
    publish("9.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::HttpFault f;
        f.body = c.body;
        f.status = c.status;
        f.closeWithoutReply = c.close;
        store.pushFault(f);
        EXPECT_EQ(check("1.0"), Outcome::NotFound);
        EXPECT_EQ(alert(), nullptr);
    }
    // An unknown application has no results either.
    store.publish({"com.other.app", "9.0", "", kPage});
    sim::StoreLookupServer empty;
    ASSERT_TRUE(empty.start());
    // The port now leads to a server with nothing published. The first store still offers 9.0, so
    // the expected outcome also shows that the address is read again for each check.
    setenv("VYR_STORE_PORT", std::to_string(empty.port()).c_str(), 1);
    EXPECT_EQ(check("1.0"), Outcome::NotFound);
    // No store configured: nothing is asked.
    unsetenv("VYR_STORE_HOST");
    // Even with no host set the delegate is told; a check that ended silently would leave check()
    // waiting until its timeout.
    EXPECT_EQ(check("1.0"), Outcome::NotFound);
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(VersionCheckTest, AnAlertWithoutReleaseNotesHasNoMessage) {
    sim::HttpFault f;
    // The answer is written by hand because publish() takes release notes, while here the field
    // must be absent altogether.
    f.body = R"({"results":[{"bundleId":"com.tarnix.vyr","version":"2.0","trackViewUrl":"http://s/p"}]})";
    store.pushFault(f);
    EXPECT_EQ(check("1.0"), Outcome::Newer);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "");
    EXPECT_EQ(alert()->title(), "升级提示");
}

TEST_F(VersionCheckTest, UpdateOpensTheStorePageOnlyWhenItIsAWebLink) {
    struct Case {
        const char* link;
        int button;
        bool opened;
    };
    // Only http and https links are opened, and only by button 1. The other links, the empty one
    // included, still bring up the alert and let it close normally; just the opening is left out.
    const Case cases[] = {
        {kPage, 1, true},
        {"https://store.test/app/vyr", 1, true},
        {kPage, 0, false},  // "下次再说"
        {"tel:10086", 1, false},
        {"file:///etc/passwd", 1, false},
        {"itms-apps://store.test/app", 1, false},
        {"javascript:alert(1)", 1, false},
        {"", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " button " + std::to_string(c.button));
        // Opened addresses pile up over the loop, since nothing resets them here, so each case
        // compares with the count it started from.
        const size_t before = kit::Application::shared().openedURLs().size();
        publish("2.0", "新版本", c.link);
        ASSERT_EQ(check("1.0"), Outcome::Newer);
        auto a = alert();
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(driver->tap(*a, c.button));
        kit::RunLoop::main().runFor(0.5);
        EXPECT_EQ(alert(), nullptr);
        const auto& opened = kit::Application::shared().openedURLs();
        if (c.opened) {
            ASSERT_EQ(opened.size(), before + 1);
            EXPECT_EQ(opened.back(), c.link);
        } else {
            EXPECT_EQ(opened.size(), before);
        }
    }
}

TEST_F(VersionCheckTest, AHostileStoreEndsEveryCheckWithinItsDeadline) {
    // Builds a raw reply: the bytes to send, whether to repeat them, whether to stay silent
    // afterwards with the connection open, and the pause between sends in milliseconds.
    auto raw = [](std::string bytes, bool repeat = false, bool stall = false, int gapMs = 0) {
        sim::HttpFault f;
        f.raw = std::move(bytes);
        f.repeatRaw = repeat;
        f.stallAfterRaw = stall;
        f.gapMs = gapMs;
        return f;
    };
    const std::string okHead = "HTTP/1.1 200 OK\r\n";
    sim::HttpFault closed;
    closed.closeWithoutReply = true;
    // Some of these end by themselves, such as the closed connections; the stalled ones leave the
    // check waiting for data that does not come. The garbage is given its length of 14 because it
    // begins with a zero byte, at which a plain C string would end.
    const sim::HttpFault faults[] = {
        raw("", false, true),                                                        // no reply
        raw(okHead + "Content-Length: 80\r\n\r\n{\"results\":[{\"bundleId\""),       // partial, closed
        raw(okHead + "Content-Length: 80\r\n\r\n{\"results\":", false, true),        // partial, stalled
        raw(std::string("\x00\xff\x13garbage\r\n\r\n", 14)),                          // garbage
        raw(okHead + "Content-Length: 99999999999\r\n\r\n", false, true),             // a huge length
        raw(okHead + "\r\n" + std::string(64 * 1024, 'x'), true),                     // endless
        raw("H", true, false, 50),                                                   // trickled
        closed,
    };
    publish("9.0");
    // All the faults are queued before the first check, one for each request. Which check meets
    // which fault does not matter, as all must end the same way.
    for (const auto& f : faults) store.pushFault(f);
    recorder->outcome = Outcome::None;
    recorder->calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // All at once: each check has its own request and its own deadline.
    for (size_t i = 0; i < std::size(faults); ++i)
        VersionCheck::sharedInstance().checkAppVersionWithBundleIdentifier(kBundle, "1.0");
    // Waits for one callback from each of the eight checks. The recorder keeps only the last
    // outcome; the missing alert below covers the others, since a newer version would have raised
    // one.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return recorder->calls == int(std::size(faults)); }, 60));
    EXPECT_EQ(recorder->outcome, Outcome::NotFound);
    // Far below one deadline after another, with room for a busy machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
              3 * VersionCheck::kTimeoutSeconds);
    // By now the queued faults are used up, so the next check gets the published 9.0 and reports
    // it as newer than 1.0.
    EXPECT_EQ(alert(), nullptr);
    // The store is still asked afresh afterwards.
    EXPECT_EQ(check("1.0"), Outcome::Newer);
}

}  // namespace
