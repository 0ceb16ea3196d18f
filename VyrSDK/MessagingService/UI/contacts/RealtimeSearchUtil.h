#pragma once
// The search-as-you-type filter behind every search bar of the chat module.
// Each keystroke hands over the list, the typed text, a getter for each
// element's searchable text and a result block; matching runs on a serial
// queue and the result reaches the main queue.
//
// Each request carries its own copy of the list, its getter and its block, so
// the caller may change its list at once and a later request never mixes its
// list or block with an earlier one's text. Requests are queued in call order
// and only the result of the latest text is delivered: a result that reaches
// the main queue after a newer request was made is dropped, so the rows always
// match what is typed.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/text/Strings.h"

class RealtimeSearchUtil {
public:
    static constexpr const char* kQueueLabel = "cn.realtimeSearch.queue";

    // The process-wide instance; safe to call from any thread; never destroyed.
    static RealtimeSearchUtil& currentUtil();

    RealtimeSearchUtil();
    RealtimeSearchUtil(const RealtimeSearchUtil&) = delete;
    RealtimeSearchUtil& operator=(const RealtimeSearchUtil&) = delete;

    // The searchable text of an element; nullopt when it has none (such an
    // element matches only the empty text). Without a getter the elements must
    // be strings and are their own text.
    template <class T>
    using Getter = std::function<std::optional<std::string>(const T&)>;
    template <class T>
    using ResultBlock = std::function<void(const std::vector<T>&)>;

    // Called on the main thread. An empty text yields the whole list in its
    // order; otherwise the elements whose text contains the typed text, case
    // not counting. The block runs on the main queue, once, unless a newer
    // request was made before its result arrived. An empty block makes no search.
    // The block may outlive the screen that made the request: capture the
    // screen weakly.
    template <class T>
    void realtimeSearchWithSource(std::vector<T> source, std::string searchText, Getter<T> getter,
                                  ResultBlock<T> resultBlock);
    void realtimeSearchWithSource(std::vector<std::string> source, std::string searchText,
                                  ResultBlock<std::string> resultBlock) {
        realtimeSearchWithSource<std::string>(std::move(source), std::move(searchText), nullptr,
                                              std::move(resultBlock));
    }

    // The search bar's cancel. A search already requested still reports its
    // result (the list shows the rows of the last text until it is replaced).
    void realtimeSearchStop() {}

    // The matching rule on its own: false for an empty text to search in
    // unless the search text is empty too; else case-insensitive containment.
    static bool realtimeSearchString(std::string_view searchText, std::string_view text);

private:
    std::shared_ptr<kit::DispatchQueue> queue_;
    // Bumped on the calling thread per request; read by the tasks and, at
    // delivery, on the main thread.
    std::shared_ptr<std::atomic<uint64_t>> latest_ = std::make_shared<std::atomic<uint64_t>>(0);
};

template <class T>
void RealtimeSearchUtil::realtimeSearchWithSource(std::vector<T> source, std::string searchText, Getter<T> getter,
                                                  ResultBlock<T> resultBlock) {
    if (!resultBlock) return;
    const uint64_t generation = ++*latest_;
    auto latest = latest_;
    queue_->async([source = std::move(source), text = std::move(searchText), getter = std::move(getter),
                   block = std::move(resultBlock), generation, latest]() mutable {
        // A newer request is already queued behind this one; its result replaces ours.
        if (latest->load() != generation) return;
        std::vector<T> result;
        if (text.empty()) {
            result = std::move(source);
        } else {
            const std::string needle = kit::lowercase(text);
            for (auto& element : source) {
                std::optional<std::string> own;
                if (getter) {
                    own = getter(element);
                } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
                    own = std::string(std::string_view(element));
                }
                if (own && kit::lowercase(*own).find(needle) != std::string::npos) result.push_back(std::move(element));
            }
        }
        kit::mainQueue().async([result = std::move(result), block = std::move(block), generation, latest]() {
            if (latest->load() == generation) block(result);
        });
    });
}
