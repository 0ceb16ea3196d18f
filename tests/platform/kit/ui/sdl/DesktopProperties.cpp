/*
 * Asks the X server for an SDL window's icon property and returns its values as 32-bit numbers, or
 * nothing when the window is null or not on X11.
 */
#include "tests/platform/kit/ui/sdl/DesktopProperties.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace kit {

std::vector<uint32_t> desktopIconOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL needs the caller's version filled in before it will write the window details.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, info.info.x11.window, XInternAtom(display, "_NET_WM_ICON", False), 0, 1 << 20, False,
                       AnyPropertyType, &type, &format, &count, &after, &data);
    std::vector<uint32_t> out;
    // Format 32 comes as longs.
    if (data && format == 32) {
        // Xlib hands out such values as longs, eight bytes each on 64-bit Linux, so reading them
        // as 32-bit numbers would go wrong; the mask keeps the low half.
        const auto* v = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) out.push_back(uint32_t(v[i] & 0xFFFFFFFFul));
    }
    if (data) XFree(data);
    return out;
}

}  // namespace kit
