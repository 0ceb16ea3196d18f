// Entry points of live video: direct forwards to the play manager and Global.
#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/Global.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"

void SdkStartMonitoring(const VyrNetTreeSXT& sxt, bool isHistory, CVyrCallBackManager* callback) {
    CVyrPlayManager::GetInstance()->StartPlay(sxt, isHistory, callback);
}

void SdkSetPlayCallback(CVyrCallBackManager* callback) { CVyrPlayManager::GetInstance()->SetCallback(callback); }

void SdkStopPlayVideo(CVyrCallBackManager* callback) { CVyrPlayManager::GetInstance()->StopPlay(callback); }

void SdkPtzControl(int code) { CVyrPlayManager::GetInstance()->PtzControl(code); }

FrameHeader SdkGetFrameInfo() { return Global::Instance()->LiveFrameHeader(); }
