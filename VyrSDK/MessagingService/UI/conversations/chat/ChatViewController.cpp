/*
 * Runs the chat screen: it shows one conversation's rows, sends what the user enters, and answers
 * taps, menu choices and events of the messaging library. A ChatRows builds rows and models on a
 * serial queue; its results pass through a shared first-in, first-out list of deliveries and enter
 * dataSource_ on the main thread, in the order the queue made them. loadMoreMessages,
 * addChatDataToMessage and reloadTableViewDataWithMessage feed that path and do nothing until
 * viewDidLoad has made the queue. Voice and media work is handed on to ChatVoice and
 * ChatMediaSender.
 */
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatViewController.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "VyrSDK/MessagingService/UI/conversations/chat/ChatMediaSender.h"
#include "VyrSDK/MessagingService/UI/conversations/ChatSendHelper.h"
#include "VyrSDK/MessagingService/UI/conversations/chat/ChatVoice.h"
#include "VyrSDK/MessagingService/UI/media/CallViewController.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatTimeCell.h"
#include "VyrSDK/MessagingService/UI/media/LocationViewController.h"
#include "VyrSDK/MessagingService/UI/media/MessageReadManager.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "VyrSDK/MessagingService/UI/conversations/RouterEvents.h"
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupDetailViewController.h"
#include "app/base/UIViewControllerHUD.h"
#include "platform/kit/runtime/DispatchQueue.h"
#include "platform/kit/runtime/NotificationCenter.h"
#include "platform/kit/runtime/WeakCallback.h"
#include "platform/kit/ui/BlockAlertView.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/MenuController.h"
#include "platform/kit/ui/movie/MoviePlayerViewController.h"
#include "platform/kit/ui/NavigationController.h"
#include "platform/kit/ui/NavigationItem.h"

namespace {

// The main thread's share of a frame for taking deliveries, and the rows appended at once.
constexpr std::chrono::milliseconds kDeliveryBudget{8};
// A new message brings at most two rows, its time row and its own, and a delivery is never split,
// so a full batch holds 64 or 65 rows.
constexpr size_t kRowsAppendedAtOnce = 64;

const char* const kRemoveAllMessages = "RemoveAllMessages";
const char* const kExitGroup = "ExitGroup";
const char* const kApplicationDidEnterBackground = "applicationDidEnterBackground";

}  // namespace

// Filled on the message queue, emptied on the main thread.
class ChatViewController::Deliveries {
public:
    // True when the main thread is to be asked to take them (it was not asked since it last
    // found none).
    bool add(Delivery delivery) {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(delivery));
        // Only the add that turns asked_ from false to true reports true. Three adds before the
        // main thread gets its turn return true, false, false, and so lead to one request instead
        // of three.
        return !std::exchange(asked_, true);
    }
    // The oldest; none when all were taken, and the next add asks again.
    std::optional<Delivery> take() {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            // Cleared under the same lock that found the list empty. Were it cleared after the
            // lock was released, an add in between would still see true and ask nobody, and its
            // delivery would lie there until another one came.
            asked_ = false;
            return std::nullopt;
        }
        Delivery d = std::move(waiting_.front());
        waiting_.pop_front();
        return d;
    }

private:
    // Guards waiting_ and asked_ together, since whether to ask depends on both being seen in one
    // consistent state.
    std::mutex mutex_;
    std::deque<Delivery> waiting_;
    bool asked_ = false;
};

// ---- creation ---------------------------------------------------------------------------

ChatViewController::ChatViewController(std::string chatter, bool isGroup, std::shared_ptr<im::Client> client)
    : client_(client ? std::move(client) : im::Client::shared()), isChatGroup_(isGroup), chatter_(std::move(chatter)) {
    // Uses the members, as the constructor's parameters were moved from above. Without a client
    // there is no conversation either, so the methods that use conversation_ test it first.
    conversation_ = client_ ? client_->conversation(chatter_, isChatGroup_) : nullptr;
    // The builder and the deliveries are shared objects because the queued blocks copy these
    // pointers instead of reaching through the screen. Work already queued can therefore finish
    // after the screen is gone.
    builder_ = std::make_shared<ChatRows>(client_, conversation_);
    deliveries_ = std::make_shared<Deliveries>();
    voice_ = std::make_shared<ChatVoice>(*this, client_);
}

std::shared_ptr<ChatViewController> ChatViewController::initWithChatter(const std::string& chatter, bool isGroup,
                                                                        std::shared_ptr<im::Client> client) {
    return std::make_shared<ChatViewController>(chatter, isGroup, std::move(client));
}

// The views, the client and the notification center may outlive this object, so each is made to
// let go of it here. Views are created on demand and may never have existed, hence the null tests.
// Audio is stopped as well, because the client would otherwise go on playing for a closed screen.
ChatViewController::~ChatViewController() {
    if (tableView_) {
        tableView_->setDelegate({});
        tableView_->setDataSource({});
    }
    if (slimeView_) slimeView_->setDelegate({});
    if (chatToolBar_) chatToolBar_->setDelegate({});
    if (client_) {
        client_->stopPlayingAudio();
        client_->removeDelegate(this);
        client_->removeDeviceDelegate(this);
    }
    kit::NotificationCenter::defaultCenter().removeObserversOf(this);
    // The menu is shared by the whole application, and its items would point to a screen that no
    // longer exists.
    if (kit::MenuController::shared().isMenuVisible()) kit::MenuController::shared().setMenuVisible(false, false);
}

std::shared_ptr<im::ChatDelegate> ChatViewController::selfAsChatDelegate() {
    return std::static_pointer_cast<ChatViewController>(sharedController());
}

// Built on the first call and returned unchanged afterwards. The height leaves room for the input
// bar: a view 600 high with a bar of 50 gives a table of 550. Other methods use tableView_
// directly and so rely on this having run.
std::shared_ptr<kit::TableView> ChatViewController::tableView() {
    if (!tableView_) {
        const kit::Rect b = view()->bounds();
        tableView_ = std::make_shared<kit::TableView>(
            kit::Rect(0, 0, b.width(), b.height() - DXMessageToolBar::defaultHeight()));
        tableView_->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
        auto self = std::static_pointer_cast<ChatViewController>(sharedController());
        tableView_->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
        tableView_->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
        tableView_->setBackgroundColor(kit::Color::rgba(0.936, 0.932, 0.907, 1));
        tableView_->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        tableView_->setTableFooterView(std::make_shared<kit::View>());
        auto press = std::make_shared<kit::LongPressGestureRecognizer>(
            kit::weakCallback(*this, &ChatViewController::handleLongPress));
        press->setMinimumPressDuration(0.5);
        tableView_->addGestureRecognizer(press);
    }
    return tableView_;
}

// Builds the bar at the bottom edge of the view on the first call, and the panel of extra actions
// with it. moreView_ is therefore null until this has run once. The kind of panel, group or
// one-to-one, is fixed at that moment.
std::shared_ptr<DXMessageToolBar> ChatViewController::chatToolBar() {
    if (!chatToolBar_) {
        const kit::Rect b = view()->bounds();
        const double h = DXMessageToolBar::defaultHeight();
        chatToolBar_ = DXMessageToolBar::create(kit::Rect(0, b.height() - h, b.width(), h));
        chatToolBar_->setAutoresizingMask(kit::Autoresizing::FlexibleTopMargin |
                                          kit::Autoresizing::FlexibleRightMargin);
        chatToolBar_->setDelegate(std::static_pointer_cast<ChatViewController>(sharedController()));
        moreView_ = std::make_shared<DXChatBarMoreView>(kit::Rect(0, 46, chatToolBar_->frame().width(), 80),
                                                        isChatGroup_ ? DXChatBarMoreView::Group
                                                                     : DXChatBarMoreView::OneToOne);
        moreView_->setBackgroundColor(kit::Color::lightGray());
        moreView_->setAutoresizingMask(kit::Autoresizing::FlexibleTopMargin);
        chatToolBar_->setMoreView(moreView_);
    }
    return chatToolBar_;
}

// The order matters. The serial queue must exist before the first page is requested, because
// loadMoreMessages returns at once without it, and the table must exist before the rows of that
// page are applied. The title comes before the group's nicks, since loadGroupNicks looks at the
// title already set.
void ChatViewController::viewDidLoad() {
    view()->setBackgroundColor(kit::Color::lightGray());
    setEdgesForExtendedLayout(kit::RectEdge::None);

    if (client_) {
        client_->addDeviceDelegate(std::static_pointer_cast<ChatViewController>(sharedController()));
        // Removed before it is added, so that a delegate registered earlier does not end up
        // registered twice and hear each event double.
        client_->removeDelegate(this);
        client_->addDelegate(selfAsChatDelegate());
    }
    observeNotifications();
    messageQueue_ = kit::makeSerialQueue("com.vyr.chat.messages");
    isScrollToBottom_ = true;
    setupBarButtons();
    setupTableAndBar();

    loadTitle();
    // A group fetches its members' nicks first and loads its page from that answer; a one-to-one
    // chat has no nicks to wait for.
    if (isChatGroup_)
        loadGroupNicks();
    else
        loadMoreMessages();
}

// All three observers are registered under this object, the key by which the destructor removes
// them again. The callbacks hold the screen weakly, so being registered does not keep it alive.
void ChatViewController::observeNotifications() {
    auto& center = kit::NotificationCenter::defaultCenter();
    center.addObserverFor(this, kRemoveAllMessages, kit::weakCallback(*this, [](ChatViewController& self,
                                                                                const kit::Notification& n) {
        // Only the screen of the group the group detail cleared.
        if (!self.isChatGroup_ || n.object.asText() != self.chatter_) return;
        // False skips the confirmation: the command comes by notification and not from this
        // screen's own button.
        self.removeAllMessages(false);
    }));
    center.addObserverFor(this, kExitGroup,
                          kit::weakCallback(*this, [](ChatViewController& self, const kit::Notification&) {
                              self.exitGroup();
                          }));
    center.addObserverFor(this, kApplicationDidEnterBackground,
                          kit::weakCallback(*this, [](ChatViewController& self, const kit::Notification&) {
                              self.applicationDidEnterBackground();
                          }));
}

// The accessors create what they return, which fixes the order: tableView() has to run before
// tableView_ gets the refresh control, and chatToolBar() before moreView_ gets its delegate, as
// the panel is made together with the bar.
void ChatViewController::setupTableAndBar() {
    auto self = std::static_pointer_cast<ChatViewController>(sharedController());
    view()->addSubview(tableView());
    slimeView_ = SearchableListParts::refreshControl(std::static_pointer_cast<kit::RefreshControlDelegate>(self));
    tableView_->addSubview(slimeView_);
    view()->addSubview(chatToolBar());
    moreView_->setDelegate(self);

    auto tap = std::make_shared<kit::TapGestureRecognizer>(
        kit::weakCallback(*this, [](ChatViewController& self, kit::GestureRecognizer&) { self.keyBoardHidden(); }));
    // Touches still go through to the cells, so a tap on a bubble hides the keyboard and also does
    // the bubble's own work.
    tap->setCancelsTouchesInView(false);
    tap->setDelegate(self);
    view()->addGestureRecognizer(tap);
}

// The left button always goes back. The right one depends on the kind of chat: a group opens its
// detail page, where a one-to-one chat offers to clear the messages after a confirmation.
void ChatViewController::setupBarButtons() {
    auto backButton = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(0, 0, 44, 44));
    backButton->setImage(kit::Image::named("Resource.bundle/images/Common/back.png"), kit::ControlState::Normal);
    backButton->setAccessibilityLabel("back");
    backButton->addTarget(kit::weakCallback(*this, [](ChatViewController& self, kit::Control&) { self.back(); }),
                          kit::ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(std::make_shared<kit::BarButtonItem>(backButton));

    std::shared_ptr<kit::Button> right;
    if (isChatGroup_) {
        right = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(0, 0, 60, 44));
        right->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatGroup/group_detail"),
                        kit::ControlState::Normal);
        right->setAccessibilityLabel("group detail");
        right->addTarget(kit::weakCallback(*this, [](ChatViewController& self, kit::Control&) {
                             auto detail = ChatGroupDetailViewController::withGroupId(self.chatter_);
                             if (auto nav = self.navigationController()) nav->pushViewController(detail, true);
                         }),
                         kit::ControlEvent::TouchUpInside);
    } else {
        right = std::make_shared<kit::Button>(kit::ButtonType::Custom, kit::Rect(0, 0, 44, 44));
        right->setImage(kit::Image::named("Resource.bundle/images/EMChat/ChatView/delete"), kit::ControlState::Normal);
        right->setAccessibilityLabel("clear messages");
        right->addTarget(
            kit::weakCallback(*this, [](ChatViewController& self, kit::Control&) { self.removeAllMessages(true); }),
            kit::ControlEvent::TouchUpInside);
    }
    navigationItem().setRightBarButtonItem(std::make_shared<kit::BarButtonItem>(right));
}

// A title set beforehand is kept. Otherwise the id in chatter_ serves as the fallback: a group
// replaces it with the subject from the client's group list when one is there, and a one-to-one
// chat shows it until the nick arrives.
void ChatViewController::loadTitle() {
    if (!title().empty()) return;
    if (isChatGroup_) {
        std::string subject = chatter_;
        if (client_)
            for (const auto& g : client_->groups())
                if (g->groupId() == chatter_ && !g->subject().empty()) subject = g->subject();
        setTitle(subject);
        return;
    }
    setTitle(chatter_);
    EMUserInfoLoader::sharedInstance()->fetchUserInfoWithUserName(
        chatter_, kit::weakCallback(*this, [](ChatViewController& self, const std::optional<std::string>& nick,
                                              const std::shared_ptr<kit::Image>&) {
            // A nick that is absent, empty or the literal text "null" leaves the user name in the
            // title.
            if (nick && !nick->empty() && *nick != "null") self.setTitle(*nick);
        }));
}

// Fetches the group, then the nicks of its occupants, and only then the first page. Without a
// client, or when the group cannot be fetched, the page is loaded right away, so a failure costs
// the nicks but not the messages.
void ChatViewController::loadGroupNicks() {
    if (!client_) {
        loadMoreMessages();
        return;
    }
    // This answer keeps the screen until it has run: the nicks and the first page belong together.
    auto self = std::static_pointer_cast<ChatViewController>(sharedController());
    client_->fetchGroupInfo(chatter_, [self](im::GroupPtr group, im::OptError error) {
        if (error || !group) {
            self->loadMoreMessages();
            return;
        }
        // Replaced only while the title is still the bare group id, so a subject found by
        // loadTitle or a title set from outside stays.
        if (!group->subject().empty() && self->title() == self->chatter_) self->setTitle(group->subject());
        std::string names;
        // Joins the members with semicolons and puts none in front of the first: a, b and c become
        // "a;b;c", and a group without occupants gives an empty text.
        for (const auto& member : group->occupants()) names += (names.empty() ? "" : ";") + member;
        EMUserInfoLoader::sharedInstance()->fetchUserInfosWithUserNames(
            names, [self](bool, const std::optional<EMUserInfoLoader::NickDictionary>& nicks) {
                // Must be set before the page is requested, because cellForRow hands the nicks to
                // a cell only when it creates it; reused cells would not learn them later. A
                // missing answer becomes an empty dictionary.
                self->dictNicks_ = nicks ? nicks : EMUserInfoLoader::NickDictionary{};
                self->loadMoreMessages();
            });
    });
}

// isScrollToBottom_ works for one return only. Opening a location, a picture or a video sets it to
// false, so coming back keeps the reading position; this call then sets it to true again, and the
// next appearance scrolls to the newest message.
void ChatViewController::viewWillAppear(bool animated) {
    kit::ViewController::viewWillAppear(animated);
    if (isScrollToBottom_)
        scrollViewToBottom(true);
    else
        isScrollToBottom_ = true;
}

void ChatViewController::viewWillDisappear(bool animated) {
    kit::ViewController::viewWillDisappear(animated);
    markAllRead();
}

void ChatViewController::markAllRead() {
    if (conversation_) conversation_->markAllMessagesAsRead();
}

// ---- the rows ------------------------------------------------------------------------------

int ChatViewController::messageRowCount() const { return ChatRows::messageCount(dataSource_); }

// Serves both the first page and each pull for an older one. The block on the queue gets only
// copies: the builder, the deliveries, a weak reference and two values taken from the rows. It
// never reads dataSource_ itself.
void ChatViewController::loadMoreMessages() {
    if (!messageQueue_ || !conversation_) return;
    // What the queue needs of the rows, taken here where they live: how many messages show
    // (time rows do not count, or a sparse history never reaches its oldest page) and which
    // message is at the top, to keep it in view.
    const int shown = messageRowCount();
    const std::optional<std::string> topId = ChatRows::topMessageId(dataSource_);
    // Counts work whose delivery has not been taken yet; takeDeliveries counts it down. That is
    // why the block below delivers even when loadPage found nothing new: without that delivery the
    // count would stay one too high.
    ++pendingWork_;
    messageQueue_->async([builder = builder_, deliveries = deliveries_, weak = kit::weakSelf(*this), shown, topId] {
        auto rows = builder->loadPage(shown);
        deliver(deliveries, weak, {{}, [rows = std::move(rows), topId](ChatViewController& self) mutable {
                                       if (rows) self.applyPage(std::move(*rows), topId);
                                   }});
    });
}

// The page replaces the list instead of being put in front of it, since it was read from the
// newest message backwards. mergePage carries over messages that were appended while the page was
// being read.
void ChatViewController::applyPage(std::vector<ChatRow> rows, std::optional<std::string> topId) {
    dataSource_ = ChatRows::mergePage(std::move(rows), dataSource_);
    tableView_->reloadData();
    // Layout has to be done before either scroll below, as both depend on the sizes and positions
    // of the new rows.
    tableView_->layoutIfNeeded();
    // A message may arrive before the first page does, so topId can be set although no history has
    // been shown. The first page still goes to the bottom; only later pages keep the old top
    // message in view.
    if (!topId || !firstPageShown_) {
        firstPageShown_ = true;
        scrollViewToBottom(false);
        return;
    }
    if (auto top = ChatRows::rowAboveMessage(dataSource_, *topId))
        tableView_->scrollToRow({0, static_cast<int>(*top)}, kit::TableViewScrollPosition::Top, false);
}

// Common path for messages sent from here and messages received. The builder decides on the queue
// whether the message is new; one that a page already brought yields a delivery without rows,
// which still counts pendingWork_ down.
void ChatViewController::addChatDataToMessage(const im::MessagePtr& message) {
    if (!message || !messageQueue_) return;
    ++pendingWork_;
    // The block tests the weak reference without locking it. The queue thus never holds a strong
    // reference to the screen and cannot be the place where the screen is destroyed.
    messageQueue_->async([builder = builder_, deliveries = deliveries_, weak = kit::weakSelf(*this), message] {
        // A screen closed meanwhile (or the application quitting) wants none.
        if (weak.expired()) return;
        deliver(deliveries, weak, {builder->rowsForNewMessage(message), nullptr});
    });
}

// Called from the blocks on the message queue and static, so it needs no living screen. Of several
// deliveries that pile up, only the first posts a request to the main queue.
void ChatViewController::deliver(const std::shared_ptr<Deliveries>& deliveries,
                                 const std::weak_ptr<ChatViewController>& screen, Delivery delivery) {
    if (deliveries->add(std::move(delivery))) askToTakeDeliveries(screen);
}

void ChatViewController::askToTakeDeliveries(const std::weak_ptr<ChatViewController>& screen) {
    kit::mainQueue().async([screen] {
        // The strong reference is taken on the main thread only and lasts for this one call. If
        // the screen is gone, the deliveries are simply dropped with their list.
        if (auto self = screen.lock()) self->takeDeliveries();
    });
}

void ChatViewController::takeDeliveries() {
    // The rows of messages that came one after another go in together; a page or a model goes
    // in its turn. Past the budget the rest waits for the next turn of the main loop, so the
    // window paints and answers in between.
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryBudget;
    std::vector<ChatRow> rows;
    auto appendTaken = [&] {
        // The exchange leaves the batch empty, so the same rows cannot go in twice when this runs
        // again in a later round or at the end.
        if (!rows.empty()) appendRows(std::exchange(rows, {}));
    };
    for (;;) {
        // Tested before the next delivery is taken, so nothing is taken and then left out; rows
        // already gathered go in before returning. asked_ is still true at this point, which means
        // new adds will not ask, and this method has to request its own next turn.
        if (std::chrono::steady_clock::now() >= deadline) {
            appendTaken();
            askToTakeDeliveries(kit::weakSelf(*this));
            return;
        }
        std::optional<Delivery> delivery = deliveries_->take();
        if (!delivery) break;
        --pendingWork_;
        if (delivery->apply) {
            // Rows gathered so far came earlier on the queue, so they must be in dataSource_
            // before a page is merged or a model replaced. Otherwise a model update could look for
            // a row that is not there yet.
            appendTaken();
            delivery->apply(*this);
            continue;
        }
        for (auto& row : delivery->rows) rows.push_back(std::move(row));
        if (rows.size() >= kRowsAppendedAtOnce) appendTaken();
    }
    appendTaken();
}

void ChatViewController::appendRows(std::vector<ChatRow> rows) {
    // The positions are where the rows go now, not where the queue saw the end.
    std::vector<kit::IndexPath> paths;
    // With 10 rows in the table and 2 to add, the new ones get positions 10 and 11.
    const int start = static_cast<int>(dataSource_.size());
    for (size_t i = 0; i < rows.size(); ++i) paths.push_back({0, start + static_cast<int>(i)});
    tableView_->beginUpdates();
    // The data grows inside the same update that announces the insertion, so the count from
    // numberOfRows matches the inserted positions when the update ends.
    for (auto& r : rows) dataSource_.push_back(std::move(r));
    tableView_->insertRows(paths, kit::TableViewRowAnimation::None);
    tableView_->endUpdates();
    tableView_->layoutIfNeeded();
    scrollViewToBottom(true);
}

// Shows a message's new state by building a new model on the queue and swapping it in on the main
// thread. Going through the same queue as new messages keeps the order: the row of a message
// queued earlier is delivered before its update. Messages of another chatter are ignored.
void ChatViewController::reloadTableViewDataWithMessage(const im::MessagePtr& message) {
    if (!message || !messageQueue_ || message->conversationChatter() != chatter_) return;
    ++pendingWork_;
    messageQueue_->async([builder = builder_, deliveries = deliveries_, weak = kit::weakSelf(*this), message] {
        auto model = builder->replace(message);
        deliver(deliveries, weak, {{}, [model](ChatViewController& self) { self.replaceModel(model); }});
    });
}

// Looks for the row by message id, because the new model is a different object from the one shown.
// When the message has no row, for example after a deletion, nothing happens.
void ChatViewController::replaceModel(const MessageModelPtr& model) {
    for (size_t i = 0; i < dataSource_.size(); ++i) {
        if (dataSource_[i].isTime() || dataSource_[i].model->messageId != model->messageId) continue;
        tableView_->beginUpdates();
        dataSource_[i].model = model;
        tableView_->reloadRows({{0, static_cast<int>(i)}}, kit::TableViewRowAnimation::None);
        tableView_->endUpdates();
        return;
    }
}

// Content 1000 high in a table 400 high is scrolled to offset 600, where the last row touches the
// lower edge. Content that fits needs no offset at all. Before the table is built there is nothing
// to scroll.
void ChatViewController::scrollViewToBottom(bool animated) {
    if (!tableView_) return;
    const double content = tableView_->contentSize().height;
    const double height = tableView_->bounds().height();
    if (content > height)
        tableView_->setContentOffset(kit::Point{0, content - height}, animated);
    else if (tableView_->contentOffset().y > 0)
        // Grown back past its rows (the keyboard went down): the list starts at its top again,
        // not scrolled away with empty space under it.
        tableView_->setContentOffset(kit::Point{0, 0}, animated);
}

// Empties the rows on the main thread and the builder's state on the queue that owns it. The reset
// therefore runs after the work queued before it and ahead of any message added later.
void ChatViewController::clearRows() {
    dataSource_.clear();
    tableView_->reloadData();
    // The next message starts a list of its own: it gets its time row.
    messageQueue_->async([builder = builder_] { builder->reset(); });
}

// ---- sending -------------------------------------------------------------------------------

void ChatViewController::sendTextMessage(const std::string& text) {
    // The row is added as soon as the helper returns the message, without waiting for the outcome;
    // messageSent later replaces the model. A null message is turned away by addChatDataToMessage.
    auto message = ChatSendHelper::sendTextMessageWithString(text, chatter_, isChatGroup_, false, client_);
    addChatDataToMessage(message);
}

void ChatViewController::didSendText(const std::string& text) {
    if (!text.empty()) sendTextMessage(text);
}

void ChatViewController::inputTextViewWillBeginEditing(XHMessageTextView&) {
    // The menu is shared, so the copy and delete items of the last bubble pressed would otherwise
    // still be in it while the user edits text.
    kit::MenuController::shared().setMenuItems({});
}

// Gives the table what the bar leaves over: in a view 600 high a bar grown to 260 leaves 340. The
// layout and the scroll follow the frame change, so that the newest message ends up above the bar.
void ChatViewController::didChangeFrameToHeight(double toHeight) {
    kit::View::animate(0.3, [this, toHeight] {
        kit::Rect r = tableView_->frame();
        r.origin.y = 0;
        r.size.height = view()->bounds().height() - toHeight;
        tableView_->setFrame(r);
    });
    tableView_->layoutIfNeeded();
    scrollViewToBottom(true);
}

// ---- table ---------------------------------------------------------------------------------

int ChatViewController::numberOfRows(kit::TableView&, int) { return static_cast<int>(dataSource_.size()); }

// Time rows and messages use separate reuse identifiers, and that of a message depends on its
// model, so a reused cell already has the right build. The row is read with at(), which throws for
// a position outside dataSource_.
std::shared_ptr<kit::TableViewCell> ChatViewController::cellForRow(kit::TableView& table, kit::IndexPath ip) {
    const ChatRow& row = dataSource_.at(static_cast<size_t>(ip.row));
    if (row.isTime()) {
        auto cell = std::dynamic_pointer_cast<EMChatTimeCell>(table.dequeueReusableCell(kTimeCellIdentifier));
        if (!cell) {
            cell = std::make_shared<EMChatTimeCell>(kTimeCellIdentifier);
            cell->setBackgroundColor(kit::Color::clear());
            cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        }
        cell->textLabel()->setText(row.time);
        return cell;
    }
    const std::string identifier = EMChatViewCell::cellIdentifierForMessageModel(row.model);
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        cell = EMChatViewCell::initWithMessageModel(row.model, identifier);
        cell->setBackgroundColor(kit::Color::clear());
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        // Given once, at creation; this is why a group waits for its nicks before it loads the
        // first page.
        cell->setDictNicks(dictNicks_);
    }
    // Set for new and reused cells alike, as a reused one still carries the message it showed
    // before.
    cell->setMessageModel(row.model);
    return cell;
}

// Must make the same distinction as cellForRow: a time row has a fixed height and no model to
// measure.
double ChatViewController::heightForRow(kit::TableView& table, kit::IndexPath ip) {
    const ChatRow& row = dataSource_.at(static_cast<size_t>(ip.row));
    if (row.isTime()) return kTimeRowHeight;
    return EMChatViewCell::tableViewHeightForRow(table, ip, row.model);
}

void ChatViewController::scrollViewDidScroll(kit::ScrollView&) {
    if (slimeView_) slimeView_->scrollViewDidScroll();
}

void ChatViewController::scrollViewDidEndDragging(kit::ScrollView&, bool) {
    if (slimeView_) slimeView_->scrollViewDidEndDragging();
}

// The control is released at once and does not wait for the page, which arrives later as a
// delivery. When the conversation holds nothing older, the list just stays as it is.
void ChatViewController::refreshControlDidStartRefreshing(kit::RefreshControl& control) {
    loadMoreMessages();
    control.endRefreshing();
}

bool ChatViewController::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer&, const kit::Touch& touch) {
    // Taps on the input bar are its own (its field, its panels).
    auto hit = touch.view();
    // Refusing these touches keeps the tap recognizer from hiding the keyboard while the user
    // works in the bar. A touch without a view is accepted.
    return !(hit && chatToolBar_ && hit->isDescendantOf(chatToolBar_.get()));
}

void ChatViewController::keyBoardHidden() {
    if (chatToolBar_) chatToolBar_->endEditing(true);
}

// ---- menu ----------------------------------------------------------------------------------

void ChatViewController::handleLongPress(kit::GestureRecognizer& recognizer) {
    // One press reports several states; acting on the first alone shows the menu once.
    if (recognizer.state() != kit::GestureState::Began || dataSource_.empty()) return;
    auto ip = tableView_->indexPathForRowAtPoint(recognizer.locationInView(tableView_.get()));
    if (!ip || ip->row >= static_cast<int>(dataSource_.size())) return;
    const ChatRow& row = dataSource_[static_cast<size_t>(ip->row)];
    if (row.isTime()) return;
    auto cell = std::dynamic_pointer_cast<EMChatViewCell>(tableView_->cellForRow(*ip));
    if (!cell) return;
    cell->becomeFirstResponder();
    // The menu's actions come later and take no argument, so the row is remembered here for them
    // to read and clear.
    longPressRow_ = ip->row;
    showMenu(*cell->bubbleView(), ip->row, row.model->type);
}

void ChatViewController::showMenu(const kit::View& bubble, int, int type) {
    auto& menu = kit::MenuController::shared();
    // The shared menu keeps its items after this call, so they hold the screen weakly; a strong
    // reference would keep a closed screen alive for as long as the items stay.
    auto weak = kit::weakSelf(*this);
    kit::MenuItem copy{"复制", [weak] {
                           if (auto s = weak.lock()) s->copyMenuAction();
                       }};
    kit::MenuItem remove{"删除", [weak] {
                             if (auto s = weak.lock()) s->deleteMenuAction();
                         }};
    // Only messages of type 1 offer copy, since the action puts the model's content on the
    // pasteboard as text; the others can just be deleted.
    if (type == 1)
        menu.setMenuItems({copy, remove});
    else
        menu.setMenuItems({remove});
    if (auto parent = bubble.superview()) menu.setTargetRect(bubble.frame(), *parent);
    menu.setMenuVisible(true, true);
}

// The bounds are tested again because the list may have become shorter while the menu was open.
// The remembered row is cleared in either case, so it serves for a single action.
void ChatViewController::copyMenuAction() {
    // Row 0 is a message too when the list starts without a time row.
    if (longPressRow_ && *longPressRow_ >= 0 && *longPressRow_ < static_cast<int>(dataSource_.size())) {
        const ChatRow& row = dataSource_[static_cast<size_t>(*longPressRow_)];
        if (!row.isTime()) kit::Pasteboard::general().setString(row.model->content);
    }
    longPressRow_.reset();
}

// Deletes from the store first and touches the rows only when that worked. Then the table and
// dataSource_ change together, and last the builder forgets the message on its own queue.
void ChatViewController::deleteMenuAction() {
    const auto remembered = longPressRow_;
    longPressRow_.reset();
    if (!remembered || *remembered < 0 || *remembered >= static_cast<int>(dataSource_.size())) return;
    const size_t i = static_cast<size_t>(*remembered);
    if (dataSource_[i].isTime()) return;
    // Copied now, because the row it comes from is erased before the queue needs the id.
    const std::string id = dataSource_[i].model->messageId;
    if (!conversation_ || !conversation_->removeMessage(id)) {
        // The message is still stored: its row stays, and the user hears why.
        UIViewControllerHUD::showHint(*this, "删除失败");
        return;
    }
    // A time row left with no message under it goes as well.
    const std::vector<size_t> gone = ChatRows::rowsToDelete(dataSource_, i);
    std::vector<kit::IndexPath> paths;
    // These are the positions before anything is removed, taken while dataSource_ is still whole.
    for (size_t g : gone) paths.push_back({0, static_cast<int>(g)});
    tableView_->beginUpdates();
    // Erased from the back so that the smaller position stays valid: for 4 and 5, erasing 4 first
    // would move the message from 5 to 4 and the second erase would hit the row after it.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) dataSource_.erase(dataSource_.begin() + static_cast<long>(*it));
    tableView_->deleteRows(paths, kit::TableViewRowAnimation::Fade);
    tableView_->endUpdates();
    // Drops the cached model and the id, on the queue because the builder's maps are used there
    // without a lock.
    messageQueue_->async([builder = builder_, id] { builder->forget(id); });
}

// ---- cells' events -------------------------------------------------------------------------

void ChatViewController::routerEvent(const std::string& name, const kit::RouterUserInfo& userInfo) {
    // Cells report their events by name. Each block handles one group of names and returns, so
    // what passes the last name test below is a resend. An event whose user info lacks the model
    // is ignored.
    if (name == kRouterEventAudioBubbleTapEventName || name == kRouterEventChatCellVideoTapEventName) {
        auto model = kit::routerInfoValue<MessageModelPtr>(userInfo, kRouterEventMessageKey);
        if (!model) return;
        if (name == kRouterEventAudioBubbleTapEventName)
            voice_->bubblePressed(model);
        else
            chatVideoCellPressed(model);
        return;
    }
    if (name == kRouterEventTextURLTapEventName) {
        chatTextCellUrlPressed(kit::routerInfoValue<std::string>(userInfo, kRouterEventURLKey));
        return;
    }
    if (name == kRouterEventImageBubbleTapEventName || name == kRouterEventLocationBubbleTapEventName) {
        auto model = kit::routerInfoValue<MessageModelPtr>(userInfo, kRouterEventMessageKey);
        if (!model) return;
        if (name == kRouterEventLocationBubbleTapEventName) {
            // Coming back from the map should show the message that was tapped, not the end of the
            // list.
            isScrollToBottom_ = false;
            if (auto nav = navigationController())
                nav->pushViewController(LocationViewController::initWithLocation({model->latitude, model->longitude}),
                                        true);
        } else {
            chatImageCellBubblePressed(model);
        }
        return;
    }
    if (name != kResendButtonTapEventName) return;
    auto cell = kit::routerInfoValue<std::shared_ptr<EMChatViewCell>>(userInfo, kRouterEventResendCellKey);
    if (!cell || !tableView_ || !client_) return;
    // The event carries the cell, not its row, so the position is looked up now; it may have
    // changed since the cell was filled.
    auto ip = tableView_->indexPathForCell(*cell);
    if (!ip || ip->row >= static_cast<int>(dataSource_.size())) return;
    ChatRow& row = dataSource_[static_cast<size_t>(ip->row)];
    if (row.isTime() || !row.model->message) return;
    // Shown as sending at once; the outcome comes back as the sent event.
    auto model = std::make_shared<MessageModel>(*row.model);
    model->status = 1;
    replaceModel(model);
    client_->resendMessage(model->message);
}

// A present thumbnail: the full picture, downloaded first when it is not on the device yet.
// A missing thumbnail: only the thumbnail, and the row redrawn with it.
void ChatViewController::chatImageCellBubblePressed(const MessageModelPtr& model) {
    // Both pictures and videos can arrive here, as either has a thumbnail that may still be
    // missing. A body of another kind, or a model without its message, ends the call.
    auto body = std::dynamic_pointer_cast<im::VisualBody>(model->messageBody);
    if (!body || !client_ || !model->message) return;
    auto image = std::dynamic_pointer_cast<im::ImageBody>(body);
    const bool hasThumbnail = body->thumbnailDownloadState() == im::DownloadState::Succeeded;
    if (!image && hasThumbnail) return;  // a video opens from its own bubble
    if (!hasThumbnail) {
        client_->fetchThumbnail(model->message, kit::weakCallback(*this, [](ChatViewController& self,
                                                                            const im::MessagePtr& message,
                                                                            const im::OptError& error) {
            if (error || !message)
                UIViewControllerHUD::showHint(self, "缩略图获取失败!");
            else
                self.reloadTableViewDataWithMessage(message);
        }));
        return;
    }
    UIViewControllerHUD::showHudInView(*this, *view(), "正在获取大图...");
    client_->fetchAttachment(model->message, kit::weakCallback(*this, [model](ChatViewController& self,
                                                                              const im::MessagePtr& message,
                                                                              const im::OptError& error) {
        UIViewControllerHUD::hideHud(self);
        std::string path;
        if (!error) {
            // The path comes from the message handed back, which knows where the download went;
            // the model's own path serves when that message has no picture body. After an error
            // the path stays empty and leads to the hint below.
            auto body = message ? std::dynamic_pointer_cast<im::ImageBody>(message->firstBody()) : nullptr;
            path = body ? body->localPath() : model->localPath;
        }
        if (path.empty()) {
            UIViewControllerHUD::showHint(self, "大图获取失败!");
            return;
        }
        self.isScrollToBottom_ = false;
        MessageReadManager::defaultManager()->showBrowserWithImages({PhotoItem(path)});
    }));
}

// ---- voice: the screen's ChatVoice ------------------------------------------------------

void ChatViewController::didStartRecordingVoiceAction(kit::View&) { voice_->startRecording(*view(), chatToolBar_); }

void ChatViewController::didCancelRecordingVoiceAction(kit::View&) { voice_->cancelRecording(); }

void ChatViewController::didFinishRecoingVoiceAction(kit::View&) { voice_->finishRecording(); }

void ChatViewController::sendAudioMessage(const im::VoicePtr& voice) { voice_->send(voice); }

void ChatViewController::stopAudioPlaying() { voice_->stop(); }

bool ChatViewController::isPlayingAudio() const { return voice_->isPlaying(); }

void ChatViewController::proximityChanged(bool isCloseToUser) { voice_->proximityChanged(isCloseToUser); }

// Finds the row by the model object itself, not by its id, so a model that has since been replaced
// redraws nothing. Time rows cannot match, as their model is null and the argument is not. The
// view test comes first because tableView() would build the table.
void ChatViewController::reloadMessageRow(const MessageModelPtr& model) {
    if (!model || !isViewLoaded()) return;
    for (size_t i = 0; i < dataSource_.size(); ++i)
        if (dataSource_[i].model == model) {
            tableView()->reloadRows({{0, static_cast<int>(i)}}, kit::TableViewRowAnimation::None);
            return;
        }
}

void ChatViewController::reloadMessages() {
    if (isViewLoaded()) tableView()->reloadData();
}

// ---- video ---------------------------------------------------------------------------------

void ChatViewController::chatVideoCellPressed(const MessageModelPtr& model) {
    if (!client_ || !model->message) return;
    UIViewControllerHUD::showHudInView(*this, *view(), "正在获取视频...");
    client_->fetchAttachment(model->message, kit::weakCallback(*this, [model](ChatViewController& self,
                                                                              const im::MessagePtr& message,
                                                                              const im::OptError& error) {
        UIViewControllerHUD::hideHud(self);
        if (error) {
            UIViewControllerHUD::showHint(self, "视频获取失败!");
            return;
        }
        // The video file itself: the model's own path is the thumbnail picture's.
        auto body = std::dynamic_pointer_cast<im::VideoBody>((message ? message : model->message)->firstBody());
        const std::string path = body ? body->localPath() : std::string();
        if (!path.empty()) self.playVideoWithVideoPath(path);
    }));
}

void ChatViewController::playVideoWithVideoPath(const std::string& videoPath) {
    // Keeps the reading position for when the player closes and viewWillAppear runs again.
    isScrollToBottom_ = false;
    auto player = std::make_shared<kit::MoviePlayerViewController>(videoPath);
    player->prepareToPlay();
    player->setMovieSourceType(kit::MovieSourceType::File);
    presentViewController(player, true);
}

// Links come from other people's text: only web and mail addresses go to the opener,
// which runs without a shell.
void ChatViewController::chatTextCellUrlPressed(const std::string& url) {
    if (url.empty()) return;
    bool known = false;
    for (const char* scheme : {"http://", "https://", "mailto:"})
        if (url.size() > std::strlen(scheme) && url.compare(0, std::strlen(scheme), scheme) == 0) known = true;
    if (known) kit::Application::shared().openURL(url);
}

// ---- more panel: the screen's ChatMediaSender ------------------------------------------

ChatMediaSender& ChatViewController::media() {
    if (!media_) media_ = std::make_shared<ChatMediaSender>(kit::weakSelf(*this), client_, chatter_, isChatGroup_);
    return *media_;
}

std::shared_ptr<kit::ImagePickerController> ChatViewController::imagePicker() { return media().imagePicker(); }

void ChatViewController::moreViewPhotoAction(DXChatBarMoreView&) {
    media().openPicker(kit::ImagePickerSourceType::PhotoLibrary, kit::kMediaTypeImage);
}

void ChatViewController::moreViewTakePicAction(DXChatBarMoreView&) {
    media().openPicker(kit::ImagePickerSourceType::Camera, kit::kMediaTypeImage);
}

// Uses the same picker as the two actions above with the camera as its source, but asks for a
// movie instead of a picture.
void ChatViewController::moreViewVideoAction(DXChatBarMoreView&) {
    media().openPicker(kit::ImagePickerSourceType::Camera, kit::kMediaTypeMovie);
}

void ChatViewController::moreViewLocationAction(DXChatBarMoreView&) { media().openLocationPage(); }

void ChatViewController::moreViewAudioCallAction(DXChatBarMoreView&) {
    auto call = CallViewController::shareController();
    // The call controller is a shared one, so it is told whom to call before it is shown.
    call->setupCallOutWithChatter(chatter_);
    presentViewController(call, true);
}

void ChatViewController::imagePickerDidCancel(kit::ImagePickerController& picker) {
    media().imagePickerDidCancel(picker);
}

void ChatViewController::imagePickerDidFinishPicking(kit::ImagePickerController& picker,
                                                     const kit::ImagePickerInfo& info) {
    media().imagePickerDidFinishPicking(picker, info);
}

void ChatViewController::convert2Mp4(const std::string& path,
                                     std::function<void(const std::optional<std::string>&)> done) {
    ChatMediaSender::convert2Mp4(path, std::move(done));
}

// Zero without a helper, as no conversion can have been started from here. back() relies on this
// count to decide whether an empty conversation may be removed.
int ChatViewController::videosConverting() const { return media_ ? media_->videosConverting() : 0; }

void ChatViewController::sendImageMessage(const std::shared_ptr<kit::Image>& image) { media().sendImage(image); }

void ChatViewController::sendVideoMessage(const im::VideoObject& video) { media().sendVideo(video); }

void ChatViewController::sendLocationLatitude(double latitude, double longitude, const std::string& address) {
    media().sendLocationLatitude(latitude, longitude, address);
}

// ---- clearing and leaving ------------------------------------------------------------------

void ChatViewController::removeAllMessages(bool fromButton) {
    // Nothing stored means nothing to delete, so the hint appears at once and neither route below
    // is taken.
    if (!conversation_ || !conversation_->latestMessage()) {
        UIViewControllerHUD::showHint(*this, "消息已经清空");
        return;
    }
    // This route deletes without asking and confirms with a hint. The button's route further down
    // asks first and lets the emptied list speak for itself.
    if (!fromButton) {
        if (!conversation_->removeAllMessages()) {
            UIViewControllerHUD::showHint(*this, "删除失败");
            return;
        }
        clearRows();
        UIViewControllerHUD::showHint(*this, "消息已经清空");
        return;
    }
    kit::BlockAlertView::showAlert("提示", "请确认删除", "取消", {"确定"}, kit::weakCallback(*this, [](ChatViewController& self, int index, bool) {
        // Only index 1 goes ahead; any other answer leaves the messages alone.
        if (index != 1) return;
        if (!self.conversation_->removeAllMessages()) {
            UIViewControllerHUD::showHint(self, "删除失败");
            return;
        }
        self.clearRows();
    }));
}

// The conversation is removed before the screen is popped, while the members it needs are
// certainly still there. Without a navigation controller the screen stays, but the removal has
// taken place.
void ChatViewController::back() {
    // An empty conversation does not stay in the list, unless a video still converting is to be its first message.
    if (conversation_ && !conversation_->latestMessage() && client_ && videosConverting() == 0)
        client_->removeConversation(chatter_, isChatGroup_, true);
    if (auto nav = navigationController()) nav->popViewController(true);
}

// Leaves with an animation, while leftGroup, which reacts to the library's event, leaves without
// one.
void ChatViewController::exitGroup() { leave(true); }

void ChatViewController::leave(bool animated) {
    // Whatever this screen opened goes first, then the screen itself.
    auto nav = navigationController();
    if (!nav) return;
    // Pages above this one are closed without animation, so that at most one transition is seen,
    // that of the screen itself. The last pop must take this screen and not whatever lies on top
    // of it.
    nav->popToViewController(this, false);
    nav->popViewController(animated);
}

void ChatViewController::applicationDidEnterBackground() {
    // Takes away the recording overlay first, then ends the recording itself if the client has one
    // running. The messages count as read, since the user had them on screen.
    if (chatToolBar_) chatToolBar_->cancelTouchRecord();
    // The overlay alone is not the recording: the library's microphone stops too.
    if (client_ && client_->isRecording()) client_->cancelRecording();
    markAllRead();
}

// ---- messaging library ---------------------------------------------------------------------

void ChatViewController::messageSent(const im::MessagePtr& message, const im::OptError&) {
    // Runs for success and failure alike: the new model is built from the message, so the error is
    // not needed here. Null messages and other chats are sorted out by the method called.
    reloadTableViewDataWithMessage(message);
}

// Redraws a row once the part its bubble needs has arrived: the thumbnail for a picture or a
// video, the attachment itself for a voice message. Errors, unfinished downloads and other kinds
// of body leave the row as it is.
void ChatViewController::attachmentStateChanged(const im::MessagePtr& message, const im::OptError& error) {
    if (error || !message) return;
    const auto body = message->firstBody();
    if (auto image = std::dynamic_pointer_cast<im::ImageBody>(body)) {
        if (image->thumbnailDownloadState() == im::DownloadState::Succeeded) reloadTableViewDataWithMessage(message);
    } else if (auto video = std::dynamic_pointer_cast<im::VideoBody>(body)) {
        if (video->thumbnailDownloadState() == im::DownloadState::Succeeded) reloadTableViewDataWithMessage(message);
    } else if (auto voice = std::dynamic_pointer_cast<im::VoiceBody>(body)) {
        if (voice->attachmentDownloadState() == im::DownloadState::Succeeded) reloadTableViewDataWithMessage(message);
    }
}

void ChatViewController::attachmentProgress(const im::MessagePtr&, double progress) {
    // Progress only goes to standard output; the rows change when attachmentStateChanged reports a
    // finished download.
    std::printf("didFetchingMessageAttachment: %f\n", static_cast<float>(progress));
}

void ChatViewController::messageReceived(const im::MessagePtr& message) {
    // The group flag is compared as well as the id, so a user and a group that happen to share an
    // id do not get each other's messages.
    if (message && message->conversationChatter() == chatter_ && message->isGroup() == isChatGroup_)
        addChatDataToMessage(message);
}

void ChatViewController::leftGroup(const im::GroupPtr& group, im::GroupLeaveReason, const im::OptError&) {
    // The event may concern any group of the account, so only the one shown here closes the
    // screen.
    if (!isChatGroup_ || !group || group->groupId() != chatter_) return;
    leave(false);
}

// Ends both directions of sound: the recording overlay goes and playback stops. The messages are
// marked as read, as when the application goes to the background.
void ChatViewController::recordingInterrupted() {
    if (chatToolBar_) chatToolBar_->cancelTouchRecord();
    markAllRead();
    stopAudioPlaying();
}
