#pragma once
// Picks a date on wheels in local time: month-day with weekday, hour and
// minute (date and time), year, month and day (date), or hour and minute
// (time). A tap above the middle row of a wheel turns it back one step, below
// it on one step; minutes and hours wrap within the hour and the day as real
// wheels do, days and years move the whole date. A turn sends value-changed;
// setting the date from code sends nothing.

#include <string>
#include <vector>

#include "platform/kit/runtime/Date.h"
#include "platform/kit/ui/Control.h"

namespace kit {

enum class DatePickerMode { Time = 0, Date = 1, DateAndTime = 2 };

class DatePicker : public Control {
public:
    static constexpr double kHeight = 216;
    static constexpr double kRowHeight = 36;

    explicit DatePicker(const Rect& frame = Rect(0, 0, 320, kHeight));

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode m) { mode_ = m; setNeedsDisplay(); }
    Date date() const { return date_; }
    void setDate(Date d, bool animated = false);

    // ---- the wheels
    int numberOfWheels() const;
    // What a wheel shows in its middle row (offset 0) and the rows above (-1) and below (+1).
    std::string wheelText(int wheel, int offset = 0) const;
    // Turns a wheel by steps (negative: back), as a finger would; false for a bad wheel.
    bool turnWheel(int wheel, int steps);
    // The wheel at x (in bounds coordinates), -1 for none.
    int wheelAt(double x) const;

    void draw(Painter& painter, const Rect& rect) override;

protected:
    void didTouchUpInside(Point location) override;

private:
    enum class Wheel { MonthDay, Year, Month, Day, Hour, Minute };
    std::vector<Wheel> wheels() const;
    std::vector<double> wheelWidths() const;
    Date turned(Wheel w, int steps) const;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    Date date_;
};

}  // namespace kit
