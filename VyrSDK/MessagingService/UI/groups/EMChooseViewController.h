#pragma once
// A list of records in letter sections ("A".."Z", "#") with a side index; the
// user picks rows and the picked records go to the delegate. The records,
// the string that sections each one and the order within a section come from
// outside (the blocks below); the contact picker is built on it and replaces
// the loading, the rows, the choosing and the confirmation.
//
// Records are shared pointers and are compared by identity: the same record
// sits in the sections and in whatever a subclass keeps of it. Only sections
// with records get a header and an index title (unless showAllIndex), and an
// index title leads to its own section. Main thread only.

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/IndexPath.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/ViewController.h"

class EMChooseViewController;

using ChooseRecord = std::shared_ptr<const void>;

class EMChooseViewDelegate {
public:
    virtual ~EMChooseViewDelegate() = default;
    // Nothing: the delegate does not load records.
    virtual std::optional<std::vector<ChooseRecord>> viewControllerLoadDataSource(EMChooseViewController&) {
        return std::nullopt;
    }
    // False: the delegate does not take the result.
    virtual bool viewControllerDidFinishSelectedSources(EMChooseViewController&, const std::vector<ChooseRecord>&) {
        return false;
    }
};

class EMChooseViewController : public kit::ViewController,
                               public kit::TableViewDataSource,
                               public kit::TableViewDelegate {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kHeaderHeight = 22;
    static constexpr const char* kCellIdentifier = "Cell";

    using StringBlock = std::function<std::string(const ChooseRecord&)>;
    using CompareBlock = std::function<std::weak_ordering(const ChooseRecord&, const ChooseRecord&)>;
    using ScreenBlock = std::function<void(EMChooseViewController&)>;
    using CellBlock = std::function<std::shared_ptr<kit::TableViewCell>(kit::TableView&, kit::IndexPath)>;
    using HeightBlock = std::function<double(const ChooseRecord&)>;
    using RecordBlock = std::function<void(const ChooseRecord&)>;

    EMChooseViewController();

    std::shared_ptr<EMChooseViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<EMChooseViewDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<kit::TableView> tableView();
    std::vector<std::vector<ChooseRecord>>& dataSource() { return dataSource_; }
    const std::vector<std::string>& sectionTitles() const { return sectionTitles_; }
    const std::vector<kit::IndexPath>& selectedIndexPaths() const { return selectedIndexPaths_; }
    bool mulChoice() const { return mulChoice_; }
    void setMulChoice(bool m) { mulChoice_ = m; }
    bool defaultEditing() const { return defaultEditing_; }
    void setDefaultEditing(bool e) { defaultEditing_ = e; }
    bool showAllIndex() const { return showAllIndex_; }
    void setShowAllIndex(bool s) { showAllIndex_ = s; }

    StringBlock objectComparisonStringBlock;
    CompareBlock comparisonObjectSelector;
    ScreenBlock viewDidLoadBlock;
    CellBlock cellForRowAtIndexPath;
    HeightBlock heightForRowAtIndexPathCompletion;
    RecordBlock didSelectRowAtIndexPathCompletion;

    // -1 for an empty string, else its letter section.
    static int sectionForString(const std::string& text);
    // One array per section title (sectionTitles refreshed); does not touch dataSource.
    std::vector<std::vector<ChooseRecord>> sortRecords(const std::vector<ChooseRecord>& records);
    // The record at a row of dataSource, if there is one.
    ChooseRecord recordAt(kit::IndexPath indexPath) const;

    void viewDidLoad() override;
    virtual void loadDataSource();
    void chooseAction(kit::Button& sender);
    virtual void doneAction();

    // ---- the table
    int numberOfSections(kit::TableView&) override;
    int numberOfRows(kit::TableView&, int section) override;
    std::shared_ptr<kit::TableViewCell> cellForRow(kit::TableView& table, kit::IndexPath indexPath) override;
    bool canEditRow(kit::TableView&, kit::IndexPath) override { return true; }
    void commitEditingStyle(kit::TableView&, kit::TableViewCellEditingStyle, kit::IndexPath) override {}
    kit::TableViewCellEditingStyle editingStyleForRow(kit::TableView&, kit::IndexPath) override {
        return kit::TableViewCellEditingStyle::MultipleSelection;
    }
    double heightForRow(kit::TableView&, kit::IndexPath indexPath) override;
    double heightForHeader(kit::TableView&, int section) override;
    std::shared_ptr<kit::View> viewForHeader(kit::TableView&, int section) override;
    std::vector<std::string> sectionIndexTitles(kit::TableView&) override;
    int sectionForSectionIndexTitle(kit::TableView&, const std::string& title, int index) override;
    void didSelectRow(kit::TableView&, kit::IndexPath indexPath) override;
    void didDeselectRow(kit::TableView&, kit::IndexPath indexPath) override;

protected:
    bool sectionShown(int section) const;

    std::vector<std::vector<ChooseRecord>> dataSource_;
    std::vector<std::string> sectionTitles_;
    std::vector<kit::IndexPath> selectedIndexPaths_;

private:
    std::weak_ptr<EMChooseViewDelegate> delegate_;
    std::shared_ptr<kit::TableView> tableView_;
    bool mulChoice_ = false;
    bool defaultEditing_ = false;
    bool showAllIndex_ = false;
};
