// The request store ("UIDemo") opened from whatever file is on the disk: the
// file may be damaged anywhere, so opening it gives a store that works (the
// damaged one set aside) or nothing, never a crash; and a store that opened
// keeps what it is given.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kit/storage/ManagedStore.h"
#include "tests/support/TempFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    static const vyrtest::TempFolder folder;  // removed when the run ends
    static const fs::path dir = folder.path();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "UIDemo.sqlite").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    {
        auto context = kit::ManagedContext::open(path);
        if (!context) return 0;
        size_t before = 0;
        for (const auto& record : context->fetch("ApplyEntity")) {
            ++before;
            (void)record->value("applicantUsername");
            (void)record->attributes();
        }
        context->insertNewObject("ApplyEntity")->setValue("applicantUsername", kit::Value("fuzz"));
        if (!context->save()) std::abort();  // an opened store must take a write
        if (context->fetch("ApplyEntity").size() != before + 1) std::abort();
        context->deleteAll("ApplyEntity", {});
        if (!context->save()) std::abort();
    }
    // Opened again, as at the next launch, it is whole and empty of requests.
    auto again = kit::ManagedContext::open(path);
    if (!again || !again->fetch("ApplyEntity").empty()) std::abort();
    return 0;
}
