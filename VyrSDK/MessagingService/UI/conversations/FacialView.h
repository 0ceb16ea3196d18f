#pragma once
// The emoji panel of the chat's input bar: one page of 5 rows by 8 columns of
// emoji buttons (tag = panel position) with a delete and a send button in the
// bottom-right corner. Taps go to the panel's delegate (the input bar).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/View.h"

class FacialViewDelegate {
public:
    virtual ~FacialViewDelegate() = default;
    virtual void selectedFacialView(const std::string& /*face*/) {}
    // Always without a text from the page.
    virtual void deleteSelected(const std::optional<std::string>& /*text*/) {}
    virtual void sendFace() {}
};

class DXFaceDelegate : public FacialViewDelegate {
public:
    virtual void selectedFacialView(const std::optional<std::string>& face, bool isDelete) = 0;
    void sendFace() override = 0;

private:
    using FacialViewDelegate::deleteSelected;
    using FacialViewDelegate::selectedFacialView;
};

class FacialView : public kit::View {
public:
    static constexpr int kDeleteTag = 10000;
    static constexpr const char* kDeleteImage = "Resource.bundle/images/EMChat/ChatView/ChatBarImages/emoji/faceDelete";

    explicit FacialView(const kit::Rect& frame = kit::Rect());
    const std::vector<std::string>& faces() const { return faces_; }
    // Held weakly: the panel that owns this page is its delegate.
    void setDelegate(std::weak_ptr<FacialViewDelegate> delegate) { delegate_ = std::move(delegate); }
    // Builds the buttons; one page whatever the arguments.
    void loadFacialView(int page, kit::Size size);

private:
    void selected(const kit::Button& sender);
    void sendAction();

    std::vector<std::string> faces_;
    std::weak_ptr<FacialViewDelegate> delegate_;
};

class DXFaceView : public kit::View, public FacialViewDelegate {
public:
    // Made with its page, whose delegate it becomes.
    static std::shared_ptr<DXFaceView> create(const kit::Rect& frame);
    explicit DXFaceView(const kit::Rect& frame);

    std::shared_ptr<FacialView> facialView() const { return facialView_; }
    void setDelegate(std::weak_ptr<DXFaceDelegate> delegate) { delegate_ = std::move(delegate); }

    void selectedFacialView(const std::string& face) override;
    void deleteSelected(const std::optional<std::string>& text) override;
    void sendFace() override;

private:
    std::shared_ptr<FacialView> facialView_;
    std::weak_ptr<DXFaceDelegate> delegate_;
};
