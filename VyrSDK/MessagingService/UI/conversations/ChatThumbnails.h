#pragma once
// The pictures of the chat's image and video bubbles. A thumbnail file comes
// from the other side and may be anything; a bubble shows it at most
// kMaxImageEdge points wide. So each file is decoded off the main thread, one
// at a time, to at most kMaxSide pixels on its longer side (a PNG or a
// progressive JPEG far larger than that is refused unread, a JPEG of hundreds of
// scans part of the way), and the pictures are kept in a cache bounded in bytes,
// the least recently asked for going first. Refusals are remembered apart, up to
// kRefusalLimit of them, so a refused file is not decoded again and pushes no
// picture out. A row shows nothing in its bubble until the answer comes; the
// bubble's size never depends on it. A load is wanted while its ticket is held:
// a decode nobody holds one for any more (its rows show other messages or are
// gone) is skipped, or stopped where it has got to, and so are those on their
// way when the cache goes (at quit).
//
// Threads: every call on the main thread; the decoding runs on the cache's own
// serial queue and its answers come back through the main queue. The queue's
// tasks hold nothing of the cache or of its callers: the cache, its answers and
// tickets are made, called and let go on the main thread only, wherever the
// last reference to the cache drops.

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
    // Held while its load's answer is wanted. Dropped (or replaced by another), the answer never
    // comes; the decode stops once no ticket of its file is held at the end of the main loop's
    // turn (a cell handed from one row to another in one turn keeps it going).
    class Ticket {
    public:
        Ticket() = default;

    private:
        friend class ChatThumbnails;
        struct Want;
        explicit Ticket(std::shared_ptr<Want> want) : want_(std::move(want)) {}
        std::shared_ptr<Want> want_;
    };
    // The bubble's longest picture edge (120 points) at three pixels a point.
    static constexpr int kMaxSide = 360;
    static constexpr size_t kByteLimit = 24u << 20;
    // A refusal costs its key: thousands cost less than one picture.
    static constexpr size_t kRefusalLimit = 4096;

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
    // once it is there (a kept one included), never inside this call, while the ticket is held.
    [[nodiscard]] Ticket load(const std::string& path, Answer answer);

    // What the kept pictures cost: their pixels and the painting surface made from them.
    size_t bytes() const;
    size_t byteLimit() const;
    // The pictures kept.
    size_t count() const;
    // No decoding waiting or running (a stopped one included), and no answer still to hand out.
    bool idle() const;
    // Forgets every kept answer (decodes on their way still answer).
    void clear();

    static size_t costOf(const Picture& picture);

private:
    struct State;
    std::shared_ptr<State> state_;
};
