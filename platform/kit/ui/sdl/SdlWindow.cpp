#include "platform/kit/ui/sdl/SdlWindow.h"

#include "platform/kit/ui/Application.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/kit/graphics/ImageContext.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/DesktopServices.h"
#include "platform/kit/ui/ImagePickerController.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/MenuController.h"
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

// The desktop's clipboard, as the pasteboard's store while the window is open.
class SdlClipboard : public PasteboardStore {
public:
    std::string string() override {
        char* text = SDL_GetClipboardText();
        std::string out = text ? text : "";
        SDL_free(text);
        return out;
    }
    void setString(const std::string& text) override {
        if (SDL_SetClipboardText(text.c_str()) != 0) kit::log("window: cannot set the clipboard: %s", SDL_GetError());
    }
};

// The picture as an SDL surface of its pixels (straight RGBA, byte order as stored).
SDL_Surface* surfaceOf(const Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch);
        for (int x = 0; x < w; ++x) {
            const Rgba8 p = image.pixel(x, y);
            row[4 * x] = p.r, row[4 * x + 1] = p.g, row[4 * x + 2] = p.b, row[4 * x + 3] = p.a;
        }
    }
    return surface;
}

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

// What decides how a view itself looks (its subviews have records of their own). A view whose
// picture the window draws itself counts by what decides the picture's place, not by the
// picture: a new video picture paints nothing.
uint64_t ownHash(const View& v, bool pictureLayer) {
    Signature s;
    s.add(&v);
    s.add(uint64_t(v.isHidden()));
    s.add(v.alpha());
    // What the renderer skips cannot change the picture.
    if (v.isHidden() || v.alpha() < 0.01) return s.value();
    s.add(v.center().x), s.add(v.center().y);
    s.add(v.bounds());
    const AffineTransform t = v.transform();
    s.add(t.a), s.add(t.b), s.add(t.c), s.add(t.d), s.add(t.tx), s.add(t.ty);
    s.add(v.backgroundColor());
    s.add(uint64_t(v.contentMode()));
    // A new picture asks its view to be drawn again; a picture layer draws it without that.
    const bool redraw = v.needsDisplay() && !pictureLayer;
    s.add(uint64_t(redraw) | uint64_t(v.needsLayout()) << 1 | uint64_t(v.isFirstResponder()) << 2);
    addLayer(s, v.layer());
    if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
        const auto img = iv->displayedImage();
        if (pictureLayer && img) {
            s.add(uint64_t(img->isOpaque()) | uint64_t(img->isResizable()) << 1);
            s.add(uint64_t(img->orientation())), s.add(uint64_t(img->renderingMode()));
            s.add(img->size().width), s.add(img->size().height);
        } else {
            s.add(img.get());
        }
    }
    if (auto* c = dynamic_cast<const Control*>(&v)) s.add(uint64_t(c->state()));
    // The status bar's clock moves on by itself.
    if (auto* bar = dynamic_cast<const StatusBar*>(&v)) {
        const std::string time = bar->text();
        s.add(time.data(), time.size());
    }
    return s.value();
}

// The rectangle of whole pixels covering r, inside (0, 0, w, h); null when nothing is left.
SDL_Rect pixelRect(const Rect& r, int w, int h) {
    if (r.isNull() || std::isnan(r.minX()) || std::isnan(r.minY()) || std::isnan(r.maxX()) || std::isnan(r.maxY()))
        return {0, 0, 0, 0};
    // Clamped before the conversion: a view may reach far outside (or claim an endless frame).
    auto clampTo = [](double v, int limit) { return int(std::clamp(v, 0.0, double(limit))); };
    const int x0 = clampTo(std::floor(r.minX()), w), y0 = clampTo(std::floor(r.minY()), h);
    const int x1 = clampTo(std::ceil(r.maxX()), w), y1 = clampTo(std::ceil(r.maxY()), h);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// The texture format that takes a picture's pixels as they are.
uint32_t textureFormat(PixelLayout layout) {
    return layout == PixelLayout::BGRX ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB24;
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
    // Smooth when pictures are scaled (video, or a painting scale other than the zoom).
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const Size points = window_->orientedBounds().size;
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
    // What is copied goes to the desktop, and what was copied elsewhere can be pasted.
    Pasteboard::general().setStore(std::make_shared<SdlClipboard>());
    desktopServices_ = true;
    if (options_.icon) {
        if (SDL_Surface* icon = surfaceOf(*options_.icon)) {
            SDL_SetWindowIcon(sdlWindow_, icon);
            SDL_FreeSurface(icon);
        }
    }
    // A new picture is shown as soon as the task that brought it is done, not at the next
    // pump: pictures may come faster than the pumps, and each one counts.
    window_->setOnPictureChanged([this, alive = std::weak_ptr<bool>(alive_)] {
        if (pumpPosted_) return;
        pumpPosted_ = true;
        RunLoop::main().post([this, alive] {
            if (alive.expired()) return;
            pumpPosted_ = false;
            pump();
        });
    });
    followOrientation();
    if (paint(Rect::null())) present();
    return true;
}

SdlWindow::~SdlWindow() {
    if (desktopServices_) {
        Application::shared().setUrlLauncher(nullptr);
        ImagePickerController::setFileChooser(nullptr);
        Pasteboard::general().setStore(nullptr);
    }
    if (timer_) timer_->invalidate();
    if (window_) window_->setOnPictureChanged(nullptr);
    if (touch_ && window_) window_->touchCancel(touch_);
    dropLayers();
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
    const Size points = window_->orientedBounds().size;
    // By the actual size, so a window the desktop resized still maps right; then turned back
    // from the frame the person sees to the window's own.
    const Point seen{w > 0 ? x * points.width / w : 0, h > 0 ? y * points.height / h : 0};
    return window_->orientedFromWindow().inverted().apply(seen);
}

double SdlWindow::paintScale() const { return options_.renderScale > 0 ? options_.renderScale : options_.zoom; }

void SdlWindow::followOrientation() {
    const InterfaceOrientation o = Application::shared().statusBarOrientation();
    if (painted_ && o == orientation_) return;
    orientation_ = o;
    const Size points = window_->orientedBounds().size;
    const int w = std::max(1, int(std::lround(points.width * options_.zoom)));
    const int h = std::max(1, int(std::lround(points.height * options_.zoom)));
    if (pixelWidth() != w || pixelHeight() != h) SDL_SetWindowSize(sdlWindow_, w, h);
    const double scale = paintScale();
    base_ = window_->orientedFromWindow().concat(AffineTransform::scaling(scale, scale));
    targetWidth_ = std::max(1, int(std::lround(points.width * scale)));
    targetHeight_ = std::max(1, int(std::lround(points.height * scale)));
    painted_ = std::make_unique<ImageContext>(Size{double(targetWidth_), double(targetHeight_)}, 1);
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, targetWidth_,
                                 targetHeight_);
    if (!texture_) kit::log("window: cannot make its texture: %s", SDL_GetError());
    // The painted picture carries straight alpha (see uploadPainted), which is what SDL's blending expects.
    else SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    dropLayers();
    needsRepaint_ = true;
    // An open text input's rectangle is in the old frame.
    if (textInput_) {
        SDL_StopTextInput();
        textInput_ = false;
    }
}

double SdlWindow::pumpElapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - pumpStart_).count();
}

void SdlWindow::pump() {
    pumpStart_ = std::chrono::steady_clock::now();
    // A handler may close this window (a quit button): stop touching it then.
    std::weak_ptr<bool> alive = alive_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        handle(e);
        if (alive.expired()) return;
    }
    followOrientation();
    updateTextInput();
    // Layout first: what it moves is part of what changed.
    window_->layoutIfNeeded();
    Scan now = scan();
    bool show = false;
    if (needsRepaint_ || now.structure != last_.structure) {
        show = paint(Rect::null());
    } else {
        Rect dirty = Rect::null();
        for (const auto& [view, record] : now.records) {
            auto old = last_.records.find(view);
            if (old == last_.records.end()) {
                dirty = dirty.unionWith(record.reach);
            } else if (old->second.hash != record.hash || old->second.reach != record.reach) {
                dirty = dirty.unionWith(old->second.reach).unionWith(record.reach);
            }
        }
        if (!dirty.isNull()) {
            const SDL_Rect r = pixelRect(dirty, targetWidth_, targetHeight_);
            // Much of the window: once, whole.
            if (double(r.w) * r.h > 0.5 * targetWidth_ * targetHeight_) show = paint(Rect::null());
            else if (r.w > 0) show = paint(Rect(r.x, r.y, r.w, r.h));
        } else {
            last_ = std::move(now);
        }
    }
    // New pictures in the views the window draws pictures of: uploaded, nothing painted.
    for (Layer& layer : layers_) {
        auto it = last_.pictures.find(layer.picture.view);
        if (it != last_.pictures.end() && it->second && it->second != layer.picture.image) layer.picture.image = it->second;
        if (layer.uploaded != layer.picture.image && uploadPicture(layer)) {
            pictureUpdates_++;
            show = true;
        }
    }
    if (show) present();
}

SdlWindow::Scan SdlWindow::scan() const {
    Scan out;
    uint64_t structure = 1469598103934665603ull;
    scanView(*window_, base_, out, structure, 0);
    out.structure = structure;
    return out;
}

Rect SdlWindow::scanView(const View& v, const AffineTransform& toTarget, Scan& out, uint64_t& structure,
                         int depth) const {
    // Which views stand where in the tree: any change there paints everything.
    auto mix = [&structure](uint64_t x) { structure = (structure ^ x) * 1099511628211ull; };
    mix(uint64_t(reinterpret_cast<uintptr_t>(&v)));
    mix(uint64_t(depth));
    bool layer = false;
    for (const Layer& l : layers_) layer = layer || l.picture.view == &v;
    Record& record = out.records[&v];
    record.hash = ownHash(v, layer);
    if (v.isHidden() || v.alpha() < 0.01) {
        // Not painted, nor anything inside; what is inside still counts for the structure.
        std::function<void(const View&, int)> walk = [&](const View& u, int d) {
            for (const auto& sub : u.subviews()) {
                mix(uint64_t(reinterpret_cast<uintptr_t>(sub.get())));
                mix(uint64_t(d));
                walk(*sub, d + 1);
            }
        };
        walk(v, depth + 1);
        return Rect::null();
    }
    if (layer) {
        if (auto* iv = dynamic_cast<const ImageView*>(&v)) out.pictures[&v] = iv->displayedImage();
    }
    // As the renderer goes: to the frame's box by the centre and the transform, then the bounds' origin.
    const Rect b = v.bounds();
    const AffineTransform box = AffineTransform::translation(-b.width() / 2, -b.height() / 2)
                                    .concat(v.transform())
                                    .concat(AffineTransform::translation(v.center().x, v.center().y))
                                    .concat(toTarget);
    // The window itself sits at the origin, as render() paints it.
    const AffineTransform own = depth == 0 ? toTarget : box;
    Rect reach = Renderer::reachOf(v, own);
    const AffineTransform inside = AffineTransform::translation(-b.minX(), -b.minY()).concat(own);
    for (const auto& sub : v.subviews()) reach = reach.unionWith(scanView(*sub, inside, out, structure, depth + 1));
    out.records[&v].reach = reach;
    return reach;
}
void SdlWindow::handle(const SDL_Event& e) {
    // Events name the window they belong to; 0 when SDL had no focused window.
    auto mine = [this](uint32_t id) { return id == 0 || id == windowID(); };
    // Input may change what a view draws without telling anyone; set before the tree runs,
    // as a handler may destroy this window.
    // A pointer merely passing over changes nothing.
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || (e.type == SDL_MOUSEMOTION && touch_) ||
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
    else if (key == SDLK_v && (e.key.keysym.mod & KMOD_CTRL)) window->paste();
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
        const double k = options_.zoom / paintScale();
        const Rect r = base_.apply(view->convertRect(view->bounds(), nullptr));
        SDL_Rect pixels{int(r.minX() * k), int(r.minY() * k), int(r.width() * k), int(r.height() * k)};
        SDL_SetTextInputRect(&pixels);
        SDL_StartTextInput();
        textInput_ = true;
    } else if (!taker && textInput_) {
        SDL_StopTextInput();
        textInput_ = false;
    }
}

bool SdlWindow::paint(Rect region) {
    const bool whole = region.isNull();
    needsRepaint_ = needsRepaint_ && !whole;
    if (!painted_ || !texture_) return false;
    LayeredPaint job;
    job.base = base_;
    job.region = whole ? Rect(0, 0, targetWidth_, targetHeight_) : region;
    Renderer::paintLayered(painted_->painter(), *window_, job);
    // The pictures of the region come from this paint; the others stay as they were.
    std::vector<Layer> kept;
    for (Layer& l : layers_) {
        if (whole || l.picture.rect.intersects(job.region)) {
            auto again = std::find_if(job.pictures.begin(), job.pictures.end(),
                                      [&](const PictureLayer& p) { return p.view == l.picture.view; });
            if (again == job.pictures.end()) {
                if (l.texture) SDL_DestroyTexture(l.texture);
                continue;
            }
            l.picture = *again;
            job.pictures.erase(again);
        }
        kept.push_back(std::move(l));
    }
    for (PictureLayer& p : job.pictures) kept.push_back(Layer{std::move(p), nullptr, nullptr});
    layers_ = std::move(kept);
    // What the paint left behind (layout done, drawing flags cleared) is the new reference.
    last_ = scan();
    repaints_++;
    lastPaintedArea_ = job.region.width() * job.region.height();
    return uploadPainted(job.region);
}

bool SdlWindow::uploadPainted(const Rect& region) {
    const SDL_Rect r = pixelRect(region, targetWidth_, targetHeight_);
    if (r.w <= 0) return false;
    // Premultiplied as painted; the texture blends straight alpha.
    const uint8_t* data = painted_->pixelData();
    const int stride = painted_->pixelStride();
    upload_.resize(size_t(r.w) * size_t(r.h) * 4);
    for (int y = 0; y < r.h; ++y) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(data + size_t(r.y + y) * size_t(stride)) + r.x;
        uint32_t* out = reinterpret_cast<uint32_t*>(upload_.data() + size_t(y) * size_t(r.w) * 4);
        for (int x = 0; x < r.w; ++x) {
            const uint32_t p = in[x];
            const uint32_t a = p >> 24;
            if (a == 255 || a == 0) {
                out[x] = p;
                continue;
            }
            const uint32_t red = std::min<uint32_t>(255, (((p >> 16) & 0xff) * 255 + a / 2) / a);
            const uint32_t green = std::min<uint32_t>(255, (((p >> 8) & 0xff) * 255 + a / 2) / a);
            const uint32_t blue = std::min<uint32_t>(255, ((p & 0xff) * 255 + a / 2) / a);
            out[x] = a << 24 | red << 16 | green << 8 | blue;
        }
    }
    if (SDL_UpdateTexture(texture_, &r, upload_.data(), r.w * 4) != 0) {
        kit::log("window: cannot upload its picture: %s", SDL_GetError());
        return false;
    }
    return true;
}

bool SdlWindow::uploadPicture(Layer& layer) {
    const auto& img = layer.picture.image;
    if (!img) return false;
    const uint32_t format = textureFormat(img->layout());
    int w = 0, h = 0;
    uint32_t have = 0;
    if (layer.texture) SDL_QueryTexture(layer.texture, &have, nullptr, &w, &h);
    if (!layer.texture || have != format || w != img->pixelWidth() || h != img->pixelHeight()) {
        if (layer.texture) SDL_DestroyTexture(layer.texture);
        layer.texture =
            SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, img->pixelWidth(), img->pixelHeight());
        if (!layer.texture) {
            kit::log("window: cannot make a picture's texture: %s", SDL_GetError());
            return false;
        }
    }
    if (SDL_UpdateTexture(layer.texture, nullptr, img->bytes(), int(img->stride())) != 0) {
        kit::log("window: cannot upload a picture: %s", SDL_GetError());
        return false;
    }
    layer.uploaded = img;
    return true;
}

void SdlWindow::dropLayers() {
    for (Layer& l : layers_)
        if (l.texture) SDL_DestroyTexture(l.texture);
    layers_.clear();
}

void SdlWindow::drawFrame() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || targetWidth_ <= 0 || targetHeight_ <= 0) return;
    const double fx = double(w) / targetWidth_, fy = double(h) / targetHeight_;
    // Pictures first: the painted views (with holes where the pictures go) lie over them.
    for (const Layer& l : layers_) {
        if (!l.texture || !l.uploaded) continue;
        const Rect r = l.picture.rect;
        SDL_FRect dst{float(r.minX() * fx), float(r.minY() * fy), float(r.width() * fx), float(r.height() * fy)};
        if (l.picture.quarterTurns == 0) {
            SDL_RenderCopyF(renderer_, l.texture, nullptr, &dst);
            continue;
        }
        // Turned about its centre: the unturned rectangle has the sides swapped for a quarter turn.
        if (l.picture.quarterTurns % 2 == 1) {
            const float cx = dst.x + dst.w / 2, cy = dst.y + dst.h / 2;
            std::swap(dst.w, dst.h);
            dst.x = cx - dst.w / 2;
            dst.y = cy - dst.h / 2;
        }
        SDL_RenderCopyExF(renderer_, l.texture, nullptr, &dst, 90.0 * l.picture.quarterTurns, nullptr, SDL_FLIP_NONE);
    }
    if (texture_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
}

void SdlWindow::present() {
    drawFrame();
    SDL_RenderPresent(renderer_);
    presents_++;
    if (onPresent_) onPresent_();
}

std::shared_ptr<Image> SdlWindow::readPixels() {
    followOrientation();
    if (needsRepaint_ && !paint(Rect::null())) return nullptr;
    for (Layer& l : layers_)
        if (l.uploaded != l.picture.image) uploadPicture(l);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
    // The back buffer is undefined after a present, so the frame is drawn again and read
    // before it is shown.
    drawFrame();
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
