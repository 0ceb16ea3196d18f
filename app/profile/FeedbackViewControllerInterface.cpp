/*
 * Builds the feedback page's root view from the main screen's bounds and returns it. The text box
 * is shared: root holds it as a subview, and the owner gets it through setTextView() before the
 * page uses it.
 */
#include "app/profile/FeedbackViewController.h"
#include "platform/kit/ui/Screen.h"

std::shared_ptr<kit::View> BuildFeedbackViewControllerInterface(FeedbackViewController& owner) {
    const kit::Rect bounds = kit::Screen::main().bounds();
    auto root = std::make_shared<kit::View>(bounds);
    root->setBackgroundColor(kit::Color::rgb255(231, 231, 231));
    auto box = std::make_shared<kit::TextView>(kit::Rect(10, 14, bounds.size.width - 20, 160));
    box->setBackgroundColor(kit::Color::white());
    box->setFont(kit::Font::system(15));
    box->layer().setCornerRadius(4);
    box->layer().setBorderWidth(1);
    box->layer().setBorderColor(kit::Color::rgb255(200, 200, 200));
    root->addSubview(box);
    owner.setTextView(box);
    return root;
}
