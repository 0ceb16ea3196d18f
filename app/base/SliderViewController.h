#pragma once
// A container with side bars: the content area on top, a left and a right side
// screen beneath it. Dragging the content sideways past a judge offset, or
// showLeftViewController / showRightViewController, slides the content aside
// and shrinks it so the side underneath shows; a tap on the content or
// closeSideBar brings it back. The content area shows one controller at a
// time, chosen by class name and kept for reuse.
//
// The content area moves only through its transform (a translation, then a
// uniform scale, about its centre). Class names are looked up among the
// classes registered with registerContentClass; a name that names none shows
// nothing and keeps nothing. Main thread only; the start of the current drag
// is one value for the whole process.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ViewController.h"

class SliderViewController : public kit::ViewController, public kit::GestureRecognizerDelegate {
public:
    using ControllerFactory = std::function<std::shared_ptr<kit::ViewController>()>;
    using ChangeLeftView = std::function<void(double scale, double offset)>;
    static constexpr const char* kDefaultContentClass = "MainViewController";

    static std::shared_ptr<SliderViewController> sharedSliderController();
    // Makes `name` a class the content area can show.
    static void registerContentClass(const std::string& name, ControllerFactory make);

    SliderViewController();

    void viewDidLoad() override;
    void initSubviews();
    void initChildControllers(const std::shared_ptr<kit::ViewController>& leftVC,
                              const std::shared_ptr<kit::ViewController>& rightVC);
    void showContentControllerWithModel(const std::string& className);
    void showLeftViewController();
    void showRightViewController();
    void closeSideBar();
    void closeSideBarWithAnimate(bool animate, std::function<void(bool finished)> complete);
    void moveViewWithGesture(kit::PanGestureRecognizer& pan);
    void showLeft(bool flag);
    kit::AffineTransform transformWithDirection(int direction) const;
    void configureViewShadowWithDirection(int direction);
    static std::string deviceWithNumString();
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch& touch) override;

    // ---- properties
    bool isShowingLeft() const { return showingLeft_; }
    bool isShowingRight() const { return showingRight_; }
    bool canShowLeft() const { return canShowLeft_; }
    void setCanShowLeft(bool v) { canShowLeft_ = v; }
    bool canShowRight() const { return canShowRight_; }
    void setCanShowRight(bool v) { canShowRight_ = v; }
    float LeftSContentOffset() const { return LeftSContentOffset_; }
    void setLeftSContentOffset(float v) { LeftSContentOffset_ = v; }
    float LeftContentViewSContentOffset() const { return LeftContentViewSContentOffset_; }
    void setLeftContentViewSContentOffset(float v) { LeftContentViewSContentOffset_ = v; }
    float RightSContentOffset() const { return RightSContentOffset_; }
    void setRightSContentOffset(float v) { RightSContentOffset_ = v; }
    float LeftSContentScale() const { return LeftSContentScale_; }
    void setLeftSContentScale(float v) { LeftSContentScale_ = v; }
    float RightSContentScale() const { return RightSContentScale_; }
    void setRightSContentScale(float v) { RightSContentScale_ = v; }
    float LeftSJudgeOffset() const { return LeftSJudgeOffset_; }
    void setLeftSJudgeOffset(float v) { LeftSJudgeOffset_ = v; }
    float RightSJudgeOffset() const { return RightSJudgeOffset_; }
    void setRightSJudgeOffset(float v) { RightSJudgeOffset_ = v; }
    float LeftSOpenDuration() const { return LeftSOpenDuration_; }
    void setLeftSOpenDuration(float v) { LeftSOpenDuration_ = v; }
    float RightSOpenDuration() const { return RightSOpenDuration_; }
    void setRightSOpenDuration(float v) { RightSOpenDuration_ = v; }
    float LeftSCloseDuration() const { return LeftSCloseDuration_; }
    void setLeftSCloseDuration(float v) { LeftSCloseDuration_ = v; }
    float RightSCloseDuration() const { return RightSCloseDuration_; }
    void setRightSCloseDuration(float v) { RightSCloseDuration_ = v; }
    const std::shared_ptr<kit::ViewController>& LeftVC() const { return LeftVC_; }
    void setLeftVC(std::shared_ptr<kit::ViewController> c) { LeftVC_ = std::move(c); }
    const std::shared_ptr<kit::ViewController>& RightVC() const { return RightVC_; }
    void setRightVC(std::shared_ptr<kit::ViewController> c) { RightVC_ = std::move(c); }
    const std::shared_ptr<kit::ViewController>& MainVC() const { return MainVC_; }
    void setMainVC(std::shared_ptr<kit::ViewController> c) { MainVC_ = std::move(c); }
    const ChangeLeftView& changeLeftView() const { return changeLeftView_; }
    void setChangeLeftView(ChangeLeftView f) { changeLeftView_ = std::move(f); }
    const std::map<std::string, std::shared_ptr<kit::ViewController>>& controllersDict() const { return controllersDict_; }
    void setControllersDict(std::map<std::string, std::shared_ptr<kit::ViewController>> d) { controllersDict_ = std::move(d); }

    const std::shared_ptr<kit::View>& mainContentView() const { return mainContentView_; }
    const std::shared_ptr<kit::View>& leftSideView() const { return leftSideView_; }
    const std::shared_ptr<kit::View>& rightSideView() const { return rightSideView_; }
    const std::shared_ptr<kit::TapGestureRecognizer>& tapGestureRec() const { return tapGestureRec_; }
    const std::shared_ptr<kit::PanGestureRecognizer>& panGestureRec() const { return panGestureRec_; }

private:
    void showSide(bool left);
    // The side opened: the content stops taking touches and a tap closes.
    void opened(bool left);
    void closed();
    void setContentTakesTouches(bool takes);

    std::shared_ptr<kit::View> mainContentView_, leftSideView_, rightSideView_;
    std::map<std::string, std::shared_ptr<kit::ViewController>> controllersDict_;
    std::shared_ptr<kit::TapGestureRecognizer> tapGestureRec_;
    std::shared_ptr<kit::PanGestureRecognizer> panGestureRec_;
    bool showingLeft_ = false;
    bool showingRight_ = false;
    bool canShowLeft_ = true;
    bool canShowRight_ = true;
    float LeftSContentOffset_ = 160;
    float LeftContentViewSContentOffset_ = 0;
    float RightSContentOffset_ = 160;
    float LeftSContentScale_ = 0.85f;
    float RightSContentScale_ = 0.85f;
    float LeftSJudgeOffset_ = 100;
    float RightSJudgeOffset_ = 100;
    float LeftSOpenDuration_ = 0.4f;
    float RightSOpenDuration_ = 0.4f;
    float LeftSCloseDuration_ = 0.3f;
    float RightSCloseDuration_ = 0.3f;
    std::shared_ptr<kit::ViewController> LeftVC_, RightVC_, MainVC_;
    ChangeLeftView changeLeftView_;
};
