// A row with a very long name: a contact row and a request row of the contact
// list given a nick name of 100 KB and of 1 MB (the platform keeps whatever a
// user types), each laid out and painted once, beside the same row with a
// two-character name. Medians of R runs in milliseconds; asserts nothing.
//
//   vyr-bench-long-names [--runs R]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "VyrSDK/MessagingService/UI/contacts/ApplyFriendCell.h"
#include "VyrSDK/MessagingService/UI/contacts/BaseTableViewCell.h"
#include "bench/BenchSupport.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Label.h"
#include "platform/kit/ui/Renderer.h"

namespace {

std::string nameOf(size_t bytes) {
    std::string name;
    while (name.size() < bytes) name += "安妮Ann ";
    return name;
}

// One row shown: the name handed to its label, the row laid out and painted.
double contactRow(const std::string& name) {
    const auto t = bench::Clock::now();
    auto cell = std::make_shared<BaseTableViewCell>(kit::TableViewCellStyle::Default, "contact");
    cell->setFrame(kit::Rect(0, 0, 320, 50));
    cell->textLabel()->setText(name);
    cell->layoutIfNeeded();
    kit::Renderer::render(*cell, 2);
    return bench::msSince(t);
}

double requestRow(const std::string& name) {
    const auto t = bench::Clock::now();
    auto cell = std::make_shared<ApplyFriendCell>(kit::TableViewCellStyle::Default, "request");
    cell->setFrame(kit::Rect(0, 0, 320, 60));
    cell->titleLabel()->setText(name);
    cell->contentLabel()->setText("你好");
    cell->layoutIfNeeded();
    kit::Renderer::render(*cell, 2);
    return bench::msSince(t);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::printf("usage: vyr-bench-long-names [--runs R]\n");
            return a == "--help" || a == "-h" ? 0 : 1;
        }
    }
    if (runs < 1) runs = 1;
    kit::RunLoop::main().bindToCurrentThread();
    std::printf("vyr-bench-long-names: one row laid out and painted, median of %d runs (ms)\n", runs);
    std::printf("%-14s %12s %12s\n", "name", "contact row", "request row");
    double floorContact = 0, floorRequest = 0;
    for (size_t bytes : {size_t(6), size_t(100) << 10, size_t(1) << 20}) {
        const std::string name = bytes == 6 ? std::string("安妮") : nameOf(bytes);
        std::vector<double> contact, request;
        for (int r = 0; r < runs; ++r) {
            contact.push_back(contactRow(name));
            request.push_back(requestRow(name));
        }
        const double c = bench::median(contact), q = bench::median(request);
        const std::string what = bytes == 6 ? "2 characters" : std::to_string(bytes >> 10) + " KB";
        std::printf("%-14s %12.2f %12.2f\n", what.c_str(), c, q);
        if (bytes == 6) {
            floorContact = c, floorRequest = q;
        } else {
            bench::Result(stdout, "contact row, name of " + what, c, floorContact, "ms", "near the short name's");
            bench::Result(stdout, "request row, name of " + what, q, floorRequest, "ms", "near the short name's");
        }
    }
    return 0;
}
