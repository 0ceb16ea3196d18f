#include "VyrSDK/MessagingService/UI/conversations/EMChatTextBubbleView.h"

#include <algorithm>

#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"

EMChatTextBubbleView::EMChatTextBubbleView(const kit::Rect& frame) : EMChatBaseBubbleView(frame) {
    textLabel_ = std::make_shared<kit::Label>();
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(textLabelLineBreakModel());
    textLabel_->setFont(textLabelFont());
    textLabel_->setBackgroundColor(kit::Color::clear());
    textLabel_->setUserInteractionEnabled(false);
    addSubview(textLabel_);
}

kit::Font EMChatTextBubbleView::textLabelFont() { return kit::Font::system(14); }

kit::LineBreakMode EMChatTextBubbleView::textLabelLineBreakModel() { return kit::LineBreakMode::CharWrap; }

TextSizeCache& EMChatTextBubbleView::measuredTexts() {
    static TextSizeCache measured(kMaxMeasuredTexts);
    return measured;
}

kit::Size EMChatTextBubbleView::measureText(const std::string& text) {
    if (text.empty()) return {0, 0};
    // Each page of a conversation measures all of its rows again (the table's heights), and a
    // row's cell measures its text when it shows: a text once measured is looked up, not laid
    // out again.
    if (auto size = measuredTexts().find(text)) return *size;
    // Measured the way the label lays it out, so the label shows the same lines.
    const kit::Size size = textLabelFont().measure(text, kit::Size{kMaxTextWidth, 0}, textLabelLineBreakModel(), 0);
    measuredTexts().keep(text, size);
    return size;
}

void EMChatTextBubbleView::setModel(MessageModelPtr model) {
    EMChatBaseBubbleView::setModel(std::move(model));
    const std::string content = this->model() ? this->model()->content : std::string();
    urlMatches_ = findChatLinks(content);
    textLabel_->setText(content);
    highlightLinks();
    setNeedsLayout();
}

void EMChatTextBubbleView::layoutSubviews() { textLabel_->setFrame(contentFrame()); }

kit::Size EMChatTextBubbleView::sizeThatFits(kit::Size) const {
    const kit::Size text = measureText(model() ? model()->content : std::string());
    // The content frame takes 21 of the width (tail and margins); 3 more keep the last glyph clear of the edge.
    return {text.width + 24, std::max(40.0, text.height + 2 * kInnerMargin)};
}

double EMChatTextBubbleView::heightForBubbleWithObject(const MessageModelPtr& model) {
    return measureText(model ? model->content : std::string()).height + 2 * kInnerMargin;
}

void EMChatTextBubbleView::highlightLinks() {
    std::vector<kit::TextRun> runs;
    for (const auto& link : urlMatches_) {
        kit::TextRun run;
        run.start = link.byteStart;
        run.length = link.byteLength;
        run.color = kit::Color::blue();
        run.underline = true;
        runs.push_back(run);
    }
    textLabel_->setTextRuns(std::move(runs));
}

bool EMChatTextBubbleView::isIndexInRange(long index, long location, long length) {
    return index >= location && index < location + length;
}

long EMChatTextBubbleView::characterIndexAtPoint(kit::Point p) const {
    if (!bounds().contains(p)) return -1;
    const kit::Rect label = textLabel_->frame();
    if (!label.contains(p)) return -1;
    return textLabel_->characterAt({p.x - label.minX(), p.y - label.minY()});
}

void EMChatTextBubbleView::bubbleViewPressed(kit::GestureRecognizer& recognizer) {
    if (recognizer.state() != kit::GestureRecognized) return;
    const long index = characterIndexAtPoint(recognizer.locationInView(this));
    highlightLinks();
    if (index < 0) return;
    for (const auto& link : urlMatches_) {
        if (isIndexInRange(index, link.charStart, link.charLength)) {
            sendRouterEvent(kRouterEventTextURLTapEventName, {{kRouterEventURLKey, link.url}});
            return;
        }
    }
}
