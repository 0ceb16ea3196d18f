#pragma once
// Animations jump to their final values at once; what would have animated is
// recorded here (one entry per call that takes an animated flag or a
// duration), and completions run on the main loop after the duration, so a
// test advances the virtual clock to see them.

#include <string>
#include <vector>

namespace kit {

struct AnimationRecord {
    std::string what;  // "View.animate", "ScrollView.setContentOffset", ...
    bool animated = false;
    double duration = 0;
};

class AnimationLog {
public:
    static void record(std::string what, bool animated, double duration = 0);
    static const std::vector<AnimationRecord>& records();
    static void clear();
    // How many records of `what` there are, and the animated flag of the last one.
    static size_t count(const std::string& what);
    static bool lastAnimated(const std::string& what);
};

}  // namespace kit
