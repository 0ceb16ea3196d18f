// The member heads, the indexed choice list and the contact picker, driven
// through the window; the picker's contacts are real friendships made with
// scripted users of the messaging server.
#include <gtest/gtest.h>

#include <any>
#include <cmath>

#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "VyrSDK/MessagingService/UI/groups/ChatGroupContactView.h"
#include "VyrSDK/MessagingService/UI/groups/ContactSelectionViewController.h"
#include "VyrSDK/MessagingService/UI/groups/EMChooseViewController.h"
#include "VyrSDK/MessagingService/UI/groups/EMRemarkImageView.h"
#include "platform/kit/ui/BarButtonItem.h"
#include "platform/kit/ui/NavigationItem.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TextField.h"
#include "sim/messaging/MessagingServer.h"
#include "tests/VyrSDK/MessagingService/ChatScreenTest.h"

namespace {

// ---- member heads ------------------------------------------------------------

class MemberHeadTest : public kit::UiTest {};

// The head takes its whole layout from its own size, so each case builds a fresh head and compares
// the frames it settled on. The last head, outside the loop, covers the text and picture, which do
// not depend on size.
TEST_F(MemberHeadTest, TheImageAndItsRemarkFillTheHead) {
    struct Case {
        double w, h;
        kit::Rect image;
    };
    // All three rows follow one rule based on the height h: left margin h/12, top margin h/6, and
    // h/6 taken off both width and height. For 80x48 that gives 4, 8, 72 and 40. Only this row
    // tells height from width, because the first two heads are square; a left margin taken from
    // the width would be about 6.67.
    const Case cases[] = {{60, 60, {5, 10, 50, 50}}, {30, 30, {2.5, 5, 25, 25}}, {80, 48, {4, 8, 72, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EMRemarkImageView head(kit::Rect(0, 0, c.w, c.h));
        // Frames are compared with a tolerance because thirds such as 50/3 have no exact binary
        // value, and the label's sums may round differently from the ones here.
        auto near = [](const kit::Rect& a, const kit::Rect& b) {
            return std::abs(a.minX() - b.minX()) < 1e-9 && std::abs(a.minY() - b.minY()) < 1e-9 &&
                   std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
        };
        EXPECT_TRUE(near(head.imageView()->frame(), c.image));
        EXPECT_TRUE(head.imageView()->clipsToBounds());
        const double ih = c.image.height();
        EXPECT_EQ(head.remarkLabel()->superviewPtr(), head.imageView().get()) << "the remark lies inside the image";
        // The remark covers the bottom third of the image in the image's own coordinates. For an
        // image 50 high it starts at about 33.3 and is about 16.7 high.
        EXPECT_TRUE(near(head.remarkLabel()->frame(), kit::Rect(0, ih - ih / 3, c.image.width(), ih / 3)));
        EXPECT_FALSE(head.editing());
    }
    EMRemarkImageView head(kit::Rect(0, 0, 60, 60));
    head.setRemark("张三");
    auto image = kit::Image::named(ContactSelectionViewController::kHeadImage);
    head.setImage(image);
    EXPECT_EQ(head.remarkLabel()->text(), "张三");
    EXPECT_EQ(head.imageView()->image(), image);
}

TEST_F(MemberHeadTest, TheDeleteButtonShowsWhileEditingAndReportsTheIndex) {
    auto head = std::make_shared<ChatGroupContactView>(kit::Rect(20, 100, 60, 60));
    window->addSubview(head);
    // This frame does not include the head's origin of (20, 100). The button's right edge, 35 + 30
    // = 65, reaches 5 points past the 60 wide head.
    EXPECT_EQ(head->deleteButton()->frame(), kit::Rect(35, 3, 30, 30));
    EXPECT_TRUE(head->deleteButton()->isHidden());
    head->setIndex(7);
    EXPECT_FALSE(driver->tap(*head->deleteButton())) << "hidden: nothing to tap";

    head->deleteAction();  // no block: nothing happens
    // The block below writes to this local vector by reference, so the head must not report a
    // deletion after the test has ended.
    std::vector<int64_t> deleted;
    head->setDeleteContact([&](int64_t i) { deleted.push_back(i); });
    struct Step {
        bool editing;
        bool hidden;
    };
    // Each value is set twice in a row to show that setting it again does not toggle the button.
    // The sequence ends on editing, because the tap that follows needs a visible button.
    for (const Step& s : {Step{true, false}, Step{true, false}, Step{false, true}, Step{false, true}, Step{true, false}}) {
        head->setEditing(s.editing);
        EXPECT_EQ(head->editing(), s.editing);
        EXPECT_EQ(head->deleteButton()->isHidden(), s.hidden);
    }
    ASSERT_TRUE(driver->tap(*head->deleteButton()));
    // Exactly one entry shows that the earlier deleteAction, run before a block was set, was
    // dropped and not delivered later. The 7 was set before the block, so the index is read when
    // the button is tapped.
    EXPECT_EQ(deleted, std::vector<int64_t>{7});
    // Taking the head out of the window keeps it, and the block that refers to this test's locals,
    // from staying on screen after the test.
    head->removeFromSuperview();
}

// ---- the indexed choice list ---------------------------------------------------

struct Name {
    std::string text;
};
using NameRecord = std::shared_ptr<const Name>;
ChooseRecord Rec(const std::string& s) { return std::make_shared<const Name>(Name{s}); }
std::string TextOf(const ChooseRecord& r) { return std::static_pointer_cast<const Name>(r)->text; }

// A delegate whose answers the tests set through its fields. The two flags make it refuse to load
// or refuse the picks, and finished keeps one list of names for each accepted confirmation.
struct ChooseDelegate : EMChooseViewDelegate {
    std::vector<ChooseRecord> load;
    bool loads = true;
    bool takes = true;
    std::vector<std::vector<std::string>> finished;
    std::optional<std::vector<ChooseRecord>> viewControllerLoadDataSource(EMChooseViewController&) override {
        // No value means the delegate has nothing to offer, which differs from an empty vector: an
        // empty vector still gets sorted into 27 empty sections.
        if (!loads) return std::nullopt;
        return load;
    }
    bool viewControllerDidFinishSelectedSources(EMChooseViewController&, const std::vector<ChooseRecord>& r) override {
        // The refusal comes before anything is recorded, so a refused confirmation leaves no entry
        // in finished.
        if (!takes) return false;
        std::vector<std::string> names;
        // A null record is written as "?" so that it shows up in a failed comparison and does not
        // crash the test.
        for (const auto& x : r) names.push_back(x ? TextOf(x) : "?");
        finished.push_back(names);
        return true;
    }
};

class ChooseListTest : public kit::UiTest {
protected:
    // The base set-up has to run first, because the window and the driver used below come from it.
    void SetUp() override {
        kit::UiTest::SetUp();
        root = std::make_shared<kit::ViewController>();
        nav = std::make_shared<kit::NavigationController>(root);
        window->setRootViewController(nav);
        driver->pump();
        delegate = std::make_shared<ChooseDelegate>();
        // The records are out of order on purpose and cover the awkward kinds: both letter cases,
        // a Chinese name, a leading digit and an empty text.
        delegate->load = {Rec("zoe"), Rec("Amy"), Rec("bob"), Rec("anna"), Rec("张伟"), Rec("3d"), Rec("")};
    }
    // Without the blocks the list has neither a text to section a record by nor a way to order
    // records.
    std::shared_ptr<EMChooseViewController> make(bool withBlocks = true) {
        auto list = std::make_shared<EMChooseViewController>();
        list->setDelegate(delegate);
        if (withBlocks) {
            list->objectComparisonStringBlock = [](const ChooseRecord& r) { return TextOf(r); };
            list->comparisonObjectSelector = [](const ChooseRecord& a, const ChooseRecord& b) {
                // Strings compare byte by byte, so capitals come before small letters ("Amy"
                // before "anna") and the UTF-8 bytes of a Chinese character come after every ASCII
                // letter.
                return TextOf(a) <=> TextOf(b);
            };
        }
        return list;
    }
    // The push has no animation, so one layout and one pump are enough for the list to load and
    // show its rows.
    void show(const std::shared_ptr<EMChooseViewController>& list) {
        nav->pushViewController(list, false);
        window->layoutIfNeeded();
        driver->pump();
    }
    std::vector<std::string> section(const std::shared_ptr<EMChooseViewController>& list, size_t s) {
        std::vector<std::string> out;
        // at() throws when the section does not exist, so a list that failed to load ends the test
        // with an error and not with a read past the end.
        for (const auto& r : list->dataSource().at(s)) out.push_back(TextOf(r));
        return out;
    }
    std::shared_ptr<kit::ViewController> root;
    std::shared_ptr<kit::NavigationController> nav;
    std::shared_ptr<ChooseDelegate> delegate;
};

TEST_F(ChooseListTest, SortsRecordsIntoLetterSections) {
    auto list = make();
    EXPECT_TRUE(list->sectionTitles().empty());
    // Sorting nothing still yields the full set of sections, 26 letters and "#", and fills the
    // titles as a side effect; they were empty just before.
    auto none = list->sortRecords({});
    EXPECT_EQ(none.size(), 27u);
    EXPECT_EQ(list->sectionTitles().size(), 27u);
    for (const auto& s : none) EXPECT_TRUE(s.empty());

    auto unsorted = make(false);
    for (const auto& s : unsorted->sortRecords(delegate->load)) EXPECT_TRUE(s.empty()) << "no string: no record placed";

    // An empty string has no section of its own and gives -1, yet its record is not lost: the sort
    // puts it in the last section, as the check of section 26 shows.
    EXPECT_EQ(EMChooseViewController::sectionForString(""), -1);
    EXPECT_EQ(EMChooseViewController::sectionForString("abc"), EMChooseViewController::sectionForString("ABC"));

    show(list);
    EXPECT_EQ(list->dataSource().size(), 27u);
    EXPECT_EQ(section(list, 0), (std::vector<std::string>{"Amy", "anna"}));
    EXPECT_EQ(section(list, 1), (std::vector<std::string>{"bob"}));
    // The Chinese name is sectioned by its pronunciation, Zhang, but ordered within the section by
    // the comparison block, so it follows "zoe".
    EXPECT_EQ(section(list, 25), (std::vector<std::string>{"zoe", "张伟"}));
    EXPECT_EQ(section(list, 26), (std::vector<std::string>{"", "3d"})) << "nothing to section by goes under #";

    // Headers and index titles only for sections with records; each title leads to its section.
    auto table = list->tableView();
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "B", "Z", "#"}));
    // Positions in the index strip are not section numbers, because empty sections have no title.
    // The third title, "Z", is at position 2 but has to lead to section 25.
    const int expected[] = {0, 1, 25, 26};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(table->sectionForSectionIndex(i), expected[i]);
    EXPECT_EQ(list->heightForHeader(*table, 0), 22);
    // Section 2 is "C", which has no records, so its header takes no height and leaves no gap.
    EXPECT_EQ(list->heightForHeader(*table, 2), 0);
    EXPECT_TRUE(driver->findByText("A"));
    EXPECT_EQ(list->heightForRow(*table, {0, 0}), 50);

    // A second load appends a second set of sections.
    list->loadDataSource();
    EXPECT_EQ(list->dataSource().size(), 54u);
}

TEST_F(ChooseListTest, ChoosingSendsThePickedRecordsInTheOrderPickedAndCloses) {
    auto list = make();
    show(list);
    auto table = list->tableView();
    // The list opens in plain mode, and this button starts the choosing. Its place is then taken
    // by the button that finishes.
    ASSERT_TRUE(driver->tapText("选择"));
    EXPECT_TRUE(table->isEditing());
    ASSERT_TRUE(driver->tapRow(*table, {1, 0}));  // bob
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));  // anna
    ASSERT_TRUE(driver->tapRow(*table, {0, 0}));  // Amy
    ASSERT_TRUE(driver->tapRow(*table, {0, 1}));  // anna again: not picked any more
    // The picks grow to bob, anna, Amy, and the second tap on anna takes her out of the middle.
    // Table order would put Amy first, so this result can only come from the order of the taps.
    EXPECT_EQ(list->selectedIndexPaths(), (std::vector<kit::IndexPath>{{1, 0}, {0, 0}}));
    ASSERT_TRUE(driver->tapText("完成"));
    // This list closes with an animation, so time has to pass before the top screen is checked.
    driver->advance(1);
    EXPECT_EQ(delegate->finished, (std::vector<std::vector<std::string>>{{"bob", "Amy"}}));
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(ChooseListTest, WithoutADelegateTheListStillClosesAndAtapBlockRecordsNothing) {
    auto list = make();
    // Editing is set before the list is shown, so the finishing button is there from the start and
    // nobody has to tap the choosing button first.
    list->setDefaultEditing(true);
    std::vector<std::string> tapped;
    // With this block set, a tap hands the record to the block and is not added to the selected
    // paths.
    list->didSelectRowAtIndexPathCompletion = [&](const ChooseRecord& r) { tapped.push_back(TextOf(r)); };
    show(list);
    ASSERT_TRUE(driver->tapRow(*list->tableView(), {1, 0}));
    EXPECT_EQ(tapped, std::vector<std::string>{"bob"});
    EXPECT_TRUE(list->selectedIndexPaths().empty());
    // Clearing the delegate leaves nobody to take the picks or to refuse them, and closing must
    // not depend on an answer.
    list->setDelegate({});
    ASSERT_TRUE(driver->tapText("完成"));
    driver->advance(1);
    EXPECT_EQ(nav->topViewController(), root);

    delegate->loads = false;  // a delegate that loads nothing: no sections, no overlay left
    auto empty = make();
    show(empty);
    EXPECT_TRUE(empty->dataSource().empty());
    EXPECT_TRUE(driver->overlays().empty());
}

// ---- the contact picker --------------------------------------------------------

class PickerTest : public chattest::ChatScreenTest {
protected:
    // The friendships need the signed-in client from the base set-up, and they must exist before a
    // picker opens, since it builds its rows from the contacts.
    void SetUp() override {
        chattest::ChatScreenTest::SetUp();
        for (const char* n : {"amy", "Anna", "bob", "carl", "dan", "zoe"}) befriend(n + suffix);
        delegate = std::make_shared<ChooseDelegate>();
    }
    void befriend(const std::string& name) {
        server().addScriptedUser({name, "pw", true, true, nullptr});
        // The call returns an error, so false means that the request went out.
        ASSERT_FALSE(client->sendFriendRequest(name, "hi"));
        // The friendship is complete only when both sides follow each other, and that arrives
        // later from the server. A failed assertion leaves only this helper, so SetUp carries on
        // with the next name.
        ASSERT_TRUE(waitUntil([&] { return contactOf(client, name, im::Contact::kFollowBoth); }));
    }
    // No value opens the picker as the form does. Any given vector, even an empty one, uses the
    // constructor for a group's members.
    std::shared_ptr<ContactSelectionViewController> open(std::optional<std::vector<std::string>> fixed = std::nullopt) {
        auto p = fixed ? std::make_shared<ContactSelectionViewController>(*fixed)
                       : std::make_shared<ContactSelectionViewController>();
        p->setDelegate(delegate);
        // The nick "null" is the text of a missing value and must not be shown: bob's row falls
        // back to his user name.
        p->setDictNicks(ContactSelectionViewController::NickMap{{"amy" + suffix, "艾米"}, {"bob" + suffix, "null"}});
        push(p);
        return p;
    }
    std::vector<std::string> chosen(const std::shared_ptr<ContactSelectionViewController>& p) {
        std::vector<std::string> out;
        for (const auto& r : p->selectedContacts()) out.push_back(ContactSelectionViewController::contactOf(r)->username);
        return out;
    }
    // The heads are read in the order in which they lie in the strip, and subviews of other kinds
    // are skipped. This lets a test compare the strip directly with the order of the picks.
    std::vector<std::string> remarks(const std::shared_ptr<ContactSelectionViewController>& p) {
        std::vector<std::string> out;
        for (const auto& v : p->footerScrollView()->subviews())
            if (auto head = std::dynamic_pointer_cast<EMRemarkImageView>(v)) out.push_back(head->remark());
        return out;
    }
    // The main table's index path of a contact.
    kit::IndexPath rowOf(const std::shared_ptr<ContactSelectionViewController>& p, const std::string& name) {
        // Rows are looked up by name because the section and position depend on how the picker
        // sorted the contacts.
        for (size_t s = 0; s < p->dataSource().size(); ++s)
            for (size_t r = 0; r < p->dataSource()[s].size(); ++r)
                if (ContactSelectionViewController::contactOf(p->dataSource()[s][r])->username == name)
                    return {int(s), int(r)};
        // The failure does not stop the test, so the function still has to return a path, and the
        // message says which name was missing.
        ADD_FAILURE() << "no row of " << name;
        return {0, 0};
    }
    std::string title(const std::shared_ptr<ContactSelectionViewController>& p) {
        return p->doneButton()->titleForState(kit::ControlState::Normal).value_or("");
    }
    // Types into the search bar and waits for the results of the whole text.
    void typeSearch(const std::shared_ptr<ContactSelectionViewController>& p, const std::string& text,
                    size_t expected) {
        // Typing adds to what the field already holds: "m" after "a" searches for "am". The
        // expected count has to differ from the count before, or the wait ends at once on the old
        // results.
        ASSERT_TRUE(driver->type(*p->searchBar()->textField(), text));
        auto display = p->searchController();
        ASSERT_TRUE(waitUntil([&] { return display->resultsSource().size() == expected; }));
        driver->pump();
    }
    std::shared_ptr<ChooseDelegate> delegate;
};

TEST_F(PickerTest, FromTheFormNothingIsChosenAndConfirmSendsThePicks) {
    auto p = open();
    EXPECT_EQ(p->title(), "选择联系人");
    EXPECT_FALSE(p->navigationItem().rightBarButtonItem());
    EXPECT_EQ(title(p), "确定");
    auto table = p->tableView();
    EXPECT_TRUE(table->isEditing());
    // The table starts below the 44 high search bar and ends above the 50 high footer, and 44 + 50
    // are the 94 taken off the height.
    EXPECT_EQ(table->frame(), kit::Rect(0, 44, 320, p->view()->bounds().height() - 94));
    EXPECT_EQ(p->footerView()->frame().minY(), p->view()->bounds().height() - 50);
    EXPECT_EQ(p->contactsSource().size(), 6u);
    EXPECT_EQ(table->sectionIndexTitles(), (std::vector<std::string>{"A", "B", "C", "D", "Z"}));

    // Rows: the nick when there is one, else the user name; always a head.
    struct Row {
        std::string user, shown;
    };
    // The three rows cover a real nick, the nick "null" and a contact with no entry at all.
    for (const Row& r : {Row{"amy" + suffix, "艾米"}, Row{"bob" + suffix, "bob" + suffix}, Row{"zoe" + suffix, "zoe" + suffix}}) {
        SCOPED_TRACE(r.user);
        // The row is brought on screen first so that the table has a cell to give for it.
        ASSERT_TRUE(driver->scrollRowIntoView(*table, rowOf(p, r.user)));
        auto cell = table->cellForRow(rowOf(p, r.user));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->textLabel()->text(), r.shown);
        EXPECT_TRUE(cell->imageView()->image());
    }
    ASSERT_TRUE(driver->tapRow(*table, rowOf(p, "zoe" + suffix)));
    ASSERT_TRUE(driver->tapRow(*table, rowOf(p, "amy" + suffix)));
    ASSERT_TRUE(driver->tapRow(*table, rowOf(p, "carl" + suffix)));
    ASSERT_TRUE(driver->tapRow(*table, rowOf(p, "zoe" + suffix)));  // unchosen again
    // The picks run zoe, amy, carl, and the second tap on zoe removes the oldest one. The button's
    // count and the footer heads have to follow the same list, with amy now first.
    EXPECT_EQ(chosen(p), (std::vector<std::string>{"amy" + suffix, "carl" + suffix}));
    EXPECT_EQ(title(p), "确定(2)");
    EXPECT_EQ(remarks(p), (std::vector<std::string>{"艾米", "carl" + suffix}));
    // Two heads side by side, each 45 wide, make 90. The strip shrinks again when a pick is
    // removed, or a third head's width would be left over.
    EXPECT_EQ(p->footerScrollView()->contentSize(), kit::Size(90, 45));

    ASSERT_TRUE(driver->tap(*p->doneButton()));
    EXPECT_EQ(delegate->finished,
              (std::vector<std::vector<std::string>>{{"amy" + suffix, "carl" + suffix}}));
    EXPECT_EQ(nav->topViewController(), root) << "closed at once, without animation";
}

TEST_F(PickerTest, FromAGroupTheMembersAreChosenFixedAndNeverSentAgain) {
    // Members: two contacts, someone who is no contact and an empty name.
    auto p = open(std::vector<std::string>{"bob" + suffix, "ghost" + suffix, "", "dan" + suffix});
    auto table = p->tableView();
    // Of the four names given, only the two that match a contact are chosen. The stranger and the
    // empty name have no row and do not count in the title either.
    EXPECT_EQ(chosen(p), (std::vector<std::string>{"bob" + suffix, "dan" + suffix}));
    EXPECT_EQ(title(p), "确定(2)");
    const auto bobRow = rowOf(p, "bob" + suffix);
    // The table keeps its own selection besides the picker's list of choices, so both are checked.
    auto selected = table->indexPathsForSelectedRows();
    EXPECT_NE(std::find(selected.begin(), selected.end(), bobRow), selected.end());
    EXPECT_FALSE(p->canEditRow(*table, bobRow)) << "no selection circle";

    ASSERT_TRUE(driver->tapRow(*table, bobRow));  // a fixed member cannot be unchosen
    EXPECT_EQ(chosen(p).size(), 2u);
    ASSERT_TRUE(driver->tapRow(*table, rowOf(p, "amy" + suffix)));
    // The two fixed members and amy make three. The count includes the members, but the
    // confirmation sends amy alone.
    EXPECT_EQ(title(p), "确定(3)");
    ASSERT_TRUE(driver->tap(*p->doneButton()));
    EXPECT_EQ(delegate->finished, (std::vector<std::vector<std::string>>{{"amy" + suffix}}));
}

TEST_F(PickerTest, SearchKeepsChoicesAcrossKeystrokes) {
    auto p = open();
    auto table = p->tableView();
    ASSERT_TRUE(driver->tapRow(*table, rowOf(p, "dan" + suffix)));
    ASSERT_TRUE(driver->tap(*p->searchBar()->textField()));
    ASSERT_TRUE(p->searchBar()->cancelButton());
    // The search bar's cancel button is given the confirm text, because leaving the search keeps
    // the choices.
    EXPECT_EQ(p->searchBar()->cancelButton()->titleForState(kit::ControlState::Normal).value_or(""), "确定");

    // carl and dan show that a match may lie anywhere in the name. The count of four also relies
    // on the suffix having no "a", or bob and zoe would match too.
    typeSearch(p, "a", 4);  // amy, Anna, carl, dan
    auto results = p->searchController()->searchResultsTableView();
    EXPECT_TRUE(results->isEditing());
    // The results form one flat section, and dan is its fourth row. He was chosen in the main
    // table, so the picker has to mark him again when the results table fills.
    EXPECT_EQ(results->indexPathsForSelectedRows(), (std::vector<kit::IndexPath>{{0, 3}})) << "dan is chosen";
    ASSERT_TRUE(driver->tapRow(*results, {0, 0}));  // amy
    EXPECT_EQ(chosen(p), (std::vector<std::string>{"dan" + suffix, "amy" + suffix}));
    auto main = table->indexPathsForSelectedRows();
    EXPECT_NE(std::find(main.begin(), main.end(), rowOf(p, "amy" + suffix)), main.end()) << "chosen in the list too";

    typeSearch(p, "m", 1);  // "am": amy only
    // The marks follow the contact and not the row number: dan is not among these results, and
    // only amy's row is marked.
    EXPECT_EQ(results->indexPathsForSelectedRows(), (std::vector<kit::IndexPath>{{0, 0}}));
    ASSERT_TRUE(driver->tapRow(*results, {0, 0}));  // unchoose amy in the results
    EXPECT_EQ(chosen(p), std::vector<std::string>{"dan" + suffix});
    // Choosing amy again puts her at the end of the picks, after dan, which is the order checked
    // once the search is closed.
    ASSERT_TRUE(driver->tapRow(*results, {0, 0}));  // and choose again
    ASSERT_TRUE(driver->pressBackspace());
    ASSERT_TRUE(waitUntil([&] { return p->searchController()->resultsSource().size() == 4; }));
    driver->pump();
    // Going back to "a" brings back four rows with both marks, although dan was missing from the
    // results in between. The choices therefore cannot be read from the results table.
    EXPECT_EQ(results->indexPathsForSelectedRows(), (std::vector<kit::IndexPath>{{0, 0}, {0, 3}}));

    ASSERT_TRUE(driver->tap(*p->searchBar()->cancelButton()));
    EXPECT_EQ(p->searchBar()->text(), "");
    EXPECT_EQ(chosen(p), (std::vector<std::string>{"dan" + suffix, "amy" + suffix}));
    EXPECT_EQ(title(p), "确定(2)");
    main = table->indexPathsForSelectedRows();
    EXPECT_EQ(main.size(), 2u);
}

TEST_F(PickerTest, ViewsAskedForBeforeTheScreenLoadsAreTheOnesOnScreen) {
    auto p = std::make_shared<ContactSelectionViewController>();
    // These getters create their views on demand, before the screen has loaded. Loading has to
    // place the same objects and not build a second set, hence the comparison of pointers.
    auto bar = p->searchBar();
    auto strip = p->footerView();
    auto table = p->tableView();
    push(p);
    EXPECT_EQ(bar, p->searchBar());
    EXPECT_EQ(bar->superviewPtr(), p->view().get());
    EXPECT_EQ(strip->superviewPtr(), p->view().get());
    EXPECT_EQ(table, p->tableView());
    EXPECT_TRUE(driver->isVisible(*p->doneButton()));
}

TEST_F(PickerTest, BackSendsNothingAndADelegateThatTakesNothingKeepsTheScreen) {
    delegate->takes = false;
    auto p = open();
    ASSERT_TRUE(driver->tapRow(*p->tableView(), rowOf(p, "amy" + suffix)));
    ASSERT_TRUE(driver->tap(*p->doneButton()));
    // A confirmed picker closes without animation, so if it were going to close it would already
    // be gone here.
    EXPECT_EQ(nav->topViewController(), p);

    ASSERT_TRUE(driver->tapBarButton(*p->navigationItem().leftBarButtonItem()));
    driver->advance(1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_TRUE(delegate->finished.empty());
}

TEST_F(PickerTest, ALateSearchResultFindsNoScreen) {
    // Only a weak pointer outlives the inner block, so the test itself cannot keep the picker
    // alive.
    std::weak_ptr<ContactSelectionViewController> gone;
    {
        auto p = open();
        gone = p;
        ASSERT_TRUE(driver->tap(*p->searchBar()->textField()));
        ASSERT_TRUE(driver->type(*p->searchBar()->textField(), "a"));
        nav->popViewController(false);
        driver->pump();
    }
    // The result (if it has not arrived yet) reaches nobody; one more search is the sentinel.
    bool sentinel = false;
    RealtimeSearchUtil::currentUtil().realtimeSearchWithSource(std::vector<std::string>{"x"}, "x",
                                                               [&](const auto&) { sentinel = true; });
    ASSERT_TRUE(waitUntil([&] { return sentinel; }));
    // An expired pointer shows that neither the search nor its completion still holds the popped
    // picker.
    EXPECT_TRUE(gone.expired());
}

}  // namespace
