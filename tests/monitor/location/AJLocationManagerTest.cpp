// The location manager with fixed positions (the desktop's location service)
// and the offline place index as its geocoder, or a scripted geocoder for
// placemarks the index never gives. The main loop runs on a virtual clock;
// the place index answers on a worker, so waits for a geocode are bounded pumps.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "monitor/location/AJLocationManager.h"
#include "monitor/location/TransformCorrdinate.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/RunLoop.h"
#include "tests/support/Wait.h"

namespace {

// Answers each geocode with the next scripted reply, on the main loop.
class ScriptedGeocoder : public kit::Geocoder {
public:
    // One geocode's outcome. Both members may be empty, which stands for an answer without a place
    // and without an error.
    struct Reply {
        std::vector<kit::Placemark> placemarks;
        std::optional<kit::LocationError> error;
    };
    explicit ScriptedGeocoder(std::shared_ptr<std::vector<Reply>> replies) : replies_(std::move(replies)) {}
    void reverseGeocodeLocation(const kit::LocationFix&, Completion completion) override {
        // When the script has run out, the answer is an empty Reply: no placemarks and no error.
        Reply r = replies_->empty() ? Reply{} : replies_->front();
        if (!replies_->empty()) replies_->erase(replies_->begin());
        // The answer is posted, not given inside the call, so the caller finishes its own step
        // first. The reply and the completion are captured by value because this call has returned
        // by the time they are used.
        kit::RunLoop::main().post([r, completion] { completion(r.placemarks, r.error); });
    }

private:
    // Shared by the geocoders that one factory makes, so a second geocoder goes on with the next
    // reply instead of starting the script again.
    std::shared_ptr<std::vector<Reply>> replies_;
};

// Gives each test its own manager on a main loop with virtual time. The blocks built by Text,
// Coordinate and Error write into one list, so a test checks what was called, how often and in
// which order with a single comparison.
class LocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::RunLoop::main().bindToCurrentThread();
        kit::RunLoop::main().reset();
        kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
        // A position left in the environment would otherwise answer the tests that expect none;
        // LocationTest cases that need the variable set it themselves.
        unsetenv("VYR_LOCATION");
        manager = AJLocationManager::make();
    }
    void TearDown() override {
        // The position is static, so it would carry over into the next test if it were not
        // cleared.
        kit::LocationManager::setPosition(std::nullopt);
        manager.reset();
        kit::RunLoop::main().reset();
        // The main loop is shared by the whole process, so real time is put back for tests that
        // come later.
        kit::RunLoop::main().setClock(std::make_shared<kit::SteadyClock>());
    }
    // Replaces the manager's geocoder with one that follows the script. Calling it again starts a
    // new script, as the fallback cases do.
    void Script(std::vector<ScriptedGeocoder::Reply> replies) {
        auto shared = std::make_shared<std::vector<ScriptedGeocoder::Reply>>(std::move(replies));
        manager->setGeocoderFactory([shared] { return std::make_shared<ScriptedGeocoder>(shared); });
    }

    // What the blocks heard, in order.
    std::vector<std::string> calls;
    // An absent text is logged as "(nil)", which keeps it apart from an empty string. The block
    // holds the fixture by pointer and its name by value.
    AJLocationManager::TextBlock Text(const std::string& name) {
        return [this, name](const std::optional<std::string>& t) { calls.push_back(name + ":" + t.value_or("(nil)")); };
    }
    AJLocationManager::LocationBlock Coordinate() {
        return [this](const LocationCoordinate2D& c) {
            char text[64];
            // Six decimals are enough to tell a converted fix from a raw one: 30.281843 becomes
            // 30.279573.
            std::snprintf(text, sizeof text, "coordinate:%.6f,%.6f", c.latitude, c.longitude);
            calls.push_back(text);
        };
    }
    AJLocationManager::ErrorBlock Error() {
        return [this](const kit::LocationError& e) { calls.push_back("error:" + std::to_string(e.code)); };
    }

    std::shared_ptr<AJLocationManager> manager;
};

// The city block is heard before the coordinate, although the coordinate needs no geocode: the
// whole set of blocks waits for the geocode's answer and then runs in the order city, coordinate,
// address.
TEST_F(LocationTest, AFixBecomesGcjThenAddressAndCityOnceInOrder) {
    kit::LocationManager::setPosition(kit::LocationFix{30.281843, 120.102193});
    manager->getCity(Text("city"));
    manager->getLocationCoordinate(Coordinate(), Text("address"), Error());
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 3; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"city:Hangzhou", "coordinate:30.279573,120.107001",
                                               "address:Hangzhou, Zhejiang, China"}));
    // Exact equality works here because the manager is expected to run this same conversion on the
    // same input.
    const auto gcj = TransformCorrdinate::GPSLocToGoogleLoc({30.281843, 120.102193});
    EXPECT_EQ(manager->lastCoordinate(), gcj);
    EXPECT_EQ(manager->lastCity(), "Hangzhou");
    EXPECT_EQ(manager->lastAddress(), "Hangzhou, Zhejiang, China");
    EXPECT_FALSE(manager->locationManager().isUpdating()) << "updates stop with the first geocode";

    // The blocks were cleared: more time and another fix call nothing.
    kit::RunLoop::main().advance(5);
    manager->startLocation();
    // The first fix is due at once, so no virtual time has to pass. Updates end when the geocode
    // has answered, which makes that the moment to check that no old block was called.
    kit::RunLoop::main().advance(0);
    ASSERT_TRUE(waitUntil([&] { return !manager->locationManager().isUpdating(); }));
    EXPECT_EQ(calls.size(), 3u);

    // A request for the city alone calls only the city block.
    calls.clear();
    manager->getCity(Text("city"));
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"city:Hangzhou"});
}

// Longitude 2.3499 lies far west of the conversion box, which starts at 72.004, so the coordinate
// is reported with the digits it came in with.
TEST_F(LocationTest, OutsideTheBoxTheFixIsGeocodedUnconverted) {
    kit::LocationManager::setPosition(kit::LocationFix{48.8530, 2.3499});
    manager->getLocationCoordinate(Coordinate(), Text("address"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"coordinate:48.853000,2.349900", "address:Paris, Île-de-France Region, France"}));
}

TEST_F(LocationTest, NoPlacemarkStillAnswersWithTheLastTexts) {
    // The middle of the Pacific: no place within reach.
    kit::LocationManager::setPosition(kit::LocationFix{0, -140});
    // An answer without placemarks is still a success: both text blocks run, the error block does
    // not, and updates stop.
    manager->getCity(Text("city"));
    manager->getAddress(Text("address"), Error());
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"city:(nil)", "address:(nil)"})) << "nothing known yet";
    EXPECT_FALSE(manager->locationManager().isUpdating());

    calls.clear();
    kit::LocationManager::setPosition(kit::LocationFix{31.24, 121.49});
    manager->getCity(Text("city"));
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    // The second geocode finds nothing, but the city remembered from the first is kept and handed
    // out again, so the list holds Shanghai twice and not "(nil)".
    kit::LocationManager::setPosition(kit::LocationFix{0, -140});
    manager->getCity(Text("city"));
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"city:Shanghai", "city:Shanghai"}));
}

// The city is taken from the first of SubAdministrativeArea, City and Country that is present. The
// address comes from FormattedAddressLines alone: a missing key gives the fallback text, while a
// key with an empty array gives an empty string.
TEST_F(LocationTest, AddressAndCityFallbacks) {
    using D = kit::Dictionary;
    struct Case {
        const char* what;
        D address;
        std::string city, text;
    };
    const Case cases[] = {
        {"empty dictionary", {}, "City Not founded", "Address Not founded"},
        {"sub-administrative area first", {{"SubAdministrativeArea", "余杭区"}, {"City", "杭州市"}, {"Country", "中国"}}, "余杭区", "Address Not founded"},
        {"then the city", {{"City", "杭州市"}, {"Country", "中国"}}, "杭州市", "Address Not founded"},
        {"then the country", {{"Country", "中国"}}, "中国", "Address Not founded"},
        {"address lines joined", {{"FormattedAddressLines", kit::Array{"文一西路", "杭州市", "中国"}}}, "City Not founded", "文一西路, 杭州市, 中国"},
        {"no lines at all", {{"FormattedAddressLines", kit::Array{}}}, "City Not founded", ""},
    };
    kit::LocationManager::setPosition(kit::LocationFix{30.28, 120.10});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The two static helpers are checked on the bare dictionary first, so a failure here
        // points at the choice of text and not at the request around it.
        EXPECT_EQ(AJLocationManager::cityOf(c.address), c.city);
        EXPECT_EQ(AJLocationManager::addressOf(c.address), c.text);
        // And through a whole request.
        calls.clear();
        // The second placemark is a decoy: "second" would show up as the city if anything but the
        // first placemark were used.
        Script({{{kit::Placemark{c.address}, kit::Placemark{{{"City", "second"}}}}, std::nullopt}});
        manager->getCity(Text("city"));
        manager->getAddress(Text("address"), Error());
        ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
        EXPECT_EQ(calls, (std::vector<std::string>{"city:" + c.city, "address:" + c.text}));
    }
}

// A failed geocode differs from a failed location: the error block stays silent, the city block
// stays set and updates go on, so the next fix can still answer the request.
TEST_F(LocationTest, AGeocodeErrorIsIgnoredAndTheNextFixTriesAgain) {
    kit::LocationManager::setPosition(kit::LocationFix{30.28, 120.10});
    Script({{{}, kit::LocationError{kit::LocationError::GeocodeFailed, "busy"}},
            {{kit::Placemark{{{"City", "杭州市"}}}}, std::nullopt}});
    manager->getCity(Text("city"), Error());
    // Delivers the first fix, which makes the geocoder take the scripted error and post it to the
    // loop.
    kit::RunLoop::main().advance(0);
    // A sentinel posted after the first geocode's answer: when it has run, the
    // error was heard and nothing was called.
    bool sentinel = false;
    kit::RunLoop::main().post([&] { sentinel = true; });
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(manager->locationManager().isUpdating());
    // One interval makes the next fix due; its geocode takes the second reply, the one with a
    // city.
    kit::RunLoop::main().advance(kit::LocationManager::kUpdateInterval);
    ASSERT_TRUE(waitUntil([&] { return !calls.empty(); }));
    EXPECT_EQ(calls, std::vector<std::string>{"city:杭州市"});
}

// A failure to find the position ends the request: the error block is called a single time, the
// coordinate and address blocks are not, and updates stop. Text that is no coordinate, or a
// latitude of 91 where 90 is the limit, counts as an unknown position.
TEST_F(LocationTest, ALocationFailureGoesToTheErrorBlockOnce) {
    struct Case {
        const char* what;
        const char* env;
        int code;
    };
    const Case cases[] = {
        {"no position known", nullptr, kit::LocationError::LocationUnknown},
        {"access refused", "denied", kit::LocationError::Denied},
        {"not a coordinate", "north,east", kit::LocationError::LocationUnknown},
        {"out of range", "91,0", kit::LocationError::LocationUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The variable is changed between requests to the same manager, so it has to be read anew
        // for each request and not once at creation.
        if (c.env) setenv("VYR_LOCATION", c.env, 1);
        else unsetenv("VYR_LOCATION");
        calls.clear();
        manager->getLocationCoordinate(Coordinate(), Text("address"), Error());
        // Three seconds of virtual time leave room for a repeated report, so the single entry
        // shows that the error does not come again.
        kit::RunLoop::main().advance(3);
        EXPECT_EQ(calls, std::vector<std::string>{"error:" + std::to_string(c.code)});
        EXPECT_FALSE(manager->locationManager().isUpdating());
    }
    // The failed request's other blocks stay set and answer the next request
    // that finds a position.
    setenv("VYR_LOCATION", "30.28,120.10", 1);
    calls.clear();
    manager->getCity(Text("city"));
    // Three calls are awaited though just the city was asked for: the coordinate and address
    // blocks are left over from the failed requests.
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 3; }));
    EXPECT_EQ(calls[0], "city:Hangzhou");
    // A prefix test: the digits are left out because this test is about which blocks run, not
    // about the conversion.
    EXPECT_EQ(calls[1].rfind("coordinate:", 0), 0u);
    EXPECT_EQ(calls[2], "address:Hangzhou, Zhejiang, China");
    unsetenv("VYR_LOCATION");
}

// A block may start a new request from inside its own call. That works only if the manager lets go
// of the old block before calling it; clearing it afterwards would throw the new request away and
// the second call would never come.
TEST_F(LocationTest, ABlockThatAsksAgainKeepsItsNewRequest) {
    kit::LocationManager::setPosition(kit::LocationFix{30.28, 120.10});
    int asked = 0;
    // A named function object, captured by reference, so that it can pass itself on. The counter
    // stops it after the second answer.
    std::function<void(const std::optional<std::string>&)> again = [&](const std::optional<std::string>& city) {
        calls.push_back("city:" + city.value_or("(nil)"));
        if (++asked == 1) manager->getCity(again);
    };
    manager->getCity(again);
    ASSERT_TRUE(waitUntil([&] { return calls.size() >= 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"city:Hangzhou", "city:Hangzhou"}));
}

TEST_F(LocationTest, TheSharedManagerIsOne) {
    EXPECT_EQ(AJLocationManager::shareLocation(), AJLocationManager::shareLocation());
    // make() gives an instance apart from the shared one, which is what lets each test start
    // without remembered texts or blocks.
    EXPECT_NE(AJLocationManager::shareLocation(), manager);
    // No request was made on this manager, so creating it is enough to ask for authorization.
    EXPECT_TRUE(manager->locationManager().authorizationRequested());
}

// Drives the underlying location manager directly, with a delegate that records each fix together
// with the one before it.
TEST_F(LocationTest, FixesComeAtOnceThenEverySecondUntilStopped) {
    struct Counter : kit::LocationManagerDelegate {
        std::vector<kit::LocationFix> fixes;
        std::vector<std::optional<kit::LocationFix>> previous;
        void didUpdateToLocation(kit::LocationManager&, const kit::LocationFix& f,
                                 const std::optional<kit::LocationFix>& old) override {
            fixes.push_back(f);
            previous.push_back(old);
        }
    };
    auto counter = std::make_shared<Counter>();
    auto lm = std::make_shared<kit::LocationManager>();
    lm->setDelegate(counter);
    kit::LocationManager::setPosition(kit::LocationFix{1, 2});
    lm->startUpdatingLocation();
    kit::RunLoop::main().advance(0);
    EXPECT_EQ(counter->fixes.size(), 1u);
    EXPECT_FALSE(counter->previous[0]);
    // One fix at the start and one for each of the three intervals make four.
    kit::RunLoop::main().advance(3 * kit::LocationManager::kUpdateInterval);
    EXPECT_EQ(counter->fixes.size(), 4u);
    // The first fix had no predecessor; the second must carry the first as its old position, even
    // though the place has not changed.
    EXPECT_EQ(counter->previous[1], (kit::LocationFix{1, 2}));
    lm->stopUpdatingLocation();
    // Time goes on after the stop, so a timer left running would add to the four fixes.
    kit::RunLoop::main().advance(10);
    EXPECT_EQ(counter->fixes.size(), 4u);
}

}  // namespace
