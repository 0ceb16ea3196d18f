/*
 * Builds the search bar, refresh control and section header shared by the searchable lists, and
 * handles the start and cancel of a search. It keeps no state: the caller owns what it gets and is
 * held weakly as the delegate.
 */
#include "VyrSDK/MessagingService/UI/contacts/SearchableListParts.h"

#include "VyrSDK/MessagingService/UI/contacts/RealtimeSearchUtil.h"
#include "platform/kit/ui/Label.h"

// The height is fixed by EMSearchBar::kHeight; callers give just the width and lay the bar out
// themselves.
std::shared_ptr<EMSearchBar> SearchableListParts::searchBar(double width, std::weak_ptr<kit::SearchBarDelegate> delegate) {
    auto bar = std::make_shared<EMSearchBar>(kit::Rect(0, 0, width, EMSearchBar::kHeight));
    bar->setDelegate(std::move(delegate));
    bar->setPlaceholder(EMSearchBar::kPlaceholder);
    bar->setBackgroundColor(kit::Color::rgba(0.747, 0.756, 0.751, 1));
    return bar;
}

std::shared_ptr<kit::RefreshControl> SearchableListParts::refreshControl(
    std::weak_ptr<kit::RefreshControlDelegate> delegate) {
    auto control = std::make_shared<kit::RefreshControl>();
    control->setDelegate(std::move(delegate));
    control->setTopInset(0);
    control->setHidesDropOnSpringBack(true);
    control->setDropColor(kit::Color::gray());
    control->setOutlineColor(kit::Color::gray());
    control->setLineWidth(1);
    control->setShadowBlur(4);
    control->setShadowColor(kit::Color::gray());
    return control;
}

std::shared_ptr<kit::View> SearchableListParts::sectionHeader(double width, const std::string& title) {
    auto header = std::make_shared<kit::View>(kit::Rect(0, 0, width, kHeaderHeight));
    header->setBackgroundColor(kit::Color::rgba(0.88, 0.88, 0.88, 1));
    // The title starts 10 points in and has 100 points of width, enough for the letter titles of
    // an index.
    auto label = std::make_shared<kit::Label>(kit::Rect(10, 0, 100, kHeaderHeight));
    label->setBackgroundColor(kit::Color::clear());
    label->setText(title);
    header->addSubview(label);
    return header;
}

void SearchableListParts::searchBegan(kit::SearchBar& bar) { bar.setShowsCancelButton(true, true); }

void SearchableListParts::searchCancelled(kit::SearchBar& bar) {
    bar.setText("");
    // The stop call has an empty body, so a search already queued can still deliver its result
    // after the cancel.
    RealtimeSearchUtil::currentUtil().realtimeSearchStop();
    bar.resignFirstResponder();
    bar.setShowsCancelButton(false, true);
}
