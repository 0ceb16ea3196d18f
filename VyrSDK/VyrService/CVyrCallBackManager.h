#pragma once
// How the SDK reports to a screen: a record of a target (not retained) and two
// "selectors". The screen makes the record, hands it to the SDK and deletes it
// itself; it must outlive every post that can still reach it.
//
// The first selector takes one of three shapes, by what the record serves:
//   - CodeSelector (log-in codes),
//   - ParamSelector (stream parameters and play failures: an NSImageParam and a code),
//   - StopSelector (end of a stop, no argument).
// The second selector, optional, takes each decoded picture.
//
// Posting rules:
//   PostIntResult  first selector with the code, on the main thread, waits.
//   PostImageParam first selector with a new NSImageParam from Global and the
//                  code, called directly on the posting thread.
//   PostImage      second selector with the picture on the main thread, waits;
//                  nothing when there is no second selector.
//   PostStop       first selector with no argument, on the main thread, waits.
// Waiting posts made on the main thread run at once. Never post-and-wait while
// holding an SDK lock: the main thread may be waiting for that lock.
// A post whose record has no first selector of the needed shape does nothing.

#include <functional>
#include <memory>
#include <variant>

#include "VyrSDK/VyrService/NSImageParam.h"

// The decoded picture type of the SDK's edge (defined with the decoder).
struct VyrPicture;

class CVyrCallBackManager {
public:
    using CodeSelector = std::function<void(int code)>;
    using ParamSelector = std::function<void(std::shared_ptr<NSImageParam> param, int code)>;
    using StopSelector = std::function<void()>;
    using PictureSelector = std::function<void(const VyrPicture& picture)>;

    CVyrCallBackManager(void* target, CodeSelector first);
    CVyrCallBackManager(void* target, ParamSelector first, PictureSelector second = {});
    CVyrCallBackManager(void* target, StopSelector first);
    ~CVyrCallBackManager() = default;
    CVyrCallBackManager(const CVyrCallBackManager&) = delete;
    CVyrCallBackManager& operator=(const CVyrCallBackManager&) = delete;

    void* m_target;
    std::variant<std::monostate, CodeSelector, ParamSelector, StopSelector> m_selFirst;
    PictureSelector m_selSecond;
};

void PostIntResult(CVyrCallBackManager* record, int code);
void PostImageParam(CVyrCallBackManager* record, int code);
void PostImage(CVyrCallBackManager* record, const VyrPicture& picture);
void PostStop(CVyrCallBackManager* record);
