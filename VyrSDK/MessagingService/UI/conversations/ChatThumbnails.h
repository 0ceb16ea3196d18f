#pragma once
// The pictures of the chat's image and video bubbles. A thumbnail file comes
// from the other side and may be anything; a bubble shows it at most
// kMaxImageEdge points wide. So each file is decoded off the main thread, one
// at a time, to at most kMaxSide pixels on its longer side (a PNG or a
// progressive JPEG far larger than that is refused unread), and the pictures are
// kept in a cache bounded in bytes, the least recently asked for going first. A row shows nothing in its
// bubble until the answer comes; the bubble's size never depends on it.
//
// Threads: every call on the main thread; the decoding runs on the cache's own
// serial queue and its answers come back through the main queue.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/graphics/Image.h"

class ChatThumbnails {
public:
    using Picture = std::shared_ptr<kit::Image>;
    using Answer = std::function<void(const Picture&)>;
    // The bubble's longest picture edge (120 points) at three pixels a point.
    static constexpr int kMaxSide = 360;
    static constexpr size_t kByteLimit = 24u << 20;

    // The one cache the bubbles use.
    static ChatThumbnails& shared();

    explicit ChatThumbnails(size_t byteLimit = kByteLimit, int maxSide = kMaxSide);
    ~ChatThumbnails();
    ChatThumbnails(const ChatThumbnails&) = delete;
    ChatThumbnails& operator=(const ChatThumbnails&) = delete;

    // The kept answer for a file: its picture, or nullptr for a file that is no picture (or one
    // far larger than a thumbnail); nothing while none is kept. Counts as a use.
    std::optional<Picture> cached(const std::string& path);
    // Decodes the file unless an answer is kept or on its way; `answer` runs on the main queue
    // once it is there (a kept one included), never inside this call.
    void load(const std::string& path, Answer answer);

    // What the kept pictures cost: their pixels and the painting surface made from them.
    size_t bytes() const;
    size_t byteLimit() const;
    size_t count() const;
    // No decoding waiting or running, and no answer still to hand out.
    bool idle() const;
    // Forgets every kept answer (decodes on their way still answer).
    void clear();

    static size_t costOf(const Picture& picture);

private:
    struct State;
    std::shared_ptr<State> state_;
};
