// Fuzz target: the messaging library's local store opened from whatever file
// is on the disk. A damaged file is set aside and a new store made, or the
// store opens as it is; either way every read answers without a crash and
// the store keeps a message it is given.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/im/LocalStore.h"
#include "platform/im/MessageBody.h"
#include "tests/support/TempFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const vyrtest::TempFolder folder;  // removed when the run ends
    static const fs::path dir = folder.path();
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "store.sqlite", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    std::unique_ptr<im::LocalStore> store;
    try {
        store = std::make_unique<im::LocalStore>(dir);
    } catch (const std::runtime_error&) {
        return 0;  // a clear refusal is a defined result
    }
    for (const auto& [chatter, isGroup] : store->conversations()) {
        for (const auto& m : store->loadMessages(chatter, isGroup, 50, INT64_MAX)) (void)store->recordOf(*m);
        (void)store->latestMessage(chatter, isGroup);
        (void)store->unreadCount(chatter, isGroup);
    }
    (void)store->contacts();
    (void)store->blocked();
    (void)store->groups();
    (void)store->setting("push");
    (void)store->setting("ignoredGroups");

    auto m = im::Message::create("fuzz-peer", {std::make_shared<im::TextBody>("kept")});
    m->setTimestamp(INT64_MAX / 2);
    store->ensureConversation("fuzz-peer", false);
    store->saveMessage(*m);
    auto back = store->message(m->from(), m->messageId());
    if (!back || back->messageId() != m->messageId()) std::abort();
    return 0;
}
