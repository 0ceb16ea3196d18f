/*
 * Takes its view tree from BuildFeedbackViewControllerInterface(), then adds title, placeholder
 * and background. loadView() has to come first, because the builder is what sets textView_.
 */
#include "app/profile/FeedbackViewController.h"

#include "platform/kit/ui/ImageView.h"

void FeedbackViewController::loadView() { setView(BuildFeedbackViewControllerInterface(*this)); }

void FeedbackViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitle("意见反馈");
    textView_->setPlaceholder("请输入您的意见");
    auto background = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    background->setFrame(view()->bounds());
    view()->addSubview(background);
    // Added last, the background would otherwise cover the text box.
    view()->sendSubviewToBack(background.get());
}

void FeedbackViewController::touchesBegan(const kit::Touches& touches) {
    BaseViewController::touchesBegan(touches);
    textView_->resignFirstResponder();
}
