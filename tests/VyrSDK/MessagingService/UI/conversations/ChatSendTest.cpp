// Messages of every kind built by the send helper for alice and received by
// bob through the messaging server: the one body each carries, its flags, the
// record handed back at once, and content that is not there going nowhere.
#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/graphics/Image.h"
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/media/MediaFixtures.h"

namespace im::test {
namespace {

// The base fixture signs in the peers, each with a client and a log of what its client reported,
// and supplies the scratch folder and the waiting helpers.
class ChatSendTest : public TwoClientTest {
protected:
    // Builds a picture of exactly w by h pixels, so the size that arrives can be checked against
    // known numbers.
    static std::shared_ptr<kit::Image> imageOf(int w, int h) {
        Picture p = makePicture(w, h);
        return kit::Image::fromPixels(p.rgba, w, h);
    }
};

// Each case is sent, checked as handed back, awaited as delivered, and then compared with what bob
// received. The cases run strictly one after another, which is what lets the n-th message received
// be matched with the n-th case.
TEST_F(ChatSendTest, EveryKindArrivesAsOneBodyOfItsKind) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const auto& from = alice.client;
    const std::string mp4 = (root_ / "clip.mp4").string();
    ASSERT_TRUE(writeTestVideo(mp4, 64, 48, 20));
    const std::string wav = voiceFile(2);

    // send is a function so that the message is built when its turn comes and not while the table
    // of cases is filled. check gets alice's record and bob's copy, since some details, such as
    // the quality and the local thumbnail, are checked on the sender's record alone.
    struct Case {
        const char* what;
        std::function<MessagePtr()> send;
        BodyType type;
        std::function<void(const MessagePtr& sent, const MessagePtr& got)> check;
    };
    auto textOf = [](const MessagePtr& m) { return std::dynamic_pointer_cast<TextBody>(m->firstBody())->text(); };
    // In the first case 😊 becomes "[):]" and 👍 becomes "[(D)]", and bob gets the codes as they
    // are. In the second, 😀 has no code and stays, and the percent signs must survive, which they
    // would not if the text were used as a format string.
    const std::vector<Case> cases = {
        {"text with panel emoji goes as codes",
         [&] { return ChatSendHelper::sendTextMessageWithString("你好😊!👍", "bob", false, false, from); }, BodyType::Text,
         [&](const MessagePtr& sent, const MessagePtr& got) {
             EXPECT_EQ(textOf(sent), "你好[):]![(D)]");
             EXPECT_EQ(textOf(got), "你好[):]![(D)]");
         }},
        {"text without panel emoji goes unchanged, format characters too",
         [&] { return ChatSendHelper::sendTextMessageWithString("100% %s %n 😀 [x]", "bob", false, false, from); },
         BodyType::Text,
         [&](const MessagePtr&, const MessagePtr& got) { EXPECT_EQ(textOf(got), "100% %s %n 😀 [x]"); }},
        {"picture as image.jpg at quality 0.6 with a thumbnail made by the library",
         [&] { return ChatSendHelper::sendImageMessageWithImage(imageOf(640, 480), "bob", false, false, from); },
         BodyType::Image,
         [&](const MessagePtr& sent, const MessagePtr& got) {
             auto s = std::dynamic_pointer_cast<ImageBody>(sent->firstBody());
             auto g = std::dynamic_pointer_cast<ImageBody>(got->firstBody());
             EXPECT_EQ(s->displayName(), "image.jpg");
             EXPECT_DOUBLE_EQ(s->quality(), 0.6);
             EXPECT_FALSE(s->thumbnailLocalPath().empty());
             EXPECT_TRUE(std::filesystem::exists(s->thumbnailLocalPath()));
             EXPECT_EQ(g->displayName(), "image.jpg");
             // The inner parentheses keep the macro from taking the comma between the braces as
             // one between its arguments.
             EXPECT_EQ(g->size(), (Size{640, 480}));
         }},
        {"voice object",
         [&] {
             return ChatSendHelper::sendVoice(std::make_shared<Voice>(Voice{wav, "audio", 2}), "bob", false, false,
                                              from);
         },
         BodyType::Voice,
         [&](const MessagePtr&, const MessagePtr& got) {
             EXPECT_EQ(std::dynamic_pointer_cast<VoiceBody>(got->firstBody())->duration(), 2);
         }},
        {"video object",
         [&] { return ChatSendHelper::sendVideo(VideoObject{mp4, "video.mp4"}, "bob", false, false, from); },
         BodyType::Video,
         [&](const MessagePtr&, const MessagePtr& got) {
             auto g = std::dynamic_pointer_cast<VideoBody>(got->firstBody());
             // The name comes from the object handed to the helper; the file itself is called
             // clip.mp4.
             EXPECT_EQ(g->displayName(), "video.mp4");
             // No size is passed with the video, so these numbers must have been read from the
             // clip, written above as 64 by 48.
             EXPECT_EQ(g->size(), (Size{64, 48}));
         }},
        {"location with its address",
         [&] { return ChatSendHelper::sendLocationLatitude(31.2304, 121.4737, "上海市黄浦区", "bob", false, false, from); },
         BodyType::Location,
         [&](const MessagePtr&, const MessagePtr& got) {
             auto g = std::dynamic_pointer_cast<LocationBody>(got->firstBody());
             EXPECT_DOUBLE_EQ(g->latitude(), 31.2304);
             EXPECT_DOUBLE_EQ(g->longitude(), 121.4737);
             EXPECT_EQ(g->address(), "上海市黄浦区");
         }},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the send, because the outcome may be logged at any time after it. The wait
        // below looks for the log to grow past this count.
        const size_t sentBefore = alice.log->sent.size();
        MessagePtr sent = c.send();
        ASSERT_TRUE(sent);
        // Handed back at once, still on its way: the chat screen shows the row from it now.
        EXPECT_EQ(sent->deliveryState(), DeliveryState::Delivering);
        EXPECT_EQ(sent->to(), "bob");
        EXPECT_EQ(sent->from(), "alice");
        EXPECT_FALSE(sent->isGroup());
        EXPECT_FALSE(sent->requireEncryption());
        ASSERT_EQ(sent->bodies().size(), 1u);
        EXPECT_EQ(sent->firstBody()->type(), c.type);
        // The library reports the outcome on the same record.
        ASSERT_TRUE(waitUntil([&] { return alice.log->sent.size() > sentBefore; }));
        // Compares pointers: a row shown from the returned record sees the new state without
        // looking the message up again.
        EXPECT_EQ(alice.log->sent.back(), sent);
        EXPECT_FALSE(alice.log->sentErrors.back());
        EXPECT_EQ(sent->deliveryState(), DeliveryState::Delivered);
        // Raised before use, so the first case waits for message 1. A message too many from one
        // case would put all later ones out of step.
        auto got = waitReceived(bob, ++n);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->messageId(), sent->messageId());
        ASSERT_EQ(got->bodies().size(), 1u);
        EXPECT_EQ(got->firstBody()->type(), c.type);
        c.check(sent, got);
    }
}

// For a group, the group's id takes the place of the receiver's name and the third argument is
// true; the fourth asks for encryption.
TEST_F(ChatSendTest, GroupAndEncryptionFlagsAreSetOnTheMessage) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const auto& from = alice.client;
    GroupPtr g;
    alice.client->createGroup("同事", "", {"bob"}, "", {GroupStyle::PrivateMembersInvite, 0},
                              [&](GroupPtr gr, OptError) { g = gr; });
    // The group comes through a callback, and its id is needed for everything that follows.
    ASSERT_TRUE(waitUntil([&] { return g != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("groupInvitationReceived") == 1; }));
    // Bob has to be a member before alice sends, or the message would not reach him. The second
    // value of the result is the error, which must be empty.
    ASSERT_FALSE(bob.client->acceptInvitation(g->groupId()).second);

    // Holds a code already typed out and an emoji with the same code. The first passes unchanged
    // and the second is turned into it, so "[:D]😃" arrives as "[:D][:D]".
    auto sent = ChatSendHelper::sendTextMessageWithString("开会[:D]😃", g->groupId(), true, false, from);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->isGroup());
    EXPECT_EQ(sent->conversationChatter(), g->groupId());
    auto got = waitReceived(bob, 1);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->isGroup());
    // In a group message the writer's name has a field of its own, because the conversation is
    // named by the group's id.
    EXPECT_EQ(got->groupSenderName(), "alice");
    EXPECT_EQ(std::dynamic_pointer_cast<TextBody>(got->firstBody())->text(), "开会[:D][:D]");

    // The encryption flag is kept on the record as asked.
    auto encrypted = ChatSendHelper::sendTextMessageWithString("x", "bob", false, true, from);
    ASSERT_TRUE(encrypted);
    EXPECT_TRUE(encrypted->requireEncryption());
}

// What alice sends through the helper shows in bob's cells and in her own:
// the cell of the side and kind, the bubble's size and the row's height.
TEST_F(ChatSendTest, SentMessagesGetTheCellsOfTheirKindOnBothSides) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const auto& from = alice.client;
    const std::string mp4 = (root_ / "clip.mp4").string();
    ASSERT_TRUE(writeTestVideo(mp4, 64, 48, 20));
    struct Case {
        const char* kind;
        std::function<MessagePtr()> send;
        const char* bubbleClass;
        kit::Size bubble;  // zero: the text's own measure
        double row;
    };
    // The row heights are the bubble heights plus 8, with at least 50 before that: the voice
    // bubble of 41 gives 58, the upright picture 136 + 8 = 144, the video 106 + 8 = 114. The
    // messages are one-to-one, so the least height of 80 for nicks does not come in.
    const std::vector<Case> cases = {
        {"Text", [&] { return ChatSendHelper::sendTextMessageWithString("在吗😊", "bob", false, false, from); },
         "EMChatTextBubbleView", {}, 58},
        {"Image", [&] {
            return ChatSendHelper::sendImageMessageWithImage(imageOf(480, 640), "bob", false, false, from); },
         "EMChatImageBubbleView", {111, 136}, 144},
        {"Video", [&] { return ChatSendHelper::sendVideo(VideoObject{mp4, "video.mp4"}, "bob", false, false, from); },
         "EMChatVideoBubbleView", {141, 106}, 114},
        {"Location", [&] { return ChatSendHelper::sendLocationLatitude(1, 2, "", "bob", false, false, from); },
         "EMChatLocationBubbleView", {116, 111}, 119},
        {"Audio",
         [&] {
             auto voice = std::make_shared<Voice>(Voice{voiceFile(1), "audio", 1});
             return ChatSendHelper::sendVoice(voice, "bob", false, false, from);
         },
         "EMChatAudioBubbleView", {81, 41}, 58},
    };
    // Serves only as the argument of the height calls; the cells below are laid out on their own
    // and are not put into it.
    kit::TableView table(kit::Rect(0, 0, 320, 480));
    size_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto sent = c.send();
        ASSERT_TRUE(sent);
        auto got = waitReceived(bob, ++n);
        ASSERT_TRUE(got);
        // Picture and video bodies fetch a thumbnail after they arrive. Waiting for it means that
        // bob's model is built from a finished download; bodies of other kinds fail the cast and
        // go on at once.
        if (auto visual = std::dynamic_pointer_cast<VisualBody>(got->firstBody())) {
            ASSERT_TRUE(waitUntil([&] { return visual->thumbnailDownloadState() == DownloadState::Succeeded; }));
        }
        for (auto [who, message, side] : {std::tuple{&bob, got, "Receiver"}, std::tuple{&alice, sent, "Sender"}}) {
            SCOPED_TRACE(side);
            // The side follows from the client given here: the same conversation gives a received
            // model through bob's client and an own one through alice's.
            auto model = MessageModelManager::modelWithMessage(message, who->client);
            const std::string identifier = EMChatViewCell::cellIdentifierForMessageModel(model);
            EXPECT_EQ(identifier, std::string("MessageCell") + side + c.kind);
            auto cell = EMChatViewCell::initWithMessageModel(model, identifier);
            // The frame needs its height before the layout, and the bubble's frame is settled by
            // the layoutIfNeeded that follows the model, so the size checks have to come after
            // both.
            cell->setFrame(kit::Rect(0, 0, 320, EMChatViewCell::tableViewHeightForRow(table, {0, 0}, model)));
            cell->setMessageModel(model);
            cell->layoutIfNeeded();
            ASSERT_TRUE(cell->bubbleView());
            EXPECT_EQ(kit::TestDriver::classNameOf(*cell->bubbleView()), c.bubbleClass);
            // The text bubble depends on the font's measure, so it has no fixed size here and is
            // checked by class and row height.
            if (c.bubble.width > 0) {
                EXPECT_EQ(cell->bubbleView()->frame().size, c.bubble);
            }
            EXPECT_EQ(EMChatViewCell::tableViewHeightForRow(table, {0, 0}, model), c.row);
            EXPECT_EQ(cell->bubbleView()->model(), model);
        }
    }
}

// Covers content that is null and content that is there but empty, such as a picture of 0 by 0 or
// a voice without a path. The helper must answer both with a null message.
TEST_F(ChatSendTest, MissingContentSendsNothing) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    const auto& from = alice.client;
    struct Case {
        const char* what;
        std::function<MessagePtr()> send;
    };
    const std::vector<Case> cases = {
        {"no picture", [&] { return ChatSendHelper::sendImageMessageWithImage(nullptr, "bob", false, false, from); }},
        {"an empty picture",
         [&] {
             return ChatSendHelper::sendImageMessageWithImage(kit::Image::create(0, 0), "bob", false, false, from); }},
        {"no voice", [&] { return ChatSendHelper::sendVoice(nullptr, "bob", false, false, from); }},
        {"a voice without a file",
         [&] { return ChatSendHelper::sendVoice(std::make_shared<Voice>(), "bob", false, false, from); }},
        {"a video without a file", [&] { return ChatSendHelper::sendVideo(VideoObject{}, "bob", false, false, from); }},
        {"no body", [&] { return ChatSendHelper::sendMessage("bob", nullptr, false, false, from); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.send());
    }
    // Nothing was stored for the conversation, and nothing reached bob before the sentinel.
    sentinel(alice, bob);
    EXPECT_TRUE(bob.log->received.empty());
    EXPECT_TRUE(alice.log->sent.empty());
    auto conversation = alice.client->conversation("bob", false);
    ASSERT_TRUE(conversation);
    // Reads up to 50 stored messages, with the largest time as the bound so that none is too new.
    // A record left behind by a refused send would turn up here with something other than the
    // sentinel's text.
    for (const auto& m : conversation->loadMessages(50, INT64_MAX))
        EXPECT_EQ(std::dynamic_pointer_cast<TextBody>(m->firstBody())->text(), "sentinel");
}

}  // namespace
}  // namespace im::test
