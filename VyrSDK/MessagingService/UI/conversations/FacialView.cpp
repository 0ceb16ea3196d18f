/*
 * Lays out one page of emoji buttons and passes their taps on in two steps: FacialView reports a
 * face, a delete or a send to DXFaceView, which hands it to its own delegate, with face and delete
 * merged into one call and a flag. Both links are weak and locked at each tap, so a tap without a
 * living delegate does nothing. The list of faces is filled in the constructor, before
 * loadFacialView reads it.
 */
#include "VyrSDK/MessagingService/UI/conversations/FacialView.h"

#include "VyrSDK/MessagingService/UI/conversations/Emoji.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/graphics/Image.h"

FacialView::FacialView(const kit::Rect& frame) : kit::View(frame), faces_(Emoji::allEmoji()) {}

// Cell sizes come from the current bounds, so the frame must be set before this call. Each call
// adds a full set of buttons without removing earlier ones.
void FacialView::loadFacialView(int /*page*/, kit::Size /*size*/) {
    constexpr int kRows = 5, kColumns = 8;
    const double iw = bounds().size.width / kColumns;
    const double ih = bounds().size.height / kRows;

    auto deleteButton = std::make_shared<kit::Button>(kit::ButtonType::Custom);
    deleteButton->setBackgroundColor(kit::Color::clear());
    deleteButton->setFrame(kit::Rect(7 * iw, 4 * ih, iw, ih));
    deleteButton->setImage(kit::Image::named(kDeleteImage), kit::ControlState::Normal);
    deleteButton->setTag(kDeleteTag);
    deleteButton->addTarget([this](kit::Control& c) { selected(static_cast<kit::Button&>(c)); },
                            kit::ControlEvent::TouchUpInside);
    addSubview(deleteButton);

    auto sendButton = std::make_shared<kit::Button>(kit::ButtonType::Custom);
    // Takes column 6 of the last row, widened by 10 to the left. With cells of 40 by 40 it covers
    // x 230 to 280 and y 165 to 195, so faces up to index 37 stay clear of it.
    sendButton->setFrame(kit::Rect(6 * iw - 10, 4 * ih + 5, iw + 10, ih - 10));
    sendButton->setTitle("发送", kit::ControlState::Normal);
    sendButton->setBackgroundColor(kit::Color::rgb255(10, 82, 104));
    sendButton->addTarget([this](kit::Control&) { sendAction(); }, kit::ControlEvent::TouchUpInside);
    addSubview(sendButton);

    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int index = r * kColumns + c;
            // Cells beyond the last face stay empty; 35 faces end at index 34, the third cell of
            // the last row. A face with index 40 or higher would get no button.
            if (index >= static_cast<int>(faces_.size())) continue;
            auto button = std::make_shared<kit::Button>(kit::ButtonType::Custom);
            button->setBackgroundColor(kit::Color::clear());
            button->setFrame(kit::Rect(c * iw, r * ih, iw, ih));
            button->titleLabel()->setFont(kit::Font::system(29));
            button->setTitle(faces_[static_cast<size_t>(index)], kit::ControlState::Normal);
            button->setTag(index);
            button->addTarget([this](kit::Control& b) { selected(static_cast<kit::Button&>(b)); },
                              kit::ControlEvent::TouchUpInside);
            addSubview(button);
        }
    }
}

// The delete tag, 10000, is far above the 40 possible face indexes, so the two cannot be confused.
// The range check keeps another tag from reading outside the list.
void FacialView::selected(const kit::Button& sender) {
    auto delegate = delegate_.lock();
    if (!delegate) return;
    if (sender.tag() == kDeleteTag) {
        delegate->deleteSelected(std::nullopt);
    } else if (sender.tag() >= 0 && sender.tag() < static_cast<int>(faces_.size())) {
        delegate->selectedFacialView(faces_[static_cast<size_t>(sender.tag())]);
    }
}

void FacialView::sendAction() {
    if (auto delegate = delegate_.lock()) delegate->sendFace();
}

// The link to the page is made here because the constructor has no shared pointer to the view yet.
// As the page holds it weakly, the view and its page do not keep each other alive.
std::shared_ptr<DXFaceView> DXFaceView::create(const kit::Rect& frame) {
    auto view = std::make_shared<DXFaceView>(frame);
    view->facialView_->setDelegate(std::static_pointer_cast<FacialViewDelegate>(view));
    return view;
}

DXFaceView::DXFaceView(const kit::Rect& frame) : kit::View(frame) {
    const kit::Size size = bounds().size;
    // Leaves a margin of 5 on each side. The page gets its frame before its buttons are built,
    // since their sizes derive from it.
    facialView_ = std::make_shared<FacialView>(kit::Rect(5, 5, size.width - 10, size.height - 10));
    facialView_->loadFacialView(1, kit::Size(30, 30));
    addSubview(facialView_);
}

void DXFaceView::selectedFacialView(const std::string& face) {
    if (auto delegate = delegate_.lock()) delegate->selectedFacialView(face, false);
}

// The same call as for a face, told apart by the flag; the page passes no text, so the delegate
// must not expect one when the flag is true.
void DXFaceView::deleteSelected(const std::optional<std::string>& text) {
    if (auto delegate = delegate_.lock()) delegate->selectedFacialView(text, true);
}

void DXFaceView::sendFace() {
    if (auto delegate = delegate_.lock()) delegate->sendFace();
}
