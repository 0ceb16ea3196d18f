/*
 * Slides one content view over two side views and keeps the matching flags and touch handling in
 * step with its position. Loading the view builds the three layers, fills the sides, shows the
 * first content and then attaches the tap and pan recognisers. Opening by method and opening by
 * drag both end in opened, and the ways of closing end in closed, which together switch the
 * showing flags, the tap recogniser and the content's own touches. A drag reads its starting point
 * from the current transform, so it can begin with a side already open.
 */
#include "app/base/SliderViewController.h"

#include <cstdlib>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TypeName.h"

namespace {

// The length of an animation block that names none.
constexpr double kImplicitAnimationDuration = 0.2;

// The content area's translation when the current drag began (one for the process).
double gDragStart = 0;

// The map is a local static, built on first use, so classes can be registered during static
// initialisation whatever the order of the source files.
std::map<std::string, SliderViewController::ControllerFactory>& registry() {
    static std::map<std::string, SliderViewController::ControllerFactory> classes;
    return classes;
}

}  // namespace

std::shared_ptr<SliderViewController> SliderViewController::sharedSliderController() {
    static kit::OnceFlag once;
    static std::shared_ptr<SliderViewController> shared;
    kit::callOnce(once, [] { shared = std::make_shared<SliderViewController>(); });
    return shared;
}

// Registering a name again replaces its maker, but a controller already kept under that name goes
// on being used.
void SliderViewController::registerContentClass(const std::string& name, ControllerFactory make) {
    registry()[name] = std::move(make);
}

SliderViewController::SliderViewController() = default;

void SliderViewController::viewDidLoad() {
    kit::ViewController::viewDidLoad();
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true, false);
    controllersDict_.clear();
    // The layers must exist before the next two calls, which put views into them. The kept
    // controllers are cleared first so that the content is looked up afresh.
    initSubviews();
    initChildControllers(LeftVC_, RightVC_);
    showContentControllerWithModel(MainVC_ ? MainVC_->className() : kDefaultContentClass);
    tapGestureRec_ = std::make_shared<kit::TapGestureRecognizer>(
        kit::weakCallback(*this, [](SliderViewController& self, kit::GestureRecognizer&) { self.closeSideBar(); }));
    tapGestureRec_->setDelegate(std::static_pointer_cast<SliderViewController>(sharedController()));
    mainContentView_->addGestureRecognizer(tapGestureRec_);
    // Off until a side is open, so that taps reach the content as usual while the bars are closed.
    tapGestureRec_->setEnabled(false);
    panGestureRec_ = std::make_shared<kit::PanGestureRecognizer>(
        kit::weakCallback(*this, [](SliderViewController& self, kit::GestureRecognizer& g) {
            self.moveViewWithGesture(static_cast<kit::PanGestureRecognizer&>(g));
        }));
    mainContentView_->addGestureRecognizer(panGestureRec_);
}

void SliderViewController::initSubviews() {
    auto root = view();
    // Later subviews lie above earlier ones, so the content goes in last and covers both sides.
    for (auto* slot : {&rightSideView_, &leftSideView_, &mainContentView_}) {
        *slot = std::make_shared<kit::View>(root->bounds());
        root->addSubview(*slot);
    }
}

void SliderViewController::initChildControllers(const std::shared_ptr<kit::ViewController>& leftVC,
                                                const std::shared_ptr<kit::ViewController>& rightVC) {
    // Makes the controller a child and moves its view to the side's top left corner, keeping the
    // view's own size.
    auto place = [this](const std::shared_ptr<kit::ViewController>& c, const std::shared_ptr<kit::View>& side) {
        addChildViewController(c);
        auto v = c->view();
        kit::Rect f = v->frame();
        f.origin = {0, 0};
        v->setFrame(f);
        side->addSubview(v);
    };
    // A side that is switched off or has no controller is left empty. This is checked when the
    // method runs; setting a controller later does not place its view.
    if (canShowRight_ && rightVC) place(rightVC, rightSideView_);
    if (canShowLeft_ && leftVC) place(leftVC, leftSideView_);
}

// Looks first among the kept controllers, then at the given main controller, then in the registry.
// The side bar is closed before the lookup, so an unknown name still closes it.
void SliderViewController::showContentControllerWithModel(const std::string& className) {
    closeSideBar();
    std::shared_ptr<kit::ViewController> controller;
    if (auto kept = controllersDict_.find(className); kept != controllersDict_.end()) {
        controller = kept->second;
    } else if (MainVC_ && MainVC_->className() == className) {
        // The controller the container was given is the one of its class.
        controller = MainVC_;
    } else if (auto maker = registry().find(className); maker != registry().end() && maker->second) {
        // A maker may return null, which ends in the same log line as an unknown name.
        controller = maker->second();
    }
    if (!controller) {
        kit::log("SliderViewController: no class named \"%s\"; the content stays as it is", className.c_str());
        return;
    }
    controllersDict_[className] = controller;
    // The area holds one content view at a time, so removing the front entry takes out the
    // previous one. Its controller stays in controllersDict_ for the next time.
    if (!mainContentView_->subviews().empty()) mainContentView_->subviews().front()->removeFromSuperview();
    auto v = controller->view();
    v->setFrame(mainContentView_->frame());
    mainContentView_->addSubview(v);
    MainVC_ = controller;
}

// A direction of 1 means the left side is showing and the content moves right; other values move
// it left. Since the scale also applies to the translation, the defaults of 160 and 0.85 give a
// final shift of about 136.
kit::AffineTransform SliderViewController::transformWithDirection(int direction) const {
    const double t = direction == 1 ? LeftSContentOffset_ : -RightSContentOffset_;
    const double s = direction == 1 ? LeftSContentScale_ : RightSContentScale_;
    // Translation first, then the scale: (s, 0, 0, s, t * s, 0).
    return kit::AffineTransform::translation(t, 0).concat(kit::AffineTransform::scaling(s, s));
}

void SliderViewController::setContentTakesTouches(bool takes) {
    // Checking isViewLoaded avoids loading the view just to set a flag. The switch is on the
    // controller's view, not on mainContentView_, which carries the recognisers and must keep
    // receiving taps and drags.
    if (MainVC_ && MainVC_->isViewLoaded()) MainVC_->view()->setUserInteractionEnabled(takes);
}

void SliderViewController::opened(bool left) {
    (left ? showingLeft_ : showingRight_) = true;
    setContentTakesTouches(false);
    if (tapGestureRec_) tapGestureRec_->setEnabled(true);
}

void SliderViewController::closed() {
    // The recogniser may not exist yet: viewDidLoad shows the first content, which closes the
    // bars, before it makes the recogniser.
    if (tapGestureRec_) tapGestureRec_->setEnabled(false);
    showingLeft_ = false;
    showingRight_ = false;
    setContentTakesTouches(true);
}

void SliderViewController::showLeftViewController() { showSide(true); }

void SliderViewController::showRightViewController() { showSide(false); }

// Works as a toggle: asking for a side that is showing closes it. The flag is set in the
// completion callback, so a second call before then starts the opening again instead of closing.
void SliderViewController::showSide(bool left) {
    if (left ? showingLeft_ : showingRight_) {
        closeSideBar();
        return;
    }
    if (!(left ? canShowLeft_ && LeftVC_ : canShowRight_ && RightVC_)) return;
    // The opposite side goes to the back; otherwise it could cover the wanted one.
    view()->sendSubviewToBack((left ? rightSideView_ : leftSideView_).get());
    configureViewShadowWithDirection(left ? 1 : 0);
    const auto open = transformWithDirection(left ? 1 : 0);
    kit::View::animate(
        left ? LeftSOpenDuration_ : RightSOpenDuration_, [this, open] { mainContentView_->setTransform(open); },
        kit::weakCallback(*this, [left](SliderViewController& self, bool) { self.opened(left); }));
}

void SliderViewController::closeSideBar() {
    closeSideBarWithAnimate(true, [](bool) {});
}

// Without animation the state is reset and the callback gets true before this returns; with it,
// both happen in the completion, closed first. Before the content area exists the method returns
// without calling back.
void SliderViewController::closeSideBarWithAnimate(bool animate, std::function<void(bool finished)> complete) {
    if (!mainContentView_) return;
    if (!animate) {
        mainContentView_->setTransform(kit::AffineTransform::identity());
        closed();
        if (complete) complete(true);
        return;
    }
    const double duration = double(mainContentView_->transform().tx) == double(LeftSContentOffset_)
                                ? LeftSCloseDuration_
                                : RightSCloseDuration_;
    kit::View::animate(
        duration, [this] { mainContentView_->setTransform(kit::AffineTransform::identity()); },
        kit::weakCallback(*this, [complete](SliderViewController& self, bool finished) {
            self.closed();
            if (complete) complete(finished);
        }));
}

void SliderViewController::moveViewWithGesture(kit::PanGestureRecognizer& pan) {
    switch (pan.state()) {
    case kit::GestureState::Began:
        // Keeps the present shift so the drag continues from there instead of jumping back to
        // zero.
        gDragStart = mainContentView_->transform().tx;
        return;
    case kit::GestureState::Changed: {
        const double x = pan.translationInView(mainContentView_.get()).x + gDragStart;
        // This is the content's left edge as the previous event left it, read before the new
        // transform is set. The scale follows this edge, while the translation follows the finger
        // through x.
        const double fx = mainContentView_->frame().origin.x;
        double s;
        if (x > 0) {
            if (!canShowLeft_ || !LeftVC_) return;
            view()->sendSubviewToBack(rightSideView_.get());
            configureViewShadowWithDirection(1);
            double offset, leftScale;
            // With the defaults, an edge at 80 gives s = 1 - 80 / 160 * 0.15 = 0.925 and leftScale
            // = 0.85 + 0.075 = 0.925. The content shrinks from 1 to 0.85 while the left view grows
            // from 0.85 to 1. From 160 on, both stay at their end values.
            if (fx < LeftSContentOffset_) {
                offset = (x - LeftSContentOffset_) / LeftSContentOffset_ * LeftContentViewSContentOffset_;
                s = 1 - fx / LeftSContentOffset_ * (1 - LeftSContentScale_);
                leftScale = LeftSContentScale_ + (1 - s);
            } else {
                s = LeftSContentScale_;
                leftScale = 1;
                offset = 0;
            }
            if (changeLeftView_) changeLeftView_(leftScale, offset);
        } else {
            if (!canShowRight_ || !RightVC_) return;
            view()->sendSubviewToBack(leftSideView_.get());
            configureViewShadowWithDirection(0);
            // The edge is negative on this side: at -80 the scale is -0.5 * 0.15 + 1 = 0.925,
            // matching the left side.
            s = fx > -RightSContentOffset_ ? fx / RightSContentOffset_ * (1 - RightSContentScale_) + 1
                                           : RightSContentScale_;
        }
        mainContentView_->setTransform(kit::AffineTransform::translation(x, 0).concat(kit::AffineTransform::scaling(s, s)));
        return;
    }
    case kit::GestureState::Ended: {
        const double x = pan.translationInView(mainContentView_.get()).x + gDragStart;
        // With the default judge offsets of 100, letting go at 120 opens the left side, at -120
        // the right, and at 60 or exactly 100 the content slides back.
        if (x > LeftSJudgeOffset_) {
            if (!canShowLeft_ || !LeftVC_) return;
            const auto open = transformWithDirection(1);
            kit::View::animate(kImplicitAnimationDuration, [this, open] { mainContentView_->setTransform(open); });
            // Called straight after the animation is started, not from a completion as in
            // showSide, so the flags change at once.
            opened(true);
            showLeft(true);
        } else if (x < -RightSJudgeOffset_) {
            if (!canShowRight_ || !RightVC_) return;
            const auto open = transformWithDirection(0);
            kit::View::animate(kImplicitAnimationDuration, [this, open] { mainContentView_->setTransform(open); });
            opened(false);
        } else {
            kit::View::animate(kImplicitAnimationDuration,
                               [this] { mainContentView_->setTransform(kit::AffineTransform::identity()); });
            showLeft(false);
            closed();
        }
        return;
    }
    default:
        return;
    }
}

// Animates the left view to one of the two ends a drag leads to: full size with no offset when
// open, or the small scale and full negative offset when closed. Does nothing without a callback.
void SliderViewController::showLeft(bool flag) {
    if (!changeLeftView_) return;
    kit::View::animate(kImplicitAnimationDuration, [this, flag] {
        if (flag)
            changeLeftView_(1, 0);
        else
            changeLeftView_(LeftSContentScale_, -LeftContentViewSContentOffset_);
    });
}

std::string SliderViewController::deviceWithNumString() {
    std::string model = kit::Device::current().machine();
    // Dropping the comma turns "iPhone7,2" into "iPhone72", so the digits can be read as one
    // number.
    std::erase(model, ',');
    return model;
}

void SliderViewController::configureViewShadowWithDirection(int direction) {
    const std::string model = deviceWithNumString();
    // Reads the digits after the family name: "iPhone72" gives 72 and passes the minimum of 40,
    // "iPhone31" gives 31 and returns without setting a shadow. Models of other families skip
    // these checks and get the shadow.
    auto atLeast = [&](size_t prefix, double minimum) { return std::atof(model.c_str() + prefix) >= minimum; };
    if (model.rfind("iPhone", 0) == 0 && !atLeast(6, 40)) return;
    if (model.rfind("iPod", 0) == 0 && !atLeast(4, 40)) return;
    if (model.rfind("iPad", 0) == 0 && !atLeast(4, 25)) return;
    auto& layer = mainContentView_->layer();
    // The shadow falls towards the side being uncovered: 2 points left for the left side, 2 points
    // right for the right.
    layer.setShadowOffset(direction == 1 ? kit::Size{-2, 1} : kit::Size{2, 1});
    layer.setShadowColor(kit::Color::black());
    layer.setShadowOpacity(0.8);
}

// Refuses touches that land directly on a table cell's content view, so the closing tap does not
// compete with the row. The dynamic type's name must match exactly, and a touch without a view is
// accepted. The delegate is set on the tap recogniser, not on the pan.
bool SliderViewController::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch& touch) {
    auto v = touch.view();
    return !(v && kit::unqualifiedTypeName(typeid(*v)) == "TableViewCellContentView");
}
