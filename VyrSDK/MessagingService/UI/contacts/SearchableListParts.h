#pragma once
// The parts the chat module's searchable lists dress alike: the search bar
// above the list, the pull-to-refresh control inside it, the grey letter
// header of an indexed section, and what the bar's begin and cancel do.

#include <memory>
#include <string>

#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "platform/kit/ui/RefreshControl.h"
#include "platform/kit/ui/View.h"

struct SearchableListParts {
    static constexpr double kHeaderHeight = 22;

    // The bar with the placeholder "搜索" on the lists' grey-green.
    static std::shared_ptr<EMSearchBar> searchBar(double width, std::weak_ptr<kit::SearchBarDelegate> delegate);
    // The grey drop with its shadow, no top inset, gone when it springs back.
    static std::shared_ptr<kit::RefreshControl> refreshControl(std::weak_ptr<kit::RefreshControlDelegate> delegate);
    // A header of kHeaderHeight with the section's title at its left.
    static std::shared_ptr<kit::View> sectionHeader(double width, const std::string& title);
    // Editing begun: the cancel button shows.
    static void searchBegan(kit::SearchBar& bar);
    // Cancel: the text cleared, the running filter stopped, the keyboard and the cancel button gone.
    static void searchCancelled(kit::SearchBar& bar);
};
