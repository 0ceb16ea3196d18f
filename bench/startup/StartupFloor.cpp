// vyr-bench-startup-floor: the least a program of SDL, Cairo and Pango does
// to show a painted window: SDL's video, a window of the client's size with a
// renderer and a streaming texture, a Cairo surface with a title laid out by
// Pango (fontconfig included) over a fill, uploaded and shown. Prints the
// monotonic clock and its CPU milliseconds when the frame is shown. Run by
// vyr-bench-startup.
#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>
#include <time.h>

#include <cstdio>

#include "bench/startup/StartupClock.h"

int main() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
    const int w = 480, h = 852;  // 320 x 568 points at zoom 1.5
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h) : nullptr;
    if (!texture) return 3;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.5, 0.1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* d = pango_font_description_from_string("WenQuanYi Micro Hei 20");
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, "监控 Devices", -1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, 40, 30);
    pango_cairo_show_layout(cr, layout);
    cairo_surface_flush(surface);
    SDL_UpdateTexture(texture, nullptr, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    std::printf("%.3f %.3f\n", startup::MonotonicMs(), startup::CpuMs());
    std::fflush(stdout);
    g_object_unref(layout);
    pango_font_description_free(d);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
