#pragma once
// An alert that answers through blocks instead of a delegate: each button may
// carry an action, and a completion hears every choice with its index and
// whether it was the cancel button. Indices: the cancel button first (when it
// has a title), then the destructive button (drawn red), then the others.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/ui/AlertView.h"

namespace kit {

struct AlertAction {
    std::string title;
    std::function<void()> action;  // may be empty
};

class BlockAlertView : public AlertView {
public:
    using Completion = std::function<void(int buttonIndex, bool cancelled)>;

    BlockAlertView(std::string title, std::string message, AlertAction cancel, AlertAction destructive = {},
                   std::vector<AlertAction> others = {}, Completion completion = nullptr);

    void setCompletion(Completion c) { completion_ = std::move(c); }

    // Makes one with plain buttons and shows it in the key window (nullptr when there is none).
    static std::shared_ptr<BlockAlertView> showAlert(std::string title, std::string message, std::string cancelTitle,
                                                     std::vector<std::string> otherTitles, Completion completion);

protected:
    void clickedButton(int index) override;

private:
    static std::vector<std::string> titlesOf(const AlertAction& destructive, const std::vector<AlertAction>& others);
    std::vector<std::function<void()>> actions_;
    Completion completion_;
};

}  // namespace kit
