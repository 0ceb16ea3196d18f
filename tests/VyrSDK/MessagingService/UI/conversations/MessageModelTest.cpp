// Message models built from messages of every body kind as a second client
// receives them through the messaging server, and from the sender's own copies.
#include <climits>
#include <filesystem>

#include "VyrSDK/MessagingService/UI/conversations/ChatThumbnails.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatAudioBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatImageBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatLocationBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatVideoBubbleView.h"
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/im/MediaCodec.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "tests/platform/im/ImTestSupport.h"
#include "tests/support/media/MediaFixtures.h"

namespace im::test {
namespace {

class MessageModelTest : public TwoClientTest {
protected:
    MessagePtr sendAndWait(Peer& from, const std::string& to, BodyPtr body, bool group = false) {
        auto m = Message::create(to, {std::move(body)});
        m->setIsGroup(group);
        size_t before = from.log->sent.size();
        auto returned = from.client->sendMessage(m);
        EXPECT_TRUE(waitUntil([&] { return from.log->sent.size() > before; }));
        return returned;
    }
    static MessageModelPtr model(const Peer& p, const MessagePtr& m) {
        return MessageModelManager::modelWithMessage(m, p.client);
    }
    // What every model of a received one-to-one message from alice shares.
    static void expectReceivedFromAlice(const MessageModel& m, const MessagePtr& message, int type) {
        EXPECT_EQ(m.type, type);
        EXPECT_FALSE(m.isSender);
        EXPECT_EQ(m.status, 2);
        EXPECT_FALSE(m.isChatGroup);
        EXPECT_FALSE(m.isRead);
        EXPECT_FALSE(m.isPlaying);
        EXPECT_EQ(m.username, "alice");
        EXPECT_EQ(m.messageId, message->messageId());
        EXPECT_EQ(m.message, message);
        EXPECT_EQ(m.messageBody, message->firstBody());
        EXPECT_FALSE(m.headImageURL);
    }
    // The bubble of kind B given the model, sized as the message cell sizes it, once its
    // thumbnail (decoded off the main thread) is in.
    template <class B>
    std::shared_ptr<B> bubbleFor(const MessageModelPtr& m) {
        auto bubble = std::make_shared<B>();
        bubble->setModel(m);
        bubble->sizeToFit();
        bubble->layoutIfNeeded();
        EXPECT_TRUE(waitUntil([] { return ChatThumbnails::shared().idle(); }));
        return bubble;
    }
    // The picture the thumbnail file holds, as a bubble is given it.
    static std::shared_ptr<kit::Image> thumbnailOf(const MessageModel& m) {
        return kit::Image::fromFileFitting(m.thumbnailPath, ChatThumbnails::kMaxSide);
    }
};

TEST_F(MessageModelTest, EveryKindAsReceivedAndAsSent) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");

    // Text: codes shown as emoji, other characters untouched.
    auto sentText = sendAndWait(alice, "bob", std::make_shared<TextBody>("你好[):] %s 😀[(D)]"));
    auto got = waitReceived(bob, 1);
    ASSERT_TRUE(got);
    auto m = model(bob, got);
    expectReceivedFromAlice(*m, got, 1);
    EXPECT_EQ(m->content, "你好😊 %s 😀👍");
    auto own = model(alice, sentText);
    EXPECT_TRUE(own->isSender);
    EXPECT_EQ(own->status, int(sentText->deliveryState()));
    EXPECT_EQ(own->status, 2);
    EXPECT_EQ(own->username, "alice");

    // Image: received before and after its thumbnail arrives.
    auto sentImage = sendAndWait(alice, "bob", std::make_shared<ImageBody>(makePicture(640, 480), "image.jpg"));
    got = waitReceived(bob, 2);
    ASSERT_TRUE(got);
    auto gotImage = std::dynamic_pointer_cast<ImageBody>(got->firstBody());
    ASSERT_TRUE(gotImage);
    ASSERT_TRUE(waitUntil([&] { return gotImage->thumbnailDownloadState() == DownloadState::Succeeded; }));
    m = model(bob, got);
    expectReceivedFromAlice(*m, got, 2);
    EXPECT_EQ(m->size, (Size{640, 480}));
    EXPECT_EQ(m->thumbnailSize, gotImage->thumbnailSize());
    EXPECT_EQ(m->localPath, gotImage->localPath());
    EXPECT_EQ(m->thumbnailPath, gotImage->thumbnailLocalPath());
    ASSERT_TRUE(thumbnailOf(*m));
    EXPECT_EQ(thumbnailOf(*m)->pixelWidth(), int(gotImage->thumbnailSize().width));
    ASSERT_TRUE(m->imageRemoteURL);
    EXPECT_EQ(*m->imageRemoteURL, gotImage->remotePath());
    EXPECT_FALSE(m->imageRemoteURL->empty());
    // Before the thumbnail file is on the device: no picture, the remote URL all the same.
    std::filesystem::remove(gotImage->thumbnailLocalPath());
    m = model(bob, got);
    EXPECT_EQ(m->thumbnailPath, "");
    EXPECT_TRUE(m->imageRemoteURL);
    own = model(alice, sentImage);
    EXPECT_TRUE(own->isSender);
    EXPECT_EQ(own->thumbnailPath, std::dynamic_pointer_cast<ImageBody>(sentImage->firstBody())->thumbnailLocalPath());
    EXPECT_FALSE(own->imageRemoteURL);
    // The received picture's bubble: 640 x 480 fitted to 120 x 90, showing the thumbnail once it is there.
    m = model(bob, got);
    EXPECT_EQ(bubbleFor<EMChatImageBubbleView>(m)->imageView()->image()->name(),
              EMChatImageBubbleView::kDownloadFailImage);
    bool fetched = false;
    bob.client->fetchThumbnail(got, [&](MessagePtr, OptError) { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    m = model(bob, got);
    auto imageBubble = bubbleFor<EMChatImageBubbleView>(m);
    EXPECT_EQ(imageBubble->frame().size, (kit::Size{141, 106}));
    EXPECT_EQ(imageBubble->imageView()->frame(), kit::Rect(13, 8, 120, 90));
    ASSERT_TRUE(imageBubble->imageView()->image());
    EXPECT_EQ(imageBubble->imageView()->image()->rgbaPixels(), thumbnailOf(*m)->rgbaPixels());
    auto ownBubble = bubbleFor<EMChatImageBubbleView>(own);
    ASSERT_TRUE(ownBubble->imageView()->image());
    EXPECT_EQ(ownBubble->imageView()->image()->rgbaPixels(), thumbnailOf(*own)->rgbaPixels());

    // Video: the thumbnail stands for the video.
    std::string mp4 = (root_ / "clip.mp4").string();
    ASSERT_TRUE(writeTestVideo(mp4, 64, 48, 20));
    auto sentVideo = sendAndWait(alice, "bob", std::make_shared<VideoBody>(VideoObject{mp4, "video.mp4"}));
    got = waitReceived(bob, 3);
    ASSERT_TRUE(got);
    auto gotVideo = std::dynamic_pointer_cast<VideoBody>(got->firstBody());
    ASSERT_TRUE(gotVideo);
    ASSERT_TRUE(waitUntil([&] { return gotVideo->thumbnailDownloadState() == DownloadState::Succeeded; }));
    m = model(bob, got);
    expectReceivedFromAlice(*m, got, 3);
    EXPECT_EQ(m->size, (Size{64, 48}));
    EXPECT_EQ(m->thumbnailSize, m->size);
    EXPECT_EQ(m->localPath, gotVideo->thumbnailLocalPath());
    EXPECT_EQ(m->thumbnailPath, gotVideo->thumbnailLocalPath());
    ASSERT_TRUE(thumbnailOf(*m));
    EXPECT_FALSE(m->imageRemoteURL);
    own = model(alice, sentVideo);
    EXPECT_EQ(own->localPath, std::dynamic_pointer_cast<VideoBody>(sentVideo->firstBody())->thumbnailLocalPath());
    EXPECT_EQ(own->thumbnailPath, own->localPath);
    // 64 x 48 fitted to 120 x 90, the first frame shown under the play button.
    auto videoBubble = bubbleFor<EMChatVideoBubbleView>(m);
    EXPECT_EQ(videoBubble->frame().size, (kit::Size{141, 106}));
    ASSERT_TRUE(videoBubble->imageView()->image());
    EXPECT_EQ(videoBubble->imageView()->image()->rgbaPixels(), thumbnailOf(*m)->rgbaPixels());
    EXPECT_EQ(videoBubble->videoPlayButton()->frame(), kit::Rect(45.5, 28, 50, 50));

    // Location.
    sendAndWait(alice, "bob", std::make_shared<LocationBody>(39.9042, 116.4074, "北京市东城区"));
    got = waitReceived(bob, 4);
    ASSERT_TRUE(got);
    m = model(bob, got);
    expectReceivedFromAlice(*m, got, 4);
    EXPECT_EQ(m->address, "北京市东城区");
    EXPECT_DOUBLE_EQ(m->latitude, 39.9042);
    EXPECT_DOUBLE_EQ(m->longitude, 116.4074);
    EXPECT_TRUE(m->content.empty());
    EXPECT_EQ(m->thumbnailPath, "");
    auto locationBubble = bubbleFor<EMChatLocationBubbleView>(m);
    EXPECT_EQ(locationBubble->addressLabel()->text(), "北京市东城区");
    EXPECT_EQ(locationBubble->frame().size, (kit::Size{116, 111}));

    // Voice.
    auto voice = std::make_shared<Voice>(Voice{voiceFile(3), "audio", 3});
    sendAndWait(alice, "bob", std::make_shared<VoiceBody>(voice));
    got = waitReceived(bob, 5);
    ASSERT_TRUE(got);
    auto gotVoice = std::dynamic_pointer_cast<VoiceBody>(got->firstBody());
    ASSERT_TRUE(gotVoice);
    ASSERT_TRUE(waitUntil([&] { return gotVoice->attachmentDownloadState() == DownloadState::Succeeded; }));
    m = model(bob, got);
    expectReceivedFromAlice(*m, got, 5);
    EXPECT_EQ(m->time, 3);
    ASSERT_TRUE(m->chatVoice);
    EXPECT_EQ(m->chatVoice->localPath, gotVoice->localPath());
    EXPECT_EQ(m->localPath, gotVoice->localPath());
    EXPECT_EQ(m->remotePath, gotVoice->remotePath());
    EXPECT_FALSE(m->remotePath.empty());
    EXPECT_FALSE(m->isPlayed);
    auto voiceBubble = bubbleFor<EMChatAudioBubbleView>(m);
    EXPECT_EQ(voiceBubble->frame().size, (kit::Size{81, 41}));
    EXPECT_EQ(voiceBubble->timeLabel()->text(), "3'");
    EXPECT_FALSE(voiceBubble->isReadView()->isHidden());
}

TEST_F(MessageModelTest, ReceivedMessagesKeepDeliveredOwnOnesTheirState) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto sent = sendAndWait(alice, "bob", std::make_shared<TextBody>("x"));
    auto got = waitReceived(bob, 1);
    ASSERT_TRUE(got);
    // Whatever the library's record says of a received message, it shows delivered.
    for (auto state : {DeliveryState::Delivering, DeliveryState::Failed, DeliveryState::Delivered}) {
        got->setDeliveryState(state);
        EXPECT_EQ(model(bob, got)->status, 2);
        sent->setDeliveryState(state);
        EXPECT_EQ(model(alice, sent)->status, int(state));
    }
    got->setIsRead(true);
    EXPECT_TRUE(model(bob, got)->isRead);
}

TEST_F(MessageModelTest, GroupMessagesNameTheGroupSender) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    GroupPtr g;
    alice.client->createGroup("家人", "", {"bob"}, "", {GroupStyle::PrivateMembersInvite, 0},
                              [&](GroupPtr gr, OptError) { g = gr; });
    ASSERT_TRUE(waitUntil([&] { return g != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("groupInvitationReceived") == 1; }));
    ASSERT_FALSE(bob.client->acceptInvitation(g->groupId()).second);

    sendAndWait(alice, g->groupId(), std::make_shared<TextBody>("大家好[:D]"), true);
    auto got = waitReceived(bob, 1);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->groupSenderName(), "alice");
    auto m = model(bob, got);
    EXPECT_TRUE(m->isChatGroup);
    EXPECT_FALSE(m->isSender);
    EXPECT_EQ(m->username, "alice");
    EXPECT_EQ(m->content, "大家好😃");
    // The name comes from the group sender, not from the message's sender.
    got->setGroupSenderName("carol");
    EXPECT_EQ(model(bob, got)->username, "carol");
    got->setIsGroup(false);
    EXPECT_EQ(model(bob, got)->username, got->from());
}

TEST_F(MessageModelTest, VoiceIsMarkedUnplayedOnceAndThatIsStored) {
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto voice = std::make_shared<Voice>(Voice{voiceFile(2), "audio", 2});
    sendAndWait(alice, "bob", std::make_shared<VoiceBody>(voice));
    auto got = waitReceived(bob, 1);
    ASSERT_TRUE(got);
    ASSERT_FALSE(got->ext().has_value());
    // The library stores the record again when the file arrives and then tells
    // of the new state: once told, that write is in the store.
    auto gotVoice = std::dynamic_pointer_cast<VoiceBody>(got->firstBody());
    ASSERT_TRUE(gotVoice);
    ASSERT_TRUE(waitUntil([&] { return bob.log->count("attachmentStateChanged") == 1; }));
    EXPECT_EQ(gotVoice->attachmentDownloadState(), DownloadState::Succeeded);
    auto storedBy = [](Peer& p) {
        auto list = p.client->conversation("alice", false)->loadMessages(10, INT64_MAX);
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? std::optional<kit::Dictionary>() : list[0]->ext();
    };
    auto stored = [&] { return storedBy(bob); };
    ASSERT_FALSE(stored().has_value());

    auto first = model(bob, got);
    EXPECT_FALSE(first->isPlayed);
    ASSERT_TRUE(got->ext().has_value());
    EXPECT_EQ(*got->ext(), (kit::Dictionary{{"isPlayed", kit::Value(false)}}));
    EXPECT_EQ(stored(), got->ext());

    // A second model reads the marker and stores nothing: a change made only in
    // memory shows in the model and never reaches the store, as a fresh client
    // on the same store shows.
    got->setExt(kit::Dictionary{{"isPlayed", kit::Value(true)}});
    EXPECT_TRUE(model(bob, got)->isPlayed);
    signOut(bob);
    Peer& bobAgain = signIn("bob");
    EXPECT_EQ(storedBy(bobAgain), (kit::Dictionary{{"isPlayed", kit::Value(false)}}));

    // An ext without the key, or with a value that is no number, reads as unplayed and stays as it is.
    for (const kit::Dictionary& ext : {kit::Dictionary{}, kit::Dictionary{{"isPlayed", kit::Value("yes")}},
                                        kit::Dictionary{{"other", kit::Value(true)}}}) {
        got->setExt(ext);
        EXPECT_FALSE(model(bob, got)->isPlayed);
        EXPECT_EQ(got->ext(), ext);
    }
    // Text messages get no marker.
    sendAndWait(alice, "bob", std::make_shared<TextBody>("t"));
    auto text = waitReceived(bobAgain, 1);
    ASSERT_TRUE(text);
    model(bobAgain, text);
    EXPECT_FALSE(text->ext().has_value());
}

TEST_F(MessageModelTest, BuiltOnAWorkerQueueWhileMessagesArrive) {
    // The chat screen builds its rows on its own serial queue while the library
    // goes on receiving and storing on its threads.
    Peer& alice = signIn("alice");
    Peer& bob = signIn("bob");
    auto voice = std::make_shared<Voice>(Voice{voiceFile(1), "audio", 1});
    constexpr size_t kCount = 6;
    for (size_t i = 0; i < kCount; ++i) {
        if (i % 2)
            alice.client->sendMessage(Message::create("bob", {std::make_shared<TextBody>("[:p]" + std::to_string(i))}));
        else
            alice.client->sendMessage(Message::create("bob", {std::make_shared<VoiceBody>(voice)}));
    }
    auto queue = kit::makeSerialQueue("chat-rows");
    std::vector<MessageModelPtr> built;  // touched only on the queue until drained
    size_t handed = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (; handed < bob.log->received.size(); ++handed) {
            auto message = bob.log->received[handed];
            auto client = bob.client;
            queue->async([message, client, &built] { built.push_back(MessageModelManager::modelWithMessage(message, client)); });
        }
        return handed == kCount;
    }));
    queue->drain();
    ASSERT_EQ(built.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built[i]->type, i % 2 ? 1 : 5);
        if (i % 2) {
            EXPECT_EQ(built[i]->content, "😋" + std::to_string(i));
        } else {
            EXPECT_FALSE(built[i]->isPlayed);
            ASSERT_TRUE(built[i]->message->ext().has_value());
        }
    }
}

TEST_F(MessageModelTest, MessagesWithoutABodyOrSignedOut) {
    Peer& alice = signIn("alice");
    auto empty = Message::create("bob", {});
    empty->setFrom("alice");
    empty->setDeliveryState(DeliveryState::Failed);
    auto m = model(alice, empty);
    EXPECT_EQ(m->type, 0);
    EXPECT_TRUE(m->isSender);
    EXPECT_EQ(m->status, 3);
    EXPECT_EQ(m->username, "alice");
    EXPECT_FALSE(m->messageBody);
    EXPECT_TRUE(m->content.empty());
    EXPECT_EQ(m->thumbnailPath, "");

    // No message: an empty model rather than a crash.
    m = MessageModelManager::modelWithMessage(nullptr, alice.client);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->type, 0);
    EXPECT_FALSE(m->message);

    // Signed out, a message with no sender is nobody's own.
    signOut(alice);
    auto anonymous = Message::create("bob", {std::make_shared<TextBody>("x")});
    anonymous->setDeliveryState(DeliveryState::Failed);
    m = model(alice, anonymous);
    EXPECT_FALSE(m->isSender);
    EXPECT_EQ(m->status, 2);
}

}  // namespace
}  // namespace im::test
