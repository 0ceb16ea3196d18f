#pragma once
// A row of equal segments with titles; a tap on a segment selects it and sends
// value-changed (a momentary control does not keep the selection).

#include <string>
#include <vector>

#include "platform/kit/ui/Control.h"

namespace kit {

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;
    explicit SegmentedControl(std::vector<std::string> items = {}, const Rect& frame = Rect());

    int numberOfSegments() const { return int(items_.size()); }
    std::string titleForSegment(int index) const;
    void setTitle(const std::string& title, int index);
    void insertSegment(const std::string& title, int index);
    void removeAllSegments();
    int selectedSegmentIndex() const { return selected_; }
    // Does not send value-changed (as on the phone).
    void setSelectedSegmentIndex(int index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool m) { momentary_ = m; }
    // The segment under x, or kNoSegment.
    int segmentAt(Point p) const;

    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& rect) override;

protected:
    void didTouchUpInside(Point location) override;

private:
    std::vector<std::string> items_;
    int selected_ = kNoSegment;
    bool momentary_ = false;
};

}  // namespace kit
