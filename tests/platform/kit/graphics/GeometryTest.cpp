/*
 * Checks rectangle and affine transform arithmetic against results worked out by hand. The
 * rectangle operations run while a table is being built, and a loop then compares each result with
 * its expected value; null results and edge rules are checked one by one after it. The transform
 * checks reuse one translate-and-scale and one quarter turn for points, inversion and the bounds
 * of a turned rectangle.
 */
#include "platform/kit/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kit {
namespace {

// Compares the stored origin and size, so a rectangle left with a negative size fails against its
// standardized equal.
void expectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.origin.x, want.origin.x, 1e-9) << what;
    EXPECT_NEAR(got.origin.y, want.origin.y, 1e-9) << what;
    EXPECT_NEAR(got.size.width, want.size.width, 1e-9) << what;
    EXPECT_NEAR(got.size.height, want.size.height, 1e-9) << what;
}

TEST(RectTest, OperationsFollowThePhoneRules) {
    // Insets run top, left, bottom, right: 100 - 10 - 20 = 70 wide. The integral row ends at 2.5
    // and 4.1, rounded out to 3 and 5, hence 3 x 4 from (0, 1).
    struct Case {
        const char* name;
        Rect got;
        Rect want;
    } cases[] = {
        {"negative size standardizes", Rect(10, 10, -4, -6).standardized(), Rect(6, 4, 4, 6)},
        {"intersection", Rect(0, 0, 10, 10).intersection(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5)},
        {"touching edges intersect with no area", Rect(0, 0, 10, 10).intersection(Rect(10, 0, 5, 5)), Rect(10, 0, 0, 5)},
        {"union absorbs null", Rect::null().unionWith(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4)},
        {"union", Rect(0, 0, 1, 1).unionWith(Rect(4, 5, 1, 1)), Rect(0, 0, 5, 6)},
        {"inset shrinks both sides", Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4)},
        {"edge insets", Rect(0, 0, 100, 50).inset({5, 10, 15, 20}), Rect(10, 5, 70, 30)},
        {"integral grows outwards", Rect(0.5, 1.2, 2.0, 2.9).integral(), Rect(0, 1, 3, 4)},
        {"offset standardizes", Rect(10, 10, -4, 4).offsetBy(1, 1), Rect(7, 11, 4, 4)},
    };
    for (const auto& c : cases) expectRect(c.got, c.want, c.name);

    // Apart gives null, while the touching edges in the table give a zero-width rectangle that
    // keeps its place.
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersection(Rect(20, 20, 1, 1)).isNull());
    EXPECT_TRUE(Rect(0, 0, 4, 4).insetBy(3, 0).isNull()) << "an inset past the middle gives null";
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Point{0, 0}));
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Point{10, 5})) << "max edges are outside";
    EXPECT_DOUBLE_EQ(Rect(10, 10, -4, 8).minX(), 6);
    EXPECT_DOUBLE_EQ(Rect(10, 10, -4, 8).width(), 4);
}

TEST(AffineTransformTest, ComposesInvertsAndMapsRects) {
    // translate then scale, as CGAffineTransformScale(CGAffineTransformMakeTranslation(...)).
    const AffineTransform t = AffineTransform::translation(10, 20).scaled(2, 3);
    // The scale acts on the point first: 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23. The translation
    // itself is not scaled, so tx stays 10.
    const Point p = t.apply(Point{1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);
    EXPECT_DOUBLE_EQ(t.tx, 10);

    // 1 * 2 + 5 = 7; the other order would give (1 + 5) * 2 = 12.
    const AffineTransform c = AffineTransform::scaling(2, 2).concat(AffineTransform::translation(5, 0));
    EXPECT_DOUBLE_EQ(c.apply(Point{1, 1}).x, 7) << "concat applies the first, then the second";

    const AffineTransform r = AffineTransform::rotation(M_PI / 2);
    const Point q = r.apply(Point{1, 0});
    EXPECT_NEAR(q.x, 0, 1e-12);
    EXPECT_NEAR(q.y, 1, 1e-12) << "positive angles turn +x towards +y (down on screen)";

    const AffineTransform inv = t.inverted();
    const Point back = inv.apply(t.apply(Point{3, -4}));
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);
    // A zero scale has no inverse, and the result carries no other sign of that.
    const AffineTransform singular = AffineTransform::scaling(0, 1);
    EXPECT_EQ(singular.inverted(), singular) << "a singular transform comes back unchanged";

    // The far corner (40, 20) lands on (-20, 40), so the bounds lie left of the origin with the
    // sides swapped.
    const Rect box = r.apply(Rect(0, 0, 40, 20));
    expectRect(box, Rect(-20, 0, 20, 40), "rotated rect bounds");
}

}  // namespace
}  // namespace kit
