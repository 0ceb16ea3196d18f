/*
 * Turns the bytes of one HTTP/1.x reply into a status and a body, however the connection splits
 * them. feed() is a state machine: it gathers the header block and hands it to parseHead(), which
 * picks how the body is delimited, then it copies the body by length, by chunks, or until finish()
 * is called for the close. phase_ says what the next byte belongs to, while state_ leaves
 * Incomplete once, for Complete or Failed, and then stays. Failures go through fail(), which sets
 * state_ and drops the body.
 */
#include "platform/kit/net/HttpResponseParser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace kit {
namespace {

// A CR is stripped only at the tail, so a line cut at its LF loses its CR too.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool ContainsNoCase(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualsNoCase(hay.substr(i, needle.size()), needle)) return true;
    return false;
}

// A decimal count of at most 18 digits (no sign, no blanks inside).
bool ParseDecimal(std::string_view s, size_t& out) {
    // Eighteen digits reach at most 999999999999999999, which fits a 64-bit size_t, so the loop
    // needs no overflow check. An empty text is refused rather than read as 0.
    if (s.empty() || s.size() > 18) return false;
    size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<size_t>(c - '0');
    }
    out = v;
    return true;
}

// A chunk size: at most 8 hex digits, extensions after ";" ignored.
bool ParseChunkSize(std::string_view s, size_t& out) {
    // For "1a;name=x" only "1a" is kept, which gives 1 * 16 + 10 = 26.
    s = Trim(s.substr(0, s.find(';')));
    // Eight digits reach at most 4294967295, so v cannot wrap even where size_t has 32 bits.
    if (s.empty() || s.size() > 8) return false;
    size_t v = 0;
    for (char c : s) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                     ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                     ? c - 'A' + 10
                                                             : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<size_t>(d);
    }
    out = v;
    return true;
}

constexpr size_t kMaxLine = 256;  // a chunk-size line, or one trailer line

}  // namespace

HttpResponseParser::HttpResponseParser(size_t maxHeaderBytes, size_t maxBodyBytes)
    : maxHeader_(maxHeaderBytes), maxBody_(maxBodyBytes) {}

// Returns the new state so that feed() and finish() can fail and return in one statement. The
// partial body goes, so body() is empty after a failure.
HttpResponseParser::State HttpResponseParser::fail(const char* why) {
    state_ = State::Failed;
    error_ = why;
    body_.clear();
    body_.shrink_to_fit();
    return state_;
}

bool HttpResponseParser::appendBody(const char* data, size_t size) {
    // body_ never grows past maxBody_, so this subtraction cannot wrap, while a sum of the two
    // sizes could. With 10 bytes allowed and 8 held, 2 more pass and 3 fail.
    if (size > maxBody_ - body_.size()) {
        fail("reply body too large");
        return false;
    }
    body_.append(data, size);
    return true;
}

// Expects head_ to hold the status line and headers, each still ended by CRLF, without the blank
// line after them. When it returns false, fail() has already run; otherwise phase_ says how the
// body is read.
bool HttpResponseParser::parseHead() {
    std::string_view head(head_);
    size_t eol = head.find("\r\n");
    std::string_view statusLine = head.substr(0, eol);
    // "HTTP/1.x NNN[ reason]"
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ' ||
        (statusLine.size() > 12 && statusLine[12] != ' ')) {
        fail("malformed status line");
        return false;
    }
    int status = 0;
    // In "HTTP/1.1 200 OK" the digits stand at 9 to 11 and build up as 2, 20, 200.
    for (size_t i = 9; i < 12; ++i) {
        if (statusLine[i] < '0' || statusLine[i] > '9') {
            fail("malformed status line");
            return false;
        }
        status = status * 10 + (statusLine[i] - '0');
    }
    status_ = status;
    std::string_view rest = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
    while (!rest.empty()) {
        size_t end = rest.find("\r\n");
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        if (line.empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            fail("malformed header");
            return false;
        }
        std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            size_t n = 0;
            // A repeated Content-Length passes only if it gives the same number again; two
            // different lengths would leave the end of the body ambiguous.
            if (!ParseDecimal(value, n) || (hasLength_ && n != length_)) {
                fail("malformed Content-Length");
                return false;
            }
            if (n > maxBody_) {
                fail("reply body too large");
                return false;
            }
            hasLength_ = true;
            length_ = n;
        } else if (EqualsNoCase(name, "Transfer-Encoding") && ContainsNoCase(value, "chunked")) {
            chunked_ = true;
        }
    }
    // Replies with these statuses have no body, so they end with their headers whatever length or
    // coding was announced.
    if ((status_ >= 100 && status_ < 200) || status_ == 204 || status_ == 304) {
        phase_ = Phase::Done;
    } else if (chunked_) {
        // Chunked is tested before the length, so a reply that carries both headers is read by its
        // chunks.
        phase_ = Phase::ChunkSize;
    } else {
        phase_ = Phase::Body;
        // Without this an empty body would stay Incomplete until another byte came, since feed()
        // does nothing once its input is used up.
        if (hasLength_ && length_ == 0) phase_ = Phase::Done;
    }
    return true;
}

HttpResponseParser::State HttpResponseParser::feed(const char* data, size_t size) {
    size_t pos = 0;
    while (state_ == State::Incomplete && pos < size) {
        const char* p = data + pos;
        size_t left = size - pos;
        switch (phase_) {
        case Phase::Head: {
            size_t old = head_.size();
            size_t take = std::min(left, maxHeader_ - old);
            head_.append(p, take);
            // The blank line may be split between calls, so the search backs up 3 bytes, the most
            // of its 4 that earlier calls can have brought.
            size_t from = old >= 3 ? old - 3 : 0;
            size_t end = head_.find("\r\n\r\n", from);
            if (end == std::string::npos) {
                if (head_.size() >= maxHeader_) return fail("reply headers too large");
                pos += take;
                break;
            }
            // Counts only this call's bytes: with 10 held before and the match at 12, 12 + 4 - 10
            // = 6 are used, and the rest is left for the body.
            pos += end + 4 - old;
            head_.resize(end + 2);  // the last header line keeps its CRLF
            if (!parseHead()) return state_;
            head_.clear();
            head_.shrink_to_fit();
            break;
        }
        case Phase::Body: {
            // With a length, take stops at the body's end; without one, everything belongs to the
            // body until finish().
            size_t take = hasLength_ ? std::min(left, length_ - body_.size()) : left;
            if (!appendBody(p, take)) return state_;
            pos += take;
            if (hasLength_ && body_.size() == length_) phase_ = Phase::Done;
            break;
        }
        case Phase::ChunkSize:
        case Phase::ChunkEnd:
        case Phase::Trailers: {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', left));
            size_t take = nl ? static_cast<size_t>(nl - p) + 1 : left;
            // The limit includes the LF and is checked before the copy, so a line that never ends
            // cannot grow line_.
            if (line_.size() + take > kMaxLine) return fail("malformed chunk");
            line_.append(p, take);
            pos += take;
            // The unfinished line waits in line_ for the next call.
            if (!nl) break;
            std::string_view line = Trim(std::string_view(line_).substr(0, line_.size() - 1));
            if (phase_ == Phase::ChunkSize) {
                size_t n = 0;
                if (!ParseChunkSize(line, n)) return fail("malformed chunk");
                // The announced size is checked before its data arrives, so a chunk that cannot
                // fit fails at once.
                if (n > maxBody_ - body_.size()) return fail("reply body too large");
                chunkLeft_ = n;
                phase_ = n == 0 ? Phase::Trailers : Phase::ChunkData;
            } else if (phase_ == Phase::ChunkEnd) {
                // Chunk data must be followed directly by a line end; any other text means the
                // data did not match its size.
                if (!line.empty()) return fail("malformed chunk");
                phase_ = Phase::ChunkSize;
            } else if (line.empty()) {
                // Trailer lines before this blank one are read and dropped.
                phase_ = Phase::Done;
            }
            line_.clear();
            break;
        }
        case Phase::ChunkData: {
            size_t take = std::min(left, chunkLeft_);
            if (!appendBody(p, take)) return state_;
            chunkLeft_ -= take;
            pos += take;
            if (chunkLeft_ == 0) phase_ = Phase::ChunkEnd;
            break;
        }
        case Phase::Done:
            pos = size;
            break;
        }
        if (phase_ == Phase::Done) state_ = State::Complete;
    }
    if (state_ == State::Incomplete && phase_ == Phase::Done) state_ = State::Complete;
    return state_;
}

HttpResponseParser::State HttpResponseParser::finish() {
    if (state_ != State::Incomplete) return state_;
    // Without a length or chunks, the close is the only mark of the body's end, so it counts as
    // success even for an empty body.
    if (phase_ == Phase::Body && !hasLength_) {
        state_ = State::Complete;
        return state_;
    }
    return fail("connection closed before the end of the reply");
}

}  // namespace kit
