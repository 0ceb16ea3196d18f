#pragma once
// A messaging user's head: the image with rounded corners and the remark (the
// nick name) in a translucent band over the image's lower third. The picker's
// strip of chosen heads uses it; the group detail's grid its subclass with a
// delete button (ChatGroupContactView).
//
// Geometry for a frame w x h: p = h / 6; the image lies at (p/2, p, w - p,
// h - p), the remark band inside it along its bottom, a third of its height.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/View.h"

class EMRemarkImageView : public kit::View {
public:
    explicit EMRemarkImageView(const kit::Rect& frame);

    int64_t index() const { return index_; }
    void setIndex(int64_t i) { index_ = i; }
    bool editing() const { return editing_; }
    virtual void setEditing(bool e) { editing_ = e; }
    const std::string& remark() const { return remark_; }
    void setRemark(const std::string& remark);
    std::shared_ptr<kit::Image> image() const { return image_; }
    void setImage(std::shared_ptr<kit::Image> image);

    std::shared_ptr<kit::ImageView> imageView() const { return imageView_; }
    std::shared_ptr<kit::Label> remarkLabel() const { return remarkLabel_; }

protected:
    bool editing_ = false;

private:
    int64_t index_ = 0;
    std::string remark_;
    std::shared_ptr<kit::Image> image_;
    std::shared_ptr<kit::ImageView> imageView_;
    std::shared_ptr<kit::Label> remarkLabel_;
};
