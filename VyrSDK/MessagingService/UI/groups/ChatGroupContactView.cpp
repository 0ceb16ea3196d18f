#include "VyrSDK/MessagingService/UI/groups/ChatGroupContactView.h"

ChatGroupContactView::ChatGroupContactView(const kit::Rect& frame) : EMRemarkImageView(frame) {
    deleteButton_ = std::make_shared<kit::Button>(kit::Rect(imageView()->frame().maxX() - 20, 3, 30, 30));
    deleteButton_->setImage(kit::Image::named(kDeleteImage), kit::ControlState::Normal);
    deleteButton_->setHidden(true);
    deleteButton_->addTarget([this](kit::Control&) { deleteAction(); }, kit::ControlEvent::TouchUpInside);
    addSubview(deleteButton_);
}

void ChatGroupContactView::setEditing(bool e) {
    if (e == editing_) return;
    editing_ = e;
    deleteButton_->setHidden(!e);
}

void ChatGroupContactView::deleteAction() {
    auto block = deleteContact();
    if (block) block(index());
}

ChatGroupContactView::DeleteBlock ChatGroupContactView::deleteContact() const {
    std::lock_guard<std::mutex> lock(blockMutex_);
    return deleteContact_;
}

void ChatGroupContactView::setDeleteContact(DeleteBlock block) {
    std::lock_guard<std::mutex> lock(blockMutex_);
    deleteContact_ = std::move(block);
}
