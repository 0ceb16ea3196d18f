#pragma once
// What the profile tab and the settings list share: the pages behind their
// rows and the log-out row with its orange button.

#include <initializer_list>
#include <memory>

#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/Switch.h"
#include "platform/kit/ui/TableView.h"
#include "platform/kit/ui/TableViewCell.h"
#include "platform/kit/ui/ViewController.h"

struct AccountRows {
    static constexpr const char* kLogOutRow = "注销";
    static constexpr const char* kCellIdentifier = "setcell";

    // A "setcell" row, made or reused. A reused cell may have shown another kind of
    // row: the views it added (tagged `addedTags`) go, and the accessory, highlight
    // and backgrounds are back to a plain row's (white 250/255 at alpha 0.4).
    static std::shared_ptr<kit::TableViewCell> dequeueSetCell(kit::TableView& table, std::initializer_list<int> addedTags);

    // A message switch: off, red when on, connected to nothing (the switches control nothing yet).
    static std::shared_ptr<kit::Switch> messageSwitch();
    // The page of sections 1 to 3 (change password, feedback, about); none for the others.
    static std::shared_ptr<kit::ViewController> pageForSection(int section);
    // Makes `cell` the log-out row: the orange "注  销" button across it, tagged `tag`,
    // running `action`, over a clear cell without highlight or accessory.
    static void makeLogOutCell(kit::TableViewCell& cell, double width, int tag, kit::Control::Action action);
};
