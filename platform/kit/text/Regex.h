#pragma once
// A regular expression over UTF-8 text, with ICU's syntax and classes: code
// point ranges such as "[一-龥]" and "\d" work on characters, not bytes.
// A pattern that does not compile makes a regex that matches nothing
// (isValid() tells). Text that is not valid UTF-8 never matches.
// Compiled once; matching is safe from several threads at a time.

#include <memory>
#include <string_view>

namespace kit {

class Regex {
public:
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(const Regex&) = default;
    Regex& operator=(const Regex&) = default;

    bool isValid() const { return pattern_ != nullptr; }
    // True when the whole text matches (the platform's "SELF MATCHES").
    bool matches(std::string_view text) const;
    // True when some part of the text matches.
    bool search(std::string_view text) const;

private:
    bool run(std::string_view text, bool whole) const;

    struct Pattern;
    std::shared_ptr<const Pattern> pattern_;
};

}  // namespace kit
