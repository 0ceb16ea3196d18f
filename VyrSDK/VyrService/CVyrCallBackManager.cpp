/*
 * Stores a screen's selectors and calls them with results. The constructor used decides which
 * shape the variant holds, and each post of a first selector looks there for its own shape. Three
 * posts run on the main run loop and block their caller; the stream-parameter post stays on the
 * calling thread.
 */
#include "VyrSDK/VyrService/CVyrCallBackManager.h"

#include "VyrSDK/VyrService/Internal/Global.h"
#include "platform/kit/runtime/RunLoop.h"

CVyrCallBackManager::CVyrCallBackManager(void* target, CodeSelector first)
    : m_target(target), m_selFirst(std::move(first)) {}

CVyrCallBackManager::CVyrCallBackManager(void* target, ParamSelector first, PictureSelector second)
    : m_target(target), m_selFirst(std::move(first)), m_selSecond(std::move(second)) {}

CVyrCallBackManager::CVyrCallBackManager(void* target, StopSelector first)
    : m_target(target), m_selFirst(std::move(first)) {}

void PostIntResult(CVyrCallBackManager* record, int code) {
    if (!record) return;
    kit::RunLoop::main().postAndWait([record, code] {
        // get_if gives null for another shape, and calling an empty std::function would throw, so
        // both are tested.
        if (auto* sel = std::get_if<CVyrCallBackManager::CodeSelector>(&record->m_selFirst); sel && *sel) (*sel)(code);
    });
}

void PostImageParam(CVyrCallBackManager* record, int code) {
    if (!record) return;
    auto* sel = std::get_if<CVyrCallBackManager::ParamSelector>(&record->m_selFirst);
    if (!sel || !*sel) return;
    // Copied once, so the four fields below come from a single read of Global.
    Global::StreamParams p = Global::Instance()->GetStreamParams();
    auto param = std::make_shared<NSImageParam>();
    param->m_nRate = p.m_nRate;
    param->m_nQp = p.m_nQp;
    param->m_nRecoder = p.m_nRecoder;
    param->m_strDis = p.m_strDis;
    (*sel)(std::move(param), code);
}

void PostImage(CVyrCallBackManager* record, const VyrPicture& picture) {
    if (!record || !record->m_selSecond) return;
    // The picture is captured by reference, which holds only because the post waits until the
    // selector returns.
    kit::RunLoop::main().postAndWait([record, &picture] { record->m_selSecond(picture); });
}

void PostStop(CVyrCallBackManager* record) {
    if (!record) return;
    kit::RunLoop::main().postAndWait([record] {
        if (auto* sel = std::get_if<CVyrCallBackManager::StopSelector>(&record->m_selFirst); sel && *sel) (*sel)();
    });
}
