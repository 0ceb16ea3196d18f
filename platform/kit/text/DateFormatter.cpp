/*
 * Wraps ICU's SimpleDateFormat behind a mutex so that one formatter can serve several threads.
 * Setting a pattern builds the ICU object, which formatting and parsing then reuse; a pattern that
 * cannot be built leaves a null pointer, and the methods answer with empty text or no date. The
 * static helpers keep per-thread caches, emptied at the next call after the default locale (or,
 * for format(), the time zone) has changed.
 */
#include "platform/kit/text/DateFormatter.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <mutex>

#include "platform/kit/text/Encoding.h"

namespace kit {

namespace {
std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}
}  // namespace

struct DateFormatter::Impl {
    mutable std::mutex mutex;  // ICU formatters keep parse state: one user at a time
    std::string format;
    std::unique_ptr<icu::SimpleDateFormat> icu;  // null for the empty or an invalid pattern

    // Runs with the mutex held, or in a constructor before the object is shared. The old formatter
    // goes first, so a failed build leaves none instead of one for the previous pattern.
    void build() {
        icu.reset();
        if (format.empty() || !isValidUtf8(format)) return;
        UErrorCode status = U_ZERO_ERROR;
        auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(format), icu::Locale::getDefault(),
                                                         status);
        if (U_FAILURE(status)) return;
        // The formatter takes ownership of the zone and keeps it: a later change of the default
        // shows only after the next build.
        f->adoptTimeZone(icu::TimeZone::createDefault());
        // Without this, 30 February 2023 would roll over to 2 March instead of failing to parse.
        f->setLenient(false);
        icu = std::move(f);
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}

DateFormatter::DateFormatter(std::string format) : impl_(std::make_unique<Impl>()) {
    impl_->format = std::move(format);
    impl_->build();
}

DateFormatter::DateFormatter(const DateFormatter& other) : impl_(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(other.impl_->mutex);
    impl_->format = other.impl_->format;
    // Cloned, not rebuilt, so the copy keeps the source's locale and time zone even if the
    // defaults have changed since.
    if (other.impl_->icu) impl_->icu.reset(other.impl_->icu->clone());
}

DateFormatter& DateFormatter::operator=(const DateFormatter& other) {
    if (this != &other) {
        // The source's lock is released before this object's is taken, so two threads assigning a
        // pair of formatters to each other cannot deadlock.
        DateFormatter copy(other);
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->format = std::move(copy.impl_->format);
        impl_->icu = std::move(copy.impl_->icu);
    }
    return *this;
}

DateFormatter::~DateFormatter() = default;

DateFormatter DateFormatter::defaultFormatter() { return DateFormatter("yyyy-MM-dd HH:mm:ss"); }

std::string DateFormatter::dateFormat() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->format;
}

void DateFormatter::setDateFormat(std::string format) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->format = std::move(format);
    impl_->build();
}

std::string DateFormatter::stringFromDate(Date date) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->icu || !std::isfinite(date.secondsSince1970)) return {};
    icu::UnicodeString out;
    // Whole milliseconds, rounded down, so 12:00:00.999 stays in its second.
    impl_->icu->format(std::floor(date.secondsSince1970 * 1000.0), out);
    return toUtf8(out);
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
    // Checked first because fromUTF8 would quietly turn malformed bytes into U+FFFD.
    if (!isValidUtf8(text)) return std::nullopt;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->icu) return std::nullopt;
    auto input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::ParsePosition pos(0);
    UDate when = impl_->icu->parse(input, pos);
    // ICU is content with a matching prefix, so the end position is compared too: "2024-01-02
    // 03:04:05x" stops at 19 of 20 and is refused.
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    return Date{when / 1000.0};
}

namespace {

// What a formatter made now depends on besides its pattern: the default locale and time zone.
std::string currentDefaults() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    if (zone) zone->getID(id);
    return std::string(icu::Locale::getDefault().getName()) + '\n' + toUtf8(id);
}

}  // namespace

std::string DateFormatter::format(Date date, const std::string& pattern) {
    thread_local std::map<std::string, DateFormatter> kept;
    thread_local std::string keptFor;
    const std::string defaults = currentDefaults();
    if (defaults != keptFor) {
        kept.clear();
        keptFor = defaults;
    }
    auto it = kept.find(pattern);
    if (it == kept.end()) {
        // A seventeenth pattern empties the whole cache, which bounds it without tracking use.
        if (kept.size() >= 16) kept.clear();
        // An invalid pattern is kept as well, as a formatter that gives empty text.
        it = kept.emplace(pattern, DateFormatter(pattern)).first;
    }
    return it->second.stringFromDate(date);
}

std::string DateFormatter::dateFormatFromTemplate(std::string_view skeleton) {
    // A pattern generator is costly to make and the answer depends on the locale alone: each
    // thread keeps the answers for the locale of the moment.
    thread_local std::map<std::string, std::string, std::less<>> kept;
    thread_local std::string keptFor;
    const std::string locale = icu::Locale::getDefault().getName();
    if (locale != keptFor) {
        kept.clear();
        keptFor = locale;
    }
    // The transparent std::less<> lets the string_view be looked up without building a string.
    if (auto it = kept.find(skeleton); it != kept.end()) return it->second;
    std::string pattern = bestPattern(skeleton);
    // Unlike in format(), a full cache stays as it is, and further skeletons are worked out on
    // each call.
    if (kept.size() < 16) kept.emplace(std::string(skeleton), pattern);
    return pattern;
}

std::string DateFormatter::bestPattern(std::string_view skeleton) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status)) return {};
    auto pattern = generator->getBestPattern(
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))), status);
    return U_SUCCESS(status) ? toUtf8(pattern) : std::string();
}

void DateFormatter::setDefaultLocale(const std::string& identifier) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(identifier.c_str()), status);
}

}  // namespace kit
