/*
 * Builds a background image, a table and a search bar once the view has loaded, then makes a
 * search display for the bar and registers the controller as delegate of both. The three parts
 * exist only after viewDidLoad, so the accessors return null before it.
 */
#include "monitor/screens/BaseSearchBarViewController.h"

#include "platform/kit/ui/ImageView.h"

void BaseSearchBarViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    auto root = view();
    kit::Rect bounds = root->bounds();
    auto background = std::make_shared<kit::ImageView>(kit::Image::named("bg"));
    background->setFrame(kit::Rect(0, 0, 320, bounds.size.height + 15));
    // Added before the table so that it lies behind; the table's clear background lets it show
    // through.
    root->addSubview(background);

    tableView_ = std::make_shared<kit::TableView>(bounds, kit::TableViewStyle::Plain);
    tableView_->setBackgroundColor(kit::Color::clear());
    tableView_->setTableFooterView(std::make_shared<kit::View>());
    root->addSubview(tableView_);

    searchBar_ = std::make_shared<kit::SearchBar>(kit::Rect(0, 0, 320, 44));
    searchBar_->setPlaceholder("请输入摄像头名称");
    searchBar_->setTintColor(kit::Color::rgb255(80, 80, 80));
    searchBar_->setBarTintColor(kit::Color::lightGray());
    // Sized before it is handed to the table as its header.
    searchBar_->sizeToFit();
    tableView_->setTableHeaderView(searchBar_);

    auto self = std::static_pointer_cast<BaseSearchBarViewController>(sharedController());
    searchDisplay_ = kit::SearchDisplayController::make(searchBar_, sharedController());
    searchBar_->setDelegate(std::static_pointer_cast<kit::SearchBarDelegate>(self));
    searchDisplay_->setDelegate(std::static_pointer_cast<kit::SearchDisplayDelegate>(self));
}

void BaseSearchBarViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    if (animated && tableView_) tableView_->flashScrollIndicators();
}
