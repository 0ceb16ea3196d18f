/*
 * Keeps a single date and derives the wheels from it: each row's text is the date that turning its
 * wheel by that many steps would give. A tap becomes a wheel and a step count, turnWheel replaces
 * the date through turned, and ValueChanged goes out once the new date is in place. Setting the
 * date from code sends no event.
 */
#include "platform/kit/ui/DatePicker.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/kit/ui/Animation.h"

namespace kit {

namespace {

std::tm localOf(Date d) {
    // Floor, not truncation, so times before 1970 work with the fraction kept apart: -0.5 splits
    // into -1 and 0.5, which add up again in dateOf.
    const std::time_t t = static_cast<std::time_t>(std::floor(d.secondsSince1970));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

Date dateOf(std::tm tm, double fraction) {
    // Lets mktime decide on summer time for the new date; the flag of the old date could shift the
    // hour by one.
    tm.tm_isdst = -1;
    return Date{double(std::mktime(&tm)) + fraction};
}

int daysInMonth(int year, int month0) {
    std::tm tm{};
    tm.tm_year = year;
    // Day 0 of the following month is normalised by mktime to the last day of this one: year 124
    // and month0 1 give 29 February 2024. The year counts from 1900, and noon stays clear of clock
    // changes around midnight.
    tm.tm_mon = month0 + 1;
    tm.tm_mday = 0;  // the last day of month0
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    return tm.tm_mday;
}

// The second modulo brings negative values back into range: wrap(-1, 12) is 11. The count must not
// be zero.
int wrap(int value, int count) { return ((value % count) + count) % count; }

const char* const kWeekdays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};

std::string twoDigits(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

DatePicker::DatePicker(const Rect& frame) : Control(frame), date_(Date::now()) { setBackgroundColor(Color::white()); }

void DatePicker::setDate(Date d, bool animated) {
    AnimationLog::record("DatePicker.setDate", animated, animated ? 0.3 : 0);
    date_ = d;
    setNeedsDisplay();
}

std::vector<DatePicker::Wheel> DatePicker::wheels() const {
    switch (mode_) {
    case DatePickerMode::Time: return {Wheel::Hour, Wheel::Minute};
    case DatePickerMode::Date: return {Wheel::Year, Wheel::Month, Wheel::Day};
    case DatePickerMode::DateAndTime: return {Wheel::MonthDay, Wheel::Hour, Wheel::Minute};
    }
    return {};
}

// Must list as many widths as wheels() lists wheels for the same mode, in the same order, as
// wheelAt's index is used for both.
std::vector<double> DatePicker::wheelWidths() const {
    const double w = bounds().width();
    switch (mode_) {
    case DatePickerMode::DateAndTime: return {w * 0.5, w * 0.25, w * 0.25};
    case DatePickerMode::Date: return {w * 0.4, w * 0.3, w * 0.3};
    case DatePickerMode::Time: return {w * 0.5, w * 0.5};
    }
    return {};
}

int DatePicker::numberOfWheels() const { return int(wheels().size()); }

int DatePicker::wheelAt(double x) const {
    double left = bounds().minX();
    const auto widths = wheelWidths();
    for (size_t i = 0; i < widths.size(); ++i) {
        // The right edge belongs to the next wheel, so no x matches two. A touch released in the
        // slop beside the picker gives -1 and is ignored.
        if (x >= left && x < left + widths[i]) return int(i);
        left += widths[i];
    }
    return -1;
}

Date DatePicker::turned(Wheel w, int steps) const {
    std::tm tm = localOf(date_);
    const double fraction = date_.secondsSince1970 - std::floor(date_.secondsSince1970);
    switch (w) {
    // Not wrapped: mktime carries 32 January into 1 February, and across a year's end too.
    case Wheel::MonthDay: tm.tm_mday += steps; break;
    case Wheel::Year: {
        tm.tm_year += steps;
        // Without the limit, 29 February 2024 turned one year on would roll over to 1 March 2025
        // instead of 28 February.
        tm.tm_mday = std::min(tm.tm_mday, daysInMonth(tm.tm_year, tm.tm_mon));
        break;
    }
    case Wheel::Month: {
        // The month wraps within its year: December plus one is January of the same year. 31
        // January plus one is then limited to the last day of February.
        tm.tm_mon = wrap(tm.tm_mon + steps, 12);
        tm.tm_mday = std::min(tm.tm_mday, daysInMonth(tm.tm_year, tm.tm_mon));
        break;
    }
    // Shifted to a zero base for wrapping: in a month of 31 days, the 31st plus one gives 1 +
    // wrap(31, 31) = 1.
    case Wheel::Day: tm.tm_mday = 1 + wrap(tm.tm_mday - 1 + steps, daysInMonth(tm.tm_year, tm.tm_mon)); break;
    case Wheel::Hour: tm.tm_hour = wrap(tm.tm_hour + steps, 24); break;
    case Wheel::Minute: tm.tm_min = wrap(tm.tm_min + steps, 60); break;
    }
    return dateOf(tm, fraction);
}

bool DatePicker::turnWheel(int wheel, int steps) {
    const auto ws = wheels();
    if (wheel < 0 || wheel >= int(ws.size())) return false;
    // A valid wheel with nothing to turn counts as success but sends no event.
    if (steps == 0) return true;
    date_ = turned(ws[size_t(wheel)], steps);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
    return true;
}

std::string DatePicker::wheelText(int wheel, int offset) const {
    const auto ws = wheels();
    if (wheel < 0 || wheel >= int(ws.size())) return "";
    const std::tm tm = localOf(offset == 0 ? date_ : turned(ws[size_t(wheel)], offset));
    switch (ws[size_t(wheel)]) {
    case Wheel::MonthDay:
        return std::to_string(tm.tm_mon + 1) + "月" + std::to_string(tm.tm_mday) + "日 " + kWeekdays[tm.tm_wday];
    case Wheel::Year: return std::to_string(tm.tm_year + 1900) + "年";
    case Wheel::Month: return std::to_string(tm.tm_mon + 1) + "月";
    case Wheel::Day: return std::to_string(tm.tm_mday) + "日";
    case Wheel::Hour: return twoDigits(tm.tm_hour);
    case Wheel::Minute: return twoDigits(tm.tm_min);
    }
    return "";
}

void DatePicker::didTouchUpInside(Point location) {
    const int wheel = wheelAt(location.x);
    if (wheel < 0) return;
    const double middle = bounds().midY();
    const double dy = location.y - middle;
    if (std::fabs(dy) < kRowHeight / 2) return;  // the middle row is already chosen
    // Below the middle is positive and moves to later values: a tap 1.4 rows down rounds to 1
    // step.
    turnWheel(wheel, int(std::round(dy / kRowHeight)));
}

void DatePicker::draw(Painter& p, const Rect& rect) {
    const double mid = rect.midY();
    const auto widths = wheelWidths();
    TextStyle style;
    style.font = Font::system(21);
    style.alignment = TextAlignment::Center;
    double left = rect.minX();
    // Only whole rows count: a height of five rows gives (2.5 - 0.5) = 2 on each side of the
    // middle.
    const int rowsEachSide = int(std::floor((rect.height() / 2 - kRowHeight / 2) / kRowHeight));
    for (size_t i = 0; i < widths.size(); ++i) {
        for (int off = -rowsEachSide; off <= rowsEachSide; ++off) {
            // Rows fade with distance: alpha 0.8 next to the middle, 0.6 two rows away.
            style.color = off == 0 ? Color::black() : Color::white(0.6, 1 - 0.2 * std::abs(off));
            p.drawText(wheelText(int(i), off), Rect(left, mid - kRowHeight / 2 + off * kRowHeight, widths[i], kRowHeight),
                       style, true);
        }
        left += widths[i];
    }
    // The lines around the chosen row.
    const Color line = Color::rgb255(200, 199, 204);
    p.fillRect(Rect(rect.minX(), mid - kRowHeight / 2, rect.width(), 0.5), line);
    p.fillRect(Rect(rect.minX(), mid + kRowHeight / 2, rect.width(), 0.5), line);
}

}  // namespace kit
