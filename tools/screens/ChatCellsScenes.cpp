// The chat module's message cells: messages of every kind that another user
// sends the demo user through the messaging server, and the user's own ones
// sent through the send helper, each row built as the chat screen builds it
// (a model from the library's record, a cell by side and kind), shown in a
// plain table pushed onto the device tree's stack.
#include <cinttypes>
#include <cmath>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/im/Client.h"
#include "platform/im/Conversation.h"
#include "platform/im/MediaCodec.h"
#include "platform/kit/ui/TestDriver.h"
#include "tests/VyrSDK/MessagingService/UI/conversations/ChatCellTable.h"
#include "tests/support/media/MediaFixtures.h"
#include "tools/screens/Scenes.h"

namespace chat_cells_scenes {

namespace fs = std::filesystem;

constexpr const char* kPeer = "cells_peer";

// A photo-like picture: a sky over a field.
im::Picture landscapePicture(int width, int height) {
    im::Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            const bool sky = y < height * 6 / 10 + int(8 * std::sin(x * 0.03));
            px[0] = sky ? uint8_t(90 + y * 100 / height) : uint8_t(60 + x * 40 / width);
            px[1] = sky ? uint8_t(150 + y * 80 / height) : uint8_t(140 - y * 40 / height);
            px[2] = sky ? 235 : 60;
            px[3] = 255;
        }
    return p;
}

std::string writeVoice(const fs::path& folder, int seconds) {
    const std::string path = (folder / ("voice-" + std::to_string(seconds) + ".wav")).string();
    std::vector<int16_t> samples(size_t(8000 * seconds));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(3000 * std::sin(double(i) * 0.05));
    im::MediaCodec::writeWav(path, samples, 8000);
    return path;
}

// The messages of the conversation as the library holds them, oldest first.
std::vector<im::MessagePtr> messagesWith(im::Client& client, const std::string& chatter, bool group) {
    auto conversation = client.conversation(chatter, group);
    return conversation ? conversation->loadMessages(50, INT64_MAX) : std::vector<im::MessagePtr>{};
}

bool thumbnailsArrived(const std::vector<im::MessagePtr>& messages) {
    for (const auto& m : messages)
        if (auto visual = std::dynamic_pointer_cast<im::VisualBody>(m->firstBody()))
            if (visual->thumbnailDownloadState() != im::DownloadState::Succeeded) return false;
    return true;
}

std::vector<chattest::ChatRow> rowsOf(const std::string& time, const std::vector<im::MessagePtr>& messages) {
    std::vector<chattest::ChatRow> rows = {time};
    for (const auto& m : messages) rows.push_back(MessageModelManager::modelWithMessage(m));
    return rows;
}

void showRows(screens::SceneContext& c, chattest::ChatCellTableController& table, std::vector<chattest::ChatRow> rows) {
    table.rows = std::move(rows);
    table.tableView()->reloadData();
    table.tableView()->setContentOffset({0, 0});
    c.settle();
}

void run(screens::SceneContext& c) {
    auto me = im::Client::shared();
    c.need(me && me->isSignedIn(), "the demo user is not signed in to the messaging server");
    const std::string user = me->currentUsername();
    auto peer = c.peer(kPeer);
    const fs::path folder = fs::temp_directory_path() / ("vyr-chat-cells-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string video = (folder / "clip.mp4").string();
    c.need(im::test::writeTestVideo(video, 160, 120, 24), "cannot write the video to send");

    // What the peer sends the demo user, one message of each kind.
    const size_t before = messagesWith(*me, kPeer, false).size();
    auto send = [&](im::BodyPtr body) { peer->sendMessage(im::Message::create(user, {std::move(body)})); };
    send(std::make_shared<im::TextBody>("你好[):] 我到了，见 www.example.org 上的地图。"));
    send(std::make_shared<im::ImageBody>(landscapePicture(640, 480), "image.jpg"));
    send(std::make_shared<im::VideoBody>(im::VideoObject{video, "video.mp4"}));
    send(std::make_shared<im::VoiceBody>(std::make_shared<im::Voice>(im::Voice{writeVoice(folder, 7), "audio", 7})));
    send(std::make_shared<im::LocationBody>(39.9087, 116.3975, "北京市东城区东长安街"));
    std::vector<im::MessagePtr> received;
    c.need(c.pump([&] {
        auto all = messagesWith(*me, kPeer, false);
        if (all.size() < before + 5 || !thumbnailsArrived(all)) return false;
        received.assign(all.end() - 5, all.end());
        return true;
    }), "the peer's messages never arrived");

    // The user's own messages, through the send helper as the chat screen sends them.
    std::vector<im::MessagePtr> own = {
        ChatSendHelper::sendTextMessageWithString("收到😃 马上过来", kPeer, false, false),
        ChatSendHelper::sendImageMessageWithImage(kit::Image::fromPixels(landscapePicture(300, 400).rgba, 300, 400),
                                                  kPeer, false, false),
        ChatSendHelper::sendVoice(std::make_shared<im::Voice>(im::Voice{writeVoice(folder, 2), "audio", 2}), kPeer,
                                  false, false),
        ChatSendHelper::sendLocationLatitude(39.9151, 116.4039, "王府井", kPeer, false, false),
        ChatSendHelper::sendVideo(im::VideoObject{video, "video.mp4"}, kPeer, false, false),
    };
    for (const auto& m : own) c.need(m != nullptr, "the send helper sent nothing");
    c.need(c.pump([&] {
        for (const auto& m : own)
            if (m->deliveryState() != im::DeliveryState::Delivered) return false;
        return true;
    }), "the user's own messages were never delivered");

    auto table = std::make_shared<chattest::ChatCellTableController>();
    table->setTitle(kPeer);
    c.push(table);

    showRows(c, *table, rowsOf("昨天15:00", received));
    c.shot("chat-cells-received");

    // Own rows in each delivery state: a new model per state, as the chat screen shows a change.
    auto rows = rowsOf("16:42", own);
    auto withStatus = [&](size_t row, int status) {
        auto model = std::make_shared<MessageModel>(*std::get<MessageModelPtr>(rows[row]));
        model->status = status;
        rows[row] = model;
    };
    withStatus(1, 1);  // the text, still sending
    withStatus(3, 3);  // the voice, failed
    rows.pop_back();   // the video goes to the next picture
    showRows(c, *table, rows);
    c.shot("chat-cells-sent");

    // A group chat: the peer's messages with its nick under the head, the user's own without.
    im::GroupPtr group;
    me->createGroup("周末爬山", "", {kPeer}, "", {im::GroupStyle::PrivateMembersInvite, 0},
                    [&](im::GroupPtr g, im::OptError) { group = g ? g : im::GroupPtr(); });
    c.need(c.pump([&] { return group != nullptr; }), "the group was not made");
    const std::string gid = group->groupId();
    c.need(c.pump([&] { return !peer->acceptInvitation(gid).second; }), "the peer could not join the group");
    auto groupSend = [&](im::Client& client, im::BodyPtr body) {
        auto m = im::Message::create(gid, {std::move(body)});
        m->setIsGroup(true);
        client.sendMessage(m);
    };
    groupSend(*peer, std::make_shared<im::TextBody>("周六早上八点，山脚下集合[:D]"));
    auto groupVoice = std::make_shared<im::Voice>(im::Voice{writeVoice(folder, 12), "audio", 12});
    groupSend(*peer, std::make_shared<im::VoiceBody>(groupVoice));
    ChatSendHelper::sendTextMessageWithString("好的，我带水", gid, true, false);
    ChatSendHelper::sendVideo(im::VideoObject{video, "video.mp4"}, gid, true, false);
    std::vector<im::MessagePtr> inGroup;
    c.need(c.pump([&] {
        inGroup = messagesWith(*me, gid, true);
        if (inGroup.size() < 4 || !thumbnailsArrived(inGroup)) return false;
        for (const auto& m : inGroup)
            if (m->deliveryState() == im::DeliveryState::Delivering) return false;
        return true;
    }), "the group's messages never arrived");
    // The library keeps copies of what was sent; the written files can go.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    auto groupTable = std::make_shared<chattest::ChatCellTableController>();
    groupTable->setTitle("周末爬山");
    // The group chat hands its cells the members' nick names.
    groupTable->dictNicks = EMUserInfoLoader::NickDictionary{{kPeer, "小林"}, {user, "我"}};
    c.back();
    c.push(groupTable);
    showRows(c, *groupTable, rowsOf("17:05", inGroup));
    c.shot("chat-cells-group");

    c.back();
    // The user's conversations and groups are as they were for the families after this one.
    bool dissolved = false;
    me->dissolveGroup(gid, [&](im::GroupPtr, im::GroupLeaveReason, im::OptError) { dissolved = true; });
    c.pump([&] { return dissolved; }, 10);
    me->removeConversation(gid, true, true);
    me->removeConversation(kPeer, false, true);
}

const bool registered = screens::registerSceneFamily(
    {60,
     {
         {"chat-cells-received", "Chat cells, received",
          "A time row, then one message of each kind from another user in a one-to-one chat, on the left with the "
          "default head: a text with an emoji and a link, a 640 x 480 picture fitted to 120 x 90, a video's first "
          "frame under the play button, a 7-second voice not yet played (red dot) and a location with its address.",
          false},
         {"chat-cells-sent", "Chat cells, sent",
          "The user's own messages on the right: the text still sending (spinner left of the bubble), a 300 x 400 "
          "picture fitted to 90 x 120 and delivered, a voice that failed (resend button) and a location.",
          false},
         {"chat-cells-group", "Chat cells, group chat",
          "A group chat: the other member's text and 12-second voice with the nick name under the head, the "
          "user's own text and video on the right without one.",
          false},
     },
     run});

}  // namespace chat_cells_scenes
