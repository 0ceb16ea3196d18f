/*
 * Compiles a pattern once, in the constructor, and makes a new ICU matcher for each run, so what
 * callers and copies share is the compiled pattern alone. Invalid UTF-8 and ICU errors end as a
 * false result, not an exception.
 */
#include "platform/kit/text/Regex.h"

#include <unicode/regex.h>

#include "platform/kit/text/Encoding.h"

namespace kit {

struct Regex::Pattern {
    std::unique_ptr<icu::RegexPattern> icu;
};

namespace {
icu::UnicodeString toUnicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}
}  // namespace

Regex::Regex(std::string_view pattern) {
    // ICU's conversion turns malformed bytes into U+FFFD, so without this check a broken pattern
    // would compile into a different one.
    if (!isValidUtf8(pattern)) return;
    UErrorCode status = U_ZERO_ERROR;
    UParseError error;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(toUnicode(pattern), 0, error, status));
    if (U_FAILURE(status) || !compiled) return;
    auto p = std::make_shared<Pattern>();
    p->icu = std::move(compiled);
    pattern_ = std::move(p);
}

Regex::~Regex() = default;

bool Regex::matches(std::string_view text) const { return run(text, true); }

bool Regex::search(std::string_view text) const { return run(text, false); }

bool Regex::run(std::string_view text, bool whole) const {
    if (!pattern_ || !isValidUtf8(text)) return false;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string without copying it, so it must be a named local that
    // outlives m.
    icu::UnicodeString input = toUnicode(text);
    std::unique_ptr<icu::RegexMatcher> m(pattern_->icu->matcher(input, status));
    if (U_FAILURE(status)) return false;
    bool found = whole ? m->matches(status) : m->find(status);
    return U_SUCCESS(status) && found;
}

}  // namespace kit
