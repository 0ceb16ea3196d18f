#pragma once
// Reads one HTTP/1.x response from the bytes of a connection, as they come.
// Everything is bounded: the status line and headers together, and the body
// (by Content-Length, by chunks, or up to the peer's close). A response past a
// bound fails at once, before its bytes are kept, so a hostile or endless reply
// costs at most the bounds.

#include <cstddef>
#include <string>

namespace kit {

class HttpResponseParser {
public:
    enum class State { Incomplete, Complete, Failed };

    static constexpr size_t kDefaultMaxHeaderBytes = 16 * 1024;
    static constexpr size_t kDefaultMaxBodyBytes = 1024 * 1024;

    explicit HttpResponseParser(size_t maxHeaderBytes = kDefaultMaxHeaderBytes,
                                size_t maxBodyBytes = kDefaultMaxBodyBytes);

    // Takes the next bytes; bytes after a complete response are ignored.
    State feed(const char* data, size_t size);
    // The peer closed: completes a body that runs to the close, fails anything
    // else still incomplete.
    State finish();

    State state() const { return state_; }
    int status() const { return status_; }
    const std::string& body() const { return body_; }
    // Why it failed (empty otherwise).
    const std::string& error() const { return error_; }

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };
    State fail(const char* why);
    bool parseHead();
    bool appendBody(const char* data, size_t size);

    size_t maxHeader_;
    size_t maxBody_;
    State state_ = State::Incomplete;
    Phase phase_ = Phase::Head;
    std::string head_;   // status line and headers while they come
    std::string line_;   // a chunk-size or trailer line while it comes
    std::string body_;
    std::string error_;
    int status_ = 0;
    bool chunked_ = false;
    bool hasLength_ = false;
    size_t length_ = 0;     // Content-Length
    size_t chunkLeft_ = 0;  // bytes left in the current chunk
};

}  // namespace kit
