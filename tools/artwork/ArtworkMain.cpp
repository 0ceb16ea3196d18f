// Draws the placeholder artwork the screens name into a resources/images folder:
// icons, backgrounds, buttons and chat bubbles as simple, legible shapes, so
// that screenshots read well before real artwork exists. Deterministic; the
// output is committed. Usage: vyr-artwork <resources/images folder> [--sheet sheet.png]
// (--sheet also draws every image with its name on one page, for review).

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kit/graphics/ImageContext.h"
#include "tools/artwork/Glyphs.h"

using namespace kit;

namespace {

const Color kOrange = Color::rgb255(255, 128, 0);
const Color kDarkOrange = Color::rgb255(214, 100, 0);
const Color kGrey = Color::rgb255(150, 150, 150);
const Color kDark = Color::rgb255(40, 44, 52);
const Color kGreen = Color::rgb255(76, 190, 100);
const Color kRed = Color::rgb255(230, 60, 50);
const Color kBlue = Color::rgb255(60, 120, 200);

enum class Kind {
    Icon,        // glyph in fg on a clear background
    Disc,        // glyph in fg on a disc of bg
    Tile,        // glyph in fg on a rounded square of bg
    Gradient,    // vertical gradient from fg to bg
    Splash,      // gradient with a logo in the middle
    Button,      // rounded rectangle of bg with an fg border (clear fg: none)
    Line,        // a bar of fg
    Bubble,      // chat bubble of bg, tail on the left (n = 0) or right (n = 1)
    Wave,        // voice wave with n arcs (n = 4: full), facing right (glyph "r") or left
    Level,       // microphone with n of 20 level bars
    NoVideo,     // the picture shown while there is no video: a crossed-out camera on a dark hatched field
    Card,        // a row background of hue n
    Toolbar,     // a bar of bg with an fg line on top
};

struct Art {
    std::string name;  // as the code asks for it, without extension
    Size size;
    double scale;
    Kind kind;
    std::string glyph;
    Color fg;
    Color bg = Color::clear();
    int n = 0;
};

void drawBubble(Painter& p, Size s, Color fill, bool tailRight) {
    // Tail between y 14 and 24; the body keeps the stretch column/row of the caps uniform.
    const double tail = 5;
    const Rect body = tailRight ? Rect(0, 0, s.width - tail, s.height) : Rect(tail, 0, s.width - tail, s.height);
    Path shape = Path::roundedRect(body, 5);
    Path t;
    if (tailRight) t.moveTo({body.maxX() - 1, 14}).lineTo({s.width, 19}).lineTo({body.maxX() - 1, 24}).close();
    else t.moveTo({body.minX() + 1, 14}).lineTo({0, 19}).lineTo({body.minX() + 1, 24}).close();
    p.fillPath(shape, fill);
    p.fillPath(t, fill);
    p.strokePath(Path::roundedRect(body.insetBy(0.25, 0.25), 5), Color::black().withAlpha(0.12), 0.5);
}

void drawWave(Painter& p, Size s, int arcs, bool facingRight, Color c) {
    p.save();
    if (!facingRight) {
        p.translate(s.width, 0);
        p.scale(-1, 1);
    }
    const Point o{s.width * 0.25, s.height / 2};
    p.fillPath(Path::ellipse(Rect(o.x - 2, o.y - 2, 4, 4)), c);
    const int shown = arcs >= 4 ? 3 : arcs;
    for (int i = 1; i <= shown; ++i) {
        Path a;
        const double r = 4.0 * i + 1;
        a.moveTo({o.x + r * std::cos(-0.8), o.y + r * std::sin(-0.8)}).arc(o, r, -0.8, 0.8);
        p.strokePath(a, c, 1.8);
    }
    p.restore();
}

void draw(Painter& p, const Art& a) {
    const Rect box(0, 0, a.size.width, a.size.height);
    const double side = std::min(a.size.width, a.size.height);
    const Rect square(box.midX() - side / 2, box.midY() - side / 2, side, side);
    switch (a.kind) {
        case Kind::Icon: artwork::drawGlyph(p, a.glyph, square.insetBy(side * 0.1, side * 0.1), a.fg); break;
        case Kind::Disc:
            p.fillPath(Path::ellipse(square.insetBy(1, 1)), a.bg);
            artwork::drawGlyph(p, a.glyph, square.insetBy(side * 0.22, side * 0.22), a.fg);
            break;
        case Kind::Tile:
            p.fillPath(Path::roundedRect(box.insetBy(1, 1), side * 0.18), a.bg);
            artwork::drawGlyph(p, a.glyph, square.insetBy(side * 0.22, side * 0.22), a.fg);
            break;
        case Kind::Gradient:
            p.fillLinearGradient(Path::rect(box), {0, 0}, {0, box.height()}, {{0, a.fg}, {1, a.bg}});
            break;
        case Kind::Splash: {
            p.fillLinearGradient(Path::rect(box), {0, 0}, {0, box.height()}, {{0, a.fg}, {1, a.bg}});
            const Rect logo(box.midX() - 40, box.height() * 0.35 - 40, 80, 80);
            artwork::drawGlyph(p, "logo", logo, Color::white());
            break;
        }
        case Kind::Button:
            p.fillPath(Path::roundedRect(box.insetBy(0.5, 0.5), 4), a.bg);
            if (!a.fg.isClear()) p.strokePath(Path::roundedRect(box.insetBy(0.5, 0.5), 4), a.fg, 1);
            break;
        case Kind::Line: p.fillRect(box, a.fg); break;
        case Kind::Bubble: drawBubble(p, a.size, a.bg, a.n == 1); break;
        case Kind::Wave: drawWave(p, a.size, a.n, a.glyph == "r", a.fg); break;
        case Kind::Level: {
            artwork::drawGlyph(p, "mic", Rect(box.width() * 0.1, box.height() * 0.2, box.width() * 0.5, box.height() * 0.6), a.fg);
            const int bars = 1 + (a.n - 1) * 7 / 19;  // 1..8 bars for levels 1..20
            for (int i = 0; i < bars; ++i) {
                const double y = box.height() * 0.75 - i * box.height() * 0.07;
                p.fillRect(Rect(box.width() * 0.62, y, box.width() * (0.08 + 0.03 * i), box.height() * 0.04), a.fg);
            }
            break;
        }
        case Kind::NoVideo: {
            // Nothing like a camera's picture: a flat dark field with faint diagonal hatching and a
            // struck-through video glyph, so it reads as "no picture" rather than as a stream.
            p.fillRect(box, a.bg);
            p.save();
            p.clipTo(Path::rect(box));
            for (double x = -box.height(); x < box.width(); x += 16) {
                Path stripe;
                stripe.moveTo({x, box.height()}).lineTo({x + box.height(), 0});
                p.strokePath(stripe, a.fg.withAlpha(0.06), 4);
            }
            p.restore();
            const double g = side * 0.4;
            const Rect glyph(box.midX() - g / 2, box.midY() - g / 2, g, g);
            artwork::drawGlyph(p, "video", glyph, a.fg.withAlpha(0.55));
            Path slash;
            slash.moveTo({glyph.minX() + g * 0.1, glyph.maxY() - g * 0.1}).lineTo({glyph.maxX() - g * 0.1, glyph.minY() + g * 0.1});
            p.strokePath(slash, a.bg, g * 0.12);
            p.strokePath(slash, a.fg.withAlpha(0.55), g * 0.05);
            break;
        }
        case Kind::Card: {
            const Color hues[3] = {Color::rgb255(70, 110, 160), Color::rgb255(80, 140, 110), Color::rgb255(150, 100, 70)};
            const Color h = hues[a.n % 3];
            p.fillLinearGradient(Path::rect(box), {0, 0}, {box.width(), 0}, {{0, h}, {1, h.withAlpha(0.55)}});
            // The camera sign sits in the upper middle: the row puts the name in the
            // lower left and its buttons at the right.
            const double sign = box.height() * 0.5;
            artwork::drawGlyph(p, "camera", Rect(box.width() * 0.42 - sign / 2, box.height() * 0.08, sign, sign),
                               Color::white(1, 0.6));
            break;
        }
        case Kind::Toolbar:
            p.fillRect(box, a.bg);
            p.fillRect(Rect(0, 0, box.width(), 1), a.fg);
            break;
    }
}

std::vector<Art> catalogue() {
    std::vector<Art> c;
    auto add = [&](Art a) { c.push_back(std::move(a)); };
    const Color white = Color::white(), clear = Color::clear();

    // Shell, log-in, profile and tabs.
    // Light: the device tree's red-orange group names and grey offline rows are read on it.
    add({"bg", {160, 284}, 1, Kind::Gradient, "", Color::rgb255(240, 242, 245), Color::rgb255(218, 222, 228)});
    add({"background", {160, 240}, 1, Kind::Splash, "", Color::rgb255(255, 150, 40), Color::rgb255(220, 90, 0)});
    add({"background568h", {160, 284}, 1, Kind::Splash, "", Color::rgb255(255, 150, 40), Color::rgb255(220, 90, 0)});
    add({"login_bg_4", {160, 284}, 1, Kind::Gradient, "", Color::rgb255(60, 80, 110), Color::rgb255(25, 35, 55)});
    add({"login_bg_35", {160, 240}, 1, Kind::Gradient, "", Color::rgb255(60, 80, 110), Color::rgb255(25, 35, 55)});
    // Orange, so that the white bar icons and the brown titles both read on it.
    add({"nav_bar_128", {160, 64}, 1, Kind::Gradient, "", Color::rgb255(255, 158, 56), Color::rgb255(238, 118, 22)});
    // Dark, so that the tab titles (white, the selected one dark green on its orange mark) read on it.
    add({"tabbar_bg", {160, 49}, 1, Kind::Toolbar, "", Color::rgb255(70, 70, 70), Color::rgb255(40, 40, 40)});
    add({"tab_indicatorr", {80, 3}, 2, Kind::Line, "", kOrange});
    add({"login_nav_line", {290, 1}, 1, Kind::Line, "", Color::white(1, 0.5)});
    add({"profile_nav_line", {290, 1}, 1, Kind::Line, "", Color::white(1, 0.5)});
    add({"profile_nav_bg_35", {160, 130}, 1, Kind::Gradient, "", Color::rgb255(255, 150, 40), Color::rgb255(230, 100, 0)});
    // At the aspect of the frame the log-in form shows it in (86 x 107), so the disc stays round.
    add({"logo", {86, 107}, 2, Kind::Disc, "logo", white, kOrange});
    add({"about_logo", {106, 92}, 2, Kind::Disc, "logo", white, kOrange});
    add({"no_content_logo", {100, 80}, 2, Kind::Icon, "bubble", kGrey});
    // As wide as the screen: the forms show them whole across it, stretched without caps.
    add({"btn_orange_normal", {320, 40}, 2, Kind::Button, "", clear, kOrange});
    add({"btn_orange_pressed", {320, 40}, 2, Kind::Button, "", clear, kDarkOrange});
    // Solid slate under the trial button's white title, which sits on the form's light grey.
    add({"btn_register_normal", {320, 40}, 2, Kind::Button, "", clear, Color::rgb255(84, 104, 134)});
    add({"btn_register_pressed", {320, 40}, 2, Kind::Button, "", clear, Color::rgb255(58, 74, 100)});
    add({"avatar_fault", {60, 60}, 2, Kind::Disc, "person", white, Color::rgb255(190, 190, 190)});
    add({"page_state_normal", {8, 8}, 2, Kind::Disc, "", white, Color::white(1, 0.5)});
    add({"page_state_highlight", {8, 8}, 2, Kind::Disc, "", white, kOrange});
    for (auto [tab, glyph] : {std::pair{"chat", "bubble"}, {"mine", "person"}, {"monitor", "camera"}, {"news", "list"}}) {
        add({std::string("tab_") + tab + "_normal", {30, 30}, 2, Kind::Icon, glyph, kGrey});
        // White: the selected tab lies on the orange selection indicator, which fills its slot.
        add({std::string("tab_") + tab + "_pressed", {30, 30}, 2, Kind::Icon, glyph, white});
    }
    add({"OverlayIcons.bundle/error", {37, 37}, 2, Kind::Icon, "close", white});
    add({"OverlayIcons.bundle/success", {37, 37}, 2, Kind::Icon, "check", white});

    // Monitoring.
    add({"test", {320, 240}, 1, Kind::NoVideo, "", white, kDark});
    // On the device tree's light navigation bar, next to its black title.
    add({"ico_add", {30, 30}, 2, Kind::Icon, "plus", white});
    add({"ico_back", {30, 30}, 2, Kind::Icon, "back", white});
    add({"ico_open", {20, 20}, 2, Kind::Icon, "chevron_right", kGrey});
    // The group screen's rows are near white: a grey chevron, as the tree's open arrow.
    add({"ico_arrow", {16, 16}, 2, Kind::Icon, "chevron_right", kGrey});
    add({"ico_arrow_up", {16, 16}, 2, Kind::Icon, "chevron_up", white});
    add({"ico_arrow_down", {16, 16}, 2, Kind::Icon, "chevron_down", white});
    add({"ico_lock", {20, 20}, 2, Kind::Icon, "lock", kGrey});
    add({"ico_monitor_list", {20, 20}, 2, Kind::Icon, "list", white});
    add({"ico_monitor_choosed", {20, 20}, 2, Kind::Icon, "monitor", kOrange});
    add({"ico_device_choosed", {20, 20}, 2, Kind::Icon, "camera", kOrange});
    add({"ico_location", {24, 24}, 2, Kind::Icon, "pin", white});
    add({"ico_loc", {24, 24}, 2, Kind::Icon, "crosshair", white});
    add({"ico_all", {30, 30}, 2, Kind::Icon, "grid", white});
    add({"ico_all_pressed", {30, 30}, 2, Kind::Icon, "grid", kOrange});
    add({"ico_delete", {30, 30}, 2, Kind::Icon, "trash", white});
    add({"ico_delete_pressed", {30, 30}, 2, Kind::Icon, "trash", kOrange});
    // The size of the picture in a camera row, so that it is drawn sharp.
    for (int i = 1; i <= 3; ++i) add({"image_child_0" + std::to_string(i), {304, 88}, 2, Kind::Card, "", white, clear, i - 1});
    add({"image_code", {40, 40}, 2, Kind::Icon, "qr", kGrey});
    add({"image_area", {220, 220}, 1, Kind::Icon, "frame", kGreen});
    add({"image_scanning", {220, 4}, 1, Kind::Line, "", kGreen.withAlpha(0.8)});
    add({"btn_video_normal", {44, 44}, 2, Kind::Disc, "video", white, kGreen});
    add({"btn_video_offline", {44, 44}, 2, Kind::Disc, "video", white, kGrey});
    add({"btn_float_fault", {44, 44}, 2, Kind::Disc, "more", white, Color::black().withAlpha(0.5)});
    add({"btn_float_colse", {44, 44}, 2, Kind::Disc, "close", white, Color::black().withAlpha(0.5)});
    for (auto [name, glyph] : {std::pair{"btn_minus", "minus"}, {"btn_plus", "plus"}}) {
        add({std::string(name) + "_fault", {36, 36}, 2, Kind::Disc, glyph, white, Color::black().withAlpha(0.5)});
        add({std::string(name) + "_pressed", {36, 36}, 2, Kind::Disc, glyph, white, kOrange});
    }
    add({"float_btn_speak_fault", {50, 50}, 2, Kind::Disc, "mic", white, Color::black().withAlpha(0.5)});
    add({"float_btn_speak_choosed", {50, 50}, 2, Kind::Disc, "mic", white, kOrange});
    add({"float_btn_video_fault", {50, 50}, 2, Kind::Disc, "video", white, Color::black().withAlpha(0.5)});
    add({"float_btn_video_chossed", {50, 50}, 2, Kind::Disc, "video", white, kOrange});
    add({"float_video_normal", {50, 50}, 2, Kind::Disc, "video", white, kGreen});
    // The pad's eight directions, clockwise from the top left.
    const int angles[8] = {225, 270, 315, 0, 45, 90, 135, 180};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "tag_angle_0" + std::to_string(i + 1);
        add({name, {44, 30}, 2, Kind::Tile, "arrow_" + std::to_string(angles[i]), white, Color::black().withAlpha(0.45)});
        add({name + "_pressed", {44, 30}, 2, Kind::Tile, "arrow_" + std::to_string(angles[i]), white, kOrange});
    }
    // The preset row's field and buttons at their own sizes (they stretch without caps); the
    // buttons light, for their orange titles on the dark panel.
    add({"tag_input", {170, 25}, 2, Kind::Button, "", Color::rgb255(200, 200, 200), white});
    add({"tag_btn_fault", {44, 25}, 2, Kind::Button, "", Color::rgb255(200, 200, 200), Color::rgb255(240, 240, 240)});
    add({"Resource.bundle/images/BarCode/zbar_scan_area", {220, 220}, 2, Kind::Icon, "frame", kGreen});
    add({"Resource.bundle/images/BarCode/zbar_scan_bar", {220, 3}, 2, Kind::Line, "", kGreen});
    add({"Resource.bundle/images/Common/back", {24, 24}, 2, Kind::Icon, "back", white});

    // Messaging.
    const std::string em = "Resource.bundle/images/EMChat/";
    add({em + "chatListCell/chatListCellHead", {40, 40}, 2, Kind::Disc, "person", white, kBlue});
    add({em + "ChatGroup/groupPublicHeader", {40, 40}, 2, Kind::Disc, "people", white, kGreen});
    add({em + "ChatGroup/groupPrivateHeader", {40, 40}, 2, Kind::Disc, "people", white, Color::rgb255(140, 90, 190)});
    add({em + "ChatGroup/group_detail", {24, 24}, 2, Kind::Icon, "info", white});
    add({em + "ChatGroup/nav_createGroup", {24, 24}, 2, Kind::Icon, "person_plus", white});
    add({em + "ChatGroup/group_participant_add", {50, 50}, 2, Kind::Tile, "plus", kGrey, Color::rgb255(235, 235, 235)});
    add({em + "ChatGroup/group_participant_addHL", {50, 50}, 2, Kind::Tile, "plus", kGrey, Color::rgb255(210, 210, 210)});
    add({em + "ChatGroup/group_invitee_delete", {20, 20}, 2, Kind::Disc, "close", white, kRed});
    add({em + "ChatView/messageSendFail", {20, 20}, 2, Kind::Icon, "exclaim", kRed});
    add({em + "ChatView/imageDownloadFail", {60, 60}, 2, Kind::Icon, "broken", kGrey});
    add({em + "ChatView/chat_video_play", {40, 40}, 2, Kind::Disc, "play", white, Color::black().withAlpha(0.4)});
    add({em + "ChatView/delete", {20, 20}, 2, Kind::Disc, "close", white, kRed});
    add({em + "ChatView/callBg", {160, 284}, 1, Kind::Gradient, "", Color::rgb255(40, 50, 70), Color::rgb255(10, 12, 20)});
    // The speaker toggle: a loudspeaker, drawn as the mute toggle beside it (a red handset reads as hang-up).
    add({em + "ChatView/call_out", {60, 60}, 2, Kind::Disc, "speaker", white, Color::white(1, 0.25)});
    add({em + "ChatView/call_out_h", {60, 60}, 2, Kind::Disc, "speaker", white, kOrange});
    add({em + "ChatView/call_silence", {60, 60}, 2, Kind::Disc, "mic_off", white, Color::white(1, 0.25)});
    add({em + "ChatView/call_silence_h", {60, 60}, 2, Kind::Disc, "mic_off", white, kOrange});
    for (int i = 1; i <= 20; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "ChatView/audio/VoiceSearchFeedback%03d", i);
        add({em + name, {64, 64}, 1, Kind::Level, "", white, clear, i});
    }
    add({em + "ChatView/receiver_bubble/chat_receiver_bg", {50, 50}, 2, Kind::Bubble, "", clear, white, 0});
    add({em + "ChatView/sender_bubble/chat_sender_bg", {50, 50}, 2, Kind::Bubble, "", clear, Color::rgb255(165, 215, 255), 1});
    for (int i = 0; i <= 3; ++i) {
        char r[96], s[96];
        std::snprintf(r, sizeof r, "ChatView/receiver_bubble/chat_receiver_audio_playing%03d", i);
        std::snprintf(s, sizeof s, "ChatView/sender_bubble/chat_sender_audio_playing_%03d", i);
        add({em + r, {20, 20}, 2, Kind::Wave, "r", Color::rgb255(90, 90, 90), clear, i});
        add({em + s, {20, 20}, 2, Kind::Wave, "l", Color::rgb255(40, 80, 130), clear, i});
    }
    add({em + "ChatView/receiver_bubble/chat_receiver_audio_playing_full", {20, 20}, 2, Kind::Wave, "r", Color::rgb255(90, 90, 90), clear, 4});
    add({em + "ChatView/sender_bubble/chat_sender_audio_playing_full", {20, 20}, 2, Kind::Wave, "l", Color::rgb255(40, 80, 130), clear, 4});
    // Dark enough for the white address drawn over it.
    add({em + "ChatView/chatLocation/chat_location_preview", {30, 30}, 2, Kind::Button, "", Color::rgb255(60, 90, 80), Color::rgb255(92, 124, 112)});
    const std::string bar = em + "ChatView/ChatBarImages/MessageToolbarImages/";
    add({bar + "messageToolbarBg", {40, 44}, 2, Kind::Toolbar, "", Color::rgb255(200, 200, 200), Color::rgb255(246, 246, 246)});
    for (auto [name, glyph] : {std::pair{"chatBar_record", "mic"}, {"chatBar_keyboard", "keyboard"}, {"chatBar_more", "more"},
                               {"chatBar_face", "face"}}) {
        add({bar + name, {36, 36}, 2, Kind::Icon, glyph, Color::rgb255(110, 110, 110)});
    }
    add({bar + "chatBar_moreSelected", {36, 36}, 2, Kind::Icon, "more", kOrange});
    add({bar + "chatBar_faceSelected", {36, 36}, 2, Kind::Icon, "face", kOrange});
    add({bar + "chatBar_recordBg", {30, 30}, 2, Kind::Button, "", Color::rgb255(190, 190, 190), white});
    add({bar + "chatBar_recordSelectedBg", {30, 30}, 2, Kind::Button, "", Color::rgb255(190, 190, 190), Color::rgb255(220, 220, 220)});
    for (auto [name, glyph] : {std::pair{"photo", "photo"}, {"location", "pin"}, {"camera", "camera"}, {"video", "video"}}) {
        const std::string base = bar + "Color/chatBar_colorMore_" + name;
        add({base, {60, 60}, 2, Kind::Tile, glyph, Color::rgb255(110, 110, 110), white});
        add({base + "Selected", {60, 60}, 2, Kind::Tile, glyph, Color::rgb255(110, 110, 110), Color::rgb255(220, 220, 220)});
    }
    add({em + "ChatView/ChatBarImages/emoji/faceDelete", {30, 30}, 2, Kind::Icon, "backspace", Color::rgb255(110, 110, 110)});
    add({em + "Contacts/newFriends", {40, 40}, 2, Kind::Disc, "person_plus", white, kOrange});
    add({em + "Contacts/add", {24, 24}, 2, Kind::Icon, "plus", white});
    add({em + "Contacts/btn_contacts", {24, 24}, 2, Kind::Icon, "people", white});
    return c;
}

}  // namespace

namespace {
// Every image in a cell of 100 x 86 points on a grey page, with its last name part below it.
bool writeSheet(const std::vector<std::pair<Art, std::shared_ptr<Image>>>& images, const std::string& path) {
    const int cols = 10, rows = int((images.size() + cols - 1) / cols);
    ImageContext sheet(Size{cols * 100.0, rows * 86.0}, 1);
    Painter& p = sheet.painter();
    p.fillRect(Rect(0, 0, cols * 100.0, rows * 86.0), Color::rgb255(128, 128, 128));
    TextStyle style;
    style.font = Font::system(9);
    style.color = Color::white();
    style.alignment = TextAlignment::Center;
    for (size_t i = 0; i < images.size(); ++i) {
        const Rect cell(double(i % cols) * 100, double(i / cols) * 86, 100, 86);
        const Size s = images[i].second->size();
        const double k = std::min({1.0, 90 / s.width, 66 / s.height});
        p.drawImage(*images[i].second, Rect(cell.midX() - s.width * k / 2, cell.minY() + 36 - s.height * k / 2, s.width * k, s.height * k));
        const std::string& name = images[i].first.name;
        p.drawText(name.substr(name.find_last_of('/') + 1), Rect(cell.minX() + 2, cell.maxY() - 14, 96, 12), style);
    }
    return sheet.makeImage()->writePNG(path);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--sheet")) {
        std::fprintf(stderr, "usage: %s <resources/images folder> [--sheet sheet.png]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    size_t total = 0;
    std::vector<std::pair<Art, std::shared_ptr<Image>>> made;
    for (const Art& a : catalogue()) {
        ImageContext ctx(a.size, a.scale);
        draw(ctx.painter(), a);
        auto image = ctx.makeImage();
        const std::filesystem::path file = root / (a.name + (a.scale == 2 ? "@2x.png" : ".png"));
        std::filesystem::create_directories(file.parent_path());
        if (!image->writePNG(file.string())) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        total += std::filesystem::file_size(file);
        made.emplace_back(a, image);
    }
    std::printf("%zu images, %zu bytes\n", made.size(), total);
    if (argc == 4 && !writeSheet(made, argv[3])) return 1;
    return 0;
}
