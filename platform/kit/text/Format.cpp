/*
 * Expands printf-style patterns from arguments that carry their own type. formatArgs copies plain
 * text, has each '%' parsed into a Specifier, and reads the next argument through the accessor
 * that suits the conversion. Numbers then go to snprintf with a pattern rebuilt from the parsed
 * pieces, while text is cut and padded here. As the value is converted to the type the rebuilt
 * pattern names, the caller's pattern never decides how memory is read.
 */
#include "platform/kit/text/Format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kit {
namespace {

// Casting a double outside the int64_t range is undefined, hence the tests first. The upper
// literal rounds to 2^63 as a double, so >= catches the first value that does not fit.
int64_t saturatingCast(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// Seventeen digits always read back exactly but can look clumsy: 0.1 would print as
// 0.10000000000000001, while precision 1 already gives "0.1". NaN equals nothing, itself included,
// so it falls through to the first text.
std::string realDescription(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // The shortest text that reads back as the same number, as NSNumber prints it.
    for (int precision = 1; precision < 17; ++precision) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", precision, d);
        if (std::strtod(shorter, nullptr) == d) return shorter;
    }
    return buf;
}

std::string valueDescription(const kit::Value& v) {
    switch (v.kind()) {
        case kit::Value::Kind::Null: return "<null>";
        case kit::Value::Kind::Bool: return v.asBool() ? "1" : "0";
        case kit::Value::Kind::Integer: return std::to_string(v.asInteger());
        case kit::Value::Kind::Real: return realDescription(v.asReal());
        case kit::Value::Kind::Text: return v.asText();
        default: return v.debugString();
    }
}

// One parsed conversion: "%" flags width .precision length conversion.
struct Specifier {
    std::string flags;
    std::string width;
    std::string precision;  // with its '.', empty when none
    char conversion = 0;
};

// Parses the specifier that starts after a '%' at fmt[i]; returns the index
// after it, or npos when it is not a specifier we know.
size_t parseSpecifier(std::string_view fmt, size_t i, Specifier& conv) {
    auto isFlag = [](char c) { return c == '-' || c == '+' || c == ' ' || c == '0' || c == '#'; };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < fmt.size() && isFlag(fmt[i])) conv.flags += fmt[i++];
    while (i < fmt.size() && isDigit(fmt[i]) && conv.width.size() < 4) conv.width += fmt[i++];
    if (i < fmt.size() && fmt[i] == '.') {
        // Width and precision take at most four digits each, which bounds the output. In "%12345d"
        // the 5 stands where a conversion should, so it is no specifier.
        conv.precision.push_back('.');
        ++i;
        while (i < fmt.size() && isDigit(fmt[i]) && conv.precision.size() < 5) conv.precision += fmt[i++];
    }
    while (i < fmt.size() && std::string_view("hlqztjL").find(fmt[i]) != std::string_view::npos) ++i;
    // Length letters were skipped without being stored; cFormat gets the length that fits the type
    // actually passed.
    if (i >= fmt.size()) return std::string_view::npos;
    char c = fmt[i];
    if (std::string_view("@sdiuxXocfFeEgG%").find(c) == std::string_view::npos) return std::string_view::npos;
    conv.conversion = c;
    return i + 1;
}

// The type of value must match length and conversion: long long types with "ll", int for 'c',
// double for the real conversions.
std::string cFormat(const Specifier& conv, const char* length, char conversion, auto value) {
    std::string f = "%" + conv.flags + conv.width + conv.precision + length + conversion;
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, f.c_str(), value);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, n);
    // snprintf returned the full length, so a result of 128 characters or more is formatted again
    // with exact room plus the closing NUL.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), f.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

// Cuts first, then pads, counting bytes: "%5.2s" with "abc" gives three spaces and "ab". Of the
// flags only '-' matters, putting the spaces after the text.
std::string padText(const Specifier& conv, std::string text) {
    if (conv.precision.size() > 1) {
        size_t max = std::stoul(conv.precision.substr(1));
        if (text.size() > max) text.resize(max);
    }
    size_t width = conv.width.empty() ? 0 : std::stoul(conv.width);
    if (text.size() < width) {
        std::string pad(width - text.size(), ' ');
        text = conv.flags.find('-') != std::string::npos ? text + pad : pad + text;
    }
    return text;
}

}  // namespace

int64_t FormatArg::asSigned() const {
    switch (kind_) {
        case Kind::Bool:
        case Kind::Signed: return i_;
        case Kind::Unsigned: return static_cast<int64_t>(u_);
        case Kind::Real: return saturatingCast(d_);
        case Kind::Value: return value_->asInteger(0);
        default: return 0;
    }
}

// Other kinds pass through asSigned, so -1 becomes 18446744073709551615 and a huge real stops at
// the signed maximum.
uint64_t FormatArg::asUnsigned() const {
    return kind_ == Kind::Unsigned ? u_ : static_cast<uint64_t>(asSigned());
}

double FormatArg::asReal() const {
    switch (kind_) {
        case Kind::Bool:
        case Kind::Signed: return static_cast<double>(i_);
        case Kind::Unsigned: return static_cast<double>(u_);
        case Kind::Real: return d_;
        case Kind::Value: return value_->asReal(0);
        default: return 0;
    }
}

std::string FormatArg::description() const {
    switch (kind_) {
        case Kind::Absent: return "(null)";
        case Kind::Bool:
        case Kind::Signed: return std::to_string(i_);
        case Kind::Unsigned: return std::to_string(u_);
        case Kind::Real: return realDescription(d_);
        case Kind::Text: return std::string(text_);
        case Kind::Value: return valueDescription(*value_);
    }
    return {};
}

std::string formatArgs(std::string_view fmt, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(fmt.size() + 16 * args.size());
    size_t next = 0;  // next argument
    size_t i = 0;
    while (i < fmt.size()) {
        size_t pct = fmt.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(fmt.substr(i));
            break;
        }
        out.append(fmt.substr(i, pct - i));
        Specifier conv;
        size_t end = parseSpecifier(fmt, pct + 1, conv);
        if (end == std::string_view::npos) {
            // Only the '%' is written and no argument is used up; scanning resumes right after it,
            // so the rest of "%y" follows as plain text.
            out += '%';
            i = pct + 1;
            continue;
        }
        i = end;
        if (conv.conversion == '%') {
            out += '%';
            continue;
        }
        // The specifier vanishes, width and all, when the arguments have run out. "%%" was handled
        // above and needs none.
        if (next >= args.size()) continue;
        const FormatArg& arg = args[next++];
        switch (conv.conversion) {
            case '@':
            case 's': out += padText(conv, arg.description()); break;
            case 'd':
            case 'i': out += cFormat(conv, "ll", 'd', static_cast<long long>(arg.asSigned())); break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                out += cFormat(conv, "ll", conv.conversion, static_cast<unsigned long long>(arg.asUnsigned()));
                break;
            case 'c': {
                // Keeps the low byte alone: 321 prints as 'A' (65).
                auto c = static_cast<unsigned char>(arg.asSigned());
                if (c != 0) out += cFormat(conv, "", 'c', static_cast<int>(c));  // a NUL would cut C texts short
                break;
            }
            // parseSpecifier lets through no other letters, so only the real conversions f, e, g
            // and their capitals arrive here.
            default: out += cFormat(conv, "", conv.conversion, arg.asReal()); break;
        }
    }
    return out;
}

}  // namespace kit
