/*
 * Lays out a panel of round-trip-free action buttons: each tap goes straight to one delegate
 * method, with the panel as its argument. The constructor builds everything once, and the type
 * decides only whether a second row is added and how high the panel becomes.
 */
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"

#include <string>

#include "platform/kit/graphics/Image.h"

DXChatBarMoreView::DXChatBarMoreView(const kit::Rect& frame, int type) : kit::View(frame) {
    setupSubviewsForType(type);
}

// `report` is the delegate method this button calls. The delegate is looked up at the tap, so it
// may be set after construction, and a tap does nothing once it is gone.
std::shared_ptr<kit::Button> DXChatBarMoreView::makeButton(
    double x, double y, const char* image, void (DXChatBarMoreViewDelegate::*report)(DXChatBarMoreView&)) {
    auto button = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(x, y, 60, 60));
    const std::string base = std::string(kImageFolder) + image;
    button->setImage(kit::Image::named(base), kit::ControlState::Normal);
    button->setImage(kit::Image::named(base + "Selected"), kit::ControlState::Highlighted);
    // The panel outlives none of its buttons, so the action may hold it plainly.
    button->addTarget(
        [this, report](kit::Control&) {
            if (auto d = delegate_.lock()) ((*d).*report)(*this);
        },
        kit::ControlEvent::TouchUpInside);
    addSubview(button);
    return button;
}

void DXChatBarMoreView::setupSubviewsForType(int type) {
    setBackgroundColor(kit::Color::clear());
    // Four buttons of 60 leave five equal gaps. A width of 320 gives a gap of 16 and buttons at
    // 16, 92, 168 and 244; below 240 the gap turns negative and the buttons overlap.
    const double gap = (bounds().width() - 240) / 5;
    using D = DXChatBarMoreViewDelegate;
    photoButton_ = makeButton(gap, 10, "chatBar_colorMore_photo", &D::moreViewPhotoAction);
    locationButton_ = makeButton(2 * gap + 60, 10, "chatBar_colorMore_location", &D::moreViewLocationAction);
    takePicButton_ = makeButton(3 * gap + 120, 10, "chatBar_colorMore_camera", &D::moreViewTakePicAction);
    videoButton_ = makeButton(4 * gap + 180, 10, "chatBar_colorMore_video", &D::moreViewVideoAction);

    // The height given by the caller is replaced for the two known types: 10 + 60 + 10 = 80 for
    // one row, and 80 + 60 + 10 = 150 with the second. Another type keeps it.
    kit::Rect f = frame();
    if (type == OneToOne) {
        audioCallButton_ = makeButton(gap, 80, "chatBar_colorMore_video", &D::moreViewAudioCallAction);
        f.size.height = 150;
    } else if (type == Group) {
        f.size.height = 80;
    }
    setFrame(f);
}
