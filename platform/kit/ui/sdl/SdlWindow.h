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
// - Orientation: the desktop window follows the status bar's orientation. In
//   landscape its width and height swap and the tree is painted turned back,
//   so the landscape screen (live view, its panels, keyboard, alerts, hints)
//   stands upright; touches, drags and the wheel are turned the same way.
// - Painting: the tree is painted at the desktop's pixels (the zoom) into a
//   picture of its own, kept between pumps. Each pump compares cheap records
//   of every view (geometry, appearance, pending layout and drawing, control
//   states) with those of the last paint and paints again only the rectangles
//   of the views that changed; a view added, removed or moved in the tree
//   paints everything. An idle window costs no painting.
// - Pictures: an opaque picture in an image view (a video picture) is not
//   painted. The paint leaves a hole where it goes, and the window draws the
//   picture itself, scaled (and turned) by the renderer, under the painted
//   views, which stay on top of it. A new picture in such a view is only
//   uploaded and drawn: nothing is painted. Headless rendering paints the same
//   picture in the same place.
// setNeedsRepaint covers changes the records cannot see.
//
// Events are pumped without waiting (SDL_PollEvent) by a repeating timer on
// the main loop, and once more right after a task that gave an image view in
// the window a new picture, so the loop never blocks on the window; with a
// virtual clock the window pumps as the clock advances, or a caller pumps it
// directly. Main
// thread only; one window at a time, as SDL's event queue is process-wide. An
// event handler may destroy the window; the pump stops there.
// While it is open, URLs the application opens go to the desktop (xdg-open)
// and the image picker's library takes picture files from the desktop's file
// chooser (zenity); see DesktopServices.h. The pasteboard is the desktop's
// clipboard (SDL's), and Ctrl+V pastes it into the first responder.
// Headless, the pasteboard stays the process's own.
// Headless rendering stays the default: programs open this only when asked and
// when displayAvailable().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <unordered_map>
#include <vector>

#include "platform/kit/graphics/Geometry.h"
#include "platform/kit/graphics/Image.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Renderer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace kit {

class ImageContext;
class Touch;
class View;
class Window;

struct SdlWindowOptions {
    std::string title = "vyr";
    // Desktop pixels per point of the kit window.
    double zoom = 1;
    // Pixels per point the tree is painted at; 0 means the zoom (the desktop's own pixels).
    double renderScale = 0;
    // Seconds between pumps on the main loop.
    double pumpInterval = 1.0 / 60;
    // The desktop window's icon (none: the desktop's default).
    std::shared_ptr<Image> icon;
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
    // The desktop window's size in pixels (wide in landscape).
    int pixelWidth() const;
    int pixelHeight() const;
    // A desktop pixel position in the kit window's points (turned back in landscape).
    Point pointAt(int x, int y) const;
    // The orientation the desktop window stands in.
    InterfaceOrientation orientation() const { return orientation_; }

    // Handles every queued event, then paints and shows what changed. The timer calls it.
    void pump();
    void setNeedsRepaint() { needsRepaint_ = true; }
    // Paints of the tree (whole or in part); pictures uploaded without painting; frames shown.
    int repaintCount() const { return repaints_; }
    int pictureUpdateCount() const { return pictureUpdates_; }
    int presentCount() const { return presents_; }
    // Pixels painted by the last paint (its rectangle's area).
    double lastPaintedArea() const { return lastPaintedArea_; }
    bool isTextInputActive() const { return textInput_; }
    // Called after each frame is shown (benchmarks look at what it showed).
    void setOnPresent(std::function<void()> fn) { onPresent_ = std::move(fn); }
    // Seconds since the pump in progress began (what showing a frame cost, read from onPresent).
    double pumpElapsed() const;

    // The desktop window's pixels as last shown, read back from its renderer.
    std::shared_ptr<Image> readPixels();

    // Closing the desktop window calls this; without one the main loop is asked to quit.
    void setOnClose(std::function<void()> fn) { onClose_ = std::move(fn); }
    void setTitle(const std::string& title);

private:
    // What the last paint saw of a view.
    struct Record {
        uint64_t hash = 0;
        // The view's reach and its subviews', in painted pixels.
        Rect reach = Rect::null();
    };
    struct Scan {
        std::unordered_map<const View*, Record> records;
        uint64_t structure = 0;
        // The pictures the layer views show now.
        std::unordered_map<const View*, std::shared_ptr<Image>> pictures;
    };
    // A picture the window draws itself, with its texture.
    struct Layer {
        PictureLayer picture;
        SDL_Texture* texture = nullptr;
        std::shared_ptr<Image> uploaded;
    };

    SdlWindow(std::shared_ptr<Window> window, const SdlWindowOptions& options);
    bool create(std::string* error);
    void handle(const SDL_Event& event);
    void handleMouse(const SDL_Event& event);
    void handleWheel(const SDL_Event& event);
    void handleKey(const SDL_Event& event);
    void handleText(const std::string& text);
    void cancelTouch();
    void updateTextInput();
    double paintScale() const;
    // Follows the status bar's orientation: turns the desktop window and the painting.
    void followOrientation();
    Scan scan() const;
    Rect scanView(const View& v, const AffineTransform& toTarget, Scan& scan, uint64_t& structure, int depth) const;
    // Paints the region (everything when null); false when nothing could be painted.
    bool paint(Rect region);
    bool uploadPainted(const Rect& region);
    bool uploadPicture(Layer& layer);
    void dropLayers();
    void drawFrame();
    void present();

    std::shared_ptr<Window> window_;
    SdlWindowOptions options_;
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
    // Window points to painted pixels.
    AffineTransform base_;
    int targetWidth_ = 0, targetHeight_ = 0;
    std::unique_ptr<ImageContext> painted_;
    SDL_Texture* texture_ = nullptr;
    std::vector<uint8_t> upload_;
    std::vector<Layer> layers_;
    Scan last_;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<Touch> touch_;
    std::function<void()> onClose_;
    std::function<void()> onPresent_;
    bool needsRepaint_ = true;
    bool textInput_ = false;
    bool desktopServices_ = false;
    bool pumpPosted_ = false;
    std::chrono::steady_clock::time_point pumpStart_;
    int repaints_ = 0;
    int pictureUpdates_ = 0;
    int presents_ = 0;
    double lastPaintedArea_ = 0;
    // Dropped with the window, so a pump it was destroyed in can tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kit
