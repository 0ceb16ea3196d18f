#pragma once
// The bubble of a text message: the text in a label, web and mail links in it
// drawn blue and underlined, and a tap on a link's characters sent up the
// responder chain as kRouterEventTextURLTapEventName with the link.

#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/ChatLinks.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatBaseBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/TextSizeCache.h"
#include "platform/kit/graphics/Font.h"
#include "platform/kit/ui/Label.h"

class EMChatTextBubbleView : public EMChatBaseBubbleView {
public:
    static constexpr double kMaxTextWidth = 200;

    explicit EMChatTextBubbleView(const kit::Rect& frame = kit::Rect());

    std::shared_ptr<kit::Label> textLabel() const { return textLabel_; }
    const std::vector<ChatLink>& urlMatches() const { return urlMatches_; }

    void setModel(MessageModelPtr model) override;
    void layoutSubviews() override;
    // The measured text plus the tail and margins, at least 40 high; the proposal is ignored.
    kit::Size sizeThatFits(kit::Size size) const override;
    // The measured text's height plus the margins; the row keeps its own least height.
    static double heightForBubbleWithObject(const MessageModelPtr& model);
    static kit::Font textLabelFont();
    static kit::LineBreakMode textLabelLineBreakModel();
    // The text's size within kMaxTextWidth, unrounded; nothing for an empty text.
    static kit::Size measureText(const std::string& text);
    // The sizes measureText keeps, at most kMaxMeasuredTexts.
    static constexpr size_t kMaxMeasuredTexts = 4096;
    static TextSizeCache& measuredTexts();

    // Colours and underlines every link of the text.
    void highlightLinks();
    // Whether the character at `index` belongs to the range: location <= index < location + length.
    static bool isIndexInRange(long index, long location, long length);
    // The character under p (in the bubble's coordinates), or -1 outside the label's text.
    long characterIndexAtPoint(kit::Point p) const;

    void bubbleViewPressed(kit::GestureRecognizer& recognizer) override;

private:
    std::shared_ptr<kit::Label> textLabel_;
    std::vector<ChatLink> urlMatches_;
};
