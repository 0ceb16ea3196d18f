#pragma once
// A window whose root is the chat-cell table controller, on a fresh
// application home (the disk cache of heads and nicks starts empty).

#include <memory>
#include <vector>

#include "app/core/MyCache.h"
#include "platform/kit/storage/AppHome.h"
#include "tests/VyrSDK/MessagingService/UI/conversations/ChatCellTable.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/kit/ui/UiTest.h"

namespace chattest {

class ChatCellFixture : public kit::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        apptest::useFreshHome(home);
        MyCache::setMyCacheFolderName("0");
        controller = std::make_shared<ChatCellTableController>();
        window->setRootViewController(controller);
        controller->view()->setFrame(window->bounds());
    }
    void TearDown() override {
        window->setRootViewController(nullptr);
        controller.reset();
        MyCache::setMyCacheFolderName("0");
        kit::AppHome::setPath("");
        UiTest::TearDown();
    }
    std::shared_ptr<EMChatViewCell> cellAt(int row) {
        return std::dynamic_pointer_cast<EMChatViewCell>(controller->tableView()->cellForRow(kit::IndexPath{0, row}));
    }

    apptest::TempFolder home;
    std::shared_ptr<ChatCellTableController> controller;
};

}  // namespace chattest
