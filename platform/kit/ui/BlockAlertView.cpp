/*
 * Keeps a list of actions that runs parallel to the alert's buttons, so that a click's index finds
 * its block directly. The constructor hands the titles to the base class and stores the actions in
 * the same order, skipping an empty cancel or destructive title in both. When a button is clicked,
 * its own action runs first and the completion hears the index afterwards.
 */
#include "platform/kit/ui/BlockAlertView.h"

namespace kit {

std::vector<std::string> BlockAlertView::titlesOf(const AlertAction& destructive, const std::vector<AlertAction>& others) {
    std::vector<std::string> titles;
    if (!destructive.title.empty()) titles.push_back(destructive.title);
    for (const auto& o : others) titles.push_back(o.title);
    return titles;
}

BlockAlertView::BlockAlertView(std::string title, std::string message, AlertAction cancel, AlertAction destructive,
                               std::vector<AlertAction> others, Completion completion)
    : AlertView(std::move(title), std::move(message), {}, cancel.title, titlesOf(destructive, others)),
      completion_(std::move(completion)) {
    if (!cancel.title.empty()) actions_.push_back(std::move(cancel.action));
    if (!destructive.title.empty()) {
        // The index is the size before the push: 1 after a cancel button, 0 without one.
        setDestructiveButtonIndex(int(actions_.size()));
        actions_.push_back(std::move(destructive.action));
    }
    for (auto& o : others) actions_.push_back(std::move(o.action));
}

std::shared_ptr<BlockAlertView> BlockAlertView::showAlert(std::string title, std::string message, std::string cancelTitle,
                                                          std::vector<std::string> otherTitles, Completion completion) {
    std::vector<AlertAction> others;
    for (auto& t : otherTitles) others.push_back({std::move(t), nullptr});
    auto alert = std::make_shared<BlockAlertView>(std::move(title), std::move(message), AlertAction{std::move(cancelTitle), nullptr},
                                                  AlertAction{}, std::move(others), std::move(completion));
    return alert->show() ? alert : nullptr;
}

void BlockAlertView::clickedButton(int index) {
    // Copies: an action may drop the last reference to its alert's blocks.
    auto action = index >= 0 && index < int(actions_.size()) ? actions_[size_t(index)] : nullptr;
    // Copied before the action runs, so an action that calls setCompletion doesn't change who
    // hears this click.
    auto completion = completion_;
    if (action) action();
    if (completion) completion(index, index == cancelButtonIndex());
}

}  // namespace kit
