#pragma once
// An interactive front end for a view tree: a desktop window (SDL) that shows
// the painted kit window at its size in points times a zoom, and turns the
// person at the desk into the phone's events.
//
// - A left-button press, drag and release is one touch (down, moves, up)
//   through the window's hit testing and gesture recognizers; the press's
//   click count is the tap count. Losing focus mid-touch cancels the touch.
// - The mouse wheel and a touchpad's scroll (SDL_MOUSEWHEEL, with its precise
//   fractional amounts) go to the window's wheel at the pointer, 40 points
//   per notch, as the desktop reports them (natural scrolling included).
// - Text typed (SDL_TEXTINPUT, which is also how an input method hands over
//   composed Chinese text) goes to the window's text input (the first
//   responder when it takes text); Backspace and Return are the window's keys.
//   Text arriving while nothing takes text is dropped.
// - Painting: each pump compares a cheap signature of the tree (geometry,
//   appearance, pending layout and drawing, shown pictures, control states)
//   with the one after the last paint and repaints only when it differs, so a
//   new video picture in an image view or a pushed screen shows up at the
//   next pump and an idle window costs no painting. setNeedsRepaint covers
//   changes the signature cannot see.
//
// Events are pumped without waiting (SDL_PollEvent) by a repeating timer on the
// main loop, so the loop never blocks on the window; with a virtual clock the
// window pumps as the clock advances, or a caller pumps it directly. Main
// thread only; one window at a time, as SDL's event queue is process-wide. An
// event handler may destroy the window; the pump stops there.
// While it is open, URLs the application opens go to the desktop (xdg-open)
// and the image picker's library takes picture files from the desktop's file
// chooser (zenity); see DesktopServices.h.
// Headless rendering stays the default: programs open this only when asked and
// when displayAvailable().

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/RunLoop.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace kit {

class Touch;
class Window;

struct SdlWindowOptions {
    std::string title = "vyr";
    // Desktop pixels per point of the kit window.
    double zoom = 1;
    // Pixels per point the tree is painted at; 0 means the main screen's scale.
    double renderScale = 0;
    // Seconds between pumps on the main loop.
    double pumpInterval = 1.0 / 60;
};

class SdlWindow {
public:
    // True when a display server answers (SDL's video starts).
    static bool displayAvailable();
    // Shows `window`; nullptr and `error` set when there is no display, SDL fails, the
    // options are out of range or another SdlWindow is open.
    static std::unique_ptr<SdlWindow> open(std::shared_ptr<Window> window, const SdlWindowOptions& options = {},
                                           std::string* error = nullptr);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    std::shared_ptr<Window> window() const { return window_; }
    // SDL's id of the desktop window (events carry it).
    uint32_t windowID() const;
    // The desktop window's size in pixels.
    int pixelWidth() const;
    int pixelHeight() const;
    // A desktop pixel position in the kit window's points.
    Point pointAt(int x, int y) const;

    // Handles every queued event, then repaints when the tree changed. The timer calls it.
    void pump();
    void setNeedsRepaint() { needsRepaint_ = true; }
    int repaintCount() const { return repaints_; }
    bool isTextInputActive() const { return textInput_; }

    // The desktop window's pixels as last shown, read back from its renderer.
    std::shared_ptr<Image> readPixels();

    // Closing the desktop window calls this; without one the main loop is asked to quit.
    void setOnClose(std::function<void()> fn) { onClose_ = std::move(fn); }
    void setTitle(const std::string& title);

private:
    SdlWindow(std::shared_ptr<Window> window, const SdlWindowOptions& options);
    bool create(std::string* error);
    void handle(const SDL_Event& event);
    void handleMouse(const SDL_Event& event);
    void handleWheel(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void handleText(const std::string& text);
    void cancelTouch();
    void updateTextInput();
    bool repaint();
    void present();

    std::shared_ptr<Window> window_;
    SdlWindowOptions options_;
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0, textureHeight_ = 0;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<Touch> touch_;
    std::function<void()> onClose_;
    uint64_t signature_ = 0;
    bool needsRepaint_ = true;
    bool textInput_ = false;
    bool desktopServices_ = false;
    int repaints_ = 0;
    // Dropped with the window, so a pump it was destroyed in can tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kit
