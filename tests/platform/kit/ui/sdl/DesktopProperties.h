#pragma once
// What an SDL window gave the X desktop, read back with Xlib (kept out of the
// tests' own files: Xlib's macros clash with ordinary names).

#include <cstdint>
#include <vector>

struct SDL_Window;

namespace kit {

// The window's _NET_WM_ICON: width, height, then each pixel as 0xAARRGGBB; empty when the
// window has none (or is not an X11 window).
std::vector<uint32_t> desktopIconOf(SDL_Window* window);

}  // namespace kit
