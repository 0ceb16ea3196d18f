/*
 * Scans a text once from left to right for web addresses and mail addresses and returns them in
 * text order, without overlaps. At each position the web test runs first, so an '@' inside a web
 * address is consumed with it; an '@' reached on its own is widened to both sides into a mail
 * address. Matching works on bytes, and a second pass over the finished list turns the byte ranges
 * into character positions.
 */
#include "VyrSDK/MessagingService/UI/conversations/ChatLinks.h"

#include <cstring>

namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isAddressChar(char c) {
    // strchr also finds the terminating zero of its list, so a zero byte must be ruled out first.
    // Bytes of non-ASCII characters are not in the list, so such a character ends an address even
    // without a space.
    return isAsciiAlnum(c) || (c != 0 && std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr);
}

bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
    const size_t n = std::strlen(prefix);
    // Needs at <= text.size(), or the unsigned subtraction wraps. The prefix must be given in
    // lower case, since only the text is folded.
    if (text.size() - at < n) return false;
    for (size_t k = 0; k < n; ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[k]) return false;
    }
    return true;
}

// Sentence punctuation after an address belongs to the sentence; a closing
// bracket stays when the address opened it.
size_t trimEnd(const std::string& text, size_t start, size_t end) {
    while (end > start) {
        const char c = text[end - 1];
        if (std::strchr(".,;:!?'\"", c) != nullptr) {
            --end;
            continue;
        }
        if (c == ')' || c == ']') {
            const char open = c == ')' ? '(' : '[';
            long depth = 0;
            for (size_t k = start; k < end; ++k) depth += text[k] == open ? 1 : text[k] == c ? -1 : 0;
            if (depth < 0) {
                --end;
                continue;
            }
        }
        break;
    }
    return end;
}

// The end of a web address starting at `at`, or `at` when none starts there.
size_t webAddressEnd(const std::string& text, size_t at, std::string& prefix) {
    // An address must not begin in the middle of a word, host name or mail address.
    if (at > 0 && (isAsciiAlnum(text[at - 1]) || text[at - 1] == '.' || text[at - 1] == '@')) return at;
    size_t hostStart;
    if (startsWithNoCase(text, at, "https://")) {
        hostStart = at + 8;
        prefix.clear();
    } else if (startsWithNoCase(text, at, "http://")) {
        hostStart = at + 7;
        prefix.clear();
    } else if (startsWithNoCase(text, at, "www.")) {
        hostStart = at + 4;
        prefix = "http://";
    } else {
        return at;
    }
    size_t end = hostStart;
    while (end < text.size() && isAddressChar(text[end])) ++end;
    end = trimEnd(text, at, end);
    if (end <= hostStart || !isAsciiAlnum(text[hostStart])) return at;
    return end;
}

bool isLocalPartChar(char c) { return isAsciiAlnum(c) || (c != 0 && std::strchr("._%+-", c) != nullptr); }
bool isDomainChar(char c) { return isAsciiAlnum(c) || c == '.' || c == '-'; }

}  // namespace

std::vector<ChatLink> findChatLinks(const std::string& text) {
    std::vector<ChatLink> links;
    size_t lastEnd = 0;
    auto add = [&](size_t start, size_t end, std::string url) {
        ChatLink link;
        link.byteStart = start;
        link.byteLength = end - start;
        link.url = std::move(url);
        links.push_back(std::move(link));
        lastEnd = end;
    };
    for (size_t i = 0; i < text.size();) {
        std::string prefix;
        if (size_t end = webAddressEnd(text, i, prefix); end > i) {
            std::string url = prefix + text.substr(i, end - i);
            // The scheme in lower case, as an opener compares it.
            for (size_t k = 0; k < url.size() && url[k] != ':'; ++k)
                if (url[k] >= 'A' && url[k] <= 'Z') url[k] = char(url[k] - 'A' + 'a');
            add(i, end, std::move(url));
            i = end;
            continue;
        }
        if (text[i] == '@') {
            // Stopping at lastEnd keeps a mail address from overlapping the link before it.
            size_t start = i;
            while (start > lastEnd && isLocalPartChar(text[start - 1])) --start;
            while (start < i && text[start] == '.') ++start;
            size_t end = i + 1;
            while (end < text.size() && isDomainChar(text[end])) ++end;
            while (end > i + 1 && (text[end - 1] == '.' || text[end - 1] == '-')) --end;
            const std::string domain = text.substr(i + 1, end - i - 1);
            const size_t dot = domain.rfind('.');
            bool topLevelOk = dot != std::string::npos && dot > 0 && domain.size() - dot > 2;
            for (size_t k = dot == std::string::npos ? domain.size() : dot + 1; topLevelOk && k < domain.size(); ++k)
                topLevelOk = (domain[k] >= 'a' && domain[k] <= 'z') || (domain[k] >= 'A' && domain[k] <= 'Z');
            if (start < i && topLevelOk && isAsciiAlnum(domain[0])) {
                add(start, end, "mailto:" + text.substr(start, end - start));
                i = end;
                continue;
            }
        }
        ++i;
    }
    // Character positions, counted once over the text.
    size_t byte = 0;
    long chars = 0;
    auto advanceTo = [&](size_t target) {
        for (; byte < target && byte < text.size(); ++byte)
            if ((static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80) ++chars;
    };
    for (auto& link : links) {
        advanceTo(link.byteStart);
        link.charStart = chars;
        advanceTo(link.byteStart + link.byteLength);
        link.charLength = chars - link.charStart;
    }
    return links;
}
