// The client end to end, as the demo runs it: the demo data set's servers on
// loopback, the launched client, and the walk along the main road (sign in
// through the form, the device tree, a live camera, a swipe to the neighbour,
// back).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/app/launch/DemoWorld.h"

namespace {

using ClientWalkTest = apptest::DemoWorldTest;

TEST_F(ClientWalkTest, SignInPlaySwipeAndBack) {
    // The device's position, as scripts/run gives it: the walk sends it from the chat.
    setenv("VYR_LOCATION", "30.2741,120.1551", 1);
    app = ClientLaunch::launch();
    ClientWalk::Options options;
    options.seconds = 1;
    ClientWalk walk(app, options);
    const int walked = walk.run();
    unsetenv("VYR_LOCATION");
    ASSERT_EQ(walked, 0) << walk.error();
    const auto& seen = walk.seen();

    // The demo's tree with the state texts of its cameras.
    auto has = [&](const std::string& row) {
        return std::find(seen.rows.begin(), seen.rows.end(), row) != seen.rows.end();
    };
    EXPECT_TRUE(has("总部大楼")) << ::testing::PrintToString(seen.rows);
    EXPECT_TRUE(has("    机房（离线）"));
    EXPECT_TRUE(has("    Aisle 3(已到期)"));
    EXPECT_TRUE(has("    入口(已到期)（离线）"));

    // Two cameras played, each at its stream's size; back at the tree after the stop.
    ASSERT_EQ(seen.played.size(), 2u);
    EXPECT_NE(seen.played[0], seen.played[1]);
    for (const auto& [w, h] : seen.pictureSizes) EXPECT_GT(w * h, 0);
    EXPECT_EQ(seen.played[0], "Lobby");
    EXPECT_EQ(seen.pictureSizes[0], std::make_pair(1280, 720));
    EXPECT_EQ(seen.played[1], "正门");
    EXPECT_EQ(seen.pictureSizes[1], std::make_pair(704, 576));
    for (const auto& figure : seen.sizeFigures) EXPECT_NE(figure.find("KB"), std::string::npos);
    EXPECT_TRUE(seen.backAtTree);
    EXPECT_TRUE(seen.treeBarShown);
    EXPECT_TRUE(seen.treeTitleShown);
    EXPECT_TRUE(seen.addButtonShown);

    // The chat with the demo's scripted friend: the text with its emoji, then the answer.
    ASSERT_GE(seen.chatMessages.size(), 2u) << ::testing::PrintToString(seen.chatMessages);
    EXPECT_EQ(seen.chatMessages.end()[-2], "你好 😊");
    EXPECT_EQ(seen.chatMessages.back(), "收到：你好 😊");
    // Befriended on the way: the friend is listed, and the conversation's row sums up the answer.
    EXPECT_NE(std::find(seen.contacts.begin(), seen.contacts.end(), "vyr_helper"), seen.contacts.end());
    // The chat ended on the friend's answer to the picture taken with the camera.
    EXPECT_EQ(seen.conversationSummary, "收到[图片]");
    EXPECT_TRUE(seen.positionSent);
    // The same account signed in elsewhere: the alert, then the log-in form.
    EXPECT_TRUE(seen.signedInElsewhereAlert);
    EXPECT_TRUE(seen.loginFormBack);

    // Every screen off the roads was opened by its button, row or tab, and left again.
    // The group detail has no title; a public group's detail is titled with the group's subject.
    const std::vector<std::string> screens = {"历史浏览", "设置时间", "添加设备", "手动添加", "二维码扫描",
                                              "消息", "我", "修改昵称", "修改密码", "意见反馈", "关 于", "位置信息",
                                              "申请通知", "添加好友", "群组", "创建群组", "选择联系人",
                                              "值班群", "", "群设置", "公有群组", "值班群"};
    EXPECT_EQ(seen.screens, screens);
}

}  // namespace
