// vyr-sdkcli: a small command-line client of the SDK.
//
//   vyr-sdkcli tree     [--lookup HOST:PORT] --user U --password P
//   vyr-sdkcli account  [--lookup HOST:PORT] --user U --password P
//   vyr-sdkcli users    NAMES   (";"-joined messaging user names)   [options]
//   vyr-sdkcli notices  IDS     (";"-joined notice group ids)       [options]
//
// The look-up address defaults to the SDK's constants, which VYR_LOOKUP_HOST and
// VYR_LOOKUP_PORT override; --lookup overrides both.
// Exit codes: 0 done, 1 usage, 2 sign-in failed (the code is printed),
// 3 the request failed. Results go to standard output; the SDK's own console
// lines go to standard error.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/VyrSdkApi.h"
#include "platform/kit/runtime/RunLoop.h"

namespace {

FILE* out = stdout;

int usage() {
    std::fprintf(stderr,
                 "usage: vyr-sdkcli tree|account [--lookup HOST:PORT] --user U --password P\n"
                 "       vyr-sdkcli users NAMES|notices IDS [--lookup HOST:PORT] --user U --password P\n");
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::string argument, user, password;
    std::string host = VyrLookupHost();
    int port = VyrLookupPort();
    int i = 2;
    if (command == "users" || command == "notices") {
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
            std::fprintf(out, "messaging account: %s  password: %s\n", imUser.c_str(), imPassword.c_str());
        } else {
            status = 3;
        }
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
    if (status == 3) std::fprintf(stderr, "vyr-sdkcli: the %s request failed\n", command.c_str());
    std::fflush(out);
    SdkLoginOff();
    loop.shutdown();
    return status;
}
