/*
 * Keeps one process-wide list of animation records and stands in for timed animation of views.
 * View::animate adds a record, runs the block before returning, and hands only the completion to
 * the main run loop. The counting and last-flag queries read the same list, which grows until it
 * is cleared.
 */
#include "platform/kit/ui/Animation.h"

#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/View.h"

namespace kit {

namespace {
// Main thread only, like every view.
std::vector<AnimationRecord>& animationRecords() {
    static std::vector<AnimationRecord> records;
    return records;
}
}  // namespace

void AnimationLog::record(std::string what, bool animated, double duration) {
    animationRecords().push_back({std::move(what), animated, duration});
}

const std::vector<AnimationRecord>& AnimationLog::records() { return animationRecords(); }

void AnimationLog::clear() { animationRecords().clear(); }

size_t AnimationLog::count(const std::string& what) {
    size_t n = 0;
    for (const auto& r : animationRecords()) n += r.what == what;
    return n;
}

bool AnimationLog::lastAnimated(const std::string& what) {
    // Searches from the newest record back, so the latest match decides; false also means nothing
    // was recorded under that name.
    for (auto it = animationRecords().rbegin(); it != animationRecords().rend(); ++it)
        if (it->what == what) return it->animated;
    return false;
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    animate(duration, 0, AnimationCurve::EaseInOut, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, AnimationCurve, std::function<void()> animations,
                   std::function<void(bool)> completion) {
    AnimationLog::record("View.animate", duration > 0, duration);
    if (animations) animations();
    if (completion) {
        // Negative times count as zero: duration 0.3 with delay 0.2 completes after 0.5, duration
        // -1 with delay 0.2 after 0.2.
        RunLoop::main().after(std::max(0.0, duration) + std::max(0.0, delay), [completion] { completion(true); });
    }
}

}  // namespace kit
