#include "platform/kit/ui/sdl/SdlWindow.h"

#include "platform/kit/ui/Application.h"

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/kit/runtime/Log.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/StatusBar.h"
#include "platform/kit/ui/TextField.h"
#include "platform/kit/ui/TextView.h"
#include "platform/kit/ui/Window.h"

namespace kit {

namespace {

// SDL's event queue is process-wide: a second window would steal the first one's events.
bool g_open = false;

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// FNV-1a over the values that decide what a view looks like.
class Signature {
public:
    void add(const void* data, size_t n) {
        auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < n; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
    }
    void add(double v) { add(&v, sizeof v); }
    void add(uint64_t v) { add(&v, sizeof v); }
    void add(const void* ptr) { add(uint64_t(reinterpret_cast<uintptr_t>(ptr))); }
    void add(const Rect& r) {
        add(r.origin.x), add(r.origin.y), add(r.size.width), add(r.size.height);
    }
    void add(const Color& c) { add(c.r), add(c.g), add(c.b), add(c.a); }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 1469598103934665603ull;
};

void addLayer(Signature& s, const Layer& l) {
    s.add(uint64_t(l.isHidden()));
    s.add(l.cornerRadius());
    s.add(uint64_t(l.masksToBounds()));
    s.add(l.borderWidth());
    s.add(l.borderColor());
    s.add(l.shadowColor());
    s.add(l.shadowOpacity());
    s.add(l.shadowRadius());
    s.add(l.shadowOffset().width), s.add(l.shadowOffset().height);
    s.add(l.frame());
    s.add(l.backgroundColor());
    s.add(uint64_t(l.gradientColors().size()));
    for (const auto& c : l.gradientColors()) s.add(c);
    s.add(l.contents().get());
    s.add(uint64_t(l.sublayers().size()));
    for (const auto& sub : l.sublayers()) addLayer(s, *sub);
}

void addView(Signature& s, const View& v) {
    s.add(&v);
    s.add(uint64_t(v.isHidden()));
    s.add(v.alpha());
    // What the renderer skips cannot change the picture.
    if (v.isHidden() || v.alpha() < 0.01) return;
    s.add(v.center().x), s.add(v.center().y);
    s.add(v.bounds());
    const AffineTransform t = v.transform();
    s.add(t.a), s.add(t.b), s.add(t.c), s.add(t.d), s.add(t.tx), s.add(t.ty);
    s.add(v.backgroundColor());
    s.add(uint64_t(v.needsDisplay()) | uint64_t(v.needsLayout()) << 1 | uint64_t(v.isFirstResponder()) << 2);
    addLayer(s, v.layer());
    // A new video picture is a new image: the pointer changes.
    if (auto* iv = dynamic_cast<const ImageView*>(&v)) s.add(iv->displayedImage().get());
    if (auto* c = dynamic_cast<const Control*>(&v)) s.add(uint64_t(c->state()));
    // The status bar's clock moves on by itself.
    if (auto* bar = dynamic_cast<const StatusBar*>(&v)) {
        const std::string time = bar->text();
        s.add(time.data(), time.size());
    }
    s.add(uint64_t(v.subviews().size()));
    for (const auto& sub : v.subviews()) addView(s, *sub);
}

uint64_t signatureOf(const View& v) {
    Signature s;
    addView(s, v);
    return s.value();
}

// The first responder when it takes typed text.
std::shared_ptr<Responder> textTaker(const Window& w) {
    auto r = w.firstResponder();
    if (dynamic_cast<TextField*>(r.get())) return r;
    if (auto* tv = dynamic_cast<TextView*>(r.get()); tv && tv->isEditable()) return r;
    return nullptr;
}

// Points the content moves per notch of a wheel (about three lines of text).
constexpr double kWheelStep = 40;

}  // namespace

bool SdlWindow::displayAvailable() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

std::unique_ptr<SdlWindow> SdlWindow::open(std::shared_ptr<Window> window, const SdlWindowOptions& options,
                                           std::string* error) {
    if (!window) return setError(error, "no window to show"), nullptr;
    if (!RunLoop::isMainThread()) return setError(error, "the window must be opened on the main thread"), nullptr;
    if (!(options.zoom > 0 && std::isfinite(options.zoom) && options.zoom <= 16))
        return setError(error, "zoom must be above 0 and at most 16"), nullptr;
    if (!(options.renderScale >= 0 && options.renderScale <= 16))
        return setError(error, "render scale must be between 0 and 16"), nullptr;
    if (!(options.pumpInterval > 0 && std::isfinite(options.pumpInterval)))
        return setError(error, "pump interval must be above 0"), nullptr;
    if (g_open) return setError(error, "a window is already open"), nullptr;
    std::unique_ptr<SdlWindow> w(new SdlWindow(std::move(window), options));
    if (!w->create(error)) return nullptr;
    return w;
}

SdlWindow::SdlWindow(std::shared_ptr<Window> window, const SdlWindowOptions& options)
    : window_(std::move(window)), options_(options) {}

bool SdlWindow::create(std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        setError(error, std::string("no display: ") + SDL_GetError());
        return false;
    }
    g_open = true;
    // Smooth when the zoom and the painting scale differ.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const Size points = window_->bounds().size;
    const int w = std::max(1, int(std::lround(points.width * options_.zoom)));
    const int h = std::max(1, int(std::lround(points.height * options_.zoom)));
    sdlWindow_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                  SDL_WINDOW_SHOWN);
    if (sdlWindow_) {
        renderer_ = SDL_CreateRenderer(sdlWindow_, -1, 0);
        // No usable accelerated driver (a bare X server): paint in memory.
        if (!renderer_) renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        setError(error, std::string("cannot open the window: ") + SDL_GetError());
        return false;  // the destructor releases what was made
    }
    // SDL starts text input with video; it follows the first responder instead.
    SDL_StopTextInput();
    textInput_ = false;
    timer_ = RunLoop::main().scheduleTimer(options_.pumpInterval, [this] { pump(); });
    // A person at the desk: addresses go to the desktop, pictures come from its files.
    Application::shared().setUrlLauncher(std::make_shared<XdgOpenLauncher>());
    ImagePickerController::setFileChooser(std::make_shared<ZenityFileChooser>());
    desktopServices_ = true;
    repaint();
    return true;
}

SdlWindow::~SdlWindow() {
    if (desktopServices_) {
        Application::shared().setUrlLauncher(nullptr);
        ImagePickerController::setFileChooser(nullptr);
    }
    if (timer_) timer_->invalidate();
    if (touch_ && window_) window_->touchCancel(touch_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (sdlWindow_) SDL_DestroyWindow(sdlWindow_);
    if (g_open) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_open = false;
    }
}

uint32_t SdlWindow::windowID() const { return SDL_GetWindowID(sdlWindow_); }

void SdlWindow::setTitle(const std::string& title) {
    if (sdlWindow_) SDL_SetWindowTitle(sdlWindow_, title.c_str());
}

int SdlWindow::pixelWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow_, &w, &h);
    return w;
}

int SdlWindow::pixelHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow_, &w, &h);
    return h;
}

Point SdlWindow::pointAt(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow_, &w, &h);
    const Size points = window_->bounds().size;
    // By the actual size, so a window the desktop resized still maps right.
    return {w > 0 ? x * points.width / w : 0, h > 0 ? y * points.height / h : 0};
}

void SdlWindow::pump() {
    // A handler may close this window (a quit button): stop touching it then.
    std::weak_ptr<bool> alive = alive_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        handle(e);
        if (alive.expired()) return;
    }
    updateTextInput();
    if (needsRepaint_ || signatureOf(*window_) != signature_) repaint();
}

void SdlWindow::handle(const SDL_Event& e) {
    // Events name the window they belong to; 0 when SDL had no focused window.
    auto mine = [this](uint32_t id) { return id == 0 || id == windowID(); };
    // Input may change what a view draws without telling anyone; set before the tree runs,
    // as a handler may destroy this window.
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION ||
        e.type == SDL_MOUSEWHEEL || e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT)
        needsRepaint_ = true;
    switch (e.type) {
        case SDL_QUIT: {
            auto fn = onClose_;
            // Posted: the handler may destroy this window, which is inside pump now.
            RunLoop::main().post([fn] {
                if (fn) fn();
                else RunLoop::main().quit();
            });
            break;
        }
        case SDL_WINDOWEVENT:
            if (!mine(e.window.windowID)) break;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                handle(quit);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                present();
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                cancelTouch();
                // A window behind others is the phone's inactive application, a hidden one its background.
                Application::shared().resignActive();
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                if (Application::shared().applicationState() == ApplicationState::Background)
                    Application::shared().enterForeground();
                Application::shared().becomeActive();
            } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                if (Application::shared().applicationState() != ApplicationState::Background)
                    Application::shared().enterBackground();
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (mine(e.button.windowID)) handleMouse(e);
            break;
        case SDL_MOUSEMOTION:
            if (mine(e.motion.windowID)) handleMouse(e);
            break;
        case SDL_MOUSEWHEEL:
            if (mine(e.wheel.windowID)) handleWheel(e);
            break;
        case SDL_KEYDOWN:
            if (mine(e.key.windowID)) handleKey(e);
            break;
        case SDL_TEXTINPUT:
            if (mine(e.text.windowID)) handleText(std::string(e.text.text, strnlen(e.text.text, sizeof e.text.text)));
            break;
        default:
            // Composition in progress (SDL_TEXTEDITING) is the input method's to show; the
            // composed text arrives as SDL_TEXTINPUT.
            break;
    }
}

void SdlWindow::handleMouse(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION) {
        // Only a held button drags; the event's own button state is not trusted, as
        // pushed events leave it empty.
        if (touch_) window_->touchMove(touch_, pointAt(e.motion.x, e.motion.y));
        return;
    }
    if (e.button.button != SDL_BUTTON_LEFT) return;
    const Point p = pointAt(e.button.x, e.button.y);
    // Locals from here on: a view's action may destroy this window.
    auto window = window_;
    std::weak_ptr<bool> alive = alive_;
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        if (touch_) cancelTouch();
        if (alive.expired()) return;
        auto touch = window->touchDown(p, std::max<int>(1, e.button.clicks));
        if (alive.expired()) window->touchCancel(touch);
        else touch_ = std::move(touch);
        return;
    }
    if (!touch_) return;
    auto touch = std::move(touch_);
    touch_.reset();
    if (touch->locationInWindow() != p) window->touchMove(touch, p);
    window->touchUp(touch);
}

void SdlWindow::cancelTouch() {
    if (!touch_) return;
    auto touch = std::move(touch_);
    touch_.reset();
    needsRepaint_ = true;
    window_->touchCancel(touch);
}

void SdlWindow::handleWheel(const SDL_Event& e) {
    // Notches, or a touchpad's fractions of them; positive y brings the content's start into
    // view. Under natural scrolling the desktop has turned the amounts round already, which is
    // the person's choice: they are taken as they come.
    double x = e.wheel.preciseX, y = e.wheel.preciseY;
    if (x == 0 && y == 0) x = e.wheel.x, y = e.wheel.y;
    // Where the pointer is: the event carries it; a pushed event may not, then SDL's own record.
    int px = e.wheel.mouseX, py = e.wheel.mouseY;
    if (px == 0 && py == 0) SDL_GetMouseState(&px, &py);
    auto window = window_;
    window->wheel(pointAt(px, py), x * kWheelStep, -y * kWheelStep);
}

void SdlWindow::handleKey(const SDL_Event& e) {
    const SDL_Keycode key = e.key.keysym.sym;
    auto window = window_;  // the return key's action may close this window
    if (key == SDLK_BACKSPACE) window->keyPress(Window::Key::Backspace);
    else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) window->keyPress(Window::Key::Return);
}

void SdlWindow::handleText(const std::string& s) {
    auto window = window_;
    window->insertText(s);
}

void SdlWindow::updateTextInput() {
    auto taker = textTaker(*window_);
    if (taker && !textInput_) {
        auto* view = dynamic_cast<View*>(taker.get());
        // The input method puts its candidate list next to this rectangle.
        const Rect r = view->convertRect(view->bounds(), nullptr);
        SDL_Rect pixels{int(r.minX() * options_.zoom), int(r.minY() * options_.zoom),
                        int(r.width() * options_.zoom), int(r.height() * options_.zoom)};
        SDL_SetTextInputRect(&pixels);
        SDL_StartTextInput();
        textInput_ = true;
    } else if (!taker && textInput_) {
        SDL_StopTextInput();
        textInput_ = false;
    }
}

bool SdlWindow::repaint() {
    needsRepaint_ = false;
    double scale = options_.renderScale > 0 ? options_.renderScale : Screen::main().scale();
    if (!(scale > 0)) scale = 1;
    auto image = Renderer::render(*window_, scale);
    // What the paint left behind (layout done, drawing flags cleared) is the new reference.
    signature_ = signatureOf(*window_);
    if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return false;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    if (!texture_ || w != textureWidth_ || h != textureHeight_) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!texture_) {
            kit::log("window: cannot make its texture: %s", SDL_GetError());
            textureWidth_ = textureHeight_ = 0;
            return false;
        }
        // The painted image carries straight alpha, which is what SDL's blending expects.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
        textureWidth_ = w;
        textureHeight_ = h;
    }
    if (image->layout() == PixelLayout::RGBA) {
        SDL_UpdateTexture(texture_, nullptr, image->bytes(), int(image->stride()));
    } else {
        const auto rgba = image->rgbaPixels();
        SDL_UpdateTexture(texture_, nullptr, rgba.data(), w * 4);
    }
    present();
    repaints_++;
    return true;
}

void SdlWindow::present() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

std::shared_ptr<Image> SdlWindow::readPixels() {
    if (!texture_ && !repaint()) return nullptr;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
    // The back buffer is undefined after a present, so the picture is drawn again and read
    // before it is shown.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    Image::Bytes pixels(size_t(w) * size_t(h) * 4);
    const int rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), w * 4);
    SDL_RenderPresent(renderer_);
    if (rc != 0) {
        kit::log("window: cannot read it back: %s", SDL_GetError());
        return nullptr;
    }
    return Image::fromPixels(std::move(pixels), w, h, options_.zoom);
}

}  // namespace kit
