#pragma once
// Web and mail links found in a message's text. The text comes from other
// users, so only these two kinds are recognised: a link is later handed to an
// opener, and nothing else (file paths, custom schemes) may reach it.

#include <string>
#include <vector>

struct ChatLink {
    size_t byteStart = 0, byteLength = 0;  // in the UTF-8 text
    long charStart = 0, charLength = 0;    // in characters, as the label's hit test counts
    // The scheme in lower case; "http://…" for a bare "www." host, "mailto:…" for an address.
    std::string url;
};

// The links of `text` in text order: "http://" and "https://" addresses, hosts
// starting with "www.", and mail addresses. Trailing sentence punctuation is not
// part of a link; a link ends at white space or at the first character that
// cannot stand in an address (non-ASCII text written right after it).
std::vector<ChatLink> findChatLinks(const std::string& text);
