#pragma once
// A button: a title, a title colour, an image and a background image for each
// control state. A state with no value of its own shows the normal one (so a
// selected button pressed shows its normal image unless selected|highlighted
// has one, as on the phone). The image and the title sit side by side,
// centred; their edge insets move each of them (half of left minus right when
// centred) and the content insets shrink the space they share.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/graphics/Image.h"
#include "platform/kit/ui/Control.h"
#include "platform/kit/ui/ImageView.h"
#include "platform/kit/ui/Label.h"

namespace kit {

enum class ButtonType { Custom, System };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = Rect());
    explicit Button(const Rect& frame) : Button(ButtonType::Custom, frame) {}

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state);
    void setTitleColor(Color color, unsigned state);
    void setImage(std::shared_ptr<Image> image, unsigned state);
    void setBackgroundImage(std::shared_ptr<Image> image, unsigned state);
    // The values set for exactly this state, if any.
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<Color> titleColorForState(unsigned state) const;
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    // What the button shows in its current state.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ImageView> imageView() const { return imageView_; }

    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }
    // A soft white glow at the centre while highlighted.
    bool showsTouchWhenHighlighted() const { return glow_; }
    void setShowsTouchWhenHighlighted(bool g) { glow_ = g; }
    // While disabled, the pictures (image and background) are drawn lighter, unless the
    // button has pictures of its own for the disabled state; on by default, as on the phone.
    bool adjustsImageWhenDisabled() const { return dimsWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool a);

    void setEnabled(bool e) override;
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    void draw(Painter& painter, const Rect& rect) override;

private:
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();
    ButtonType type_;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, std::shared_ptr<Image>> images_;
    std::map<unsigned, std::shared_ptr<Image>> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets titleInsets_, imageInsets_, contentInsets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    bool glow_ = false;
    bool dimsWhenDisabled_ = true;
    // The alpha of a picture of `pictures` in the current state.
    double pictureAlpha(const std::map<unsigned, std::shared_ptr<Image>>& pictures) const;
};

}  // namespace kit
