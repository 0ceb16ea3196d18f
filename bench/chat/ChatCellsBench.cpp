// vyr-bench-chat-cells: the cost of the chat screen's rows. Builds 10,000
// message models of mixed kinds and sides (texts of many lengths with emoji
// and links, pictures and videos of many shapes, voices, locations with long
// and short addresses; some in group chats), then measures, per message:
//   - the row height (EMChatViewCell::tableViewHeightForRow), which the table
//     asks for every row when it is loaded;
//   - configuring and laying out a reused cell (setMessageModel, then the
//     cell's and its bubble's layout), which the table does for each row that
//     scrolls into view;
// and prints both with the cost of a whole screen of rows (568 points), next
// to the 16 ms of a frame at 60 frames per second.
//
//   vyr-bench-chat-cells [--messages N] [--rounds R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "VyrSDK/MessagingService/UI/conversations/EMChatViewCell.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/storage/AppHome.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TableView.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<MessageModelPtr> mixedMessages(int count) {
    const std::vector<std::string> words = {"好的", "hello", "明天见", "www.example.org", "😊", "meeting at 10",
                                            "一二三四五六七八九十", "ok", "me@mail.example.com", "👍"};
    const std::vector<std::string> addresses = {"", "北京", "上海市黄浦区南京东路", "广东省深圳市南山区科技园南区高新南七道"};
    std::vector<MessageModelPtr> models;
    models.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto m = std::make_shared<MessageModel>();
        m->type = 1 + (i * 7) % 5;
        m->isSender = i % 3 == 0;
        m->isChatGroup = i % 4 == 0;
        m->status = m->isSender ? 1 + i % 3 : 2;
        m->username = m->isSender ? "me" : "user" + std::to_string(i % 7);
        for (int w = 0; w < 1 + (i * 13) % 30; ++w) m->content += words[size_t(i + w) % words.size()] + " ";
        m->size = {double(40 + (i * 37) % 1600), double(40 + (i * 53) % 1200)};
        m->time = 1 + i % 60;
        m->isPlayed = i % 2 == 0;
        m->address = addresses[size_t(i) % addresses.size()];
        models.push_back(std::move(m));
    }
    return models;
}

}  // namespace

int main(int argc, char** argv) {
    int count = 10000, rounds = 3;
    bench::Options("vyr-bench-chat-cells",
                   "Measures the row height and the cell set-up and layout of mixed chat messages and prints the time\n"
                   "per message and per screen of rows.")
        .add("--messages", "N", "messages measured", count, 1, 10000000)
        .add("--rounds", "R", "rounds measured, the best printed", rounds, 1, 1000)
        .parse(argc, argv);
    // Group rows read heads from the disk cache: a home of its own, removed at the end.
    const auto home = std::filesystem::temp_directory_path() / "vyr-bench-chat-cells";
    kit::AppHome::setPath(home.string());
    kit::RunLoop::main().bindToCurrentThread();
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x568());
    auto table = std::make_shared<kit::TableView>(kit::Rect(0, 0, 320, 568));
    const auto models = mixedMessages(count);

    double bestHeights = 1e300, bestLayouts = 1e300, totalHeight = 0;
    for (int round = 0; round < rounds; ++round) {
        // Row heights, as a table asks them all at load.
        auto start = Clock::now();
        double sum = 0;
        for (int i = 0; i < count; ++i) sum += EMChatViewCell::tableViewHeightForRow(*table, {0, i}, models[size_t(i)]);
        bestHeights = std::min(bestHeights, millisecondsSince(start));
        totalHeight = sum;

        // One cell per reuse identifier, as the table's pool keeps them, given each message in turn.
        std::map<std::string, std::shared_ptr<EMChatViewCell>> pool;
        for (const auto& m : models) {
            const std::string id = EMChatViewCell::cellIdentifierForMessageModel(m);
            if (!pool.count(id)) {
                auto cell = EMChatViewCell::initWithMessageModel(m, id);
                cell->setDictNicks(EMUserInfoLoader::NickDictionary{{"user1", "小林"}, {"user2", "null"}});
                pool[id] = cell;
            }
        }
        start = Clock::now();
        for (int i = 0; i < count; ++i) {
            const auto& m = models[size_t(i)];
            auto& cell = pool[EMChatViewCell::cellIdentifierForMessageModel(m)];
            cell->setFrame(kit::Rect(0, 0, 320, EMChatViewCell::tableViewHeightForRow(*table, {0, i}, m)));
            cell->setMessageModel(m);
            cell->layoutIfNeeded();
        }
        bestLayouts = std::min(bestLayouts, millisecondsSince(start));
    }
    const double perHeight = bestHeights / count;
    const double perLayout = bestLayouts / count;
    const double averageRow = totalHeight / count;
    const double rowsPerScreen = std::ceil(568 / averageRow) + 1;
    std::printf("messages: %d mixed (text, image, video, location, voice; both sides; a quarter in groups)\n", count);
    std::printf("row height:          %8.4f ms per message (%.1f ms for all)\n", perHeight, bestHeights);
    std::printf("cell set and layout: %8.4f ms per message (%.1f ms for all)\n", perLayout, bestLayouts);
    std::printf("average row:         %8.1f points, %.0f rows on a 568-point screen\n", averageRow, rowsPerScreen);
    std::printf("a whole screen:      %8.3f ms of cell work (a frame at 60 fps: 16.7 ms)\n",
                rowsPerScreen * (perHeight + perLayout));
    bench::Result(stdout, "chat cells: a screen of rows set and laid out", rowsPerScreen * (perHeight + perLayout), 0, "ms",
                  "far under 16.7 ms");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
