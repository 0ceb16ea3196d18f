/*
 * Checks the conversions between three coordinate systems against fixed tables, at the edges of
 * the box where the first one applies, and by converting there and back. The WGS to GCJ step
 * shifts points inside the box and returns others untouched. The Baidu and Google steps are only
 * approximate inverses of each other, so the round trips are held to measured error bounds instead
 * of equality.
 */
#include "monitor/location/TransformCorrdinate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Expected values computed independently (a separate implementation of the same
// formulas in another language) to 12 decimals.
struct ConversionCase {
    const char* what;
    double lat, lng;
    double expectLat, expectLng;
};

// In degrees; on the ground this is about a tenth of a millimetre, loose enough for rounding
// differences between two implementations and far below the shifts under test.
constexpr double kReference = 1e-9;

TEST(TransformCorrdinateTest, WgsToGcjReferenceTable) {
    const ConversionCase cases[] = {
        {"Hangzhou sample point", 30.281843, 120.102193, 30.279573499957, 120.107000790103},
        {"origin of the offsets: x = y = 0", 35, 105, 34.999098632235, 105.003286241457},
        {"Beijing", 39.908722, 116.397499, 39.910125500079, 116.403742575260},
        {"Shenzhen", 22.543096, 114.057865, 22.540378752292, 114.062978957399},
        {"south-west corner of the box is inside", 0.8293, 72.004, 0.830562768012, 72.007709102863},
        {"north-east corner of the box is inside", 55.8271, 137.8347, 55.829618112159, 137.843728549755},
        {"just south of the box", 0.8292, 100, 0.8292, 100},
        {"just north of the box", 55.8272, 100, 55.8272, 100},
        {"just west of the box", 30, 72.0039, 30, 72.0039},
        {"just east of the box", 30, 137.8348, 30, 137.8348},
        {"Paris", 48.8584, 2.2945, 48.8584, 2.2945},
    };
    // For the Hangzhou row the latitude drops by about 0.00227 and the longitude rises by about
    // 0.00481. Rows outside the box expect their own input back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = TransformCorrdinate::GPSLocToGoogleLoc({c.lat, c.lng});
        EXPECT_NEAR(r.latitude, c.expectLat, kReference);
        EXPECT_NEAR(r.longitude, c.expectLng, kReference);
    }
}

// Compares without a tolerance, since a point outside must skip the arithmetic altogether. The
// first four points miss an edge by 0.0001 degrees, and the loop after them takes the edge values
// themselves, which count as inside and must move.
TEST(TransformCorrdinateTest, OutsideTheBoxComesBackBitForBit) {
    const LocationCoordinate2D outside[] = {{0.8292, 100}, {55.8272, 100}, {30, 72.0039}, {30, 137.8348}, {-33.87, 151.21}};
    for (const auto& c : outside) EXPECT_EQ(TransformCorrdinate::GPSLocToGoogleLoc(c), c);
    for (const auto& c : {LocationCoordinate2D{0.8293, 100}, {55.8271, 100}, {30, 72.004}, {30, 137.8347}})
        EXPECT_NE(TransformCorrdinate::GPSLocToGoogleLoc(c), c) << c.latitude << "," << c.longitude;
}

TEST(TransformCorrdinateTest, BaiduGoogleReferenceTable) {
    const ConversionCase toBaidu[] = {
        {"Hangzhou sample point", 30.281843, 120.102193, 30.288061697003, 120.108654644669},
        {"Tiananmen", 39.915, 116.404, 39.921336993522, 116.410369493706},
        {"origin: only the double offsets", 0, 0, 0.006, 0.0065},
    };
    // At 0,0 nothing but the constant offsets is left, which makes that row the simplest one to
    // check by hand.
    for (const auto& c : toBaidu) {
        SCOPED_TRACE(c.what);
        const auto r = TransformCorrdinate::getBaiduLocFromGoogleLocLat(c.lat, c.lng);
        EXPECT_NEAR(r.latitude, c.expectLat, kReference);
        EXPECT_NEAR(r.longitude, c.expectLng, kReference);
    }
    const ConversionCase toGoogle[] = {
        {"Hangzhou", 30.288, 120.108, 30.281791965357, 120.101535766113},
        {"Tiananmen", 39.915, 116.404, 39.908656739512, 116.397627291063},
        {"origin: the single-precision offsets", 0, 0, -0.006004173659, -0.006504558448},
    };
    for (const auto& c : toGoogle) {
        SCOPED_TRACE(c.what);
        const auto r = TransformCorrdinate::getGoogleLocFromBaiduLocLat(c.lat, c.lng);
        EXPECT_NEAR(r.latitude, c.expectLat, kReference);
        EXPECT_NEAR(r.longitude, c.expectLng, kReference);
        // The pointer variant must give the same bits as the one that returns a value, so the two
        // cannot drift apart.
        double lat = 0, lng = 0;
        TransformCorrdinate::transformatBDLat(c.lat, c.lng, &lat, &lng);
        EXPECT_EQ(lat, r.latitude);
        EXPECT_EQ(lng, r.longitude);
    }
    TransformCorrdinate::transformatBDLat(30, 120, nullptr, nullptr);  // no pointers: nothing written, no crash
}

TEST(TransformCorrdinateTest, GoogleBaiduRoundTripIsCloseButNotExact) {
    const auto bd = TransformCorrdinate::getBaiduLocFromGoogleLocLat(30.281843, 120.102193);
    const auto back = TransformCorrdinate::getGoogleLocFromBaiduLocLat(bd.latitude, bd.longitude);
    // Pins the size of the error as well as its sign: anything from 6.04e-7 to 6.24e-7 passes, so
    // a more exact inverse would fail here too.
    EXPECT_NEAR(back.latitude - 30.281843, 6.14e-7, 1e-8) << "latitude comes back about 6e-7 higher";
    EXPECT_NE(back.latitude, 30.281843);
    EXPECT_NEAR(back.longitude, 120.102193, 1e-6);

    // The map's sample points and some cities, both ways round: about 1e-6 (the
    // third sample point comes back 1.02e-6 high).
    const LocationCoordinate2D places[] = {{30.281843, 120.102193}, {30.290144, 120.146696}, {30.248076, 120.164162},
                                           {30.425622, 120.299605}, {39.915, 116.404},     {22.543, 114.058},
                                           {31.23, 121.47},         {29.56, 106.55},       {43.82, 87.61}};
    for (const auto& p : places) {
        SCOPED_TRACE(testing::Message() << p.latitude << "," << p.longitude);
        const auto b = TransformCorrdinate::getBaiduLocFromGoogleLocLat(p.latitude, p.longitude);
        const auto g = TransformCorrdinate::getGoogleLocFromBaiduLocLat(b.latitude, b.longitude);
        // The bound sits just above the largest known error of these points, 1.02e-6.
        EXPECT_NEAR(g.latitude, p.latitude, 1.1e-6);
        EXPECT_NEAR(g.longitude, p.longitude, 1.1e-6);
        // The same point is now read as a Baidu position and taken the other way round, because
        // the two orders do not have the same error.
        const auto g2 = TransformCorrdinate::getGoogleLocFromBaiduLocLat(p.latitude, p.longitude);
        const auto b2 = TransformCorrdinate::getBaiduLocFromGoogleLocLat(g2.latitude, g2.longitude);
        EXPECT_NEAR(b2.latitude, p.latitude, 1.1e-6);
        EXPECT_NEAR(b2.longitude, p.longitude, 1.1e-6);
    }

    // Across the whole box the error grows with the distance from the origin of
    // the formula and reaches 2e-6 near the north-east corner.
    double worst = 0;
    // The steps give 74 latitudes and 71 longitudes, 5254 points in all, each converted in both
    // orders.
    for (double lat = 1; lat <= 55; lat += 0.73) {
        for (double lng = 73; lng <= 137; lng += 0.91) {
            const auto b = TransformCorrdinate::getBaiduLocFromGoogleLocLat(lat, lng);
            const auto g = TransformCorrdinate::getGoogleLocFromBaiduLocLat(b.latitude, b.longitude);
            const auto g2 = TransformCorrdinate::getGoogleLocFromBaiduLocLat(lat, lng);
            const auto b2 = TransformCorrdinate::getBaiduLocFromGoogleLocLat(g2.latitude, g2.longitude);
            // All four differences go into one maximum by absolute value, so errors of opposite
            // sign cannot hide each other.
            for (double d : {g.latitude - lat, g.longitude - lng, b2.latitude - lat, b2.longitude - lng})
                worst = std::max(worst, std::fabs(d));
        }
    }
    // About 0.2 metres on the ground, and wider than the 1.1e-6 used for the chosen places because
    // the grid reaches the far corner.
    EXPECT_LT(worst, 2e-6);
}

}  // namespace
