#pragma once
// Typing into a list's search bar through the window and waiting for the
// rows its search display shows.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/EMSearchBar.h"
#include "VyrSDK/MessagingService/UI/contacts/EMSearchDisplayController.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/TestDriver.h"

namespace imscreens {

// The texts of the result rows, sorted; nameOf reads a row's text from its cell.
inline std::vector<std::string> ResultNames(EMSearchDisplayController& display,
                                            const std::function<std::string(kit::TableViewCell*)>& nameOf) {
    auto results = display.searchResultsTableView();
    std::vector<std::string> out;
    for (int r = 0; r < results->numberOfRowsInSection(0); ++r) out.push_back(nameOf(results->cellForRow({0, r}).get()));
    std::sort(out.begin(), out.end());
    return out;
}

// Clears the bar, types the text, and waits until the results are the expected ones; true when they are.
inline bool SearchFor(kit::TestDriver& driver, EMSearchBar& bar, EMSearchDisplayController& display,
                      const std::string& text, std::vector<std::string> expected,
                      const std::function<std::string(kit::TableViewCell*)>& nameOf) {
    std::sort(expected.begin(), expected.end());
    driver.clear(*bar.textField());
    if (!driver.type(*bar.textField(), text)) return false;
    kit::RunLoop::main().runUntil([&] { return display.showsResults() && ResultNames(display, nameOf) == expected; }, 60);
    return ResultNames(display, nameOf) == expected;
}

}  // namespace imscreens
