#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"

#include <sys/stat.h>

#include <atomic>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/RecentlyUsed.h"
#include "platform/kit/runtime/DispatchQueue.h"

namespace {

// A file is known by its path and what it holds now: a thumbnail fetched again over a broken one
// is another file.
std::optional<std::string> keyOf(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return path + '\n' + std::to_string(st.st_size) + '\n' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

struct ChatThumbnails::State : std::enable_shared_from_this<State> {
    // A file's decode on its way: queued or running, and not stopped.
    struct Decode {
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
        std::vector<std::pair<std::weak_ptr<Ticket::Want>, Answer>> answers;
    };
    size_t byteLimit = 0;
    int maxSide = 0;
    std::shared_ptr<kit::DispatchQueue> queue = kit::makeSerialQueue("com.vyr.chat.thumbnails");
    RecentlyUsed<Picture> pictures;
    RecentlyUsed<bool> refused;
    std::unordered_map<std::string, Decode> waiting;
    size_t bytes = 0;
    int decodesOnTheirWay = 0;  // until their end comes back to the main thread, stopped ones too
    int answersOnTheirWay = 0;

    std::optional<Picture> use(const std::string& key) {
        if (Picture* picture = pictures.use(key)) return *picture;
        if (refused.use(key)) return Picture();
        return std::nullopt;
    }

    void keep(const std::string& key, const Picture& picture) {
        if (!picture) {
            if (refused.add(key, true) && refused.size() > kRefusalLimit) refused.dropOldest();
            return;
        }
        if (!pictures.add(key, picture)) return;
        bytes += costOf(picture);
        while (bytes > byteLimit && pictures.size() > 1) bytes -= costOf(pictures.dropOldest());
    }

    void decode(const std::string& key, const std::string& path, const std::shared_ptr<std::atomic<bool>>& stop) {
        ++decodesOnTheirWay;
        // The task holds the cache weakly and reaches it on the main thread only: whatever drops the
        // cache's last reference, it is never this queue's own thread.
        queue->async([weak = weak_from_this(), key, path, maxSide = maxSide, stop] {
            Picture picture;
            if (!stop->load()) picture = kit::Image::fromFileFitting(path, maxSide, [&stop] { return stop->load(); });
            kit::mainQueue().async([weak, key, picture = std::move(picture), stop] {
                if (auto state = weak.lock()) state->decoded(key, picture, stop);
            });
        });
    }

    void decoded(const std::string& key, const Picture& picture, const std::shared_ptr<std::atomic<bool>>& stop) {
        --decodesOnTheirWay;
        auto it = waiting.find(key);
        // A stopped decode is no answer: its file may well be a picture.
        if (it == waiting.end() || it->second.stop != stop) return;
        keep(key, picture);
        // Destroyed after the calls, when nothing here is touched any more: an answer may hold the
        // cache's last reference.
        auto answers = std::move(it->second.answers);
        waiting.erase(it);
        for (auto& [want, answer] : answers)
            if (!want.expired()) answer(picture);
    }

    // A ticket of the file was dropped: at the end of this turn, stop its decode unless another is held.
    void dropped(const std::string& key) {
        kit::mainQueue().async([weak = weak_from_this(), key] {
            auto state = weak.lock();
            if (!state) return;
            auto it = state->waiting.find(key);
            if (it == state->waiting.end()) return;
            // Let go once the map is done with: an answer may hold the cache's last reference.
            std::vector<std::pair<std::weak_ptr<Ticket::Want>, Answer>> gone;
            auto& answers = it->second.answers;
            for (auto a = answers.begin(); a != answers.end();) {
                if (a->first.expired()) {
                    gone.push_back(std::move(*a));
                    a = answers.erase(a);
                } else {
                    ++a;
                }
            }
            if (!answers.empty()) return;
            it->second.stop->store(true);
            state->waiting.erase(it);
        });
    }
};

struct ChatThumbnails::Ticket::Want {
    std::weak_ptr<State> state;
    std::string key;  // empty: no decode to stop
    ~Want() {
        if (auto s = state.lock(); s && !key.empty()) s->dropped(key);
    }
};

ChatThumbnails& ChatThumbnails::shared() {
    static ChatThumbnails cache;
    return cache;
}

ChatThumbnails::ChatThumbnails(size_t byteLimit, int maxSide) : state_(std::make_shared<State>()) {
    state_->byteLimit = byteLimit;
    state_->maxSide = maxSide;
}

// The queue finishes its tasks before it goes: those of the decodes on their way see their stop and
// end at once.
ChatThumbnails::~ChatThumbnails() {
    for (auto& [key, decode] : state_->waiting) decode.stop->store(true);
}

std::optional<ChatThumbnails::Picture> ChatThumbnails::cached(const std::string& path) {
    const auto key = keyOf(path);
    if (!key) return Picture();
    return state_->use(*key);
}

ChatThumbnails::Ticket ChatThumbnails::load(const std::string& path, Answer answer) {
    State& s = *state_;
    auto want = std::make_shared<Ticket::Want>();
    want->state = state_;
    const auto key = keyOf(path);
    std::optional<Picture> kept = key ? s.use(*key) : Picture();
    if (kept) {
        ++s.answersOnTheirWay;
        kit::mainQueue().async([weak = std::weak_ptr<State>(state_), picture = *kept, wanted = std::weak_ptr<Ticket::Want>(want),
                                answer = std::move(answer)] {
            if (auto state = weak.lock()) --state->answersOnTheirWay;
            if (!wanted.expired()) answer(picture);
        });
        return Ticket(std::move(want));
    }
    want->key = *key;
    auto [it, fresh] = s.waiting.try_emplace(*key);
    it->second.answers.emplace_back(want, std::move(answer));
    if (fresh) s.decode(*key, path, it->second.stop);
    return Ticket(std::move(want));
}

size_t ChatThumbnails::costOf(const Picture& picture) {
    return picture ? size_t(picture->pixelWidth()) * size_t(picture->pixelHeight()) * 8 : 0;
}

size_t ChatThumbnails::bytes() const { return state_->bytes; }

size_t ChatThumbnails::byteLimit() const { return state_->byteLimit; }

size_t ChatThumbnails::count() const { return state_->pictures.size(); }

bool ChatThumbnails::idle() const {
    return state_->waiting.empty() && state_->decodesOnTheirWay == 0 && state_->answersOnTheirWay == 0;
}

void ChatThumbnails::clear() {
    state_->pictures.clear();
    state_->refused.clear();
    state_->bytes = 0;
}
