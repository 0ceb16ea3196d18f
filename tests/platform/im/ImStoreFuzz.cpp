// Fuzz target: JSON as the local store gives it back (a message record, a
// saved setting), read as the library reads it after a sign-in. A field of
// the wrong type counts as absent; nothing may crash, and a record read once
// reads back the same after being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/im/LocalStore.h"
#include "platform/im/WireEvent.h"
#include "tests/support/TempFolder.h"

namespace {
im::LocalStore& store() {
    // The folder goes when the run ends, after the store (made after it).
    static vyrtest::TempFolder folder;
    static std::unique_ptr<im::LocalStore> s = std::make_unique<im::LocalStore>(folder.path());
    return *s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto j = nlohmann::json::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size,
                                   nullptr, false);
    if (j.is_discarded()) return 0;
    auto m = store().messageFromRecord(j);
    auto record = store().recordOf(*m);
    auto again = store().recordOf(*store().messageFromRecord(record));
    if (again != record) std::abort();
    im::pushOptionsFromJson(j);
    return 0;
}
