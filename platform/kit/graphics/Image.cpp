#include "platform/kit/graphics/Image.h"

#include <cairo.h>
#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/kit/graphics/ImageContext.h"

#include <jpeglib.h>  // after <cstdio>: it uses FILE

namespace kit {

struct Image::Store {
    std::once_flag once;
    cairo_surface_t* surface = nullptr;
    // The picture resampled to the device size it was last drawn at twice in a row.
    std::mutex scaledMutex;
    cairo_surface_t* scaled = nullptr;
    int scaledW = 0, scaledH = 0;
    int askedW = 0, askedH = 0;
    ~Store() {
        if (surface) cairo_surface_destroy(surface);
        if (scaled) cairo_surface_destroy(scaled);
    }
};

namespace {

// Refuse pictures whose pixels would not fit in memory sensibly (a hostile header can claim anything).
constexpr int kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 40u * 1000 * 1000;
bool sensibleSize(uint64_t w, uint64_t h) { return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels; }

std::mutex gNamesMutex;
std::string gRoot;  // guarded by gNamesMutex
std::map<std::string, std::shared_ptr<Image>> gNamed;

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool readFile(const std::string& path, Image::Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

double scaleFromName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0) return 2;
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "@3x") == 0) return 3;
    return 1;
}

// The header is read first: a picture of more than maxPixels is refused before its pixels are.
std::shared_ptr<Image> decodePNG(const uint8_t* data, size_t size, double scale, uint64_t maxPixels = kMaxPixels) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
    img.format = PNG_FORMAT_RGBA;
    if (!sensibleSize(img.width, img.height) || uint64_t(img.width) * img.height > maxPixels) {
        png_image_free(&img);
        return nullptr;
    }
    Image::Bytes pixels(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&img);
        return nullptr;
    }
    return Image::fromPixels(std::move(pixels), int(img.width), int(img.height), scale);
}

// Encoders write about ten scans; a file of hundreds has the decoder pass over every block again
// and again, for seconds a megabyte (TurboJPEG's limit).
constexpr int kMaxScans = 500;

std::shared_ptr<Image> decodeJPEG(const uint8_t* data, size_t size, double scale) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    std::shared_ptr<Image> result;
    if (tjDecompressHeader3(tj, data, (unsigned long)size, &w, &h, &subsamp, &colorspace) == 0 && sensibleSize(w, h)) {
        Image::Bytes pixels(size_t(w) * h * 4);
        if (tjDecompress2(tj, data, (unsigned long)size, pixels.data(), w, 0, h, TJPF_RGBA,
                          TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS) == 0)
            result = Image::fromPixels(std::move(pixels), w, h, scale);
    }
    tjDestroy(tj);
    return result;
}

// w x h reduced so that its longer side is maxSide, the aspect kept (no side under one pixel).
std::pair<int, int> fittedSize(int w, int h, int maxSide) {
    const double f = double(maxSide) / std::max(w, h);
    return {std::max(1, int(std::lround(w * f))), std::max(1, int(std::lround(h * f)))};
}

// Each pixel of the tw x th result is the mean of the source area it covers, weighted by how much of
// each source pixel it covers and by alpha (a transparent pixel lends no colour). Two passes.
Image::Bytes averagedDown(const uint8_t* src, int w, int h, int tw, int th) {
    struct Tap {
        int index;
        float weight;
    };
    // For each of `to` cells, the source pixels under it and their share of the cell.
    auto tapsFor = [](int from, int to) {
        std::vector<std::vector<Tap>> taps(static_cast<size_t>(to));
        const double step = double(from) / to;
        for (int o = 0; o < to; ++o) {
            const double a = o * step, b = std::min(double(from), (o + 1) * step);
            for (int i = int(a); i < from && i < b; ++i) {
                const double cover = std::min(b, i + 1.0) - std::max(a, double(i));
                if (cover > 0) taps[size_t(o)].push_back({i, float(cover / step)});
            }
        }
        return taps;
    };
    const auto across = tapsFor(w, tw), down = tapsFor(h, th);
    // Premultiplied colour and alpha, 0..255.
    std::vector<float> mid(size_t(tw) * size_t(h) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = src + size_t(y) * size_t(w) * 4;
        float* out = mid.data() + size_t(y) * size_t(tw) * 4;
        for (int x = 0; x < tw; ++x, out += 4) {
            for (const Tap& t : across[size_t(x)]) {
                const uint8_t* p = row + size_t(t.index) * 4;
                const float a = p[3] * t.weight;
                out[0] += p[0] * a / 255.f;
                out[1] += p[1] * a / 255.f;
                out[2] += p[2] * a / 255.f;
                out[3] += a;
            }
        }
    }
    Image::Bytes result(size_t(tw) * size_t(th) * 4);
    std::vector<float> acc(size_t(tw) * 4);
    for (int y = 0; y < th; ++y) {
        std::fill(acc.begin(), acc.end(), 0.f);
        for (const Tap& t : down[size_t(y)]) {
            const float* in = mid.data() + size_t(t.index) * size_t(tw) * 4;
            for (size_t i = 0; i < acc.size(); ++i) acc[i] += in[i] * t.weight;
        }
        uint8_t* out = result.data() + size_t(y) * size_t(tw) * 4;
        for (int x = 0; x < tw; ++x) {
            const float* p = &acc[size_t(x) * 4];
            const float a = std::clamp(p[3], 0.f, 255.f);
            for (int c = 0; c < 3; ++c)
                out[4 * x + c] = a > 0 ? uint8_t(std::clamp(std::lround(p[c] * 255.f / a), 0L, 255L)) : 0;
            out[4 * x + 3] = uint8_t(std::lround(a));
        }
    }
    return result;
}

std::shared_ptr<Image> fittedInto(std::shared_ptr<Image> decoded, int maxSide) {
    if (!decoded || std::max(decoded->pixelWidth(), decoded->pixelHeight()) <= maxSide) return decoded;
    const auto [tw, th] = fittedSize(decoded->pixelWidth(), decoded->pixelHeight(), maxSide);
    return Image::fromPixels(averagedDown(decoded->bytes(), decoded->pixelWidth(), decoded->pixelHeight(), tw, th),
                             tw, th);
}

// Far larger than its view: a thumbnail of more than sixteen times the view's pixels, which the
// decoder would hold whole, is not decoded.
// Its cost is bounded by those pixels: the stop is asked before and after.
std::shared_ptr<Image> decodePNGFitting(const uint8_t* data, size_t size, int maxSide, const Image::Stop& stopped) {
    if (stopped && stopped()) return nullptr;
    auto decoded = decodePNG(data, size, 1, 16 * uint64_t(maxSide) * uint64_t(maxSide));
    if (stopped && stopped()) return nullptr;
    return fittedInto(std::move(decoded), maxSide);
}

// libjpeg reading one JPEG from memory, where TurboJPEG cannot be stopped. A warning (damaged
// data) ends it, as TurboJPEG refuses such a file too; so do more than kMaxScans scans and the
// caller's stop, asked at each step of the decoder's progress (a band of rows, of a scan or of the
// output). A failure jumps back into decode(): the frames it leaves (read() and the decoder's)
// hold plain data only, and what has a destructor is a member of the reader, kept on the heap.
class JpegReader {
public:
    explicit JpegReader(const Image::Stop& stopped) : stopped_(stopped) {
        info_.err = jpeg_std_error(&errors_);
        errors_.error_exit = fail;
        errors_.emit_message = [](j_common_ptr info, int level) {
            if (level < 0) fail(info);
        };
        errors_.output_message = [](j_common_ptr) {};
        progress_.progress_monitor = [](j_common_ptr info) {
            auto* self = static_cast<JpegReader*>(info->client_data);
            if (self->info_.input_scan_number > kMaxScans || (self->stopped_ && self->stopped_())) fail(info);
        };
        info_.client_data = this;
    }
    ~JpegReader() { jpeg_destroy_decompress(&info_); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // The picture scaled by the smallest of the decoder's factors (n/8) that keeps its longer side
    // at maxSide or more; nullptr when it is broken, stopped, or held whole (several scans) and of
    // more than maxHeldWhole pixels.
    std::shared_ptr<Image> decode(const uint8_t* data, size_t size, int maxSide, uint64_t maxHeldWhole) {
        if (setjmp(escape_)) return nullptr;
        if (!read(data, size, maxSide, maxHeldWhole)) return nullptr;
        return Image::fromPixels(std::move(pixels_), width_, height_);
    }

private:
    [[noreturn]] static void fail(j_common_ptr info) {
        std::longjmp(static_cast<JpegReader*>(info->client_data)->escape_, 1);
    }

    bool read(const uint8_t* data, size_t size, int maxSide, uint64_t maxHeldWhole) {
        jpeg_create_decompress(&info_);
        jpeg_mem_src(&info_, data, (unsigned long)size);
        if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) return false;
        const uint64_t w = info_.image_width, h = info_.image_height;
        if (!sensibleSize(w, h)) return false;
        // The decoder's own reading of the markers up to the first scan says whether more scans
        // follow: then it keeps every coefficient (about two bytes a pixel per channel) until the last.
        const bool heldWhole = info_.progressive_mode || info_.comps_in_scan < info_.num_components;
        if (heldWhole && w * h > maxHeldWhole) return false;
        const uint64_t longer = std::max(w, h);
        unsigned eighths = 1;
        while (eighths < 8 && (longer * eighths + 7) / 8 < uint64_t(maxSide)) ++eighths;
        info_.scale_num = eighths;
        info_.scale_denom = 8;
        info_.out_color_space = JCS_EXT_RGBA;
        info_.dct_method = JDCT_ISLOW;
        info_.progress = &progress_;
        jpeg_start_decompress(&info_);
        width_ = int(info_.output_width);
        height_ = int(info_.output_height);
        pixels_.resize(size_t(width_) * size_t(height_) * 4);
        rows_.resize(size_t(height_));
        for (size_t y = 0; y < rows_.size(); ++y) rows_[y] = pixels_.data() + y * size_t(width_) * 4;
        while (info_.output_scanline < info_.output_height)
            jpeg_read_scanlines(&info_, rows_.data() + info_.output_scanline, info_.output_height - info_.output_scanline);
        jpeg_finish_decompress(&info_);
        return true;
    }

    const Image::Stop& stopped_;
    jpeg_decompress_struct info_{};
    jpeg_error_mgr errors_{};
    jpeg_progress_mgr progress_{};
    std::jmp_buf escape_{};
    Image::Bytes pixels_;
    std::vector<JSAMPROW> rows_;
    int width_ = 0, height_ = 0;
};

std::shared_ptr<Image> decodeJPEGFitting(const uint8_t* data, size_t size, int maxSide, const Image::Stop& stopped) {
    auto decoded = std::make_unique<JpegReader>(stopped)->decode(data, size, maxSide,
                                                                 16 * uint64_t(maxSide) * uint64_t(maxSide));
    if (!decoded || (stopped && stopped())) return nullptr;
    return fittedInto(std::move(decoded), maxSide);
}

}  // namespace

std::shared_ptr<Image> Image::create(int pixelWidth, int pixelHeight, double scale) {
    if (pixelWidth < 0 || pixelHeight < 0) return nullptr;
    return fromPixels(Bytes(size_t(pixelWidth) * pixelHeight * 4, 0), pixelWidth, pixelHeight, scale);
}

std::shared_ptr<Image> Image::fromPixels(Bytes rgba, int pixelWidth, int pixelHeight, double scale) {
    if (pixelWidth < 0 || pixelHeight < 0 || rgba.size() != size_t(pixelWidth) * pixelHeight * 4) return nullptr;
    auto owned = std::make_shared<Bytes>(std::move(rgba));
    std::shared_ptr<const uint8_t> bytes(owned, owned->data());
    return wrap(bytes, pixelWidth, pixelHeight, size_t(pixelWidth) * 4, PixelLayout::RGBA, scale);
}

std::shared_ptr<Image> Image::wrap(std::shared_ptr<const uint8_t> bytes, int pixelWidth, int pixelHeight,
                                   size_t stride, PixelLayout layout, double scale) {
    const size_t bpp = bytesPerPixel(layout);
    if (pixelWidth < 0 || pixelHeight < 0 || stride < size_t(pixelWidth) * bpp) return nullptr;
    if (!bytes && pixelWidth > 0 && pixelHeight > 0) return nullptr;
    std::shared_ptr<Image> img(new Image());
    img->bytes_ = std::move(bytes);
    img->store_ = std::make_shared<Store>();
    img->w_ = pixelWidth;
    img->h_ = pixelHeight;
    img->stride_ = stride;
    img->layout_ = layout;
    img->scale_ = scale > 0 ? scale : 1;
    return img;
}

std::shared_ptr<Image> Image::decode(const uint8_t* data, size_t size, double scale) {
    if (!data || size < 4) return nullptr;
    static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
    if (std::memcmp(data, kPng, 4) == 0) return decodePNG(data, size, scale);
    if (data[0] == 0xFF && data[1] == 0xD8) return decodeJPEG(data, size, scale);
    return nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    Bytes data;
    if (!readFile(path, data)) return nullptr;
    auto img = decode(data, scaleFromName(path));
    if (img) img->name_ = path;
    return img;
}

std::shared_ptr<Image> Image::decodeFitting(const uint8_t* data, size_t size, int maxSide, const Stop& stopped) {
    if (!data || size < 4 || maxSide < 1) return nullptr;
    static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
    if (std::memcmp(data, kPng, 4) == 0) return decodePNGFitting(data, size, maxSide, stopped);
    if (data[0] == 0xFF && data[1] == 0xD8) return decodeJPEGFitting(data, size, maxSide, stopped);
    return nullptr;
}

std::shared_ptr<Image> Image::fromFileFitting(const std::string& path, int maxSide, const Stop& stopped) {
    Bytes data;
    if (!readFile(path, data)) return nullptr;
    auto img = decodeFitting(data.data(), data.size(), maxSide, stopped);
    if (img) img->name_ = path;
    return img;
}

std::string Image::resourcesRoot() {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    if (!gRoot.empty()) return gRoot;
    if (const char* env = std::getenv("VYR_RESOURCES"); env && *env) return env;
    return VYR_RESOURCES_DIR;
}

void Image::setResourcesRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(gNamesMutex);
    gRoot = root;
    gNamed.clear();
}

std::string Image::pathForName(const std::string& name) {
    if (name.empty() || name.find("..") != std::string::npos) return "";
    const std::string base = resourcesRoot() + "/images/" + name;
    const size_t slash = name.find_last_of('/');
    const bool hasExtension = name.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos &&
                              name.size() > 4 && (name.ends_with(".png") || name.ends_with(".jpg") || name.ends_with(".jpeg"));
    if (hasExtension) {
        if (isFile(base)) return base;
        // "back.png" also finds "back@2x.png".
        const std::string stem = base.substr(0, base.find_last_of('.'));
        if (isFile(stem + "@2x.png")) return stem + "@2x.png";
        return "";
    }
    for (const char* suffix : {"@2x.png", ".png", ".jpg"}) {
        if (isFile(base + suffix)) return base + suffix;
    }
    return "";
}

std::shared_ptr<Image> Image::named(const std::string& name) {
    {
        std::lock_guard<std::mutex> lock(gNamesMutex);
        auto it = gNamed.find(name);
        if (it != gNamed.end()) return it->second;
    }
    std::shared_ptr<Image> img;
    const std::string path = pathForName(name);
    if (!path.empty()) img = fromFile(path);
    if (img) {
        img->name_ = name;
    } else {
        img = placeholder(name);
    }
    std::lock_guard<std::mutex> lock(gNamesMutex);
    gNamed[name] = img;
    return img;
}

std::shared_ptr<Image> Image::placeholder(const std::string& name) {
    // A 32-point magenta-framed card with a cross: plainly "artwork missing" in a screenshot.
    ImageContext ctx(Size{32, 32}, 2);
    Painter& p = ctx.painter();
    p.fillRect(Rect(0, 0, 32, 32), Color::rgb255(250, 220, 240, 0.9));
    p.strokeRect(Rect(1, 1, 30, 30), Color::rgb255(200, 0, 140), 2);
    Path cross;
    cross.moveTo({4, 4}).lineTo({28, 28}).moveTo({28, 4}).lineTo({4, 28});
    p.strokePath(cross, Color::rgb255(200, 0, 140, 0.6), 1.5);
    auto img = ctx.makeImage();
    img->name_ = name;
    img->placeholder_ = true;
    return img;
}

Image::Bytes Image::pngData() const {
    const Bytes rgba = rgbaPixels();
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w_);
    img.height = png_uint_32(h_);
    img.format = PNG_FORMAT_RGBA;
    // Compressed once, into room for the worst case (PNG's stored blocks), then cut to size.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(img);
    Bytes out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

Image::Bytes Image::jpegData(double quality) const {
    if (w_ == 0 || h_ == 0) return {};
    tjhandle tj = tjInitCompress();
    if (!tj) return {};
    // JPEG has no alpha: transparent pixels come out over black, as on the phone.
    Bytes rgb(size_t(w_) * h_ * 3);
    for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
            const Rgba8 p = pixel(x, y);
            uint8_t* o = rgb.data() + (size_t(y) * w_ + x) * 3;
            o[0] = uint8_t((p.r * p.a + 127) / 255);
            o[1] = uint8_t((p.g * p.a + 127) / 255);
            o[2] = uint8_t((p.b * p.a + 127) / 255);
        }
    }
    const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    Bytes out;
    if (tjCompress2(tj, rgb.data(), w_, 0, h_, TJPF_RGB, &buf, &size, TJSAMP_420, q, TJFLAG_ACCURATEDCT) == 0)
        out.assign(buf, buf + size);
    if (buf) tjFree(buf);
    tjDestroy(tj);
    return out;
}

bool Image::writePNG(const std::string& path) const {
    const Bytes data = pngData();
    if (data.empty()) return false;
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

namespace {

// Straight alpha from the painter's premultiplied word.
Rgba8 unpremultiplied(uint32_t p) {
    const uint32_t a = p >> 24;
    uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    if (a != 0 && a != 255) {
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
    }
    return {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}

}  // namespace

Rgba8 Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {};
    const uint8_t* p = bytes_.get() + size_t(y) * stride_ + size_t(x) * bytesPerPixel(layout_);
    if (layout_ == PixelLayout::RGB) return {p[0], p[1], p[2], 255};
    if (layout_ == PixelLayout::BGRX) return {p[2], p[1], p[0], 255};
    if (layout_ == PixelLayout::PremultipliedARGB) {
        uint32_t word;
        std::memcpy(&word, p, sizeof word);
        return unpremultiplied(word);
    }
    return {p[0], p[1], p[2], p[3]};
}

Image::Bytes Image::rgbaPixels() const {
    Bytes out(size_t(w_) * h_ * 4);
    for (int y = 0; y < h_; ++y) {
        const uint8_t* row = bytes_.get() + size_t(y) * stride_;
        uint8_t* o = out.data() + size_t(y) * w_ * 4;
        if (layout_ == PixelLayout::RGBA) {
            std::memcpy(o, row, size_t(w_) * 4);
        } else if (layout_ == PixelLayout::PremultipliedARGB) {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(row);
            for (int x = 0; x < w_; ++x) {
                const Rgba8 p = unpremultiplied(in[x]);
                o[4 * x] = p.r, o[4 * x + 1] = p.g, o[4 * x + 2] = p.b, o[4 * x + 3] = p.a;
            }
        } else if (layout_ == PixelLayout::BGRX) {
            for (int x = 0; x < w_; ++x) {
                o[4 * x] = row[4 * x + 2];
                o[4 * x + 1] = row[4 * x + 1];
                o[4 * x + 2] = row[4 * x];
                o[4 * x + 3] = 255;
            }
        } else {
            for (int x = 0; x < w_; ++x) {
                o[4 * x] = row[3 * x];
                o[4 * x + 1] = row[3 * x + 1];
                o[4 * x + 2] = row[3 * x + 2];
                o[4 * x + 3] = 255;
            }
        }
    }
    return out;
}

Size Image::size() const {
    const double w = w_ / scale_, h = h_ / scale_;
    switch (orientation_) {
        case ImageOrientation::Left:
        case ImageOrientation::Right:
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored: return {h, w};
        default: return {w, h};
    }
}

std::shared_ptr<Image> Image::clone() const {
    std::shared_ptr<Image> img(new Image(*this));
    return img;
}

std::shared_ptr<Image> Image::resizable(const EdgeInsets& capInsets) const {
    auto img = clone();
    img->caps_ = capInsets;
    img->resizable_ = true;
    return img;
}

std::shared_ptr<Image> Image::stretchable(double leftCapWidth, double topCapHeight) const {
    // The phone stretches the single point after each cap: right cap = width - left - 1.
    const Size s = size();
    EdgeInsets caps;
    caps.left = leftCapWidth;
    caps.top = topCapHeight;
    caps.right = leftCapWidth > 0 ? std::max(0.0, s.width - leftCapWidth - 1) : 0;
    caps.bottom = topCapHeight > 0 ? std::max(0.0, s.height - topCapHeight - 1) : 0;
    return resizable(caps);
}

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const {
    auto img = clone();
    img->renderingMode_ = mode;
    return img;
}

std::shared_ptr<Image> Image::withOrientation(ImageOrientation o, double scale) const {
    auto img = clone();
    img->orientation_ = o;
    img->scale_ = scale > 0 ? scale : 1;
    return img;
}

std::shared_ptr<Image> Image::cropped(const Rect& pixelRect) const {
    const Rect r = pixelRect.integral().intersection(Rect(0, 0, w_, h_));
    if (r.isEmpty()) return nullptr;
    const int x0 = int(r.minX()), y0 = int(r.minY()), cw = int(r.width()), ch = int(r.height());
    Bytes out(size_t(cw) * ch * 4);
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            const Rgba8 p = pixel(x0 + x, y0 + y);
            uint8_t* o = out.data() + (size_t(y) * cw + x) * 4;
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            o[3] = p.a;
        }
    }
    // As a picture made from a cropped bitmap: scale 1, orientation up.
    return fromPixels(std::move(out), cw, ch, 1);
}

std::shared_ptr<Image> Image::scaledTo(Size size, double scale) const {
    ImageContext ctx(size, scale);
    ctx.painter().drawImage(*this, Rect(0, 0, size.width, size.height));
    return ctx.makeImage();
}

namespace {

// Every colour at most its alpha, as the painter leaves its pixels: then un-premultiplying and
// premultiplying again (what a straight-alpha copy of them goes through) gives each value back.
bool validPremultiplied(const uint8_t* bytes, int w, int h, size_t stride) {
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(bytes + size_t(y) * stride);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            if (((p >> 16) & 0xff) > a || ((p >> 8) & 0xff) > a || (p & 0xff) > a) return false;
        }
    }
    return true;
}

}  // namespace

cairo_surface_t* cairoSurfaceOf(const Image& image) {
    if (image.w_ <= 0 || image.h_ <= 0) return nullptr;
    Image::Store& store = *image.store_;
    std::call_once(store.once, [&] {
        // The display's own pixels, and the painter's own, are painted where they are: no
        // conversion, no copy. The surface keeps the bytes alive; cairo only reads a source.
        const bool display = image.layout_ == PixelLayout::BGRX && std::endian::native == std::endian::little;
        const bool painter = image.layout_ == PixelLayout::PremultipliedARGB &&
                             validPremultiplied(image.bytes_.get(), image.w_, image.h_, image.stride_);
        if ((display || painter) && image.stride_ % 4 == 0 && image.stride_ <= size_t(INT32_MAX)) {
            auto* data = const_cast<uint8_t*>(image.bytes_.get());
            cairo_surface_t* s = cairo_image_surface_create_for_data(
                data, display ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, image.w_, image.h_, int(image.stride_));
            static cairo_user_data_key_t kBytes;
            auto* keep = new std::shared_ptr<const uint8_t>(image.bytes_);
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
                cairo_surface_set_user_data(s, &kBytes, keep, [](void* p) {
                    delete static_cast<std::shared_ptr<const uint8_t>*>(p);
                }) != CAIRO_STATUS_SUCCESS) {
                delete keep;
                cairo_surface_destroy(s);
                return;
            }
            store.surface = s;
            return;
        }
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.w_, image.h_);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return;
        }
        cairo_surface_flush(s);
        const int stride = cairo_image_surface_get_stride(s);
        uint8_t* data = cairo_image_surface_get_data(s);
        const size_t bpp = Image::bytesPerPixel(image.layout_);
        const bool bgr = image.layout_ == PixelLayout::BGRX;
        for (int y = 0; y < image.h_; ++y) {
            const uint8_t* in = image.bytes_.get() + size_t(y) * image.stride_;
            uint32_t* out = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
            for (int x = 0; x < image.w_; ++x, in += bpp) {
                Rgba8 p{bgr ? in[2] : in[0], in[1], bgr ? in[0] : in[2], image.layout_ == PixelLayout::RGBA ? in[3] : uint8_t(255)};
                if (image.layout_ == PixelLayout::PremultipliedARGB) {
                    uint32_t word;
                    std::memcpy(&word, in, sizeof word);
                    p = unpremultiplied(word);
                }
                const uint32_t a = p.a;
                const uint32_t r = (p.r * a + 127) / 255, g = (p.g * a + 127) / 255, b = (p.b * a + 127) / 255;
                out[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        cairo_surface_mark_dirty(s);
        store.surface = s;
    });
    return store.surface;
}

namespace {

// The surface again without its alpha when every pixel is opaque (drawing it is then a copy), else
// the surface itself.
cairo_surface_t* opaqueIfWhole(cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xff) return s;
    }
    cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(opaque) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(opaque) != stride) {
        cairo_surface_destroy(opaque);
        return s;
    }
    cairo_surface_flush(opaque);
    std::memcpy(cairo_image_surface_get_data(opaque), data, size_t(stride) * size_t(h));
    cairo_surface_mark_dirty(opaque);
    cairo_surface_destroy(s);
    return opaque;
}

}  // namespace

cairo_surface_t* cairoScaledSurfaceOf(const Image& image, int w, int h) {
    // Bounded like a picture: a huge stretch is drawn directly rather than kept.
    if (!sensibleSize(uint64_t(std::max(w, 0)), uint64_t(std::max(h, 0)))) return nullptr;
    cairo_surface_t* source = cairoSurfaceOf(image);
    if (!source) return nullptr;
    Image::Store& store = *image.store_;
    std::lock_guard lock(store.scaledMutex);
    if (store.scaled && store.scaledW == w && store.scaledH == h) return cairo_surface_reference(store.scaled);
    // The first draw at a size is direct: a picture drawn once (a video frame) gains nothing from a copy.
    if (store.askedW != w || store.askedH != h) {
        store.askedW = w, store.askedH = h;
        return nullptr;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Sampled as the painter samples it when drawing directly.
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, double(w) / image.w_, double(h) / image.h_);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    s = opaqueIfWhole(s);
    if (store.scaled) cairo_surface_destroy(store.scaled);
    store.scaled = s, store.scaledW = w, store.scaledH = h;
    return cairo_surface_reference(s);
}

}  // namespace kit
