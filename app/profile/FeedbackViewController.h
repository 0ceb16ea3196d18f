#pragma once
// The feedback page: a text box for the user's opinion, with a placeholder
// while empty. A touch outside the box puts the keyboard away; nothing is sent.
// Its views come from FeedbackViewControllerInterface.cpp.

#include <memory>

#include "app/base/BaseViewController.h"
#include "platform/kit/ui/TextView.h"

class FeedbackViewController : public BaseViewController {
public:
    const std::shared_ptr<kit::TextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<kit::TextView> v) { textView_ = std::move(v); }

    void loadView() override;
    void viewDidLoad() override;
    void touchesBegan(const kit::Touches& touches) override;

private:
    std::shared_ptr<kit::TextView> textView_;
};

// The interface file: the page's root view with the text box, connected to `textView`.
std::shared_ptr<kit::View> BuildFeedbackViewControllerInterface(FeedbackViewController& owner);
