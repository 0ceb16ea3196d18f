// vyr-sdkcli: a small command-line client of the SDK.
//
//   vyr-sdkcli tree     [--lookup HOST:PORT] --user U --password P
//   vyr-sdkcli account  [--lookup HOST:PORT] --user U --password P
//   vyr-sdkcli users    NAMES   (";"-joined messaging user names)   [options]
//   vyr-sdkcli notices  IDS     (";"-joined notice group ids)       [options]
//   vyr-sdkcli play     CAMERA  (camera id or name) [--seconds N] [--snapshot FILE.png] [options]
//
// play signs in, plays the camera for N seconds (5 by default), prints the
// pictures shown, the frames dropped and the measured frame rate, and writes
// the last picture as PNG.
//
// The look-up address defaults to the SDK's constants, which VYR_LOOKUP_HOST and
// VYR_LOOKUP_PORT override; --lookup overrides both.
// Exit codes: 0 done, 1 usage, 2 sign-in failed (the code is printed),
// 3 the request failed (play: no such camera, relay unreachable or no picture).
// Results go to standard output; the SDK's own console lines go to standard error.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/Internal/CVyrPlayManager.h"
#include "VyrSDK/VyrService/Internal/PlaySession.h"
#include "VyrSDK/VyrService/VyrPicture.h"
#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

FILE* out = stdout;

int usage() {
    std::fprintf(stderr,
                 "usage: vyr-sdkcli tree|account [--lookup HOST:PORT] --user U --password P\n"
                 "       vyr-sdkcli users NAMES|notices IDS [--lookup HOST:PORT] --user U --password P\n"
                 "       vyr-sdkcli play CAMERA [--seconds N] [--snapshot FILE.png] [--lookup HOST:PORT]\n"
                 "                  --user U --password P\n");
    return 1;
}

const char* LoginText(int code) {
    switch (code) {
    case -1: return "no network, or an incomplete reply";
    case -2: return "look-up failed, or the platform is not reachable";
    case -3: return "a request was not sent";
    case -4: return "no reply";
    case -5: return "log-in refused";
    case -9: return "node list refused";
    default: return "unknown";
    }
}

void PrintTree() {
    VyrTreeNodeData* root = SdkGetRootNode();
    size_t nodes = root ? root->m_vecChildren.size() : 0;
    std::fprintf(out, "Device tree: %zu node%s\n", nodes, nodes == 1 ? "" : "s");
    if (!root) return;
    for (VyrTreeNodeData* node : root->m_vecChildren) {
        const VyrTreeJiedian* j = node->m_pJiedian;
        if (!j) continue;
        std::fprintf(out, "[%s] %s  (active %lld, cameras %lld, online %d)\n", j->m_strId.c_str(), j->m_strName.c_str(),
                    static_cast<long long>(j->m_nActive), static_cast<long long>(j->m_nCameraCount),
                    j->m_nCameraOnlineCount);
        if (node->m_vecChildren.empty()) {
            int code = SdkGetNodeSxt(node);
            if (code != 0) {
                std::fprintf(out, "    cameras not loaded (code %d)\n", code);
                continue;
            }
        }
        for (VyrTreeNodeData* cam : node->m_vecChildren) {
            const VyrNetTreeSXT* s = cam->m_pSxt;
            if (!s) continue;
            std::fprintf(out, "    [%s] %s  %s%s  relay %s:%lld\n", s->m_strCameraId.c_str(), s->m_strCameraName.c_str(),
                        s->m_nActive == 1 ? "online" : "offline", s->m_bExpiredFlag ? "" : ", expired",
                        s->m_strTranspondIP.c_str(), static_cast<long long>(s->m_nTranspondPort));
        }
    }
}

// The camera with this id (or, failing that, this name), loading the cameras
// of each node as needed; null when there is none.
const VyrNetTreeSXT* FindCamera(const std::string& wanted) {
    VyrTreeNodeData* root = SdkGetRootNode();
    if (!root) return nullptr;
    const VyrNetTreeSXT* byName = nullptr;
    for (VyrTreeNodeData* node : root->m_vecChildren) {
        if (node->m_vecChildren.empty() && SdkGetNodeSxt(node) != 0) continue;
        for (VyrTreeNodeData* cam : node->m_vecChildren) {
            const VyrNetTreeSXT* s = cam->m_pSxt;
            if (!s) continue;
            if (s->m_strCameraId == wanted) return s;
            if (!byName && s->m_strCameraName == wanted) byName = s;
        }
    }
    return byName;
}

int Play(const std::string& wanted, double seconds, const std::string& snapshot) {
    const VyrNetTreeSXT* found = FindCamera(wanted);
    if (!found) {
        std::fprintf(stderr, "vyr-sdkcli: no camera \"%s\" in the device tree\n", wanted.c_str());
        return 3;
    }
    const VyrNetTreeSXT camera = *found;
    kit::RunLoop& loop = kit::RunLoop::main();
    using Clock = std::chrono::steady_clock;
    std::atomic<int> failures{0};
    CVyrPlayManager* manager = CVyrPlayManager::GetInstance();
    int shown = 0;
    int64_t dropped = 0;
    Clock::time_point first, last;
    VyrPicture lastPicture;
    std::string lastParams;  // the receive thread's
    CVyrCallBackManager record(
        nullptr,
        // Called on an SDK thread (the receive thread, or the play thread for -2).
        CVyrCallBackManager::ParamSelector([&](std::shared_ptr<NSImageParam> p, int code) {
            if (code == -2) {
                failures.fetch_add(1);
            } else if (code == 1 && p) {
                // Printed when they change: a relay may repeat the message without end.
                char line[512];
                std::snprintf(line, sizeof line, "Stream parameters: %s, %d fps, qp %d\n", p->m_strDis.c_str(),
                              p->m_nRate, p->m_nQp);
                if (line != lastParams) std::fputs(line, out);
                lastParams = line;
            }
        }),
        CVyrCallBackManager::PictureSelector([&](const VyrPicture& picture) {
            last = Clock::now();
            if (shown++ == 0) first = last;
            lastPicture = picture;
            // While a picture is being shown the decoder holds no other frame:
            // whatever came in and is neither shown nor queued was dropped
            // (before the first key frame, with a backlog, or not decodable).
            const PlaySession::Report report = manager->Session()->GetReport();
            dropped = std::max<int64_t>(0, report.videoFrames - report.queueLength - shown);
        }));
    std::fprintf(out, "Playing %s \"%s\" from relay %s:%lld for %g s\n", camera.m_strCameraId.c_str(),
                 camera.m_strCameraName.c_str(), camera.m_strTranspondIP.c_str(),
                 static_cast<long long>(camera.m_nTranspondPort), seconds);
    std::fflush(out);
    SdkStartMonitoring(camera, false, &record);
    loop.runUntil([&] { return failures > 0; }, seconds);

    bool stopped = false;
    CVyrCallBackManager stopRecord(nullptr, CVyrCallBackManager::StopSelector([&] { stopped = true; }));
    SdkStopPlayVideo(&stopRecord);
    // A play still trying its relays ends its tries first.
    if (!loop.runUntil([&] { return stopped; }, 30)) std::fprintf(stderr, "vyr-sdkcli: the stop did not end\n");

    if (failures > 0) {
        std::fprintf(stderr, "vyr-sdkcli: the relay of %s could not be reached (code -2)\n", camera.m_strCameraId.c_str());
        return 3;
    }
    double span = shown > 1 ? std::chrono::duration<double>(last - first).count() : 0;
    double rate = span > 0 ? (shown - 1) / span : 0;
    std::fprintf(out, "Pictures shown: %d, frames dropped: %lld, measured frame rate: %.1f fps\n", shown,
                 static_cast<long long>(dropped), rate);
    if (lastPicture.IsEmpty()) {
        std::fprintf(stderr, "vyr-sdkcli: no picture arrived\n");
        return 3;
    }
    if (!snapshot.empty()) {
        auto image = kit::Image::wrap(lastPicture.m_pBytes, lastPicture.m_nWidth, lastPicture.m_nHeight,
                                      static_cast<size_t>(lastPicture.m_nStride), kit::PixelLayout::RGB);
        if (!image || !image->writePNG(snapshot)) {
            std::fprintf(stderr, "vyr-sdkcli: cannot write %s\n", snapshot.c_str());
            return 3;
        }
        std::fprintf(out, "Last picture: %dx%d, written to %s\n", lastPicture.m_nWidth, lastPicture.m_nHeight,
                     snapshot.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::string argument, user, password, snapshot;
    double seconds = 5;
    std::string host = VyrLookupHost();
    int port = VyrLookupPort();
    int i = 2;
    if (command == "users" || command == "notices" || command == "play") {
        if (argc < 3) return usage();
        argument = argv[2];
        i = 3;
    } else if (command != "tree" && command != "account") {
        return usage();
    }
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        std::string v = argv[++i];
        if (a == "--user") {
            user = v;
        } else if (a == "--password") {
            password = v;
        } else if (a == "--seconds" && command == "play") {
            seconds = std::atof(v.c_str());
            if (!(seconds > 0 && seconds <= 3600)) return usage();
        } else if (a == "--snapshot" && command == "play") {
            snapshot = v;
        } else if (a == "--lookup") {
            size_t colon = v.rfind(':');
            if (colon == std::string::npos) return usage();
            host = v.substr(0, colon);
            port = std::atoi(v.c_str() + colon + 1);
        } else {
            return usage();
        }
    }
    if (user.empty()) return usage();

    // The SDK prints its protocol log to standard output: move it to standard
    // error, keeping standard output for the results.
    std::fflush(stdout);
    int resultFd = dup(STDOUT_FILENO);
    if (resultFd >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) >= 0) out = fdopen(resultFd, "w");
    if (!out) out = stderr;

    kit::RunLoop& loop = kit::RunLoop::main();
    loop.bindToCurrentThread();
    int code = 1;
    bool answered = false;
    CVyrCallBackManager record(nullptr, CVyrCallBackManager::CodeSelector([&](int c) {
        code = c;
        answered = true;
    }));
    SdkLogin(host, port, user, password, &record);
    // The look-up may take its 10 s time-out, then the log-in up to about 20 s.
    if (!loop.runUntil([&] { return answered; }, 40) || code != 0) {
        std::fprintf(stderr, "vyr-sdkcli: sign-in failed: code %d (%s)\n", answered ? code : -2,
                     answered ? LoginText(code) : "no answer");
        loop.shutdown();
        return 2;
    }

    int status = 0;
    if (command == "tree") {
        PrintTree();
    } else if (command == "account") {
        std::string imUser, imPassword;
        if (SdkRegisterMessagingAccount(imUser, imPassword) == 1) {
            // A credential is never printed: the account's existence is the result.
            std::fprintf(out, "messaging account: %s  password: %s\n", imUser.c_str(), imPassword.empty() ? "" : "****");
        } else {
            status = 3;
        }
    } else if (command == "play") {
        status = Play(argument, seconds, snapshot);
    } else if (command == "users") {
        std::vector<VyrUserInfo> infos;
        if (SdkFetchUserInfos(argument, infos)) {
            for (const auto& u : infos)
                std::fprintf(out, "%s  nick: %s  head: %zu characters\n", u.m_strUserName.c_str(), u.m_strNick.c_str(),
                            u.m_strHead.size());
        } else {
            status = 3;
        }
    } else {
        std::vector<VyrSystemMessage> notices;
        if (SdkFetchSystemMessages(argument, notices)) {
            std::fprintf(out, "%zu notice%s\n", notices.size(), notices.size() == 1 ? "" : "s");
            for (const auto& n : notices)
                std::fprintf(out, "[%s] %s  %s  (%s, group %s)\n", n.m_strTipId.c_str(), n.m_strTipDatetime.c_str(),
                            n.m_strTipTitle.c_str(), n.m_strTipKindName.c_str(), n.m_strTipGroupId.c_str());
        } else {
            status = 3;
        }
    }
    if (status == 3 && command != "play") std::fprintf(stderr, "vyr-sdkcli: the %s request failed\n", command.c_str());
    std::fflush(out);
    SdkLoginOff();
    loop.shutdown();
    return status;
}
