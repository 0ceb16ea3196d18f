/*
 * Checks what the base view does: the order of its subviews, geometry under transforms, hit
 * testing, layout, and the chain of responders that touches and router events climb. Most tests
 * build a small tree with makeView, change it, and read back tags or frames. Tags serve as the
 * views' identities, with 0 for those left untagged. Tests that touch or hit-test hang the tree in
 * the fixture's window first, since the search starts there.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/View.h"
#include "UiTest.h"

namespace kit {
namespace {

std::shared_ptr<View> makeView(Rect frame, int tag = 0) {
    auto v = std::make_shared<View>(frame);
    v->setTag(tag);
    return v;
}

// Lists the subviews' tags from back to front, the order in which the tests write their
// expectations.
std::vector<int> tags(const View& v) {
    std::vector<int> out;
    for (auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}

using ViewTest = UiTest;

TEST_F(ViewTest, SubviewOrderOperations) {
    auto root = makeView(Rect(0, 0, 100, 100));
    root->addSubview(makeView(Rect(), 1));
    root->addSubview(makeView(Rect(), 2));
    // Index 0 is the back of the stack, so view 3 goes behind the two already there.
    root->insertSubview(makeView(Rect(), 3), 0);
    EXPECT_EQ(tags(*root), (std::vector<int>{3, 1, 2}));
    root->bringSubviewToFront(root->viewWithTag(3).get());
    EXPECT_EQ(tags(*root), (std::vector<int>{1, 2, 3}));
    root->sendSubviewToBack(root->viewWithTag(2).get());
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 1, 3}));
    root->insertSubviewAbove(makeView(Rect(), 4), root->viewWithTag(2).get());
    EXPECT_EQ(tags(*root), (std::vector<int>{2, 4, 1, 3}));
    // View 2 is already a child, so it is taken out of its old place first; the index 99 is far
    // past the end and puts it last, in front of the others.
    root->insertSubview(root->viewWithTag(2), 99);
    EXPECT_EQ(tags(*root), (std::vector<int>{4, 1, 3, 2})) << "re-adding moves, never duplicates";

    // This pointer keeps view 1 and its child alive after the removal below, so that its superview
    // can still be asked for.
    auto one = root->viewWithTag(1);
    one->addSubview(makeView(Rect(), 7));
    EXPECT_EQ(root->viewWithTag(7)->superview(), one) << "viewWithTag searches descendants";
    one->removeFromSuperview();
    EXPECT_EQ(one->superview(), nullptr);
    EXPECT_EQ(root->viewWithTag(7), nullptr);
    EXPECT_EQ(root->viewWithTag(0), root) << "the view itself matches first";
    // View 4 is still inside root, so taking root in would make root its own ancestor, and every
    // walk up the chain would go round for ever.
    root->viewWithTag(4)->addSubview(root);  // a cycle is refused
    EXPECT_EQ(root->superview(), nullptr);
}

TEST_F(ViewTest, FrameFollowsCentreBoundsAndTransform) {
    auto v = makeView(Rect(10, 20, 100, 50));
    EXPECT_EQ(v->center(), (Point{60, 45}));
    // The centre (60, 45) stays put while 100x50 turns into 50x100, so the frame's left edge moves
    // to 60 - 25 = 35.
    v->setTransform(AffineTransform::rotation(M_PI / 2));
    const Rect f = v->frame();
    EXPECT_NEAR(f.origin.x, 35, 1e-9) << "rotated about the centre";
    EXPECT_NEAR(f.size.width, 50, 1e-9);
    EXPECT_NEAR(f.size.height, 100, 1e-9);
    EXPECT_EQ(v->bounds().size, (Size{100, 50})) << "bounds do not turn";
    // The translation applies before the scaling, so its 20 points are halved to 10. The centre
    // appears at x 70, the width is 50, and the left edge is 70 - 25 = 45.
    v->setTransform(AffineTransform::scaling(0.5, 0.5).translated(20, 0));
    EXPECT_NEAR(v->frame().origin.x, 35 + 10, 1e-9);
    EXPECT_NEAR(v->frame().size.width, 50, 1e-9);
}

TEST_F(ViewTest, ConvertRectThroughNestedTransformedViewsAndTheWindow) {
    // window > a (at 20,30) > b (rotated a quarter turn, 100x40 centred at 100,100 in a) > c.
    auto a = makeView(Rect(20, 30, 250, 250));
    auto b = makeView(Rect(50, 80, 100, 40));
    b->setTransform(AffineTransform::rotation(M_PI / 2));
    auto c = makeView(Rect(10, 5, 20, 10));
    window->addSubview(a);
    a->addSubview(b);
    b->addSubview(c);
    a->setBounds(Rect(0, 10, 250, 250));  // scrolled by 10: subviews move up

    // The quarter turn swaps the sides of c, so its 20x10 bounds become 10x20. Its origin corner
    // ends up at the top right, at (135, 80) in the window, and the rectangle reaches 10 to the
    // left of it: x 125 to 135.
    struct Case {
        const char* name;
        Rect got;
        Rect want;
    } cases[] = {
        // c's origin (0,0) in b is (10,5); relative to b's middle (50,20): (-40,-15); turned: (15,-40);
        // at b's centre (100,100): (115,60) in a; a scrolled by 10 and placed at (20,30): (135,80).
        {"point corner to window", c->convertRect(Rect(0, 0, 0, 0), nullptr), Rect(135, 80, 0, 0)},
        {"c's bounds to window", c->convertRect(c->bounds(), nullptr), Rect(125, 80, 10, 20)},
        {"c's bounds to a", c->convertRect(c->bounds(), a.get()), Rect(105, 60, 10, 20)},
        {"window rect into c", c->convertRectFrom(Rect(125, 80, 10, 20), nullptr), Rect(0, 0, 20, 10)},
        {"a to b and back", b->convertRect(b->convertRectFrom(Rect(60, 70, 5, 5), a.get()), a.get()), Rect(60, 70, 5, 5)},
    };
    // Sine and cosine of a quarter turn are not exact in floating point, hence the tiny tolerance
    // in place of equality.
    for (const auto& cs : cases) {
        EXPECT_NEAR(cs.got.minX(), cs.want.minX(), 1e-9) << cs.name;
        EXPECT_NEAR(cs.got.minY(), cs.want.minY(), 1e-9) << cs.name;
        EXPECT_NEAR(cs.got.width(), cs.want.width(), 1e-9) << cs.name;
        EXPECT_NEAR(cs.got.height(), cs.want.height(), 1e-9) << cs.name;
    }
    // A window placed off the screen's origin still converts into its own coordinates.
    auto other = std::make_shared<Window>(Rect(0, 100, 320, 200));
    auto d = makeView(Rect(5, 5, 10, 10));
    other->addSubview(d);
    // A null target means the view's own window: the answer is (5, 5), not the (5, 105) it would
    // be on the screen.
    EXPECT_EQ(d->convertPoint(Point{0, 0}, nullptr), (Point{5, 5}));
}

struct HitCase {
    const char* name;
    // Runs after both views are in the tree, so a case may reorder the siblings as well as change
    // them.
    std::function<void(View& front, View& back)> setup;
    int expectedTag;  // tag of the view hit at (50, 50); 0 = the container
};

class HitTestTable : public UiTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(HitTestTable, HonoursVisibilityInteractionCoveringAndRotation) {
    const auto& c = GetParam();
    auto container = makeView(Rect(0, 0, 200, 200));
    auto back = makeView(Rect(0, 0, 100, 100), 1);    // under the point
    auto front = makeView(Rect(40, 40, 30, 30), 2);   // covers the point
    window->addSubview(container);
    container->addSubview(back);
    container->addSubview(front);
    c.setup(*front, *back);
    // The container fills the area around the point and has tag 0, so an expected 0 means that
    // both children were passed over.
    auto hit = window->hitTest(Point{50, 50});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->tag(), c.expectedTag) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HitTestTable,
    ::testing::Values(
        HitCase{"covering sibling wins", [](View&, View&) {}, 2},
        HitCase{"hidden is skipped", [](View& f, View&) { f.setHidden(true); }, 1},
        HitCase{"alpha under 0.01 is skipped", [](View& f, View&) { f.setAlpha(0.009); }, 1},
        HitCase{"alpha of 0.01 still takes touches", [](View& f, View&) { f.setAlpha(0.01); }, 2},
        HitCase{"user interaction off is skipped", [](View& f, View&) { f.setUserInteractionEnabled(false); }, 1},
        HitCase{"covered by a later sibling", [](View& f, View& b) { b.superviewPtr()->bringSubviewToFront(&b); (void)f; }, 1},
        HitCase{"hidden parent hides its children", [](View& f, View& b) { b.setHidden(true); f.setHidden(true); }, 0},
        // 60x20 around (50,40) spans y 30..50 and misses (50,50) upright; turned a quarter it spans
        // x 40..60, y 10..70 and is hit.
        HitCase{"rotated by pi/2 covers what its frame covers",
                [](View& f, View&) {
                    f.setFrame(Rect(20, 30, 60, 20));
                    f.setTransform(AffineTransform::rotation(M_PI / 2));
                },
                2},
        HitCase{"rotated by pi/2 no longer covers its old box",
                [](View& f, View&) {
                    f.setFrame(Rect(45, 45, 60, 10));  // covers (50,50) unrotated
                    f.setTransform(AffineTransform::rotation(M_PI / 2));
                    f.setCenter({75, 50});             // now x 70..80: misses (50,50)
                },
                1}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them to
        // differ, so two cases must not become equal once their punctuation is replaced.
        std::string n = info.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The child covers 40 to 90 on both axes but its parent ends at 50. At 45 the point is inside both
// and the child wins; at 80 it is inside the child alone, and the search does not go down through
// a parent that misses the point.
TEST_F(ViewTest, HitTestingPrefersFrontSubviewsAndStaysInsideBounds) {
    auto parent = makeView(Rect(0, 0, 50, 50), 1);
    auto child = makeView(Rect(40, 40, 50, 50), 2);  // sticks out of its parent
    window->addSubview(parent);
    parent->addSubview(child);
    EXPECT_EQ(window->hitTest({45, 45})->tag(), 2);
    EXPECT_EQ(window->hitTest({80, 80}).get(), window.get()) << "outside the parent: not reachable";
}

TEST_F(ViewTest, AutoresizingAndLayoutPass) {
    struct Laid : View {
        using View::View;
        int layouts = 0;
        void layoutSubviews() override { ++layouts; }
    };
    auto root = std::make_shared<Laid>(Rect(0, 0, 100, 100));
    auto stretchy = makeView(Rect(10, 10, 80, 20));
    stretchy->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    auto pinned = makeView(Rect(70, 70, 20, 20));
    pinned->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleTopMargin);
    root->addSubview(stretchy);
    root->addSubview(pinned);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1) << "only when marked";
    // The parent grows by 100 across and 50 down. The stretchy view puts the width into itself (80
    // to 180) and the height into its top margin (10 to 60). The pinned one moves by both amounts,
    // from (70, 70) to (170, 120). The frames change at once, before the layout pass.
    root->setFrame(Rect(0, 0, 200, 150));
    EXPECT_EQ(stretchy->frame(), Rect(10, 60, 180, 20));
    EXPECT_EQ(pinned->frame(), Rect(170, 120, 20, 20));
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2) << "a new size lays out again";
}

TEST_F(ViewTest, SizeToFitKeepsTheOrigin) {
    auto label = std::make_shared<Label>(Rect(12, 34, 0, 0));
    label->setFont(Font::system(14));
    label->setText("实时监控");
    label->sizeToFit();
    EXPECT_EQ(label->frame().origin, (Point{12, 34}));
    // The measured size is rounded up to whole points; rounding down could cut the text.
    EXPECT_EQ(label->frame().size.width, std::ceil(Font::system(14).measure("实时监控").width));
    EXPECT_EQ(label->frame().size.height, std::ceil(Font::system(14).lineHeight()));
}

TEST_F(ViewTest, UnhandledTouchesGoUpTheChain) {
    struct Owner : Responder {
        int began = 0, ended = 0;
        void touchesBegan(const Touches&) override { ++began; }
        void touchesEnded(const Touches&) override { ++ended; }
    };
    auto owner = std::make_shared<Owner>();
    auto root = makeView(Rect(0, 0, 320, 568));
    // The owner stands in the chain after root. Neither the child nor root handles the touch, so
    // one tap brings the owner one beginning and one end.
    root->setNextResponderOverride(owner);
    auto child = makeView(Rect(10, 10, 50, 50));
    window->addSubview(root);
    root->addSubview(child);
    EXPECT_TRUE(driver->tap(*child));
    EXPECT_EQ(owner->began, 1);
    EXPECT_EQ(owner->ended, 1);
}

TEST_F(ViewTest, RouterEventsClimbTheResponderChainToWhoeverTakesThem) {
    struct Taker : Responder {
        std::vector<std::string> seen;
        // Ends the climb: it records the event and does not pass it on.
        void routerEvent(const std::string& name, const RouterUserInfo& info) override {
            seen.push_back(name + ":" + routerInfoValue<std::string>(info, "url"));
        }
    };
    struct Passer : View {
        using View::View;
        int passed = 0;
        void routerEvent(const std::string& name, const RouterUserInfo& info) override {
            ++passed;
            // The base method carries the event to the next responder. Without this call the count
            // would still be 1, but the taker would see nothing.
            View::routerEvent(name, info);
        }
    };
    auto taker = std::make_shared<Taker>();
    auto root = makeView(Rect(0, 0, 100, 100));
    root->setNextResponderOverride(taker);  // as a controller takes over its view
    auto cell = std::make_shared<Passer>(Rect(0, 0, 100, 50));
    auto bubble = makeView(Rect(0, 0, 10, 10));
    window->addSubview(root);
    root->addSubview(cell);
    cell->addSubview(bubble);
    // Sent from the innermost view, the event climbs from the bubble through the cell and root to
    // the taker.
    bubble->routerEvent("kRouterEventTextURLTapEventName", {{"url", std::string("http://a.b")}});
    EXPECT_EQ(cell->passed, 1);
    EXPECT_EQ(taker->seen, (std::vector<std::string>{"kRouterEventTextURLTapEventName:http://a.b"}));
    EXPECT_EQ(root->nextResponder(), taker);
    EXPECT_EQ(window->nextResponder().get(), &Application::shared()) << "the window hands on to the application";

    auto loose = makeView(Rect());
    loose->routerEvent("dropped", {});  // no chain: ends silently
}

}  // namespace
}  // namespace kit
