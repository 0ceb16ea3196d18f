#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"

#include <sys/stat.h>

#include <list>
#include <unordered_map>
#include <vector>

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

// What an answer without a picture costs: its key.
constexpr size_t kRefusalCost = 256;

}  // namespace

struct ChatThumbnails::State {
    struct Entry {
        std::string key;
        Picture picture;
        size_t cost = 0;
    };
    size_t byteLimit = 0;
    int maxSide = 0;
    std::shared_ptr<kit::DispatchQueue> queue = kit::makeSerialQueue("com.vyr.chat.thumbnails");
    std::list<Entry> recent;  // the most recently asked for first
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey;
    std::unordered_map<std::string, std::vector<Answer>> waiting;
    size_t bytes = 0;
    int answersOnTheirWay = 0;

    std::optional<Picture> use(const std::string& key) {
        auto it = byKey.find(key);
        if (it == byKey.end()) return std::nullopt;
        recent.splice(recent.begin(), recent, it->second);
        return it->second->picture;
    }

    void keep(const std::string& key, const Picture& picture) {
        if (byKey.count(key)) return;
        const size_t cost = picture ? costOf(picture) : kRefusalCost;
        recent.push_front({key, picture, cost});
        byKey[key] = recent.begin();
        bytes += cost;
        while (bytes > byteLimit && recent.size() > 1) {
            bytes -= recent.back().cost;
            byKey.erase(recent.back().key);
            recent.pop_back();
        }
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

ChatThumbnails::~ChatThumbnails() = default;

std::optional<ChatThumbnails::Picture> ChatThumbnails::cached(const std::string& path) {
    const auto key = keyOf(path);
    if (!key) return Picture();
    return state_->use(*key);
}

void ChatThumbnails::load(const std::string& path, Answer answer) {
    State& s = *state_;
    std::weak_ptr<State> weak = state_;
    const auto key = keyOf(path);
    std::optional<Picture> kept = key ? s.use(*key) : Picture();
    if (kept) {
        ++s.answersOnTheirWay;
        kit::mainQueue().async([weak, picture = *kept, answer = std::move(answer)] {
            if (auto state = weak.lock()) --state->answersOnTheirWay;
            answer(picture);
        });
        return;
    }
    auto& answers = s.waiting[*key];
    answers.push_back(std::move(answer));
    if (answers.size() > 1) return;  // already on its way
    s.queue->async([weak, key = *key, path, maxSide = s.maxSide] {
        Picture picture = kit::Image::fromFileFitting(path, maxSide);
        kit::mainQueue().async([weak, key, picture] {
            auto state = weak.lock();
            if (!state) return;
            state->keep(key, picture);
            auto node = state->waiting.extract(key);
            if (node.empty()) return;
            for (auto& a : node.mapped()) a(picture);
        });
    });
}

size_t ChatThumbnails::costOf(const Picture& picture) {
    return picture ? size_t(picture->pixelWidth()) * size_t(picture->pixelHeight()) * 8 : 0;
}

size_t ChatThumbnails::bytes() const { return state_->bytes; }

size_t ChatThumbnails::byteLimit() const { return state_->byteLimit; }

size_t ChatThumbnails::count() const { return state_->recent.size(); }

bool ChatThumbnails::idle() const { return state_->waiting.empty() && state_->answersOnTheirWay == 0; }

void ChatThumbnails::clear() {
    state_->recent.clear();
    state_->byKey.clear();
    state_->bytes = 0;
}
