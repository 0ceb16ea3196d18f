// vyr-screens: the screen gallery. Draws every screen of the client in its
// main states into OUTDIR (docs/screens in the repository, see
// scripts/screens) and writes the index README.md there.
//
//   vyr-screens [--only NAME[,NAME...]] OUTDIR
//
// --only draws just those pictures (and no index), stopping the road after
// the last of them.
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/kit/runtime/RunLoop.h"
#include "tools/screens/ScreenGallery.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: vyr-screens [--only NAME[,NAME...]] OUTDIR\n");
    std::fprintf(stderr, "pictures:");
    for (const auto& s : screens::allShots()) std::fprintf(stderr, " %s", s.name);
    std::fprintf(stderr, "\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    screens::GalleryOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--only" && i + 1 < argc) {
            std::stringstream names(argv[++i]);
            for (std::string name; std::getline(names, name, ',');)
                if (!name.empty()) options.only.insert(name);
            if (options.only.empty()) return usage();
        } else if (!a.empty() && a[0] != '-' && options.outDir.empty()) {
            options.outDir = a;
        } else {
            return usage();
        }
    }
    if (options.outDir.empty()) return usage();

    std::printf("vyr-screens: drawing the screens into %s\n", options.outDir.c_str());
    std::string error;
    int status = screens::runGallery(options, &error);
    if (status != 0) std::fprintf(stderr, "vyr-screens: %s\n", error.c_str());
    kit::RunLoop::main().shutdown();
    return status;
}
