#pragma once
// A head of the group detail's member grid: the remark head with a delete
// button at its top right, shown exactly while the grid is being edited. A
// tap on the button reports the head's index through deleteContact.

#include <functional>
#include <mutex>

#include "VyrSDK/MessagingService/UI/groups/EMRemarkImageView.h"
#include "platform/kit/ui/Button.h"

class ChatGroupContactView : public EMRemarkImageView {
public:
    static constexpr const char* kDeleteImage = "Resource.bundle/images/EMChat/ChatGroup/group_invitee_delete";
    using DeleteBlock = std::function<void(int64_t index)>;

    explicit ChatGroupContactView(const kit::Rect& frame);

    // Changes only when the value differs.
    void setEditing(bool e) override;
    void deleteAction();

    DeleteBlock deleteContact() const;
    void setDeleteContact(DeleteBlock block);

    std::shared_ptr<kit::Button> deleteButton() const { return deleteButton_; }

private:
    std::shared_ptr<kit::Button> deleteButton_;
    mutable std::mutex blockMutex_;
    DeleteBlock deleteContact_;
};
