#pragma once
// The screen of one conversation, one to one or in a group: its messages in a
// table, newest at the bottom, with a time row before each message that lies
// more than 60 s from the last time row; older pages on a pull; what the input
// bar hands it goes out through the messaging library; received messages and
// new delivery states of its conversation show as they arrive; a long press on
// a message offers copy and delete.
//
// Threads: the rows belong to the main thread. Models and time rows are built
// on the screen's own serial queue from what it is given (a snapshot of the
// row count and the id of the top message) by a ChatRows that only the queue
// touches; the finished rows come back to the main queue, which puts them in at
// the positions they take then, in the order the queue finished them. Messages
// that arrive in a burst are appended in batches, each within a frame's budget,
// so the screen keeps answering while it takes them. Queue work holds the
// screen weakly, and builds nothing for a screen that is gone.
//
// A tap on a location bubble opens the location page on its position; a tap on
// a picture opens it full screen (fetching it first); a tap on a voice message
// or the record button goes to the screen's ChatVoice; a tap on a video fetches
// it and plays it in the movie player. A tapped link (web and mail addresses
// only) goes to the application's opener. The more panel's picture, video and
// location buttons go to the screen's ChatMediaSender; its call button opens
// the call screen. The screen keeps the names it has always answered to for
// these (sendAudioMessage, convert2Mp4, the picker's answers ...) as forwards.
// The two parts see the screen only as their ChatHost.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatHost.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatRows.h"
#include "VyrSDK/MessagingService/UI/conversations/DXChatBarMoreView.h"
#include "VyrSDK/MessagingService/UI/conversations/DXMessageToolBar.h"
#include "VyrSDK/MessagingService/EMUserInfoLoader.h"
#include "VyrSDK/MessagingService/UI/conversations/MessageModel.h"
#include "platform/im/Client.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/ui/GestureRecognizer.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"

class ChatMediaSender;
class ChatVoice;

class ChatViewController : public kit::ViewController,
                           public kit::TableViewDataSource,
                           public kit::TableViewDelegate,
                           public kit::RefreshControlDelegate,
                           public kit::GestureRecognizerDelegate,
                           public DXMessageToolBarDelegate,
                           public DXChatBarMoreViewDelegate,
                           public im::ChatDelegate,
                           public im::DeviceDelegate,
                           public ChatHost {
public:
    static constexpr int kPageSize = ChatRows::kPageSize;
    static constexpr double kTimeRowHeight = 40;
    static constexpr const char* kTimeCellIdentifier = "MessageCellTime";

    // `client`: the messaging library's client (the shared one when none is given).
    ChatViewController(std::string chatter, bool isGroup, std::shared_ptr<im::Client> client = nullptr);
    static std::shared_ptr<ChatViewController> initWithChatter(const std::string& chatter, bool isGroup,
                                                               std::shared_ptr<im::Client> client = nullptr);
    ~ChatViewController() override;

    bool isChatGroup() const override { return isChatGroup_; }
    const std::string& chatter() const override { return chatter_; }
    const std::vector<ChatRow>& dataSource() const { return dataSource_; }
    const im::ConversationPtr& conversation() const { return conversation_; }
    std::shared_ptr<kit::TableView> tableView();
    std::shared_ptr<DXMessageToolBar> chatToolBar();
    std::shared_ptr<DXChatBarMoreView> moreView() const { return moreView_; }
    std::shared_ptr<kit::RefreshControl> slimeView() const { return slimeView_; }
    const std::optional<EMUserInfoLoader::NickDictionary>& dictNicks() const { return dictNicks_; }
    // The number of rows that show a message (time rows left out).
    int messageRowCount() const;
    // Whether a page load, an append or a replacement is still on its way.
    bool isBusy() const { return pendingWork_ > 0; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- list operations
    void loadMoreMessages();
    void addChatDataToMessage(const im::MessagePtr& message) override;
    void reloadTableViewDataWithMessage(const im::MessagePtr& message);
    void scrollViewToBottom(bool animated);
    void sendTextMessage(const std::string& text);
    void removeAllMessages(bool fromButton);
    void back();
    void exitGroup();
    void applicationDidEnterBackground();
    void keyBoardHidden() override;

    // ---- table
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    void scrollViewDidScroll(kit::ScrollView&) override;
    void scrollViewDidEndDragging(kit::ScrollView&, bool) override;
    void refreshControlDidStartRefreshing(kit::RefreshControl&) override;
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch&) override;

    // ---- input bar
    void didChangeFrameToHeight(double toHeight) override;
    void inputTextViewWillBeginEditing(XHMessageTextView&) override;
    void didSendText(const std::string& text) override;
    void didStartRecordingVoiceAction(kit::View& recordView) override;
    void didCancelRecordingVoiceAction(kit::View& recordView) override;
    void didFinishRecoingVoiceAction(kit::View& recordView) override;

    // ---- voice and video
    void sendAudioMessage(const im::VoicePtr& voice);
    void stopAudioPlaying();
    void playVideoWithVideoPath(const std::string& videoPath);
    bool isPlayingAudio() const;

    // ---- messaging library
    void messageSent(const im::MessagePtr& message, const im::OptError& error) override;
    void attachmentStateChanged(const im::MessagePtr& message, const im::OptError& error) override;
    void attachmentProgress(const im::MessagePtr& message, double progress) override;
    void messageReceived(const im::MessagePtr& message) override;
    void leftGroup(const im::GroupPtr& group, im::GroupLeaveReason reason, const im::OptError& error) override;
    void recordingInterrupted() override;
    void proximityChanged(bool isCloseToUser) override;

    // Cells' taps: resend, links, pictures, locations, voices and videos.
    void routerEvent(const std::string& name, const kit::RouterUserInfo& userInfo) override;

    // ---- more panel, pickers, location page
    void moreViewPhotoAction(DXChatBarMoreView&) override;
    void moreViewTakePicAction(DXChatBarMoreView&) override;
    void moreViewLocationAction(DXChatBarMoreView&) override;
    void moreViewVideoAction(DXChatBarMoreView&) override;
    void moreViewAudioCallAction(DXChatBarMoreView&) override;
    // The picker's and the location page's answers are the media sender's (their delegate).
    void imagePickerDidFinishPicking(kit::ImagePickerController& picker, const kit::ImagePickerInfo& info);
    void imagePickerDidCancel(kit::ImagePickerController& picker);
    void sendLocationLatitude(double latitude, double longitude, const std::string& address);
    void sendImageMessage(const std::shared_ptr<kit::Image>& image);
    void sendVideoMessage(const im::VideoObject& video);
    // The one picker of the screen, made on first use.
    std::shared_ptr<kit::ImagePickerController> imagePicker();
    // See ChatMediaSender::convert2Mp4.
    static void convert2Mp4(const std::string& path, std::function<void(const std::optional<std::string>&)> done);
    // Videos picked whose export has not ended yet.
    int videosConverting() const;

    // The row under the menu of the last long press, if any.
    std::optional<int> longPressIndexPath() const { return longPressRow_; }
    void copyMenuAction();
    void deleteMenuAction();

private:
    // ---- what only the voice and media parts ask of the screen
    kit::ViewController& chatScreen() override { return *this; }
    void reloadMessageRow(const MessageModelPtr& model) override;
    void reloadMessages() override;

    void setupBarButtons();
    void setupTableAndBar();
    void observeNotifications();
    ChatMediaSender& media();
    void handleLongPress(kit::GestureRecognizer& recognizer);
    void showMenu(const kit::View& bubble, int row, int type);
    void chatImageCellBubblePressed(const MessageModelPtr& model);
    void chatVideoCellPressed(const MessageModelPtr& model);
    void chatTextCellUrlPressed(const std::string& url);
    // What the message queue hands to this screen, in the order it did it: a new message's
    // rows, a page, a replaced model. Taken on the main thread a frame's budget at a time, the
    // rows of messages that come together appended together.
    struct Delivery {
        std::vector<ChatRow> rows;                       // a new message's (none: shown already)
        std::function<void(ChatViewController&)> apply;  // else: what to do with a page or a model
    };
    class Deliveries;
    // On the queue: hands `delivery` over, and the main thread is asked to take what waits.
    static void deliver(const std::shared_ptr<Deliveries>& deliveries, const std::weak_ptr<ChatViewController>& screen,
                        Delivery delivery);
    static void askToTakeDeliveries(const std::weak_ptr<ChatViewController>& screen);
    void takeDeliveries();
    void applyPage(std::vector<ChatRow> rows, std::optional<std::string> topId);
    void appendRows(std::vector<ChatRow> rows);
    void replaceModel(const MessageModelPtr& model);
    void loadTitle();
    void loadGroupNicks();
    void clearRows();
    void leave(bool animated);
    void markAllRead();
    std::shared_ptr<im::ChatDelegate> selfAsChatDelegate();

    std::shared_ptr<im::Client> client_;
    bool isChatGroup_;
    std::string chatter_;
    im::ConversationPtr conversation_;
    std::vector<ChatRow> dataSource_;
    std::shared_ptr<kit::TableView> tableView_;
    std::shared_ptr<kit::RefreshControl> slimeView_;
    std::shared_ptr<DXMessageToolBar> chatToolBar_;
    std::shared_ptr<DXChatBarMoreView> moreView_;
    std::shared_ptr<kit::DispatchQueue> messageQueue_;
    std::shared_ptr<Deliveries> deliveries_;
    std::shared_ptr<ChatRows> builder_;
    std::shared_ptr<ChatVoice> voice_;
    std::shared_ptr<ChatMediaSender> media_;
    std::optional<EMUserInfoLoader::NickDictionary> dictNicks_;
    bool isScrollToBottom_ = true;
    std::optional<int> longPressRow_;
    int pendingWork_ = 0;
    bool firstPageShown_ = false;
};
