#pragma once
// printf-style formatting with "%@", type-safe: every argument arrives as a
// FormatArg that knows its own type, so a specifier never reads memory of the
// wrong kind.
//
//   kit::format("%@:%d", name, 7)     kit::format("%.0f分钟前", minutes)
//
// Specifiers: %@ (description of any argument), %s, %d %i %u %x %X %o %c
// (length modifiers h hh l ll q z t j are accepted and ignored: integers are
// 64-bit), %f %F %e %E %g %G (C rounding), with flags, width and precision,
// and %%.
// A specifier whose argument has another type converts it the way a cast would:
// bool -> 0/1, integer <-> real (truncating, saturating), text -> 0 for numbers,
// any value -> its description for %@ and %s. A missing argument prints nothing;
// extra arguments are ignored. An unknown specifier is copied as written.
// Descriptions: text as is, numbers in decimal, a null value "<null>", an absent
// one (nullptr, std::nullopt) "(null)".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/kit/runtime/Value.h"

namespace kit {

class FormatArg {
public:
    enum class Kind { Absent, Bool, Signed, Unsigned, Real, Text, Value };

    FormatArg(std::nullptr_t) {}
    FormatArg(std::nullopt_t) {}
    FormatArg(bool b) : kind_(Kind::Bool), i_(b ? 1 : 0) {}
    FormatArg(const char* s) : kind_(s ? Kind::Text : Kind::Absent), text_(s ? s : "") {}
    FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    FormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
    // A view of the caller's string itself (a conditional of string and "" would view a temporary copy).
    FormatArg(const std::optional<std::string>& s)
        : kind_(s ? Kind::Text : Kind::Absent), text_(s ? std::string_view(*s) : std::string_view()) {}
    FormatArg(const kit::Value& v) : kind_(Kind::Value), value_(&v) {}
    FormatArg(const kit::Value* v) : kind_(v ? Kind::Value : Kind::Absent), value_(v) {}
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    FormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            i_ = v;
        } else {
            kind_ = Kind::Unsigned;
            u_ = v;
        }
    }
    template <typename T>
        requires std::is_floating_point_v<T>
    FormatArg(T v) : kind_(Kind::Real), d_(static_cast<double>(v)) {}

    Kind kind() const { return kind_; }
    // The argument read as each family of specifier would read it.
    int64_t asSigned() const;
    uint64_t asUnsigned() const;
    double asReal() const;
    std::string description() const;

private:
    Kind kind_ = Kind::Absent;
    int64_t i_ = 0;
    uint64_t u_ = 0;
    double d_ = 0;
    std::string_view text_;            // the caller's text lives until format() returns
    const kit::Value* value_ = nullptr;
};

std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(fmt, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatArgs(fmt, list);
    }
}

}  // namespace kit
