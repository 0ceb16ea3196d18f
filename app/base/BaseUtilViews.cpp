// The operations of BaseUtil that need the user-interface layer.
#include "app/core/BaseUtil.h"

#include "app/core/SafePath.h"
#include "platform/kit/runtime/Log.h"
#include "platform/kit/text/Format.h"
#include "platform/kit/ui/AlertView.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/View.h"

bool BaseUtil::isDeviceiPhone() {
    const kit::UserInterfaceIdiom idiom = kit::Device::current().userInterfaceIdiom();
    // An unspecified idiom counts as a phone, so the answer is false only for an idiom that names
    // another kind of device.
    return idiom == kit::UserInterfaceIdiom::Phone || idiom == kit::UserInterfaceIdiom::Unspecified;
}

bool BaseUtil::isDeviceiPhone4() { return kit::Screen::main().bounds().height() == 480; }

bool BaseUtil::isDeviceiPhone5() {
    if (!isDeviceiPhone()) return false;
    // The comparison is strict and has no upper bound: a phone 480 points high gives false, while
    // 568 and anything taller give true.
    return kit::Screen::main().bounds().height() > 480;
}

bool BaseUtil::isDeviceRetina() { return kit::Screen::main().scale() == 2.0; }

kit::Size BaseUtil::returnSizeFromString(const std::string& text, const kit::Font& font, double width) {
    return font.measure(text, kit::Size{width, 20});
}

void BaseUtil::alertWithTitle(const std::string& title, const std::string& message) {
    // The empty weak pointer means no delegate is told how the alert was dismissed.
    auto alert = std::make_shared<kit::AlertView>(title, message, std::weak_ptr<kit::AlertViewDelegate>(), "确定");
    alert->show();
}

void BaseUtil::drawShadow(kit::View& view, double shadowHeight) { drawShadow(view, shadowHeight, 3); }

void BaseUtil::drawShadow(kit::View& view, double shadowHeight, double cornerRadius) {
    // The layers take the size the view has at this moment, so the view needs its bounds set
    // before the call.
    const kit::Rect bounds = view.bounds();
    auto gradient = std::make_shared<kit::Layer>();
    gradient->setFrame(bounds);
    gradient->setGradientColors({kit::Color::white(1.0, 1.0), kit::Color::rgba(0.851, 0.859, 0.867, 1.0)});

    // Rounding and clipping go on a separate holder, because a view layer that masked to its
    // bounds would cut off its own shadow, which lies outside them.
    auto holder = std::make_shared<kit::Layer>();
    holder->setFrame(bounds);
    holder->setCornerRadius(cornerRadius);
    holder->setMasksToBounds(true);
    holder->addSublayer(gradient);

    kit::Layer& layer = view.layer();
    // Index 0 puts the gradient beneath the sublayers already there, so they are not covered by
    // it.
    layer.insertSublayer(holder, 0);
    layer.setShadowColor(kit::Color::black());
    layer.setShadowOffset(kit::Size{0, shadowHeight});
    layer.setShadowOpacity(1.0);
    layer.setShadowRadius(cornerRadius);
}

std::shared_ptr<kit::Image> BaseUtil::scaleToSize(const kit::Image& image, kit::Size size) {
    return image.scaledTo(size, 1);
}

std::shared_ptr<kit::Image> BaseUtil::scaleImage(const kit::Image& image, float scale) {
    const kit::Size size = image.size();
    return scaleToSize(image, kit::Size{size.width * scale, size.height * scale});
}

bool BaseUtil::phoneWithNumber(const std::optional<std::string>& number) {
    // When sanitizing yields no number, the text falls back to empty and the URL opened is just
    // "tel:".
    const std::string digits = sanitizedPhoneNumberFromString(number).value_or("");
    return kit::Application::shared().openURL("tel:" + digits);
}

void BaseUtil::callAndBack(const std::string& number) {
    kit::Application::shared().openURL(kit::format("telprompt://%@", number));
}

void BaseUtil::callAndBackWeb(const std::string& number) {
    kit::log("no web view to dial %s", SafePath::printable(kit::format("tel:%@", number)).c_str());
}
