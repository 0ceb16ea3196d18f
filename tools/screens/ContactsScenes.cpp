// The contact building blocks: the shared list row, the search bar with its
// search display and results, and the add-friend screen in its states.
//
// The lists that use the row and the search are other screens of the family;
// here a plain list of names hosts them, made the way those lists make theirs.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/AddFriendViewController.h"
#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "platform/im/Client.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/ViewController.h"
#include "sim/messaging/MessagingServer.h"
#include "tools/screens/Scenes.h"

namespace contacts_scenes {

// Shows the contact pieces in two parts: a plain list that hosts the shared row and the search,
// then the add-friend page against the simulated server. In the list, each text change goes to the
// search utility, whose matches are handed to the search display, and its table draws them with
// the same row as the main list. The add-friend part searches for names whose answers differ, and
// its last search depends on the earlier request having been accepted. That friendship is removed
// at the end, so the account is left without it.
constexpr const char* kHead = "Resource.bundle/images/EMChat/chatListCell/chatListCellHead.png";

// A list of user names with the search bar as its header: each text change
// goes through the search-as-you-type filter into the search display.
class NameListScreen : public kit::ViewController,
                       public kit::TableViewDataSource,
                       public kit::TableViewDelegate,
                       public kit::SearchBarDelegate {
public:
    // The search scene types "an", which is held by anna_li, han_mei, wang_fang and zhang_min, so
    // a change to these names changes that shot.
    std::vector<std::string> names{"anna_li", "bao_jun", "chen_hao", "ding_lei", "guo_jing",
                                   "han_mei", "li_wei",  "wang_fang", "zhang_min", "周晓明"};
    std::shared_ptr<kit::TableView> table;
    std::shared_ptr<EMSearchBar> searchBar;
    std::shared_ptr<EMSearchDisplayController> search;
    std::string shownText;  // the text whose results the display shows

    // The table, the bar and the search display all take this controller through shared pointers
    // to its interfaces, so it must already be owned by one when its view loads. The bar is made
    // first because both the table's header and the search display need it.
    void viewDidLoad() override {
        setTitle("通讯录");
        auto self = std::dynamic_pointer_cast<NameListScreen>(sharedController());
        table = std::make_shared<kit::TableView>(view()->bounds());
        table->setAutoresizingMask(kit::Autoresizing::FlexibleWidth | kit::Autoresizing::FlexibleHeight);
        table->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<kit::TableViewDelegate>(self));
        table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
        searchBar = std::make_shared<EMSearchBar>(kit::Rect(0, 0, view()->bounds().width(), 44));
        searchBar->setBackgroundColor(kit::Color::rgba(0.747, 0.756, 0.751, 1));
        searchBar->setDelegate(std::static_pointer_cast<kit::SearchBarDelegate>(self));
        table->setTableHeaderView(searchBar);
        view()->addSubview(table);
        search = EMSearchDisplayController::make(searchBar, self);
        // The completion is stored in the search display, which this screen owns; a strong pointer
        // in it would form a cycle and neither would be freed.
        std::weak_ptr<NameListScreen> weak = self;
        search->cellForRowAtIndexPathCompletion = [weak](kit::TableView& t, kit::IndexPath ip) {
            auto s = weak.lock();
            auto cell = row(t);
            // A row past the end of the results, or a screen already gone, leaves the cell's text
            // untouched instead of indexing out of range. The cast throws on anything but
            // std::string, so the results must be filled with strings, as the text-change handler
            // does.
            if (s && size_t(ip.row) < s->search->resultsSource().size())
                cell->textLabel()->setText(std::any_cast<std::string>(s->search->resultsSource()[size_t(ip.row)]));
            return cell;
        };
    }
    // Static, so the search completion can make a cell even when the screen no longer exists. A
    // reused cell still carries its old text, so setting the label is left to each caller.
    static std::shared_ptr<kit::TableViewCell> row(kit::TableView& t) {
        auto cell = t.dequeueReusableCell(EMSearchDisplayController::kDefaultCellIdentifier);
        if (!cell)
            cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default,
                                                       EMSearchDisplayController::kDefaultCellIdentifier);
        cell->imageView()->setImage(kit::Image::named(kHead));
        return cell;
    }
    int numberOfRows(kit::TableView&, int) override { return int(names.size()); }
    double heightForRow(kit::TableView&, kit::IndexPath) override { return 50; }
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& t, kit::IndexPath ip) override {
        auto cell = row(t);
        cell->textLabel()->setText(names[size_t(ip.row)]);
        return cell;
    }
    // The cancel button is brought in only for the time of editing; the cancel handler takes it
    // away again.
    void searchBarTextDidBeginEditing(kit::SearchBar& bar) override { bar.setShowsCancelButton(true, true); }
    // The answer comes through a callback that may find the screen gone, hence the weak pointer.
    // The text is captured by value so that each answer is labelled with the query it belongs to,
    // even if the field has changed since.
    void searchBarTextDidChange(kit::SearchBar&, const std::string& text) override {
        std::weak_ptr<NameListScreen> weak = std::dynamic_pointer_cast<NameListScreen>(sharedController());
        RealtimeSearchUtil::currentUtil().realtimeSearchWithSource(
            names, text, [weak, text](const std::vector<std::string>& found) {
                auto s = weak.lock();
                if (!s) return;
                // The display takes std::any items, so every name is wrapped as a std::string, the
                // type the cell completion casts back to.
                s->search->setResultsSource(std::vector<std::any>(found.begin(), found.end()));
                s->search->searchResultsTableView()->reloadData();
                // Set last, after the results and the reload, so a wait on shownText being "an"
                // ends with the rows for "an" in place and not those for "a".
                s->shownText = text;
            });
    }
    void searchBarCancelButtonClicked(kit::SearchBar& bar) override {
        bar.setText("");
        bar.resignFirstResponder();
        bar.setShowsCancelButton(false, true);
    }
};

// Gives the last alert in the driver's list, or null when there is none; callers check for null
// before using it.
std::shared_ptr<kit::AlertView> topAlert(kit::TestDriver& d) {
    auto all = d.alerts();
    return all.empty() ? nullptr : all.back();
}

// Presses button 0 of the alert. The null test comes first in the condition, so a missing alert
// fails the step without being dereferenced.
void closeAlert(screens::SceneContext& c) {
    auto alert = topAlert(c.driver());
    c.need(alert && c.driver().tap(*alert, 0), "cannot close the alert");
    c.settle(0.4);
}

// The shots build on one another: untouched list, field in editing, then results. The search is
// cancelled before leaving, so the keyboard is down when the screen goes.
void searchBlocks(screens::SceneContext& c) {
    auto& d = c.driver();
    auto screen = std::make_shared<NameListScreen>();
    c.push(screen);
    c.shot("contacts-rows");

    auto field = screen->searchBar->textField();
    c.need(d.tap(*field), "cannot tap the search field");
    c.settle(kit::Keyboard::animationDuration() + 0.2);
    c.shot("contacts-search-bar");

    c.need(d.type(*field, "an"), "cannot type into the search field");
    // Typing only starts the search, so the wait is for its answer and not for the text in the
    // field.
    c.need(c.pump([&] { return screen->shownText == "an"; }, 10), "the search gave no results");
    c.settle(0.3);
    c.shot("contacts-search-results");

    // The cancel button ends the search and gives the list back.
    auto cancel = screen->searchBar->cancelButton();
    c.need(cancel && d.tap(*cancel), "cannot cancel the search");
    c.settle(kit::Keyboard::animationDuration() + 0.3);
    c.back();
}

void addFriend(screens::SceneContext& c) {
    auto& d = c.driver();
    auto client = im::Client::shared();
    const std::string friendName = "zhou_xm";
    // The account must exist before its name is searched and asked, and it has to accept without
    // help, since the contact wait below relies on that.
    c.messaging().addScriptedUser({friendName, "zhou-pw", true, true, nullptr});

    auto screen = std::make_shared<AddFriendViewController>(kit::TableViewStyle::Plain);
    c.pushOnChatTab(screen);
    c.shot("add-friend-empty");

    auto field = screen->textField();
    // Captures field by reference, so once field is pointed at the second page's text field the
    // same helper types there. The field is cleared first because each search follows another on
    // the same page.
    auto find = [&](const std::string& name) {
        d.clear(*field);
        c.need(d.type(*field, name), "cannot type a name");
        c.need(d.tapText("搜索"), "cannot press 搜索");
        c.settle(kit::Keyboard::animationDuration() + 0.2);
    };
    find(client->currentUsername());
    c.shot("add-friend-self");
    // The alert has to go before the next search can reach the field and the button beneath it.
    closeAlert(c);

    // wang_fang's friend request waits in the request list.
    find("wang_fang");
    c.shot("add-friend-pending");
    closeAlert(c);

    find(friendName);
    c.shot("add-friend-result");

    c.need(d.tapRow(*screen->tableView(), {0, 0}), "cannot tap the result row");
    c.settle(0.4);
    auto prompt = topAlert(d);
    // Checked before the prompt is dereferenced for typing and for its button.
    c.need(prompt != nullptr, "no message prompt");
    c.need(d.type(*prompt, 0, "我是值班室的"), "cannot type the message");
    c.settle(0.3);
    c.shot("add-friend-prompt");

    // The index is asked of the prompt, because button 0, the one closeAlert() presses, is not the
    // one that sends.
    c.need(d.tap(*prompt, prompt->firstOtherButtonIndex()), "cannot send the request");
    c.settle(kit::ViewController::kTransitionDuration + 0.2);
    // Shot before waiting for the acceptance, because the hint shows only for a short time.
    c.shot("add-friend-sent");
    // The request being sent is not enough: the follow state must be mutual, or the second search
    // would not find an existing friend.
    c.need(c.pump([&] {
               for (const auto& k : client->contacts())
                   if (k.username == friendName && k.followState == im::Contact::kFollowBoth) return true;
               return false;
           }, 10),
           "the scripted user did not accept");
    c.settle(2.5);  // the hint goes

    // Now a contact: a new search for the name says so.
    auto again = std::make_shared<AddFriendViewController>(kit::TableViewStyle::Plain);
    // Moves the local pointer off the first page, which had already closed after sending; the new
    // page starts with an empty search.
    screen = again;
    c.pushOnChatTab(again);
    field = again->textField();
    find(friendName);
    c.need(d.tapRow(*again->tableView(), {0, 0}), "cannot tap the result row");
    c.settle(0.4);
    c.shot("add-friend-exists");
    closeAlert(c);
    c.back();

    // As it was: the friendship goes again.
    c.need(!client->removeContact(friendName, true), "cannot remove the new contact");
}

// The ids follow the order of the shots across both parts, list scenes first.
const bool registered = screens::registerSceneFamily(
    {40,
     {
         {"contacts-rows", "Contact rows", "The shared list row: head image, name, thin bottom line; the search bar heads the list", false},
         {"contacts-search-bar", "Search bar, editing", "The rounded field takes the text; the cancel button has come in", false},
         {"contacts-search-results", "Search results", "\"an\" typed: the search display lists the names holding it", false},
         {"add-friend-empty", "Add friend", "The name field over the grey band; 搜索 at the right of the bar", false},
         {"add-friend-self", "Add friend: own name", "Searching one's own name is refused", false},
         {"add-friend-pending", "Add friend: pending request", "That user has already asked to be a friend", false},
         {"add-friend-result", "Add friend: result", "The typed name as the single row with its 添加 marker", false},
         {"add-friend-prompt", "Add friend: message", "The prompt for a few words to go with the request", false},
         {"add-friend-sent", "Add friend: sent", "Back on the conversations with the hint 发送申请成功", false},
         {"add-friend-exists", "Add friend: already a friend", "The scripted user accepted: the name is a contact now", false},
     },
     [](screens::SceneContext& c) {
         // This part leaves its own list before returning, so the add-friend page starts from the
         // chat tab with nothing of it on top.
         searchBlocks(c);
         addFriend(c);
     }});

}  // namespace contacts_scenes
