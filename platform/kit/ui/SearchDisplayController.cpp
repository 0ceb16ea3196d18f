/*
 * Switches a screen in and out of search in response to the bar's events, which arrive through the
 * bar's display hook. Beginning to edit activates it: place() lays the dimming view and results
 * table over the area below the bar, and refreshVisibility() picks which one shows. Text changes
 * reload the table and pick again. Cancel or a tap on the dimming view deactivates it, and active_
 * guards against the events that these steps themselves cause.
 */
#include "platform/kit/ui/SearchDisplayController.h"

#include "platform/kit/ui/Animation.h"
#include "platform/kit/ui/GestureRecognizer.h"

namespace kit {

SearchDisplayController::SearchDisplayController(std::shared_ptr<SearchBar> searchBar,
                                                 std::weak_ptr<ViewController> contentsController)
    : searchBar_(std::move(searchBar)), contents_(std::move(contentsController)) {
    results_ = std::make_shared<TableView>(Rect(), TableViewStyle::Plain);
    results_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    dimming_ = std::make_shared<View>();
    dimming_->setBackgroundColor(Color::black().withAlpha(0.4));
    dimming_->setAccessibilityLabel("search dimming");
    dimming_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([this](GestureRecognizer&) {
        setActive(false, true);
    }));
}

std::shared_ptr<SearchDisplayController> SearchDisplayController::make(std::shared_ptr<SearchBar> searchBar,
                                                                       std::weak_ptr<ViewController> contentsController) {
    auto c = std::make_shared<SearchDisplayController>(std::move(searchBar), std::move(contentsController));
    c->start();
    return c;
}

void SearchDisplayController::start() {
    // The weak pointer is empty until a shared pointer owns the controller, so this cannot move
    // into the constructor.
    if (searchBar_) searchBar_->setDisplayHook(weak_from_this());
}

SearchDisplayController::~SearchDisplayController() {
    results_->removeFromSuperview();
    dimming_->removeFromSuperview();
    // The dimming view's recognizer captured this controller.
    for (auto& r : std::vector(dimming_->gestureRecognizers())) dimming_->removeGestureRecognizer(r.get());
}

void SearchDisplayController::place() {
    auto contents = contents_.lock();
    if (!contents || !searchBar_) return;
    auto view = contents->view();
    // Below the bar, down to the bottom of the screen's view.
    const Rect b = view->bounds();
    // Coordinates are converted only when both views share a window; otherwise the area starts at
    // the view's top. With a 568-high view and the bar ending at 108, the area is 460 high.
    const bool together = searchBar_->window() && searchBar_->window() == view->window();
    const double top = together ? view->convertRectFrom(searchBar_->bounds(), searchBar_.get()).maxY() : b.minY();
    const Rect area(b.minX(), top, b.width(), std::max(0.0, b.maxY() - top));
    for (auto& v : {dimming_, std::static_pointer_cast<View>(results_)}) {
        if (v->superviewPtr() != view.get()) view->addSubview(v);
        else view->bringSubviewToFront(v.get());
        v->setFrame(area);
    }
}

void SearchDisplayController::refreshVisibility() {
    const bool hasText = searchBar_ && !searchBar_->text().empty();
    results_->setHidden(!(active_ && hasText));
    dimming_->setHidden(!(active_ && !hasText));
}

void SearchDisplayController::setActive(bool active, bool animated) {
    if (active == active_) return;
    // Delegate calls may release the last owner. This throws unless a shared pointer already owns
    // the controller.
    auto keep = shared_from_this();
    AnimationLog::record("SearchDisplayController.setActive", animated, animated ? 0.25 : 0);
    auto d = delegate_.lock();
    if (active) {
        if (d) d->searchDisplayControllerWillBeginSearch(*this);
        // Set before the bar takes focus, because the resulting begin-editing event calls
        // setActive(true) again and must return at the first check.
        active_ = true;
        place();
        refreshVisibility();
        if (searchBar_ && !searchBar_->isFirstResponder()) searchBar_->becomeFirstResponder();
        if (d) d->searchDisplayControllerDidBeginSearch(*this);
        return;
    }
    if (d) d->searchDisplayControllerWillEndSearch(*this);
    // Cleared before the text is, so the change event from setText("") is ignored here and asks
    // for no reload.
    active_ = false;
    if (searchBar_) {
        searchBar_->resignFirstResponder();
        searchBar_->setText("");
    }
    results_->removeFromSuperview();
    dimming_->removeFromSuperview();
    if (d) d->searchDisplayControllerDidEndSearch(*this);
}

void SearchDisplayController::searchBarTextDidBeginEditing(SearchBar&) { setActive(true, true); }

void SearchDisplayController::searchBarTextDidChange(SearchBar&, const std::string& text) {
    if (!active_) return;
    auto keep = shared_from_this();
    auto d = delegate_.lock();
    if (!d || d->shouldReloadTableForSearchString(*this, text)) results_->reloadData();
    // Runs even when the delegate declines the reload, since the text may have become empty or
    // stopped being so.
    refreshVisibility();
}

void SearchDisplayController::searchBarCancelButtonClicked(SearchBar&) { setActive(false, true); }

}  // namespace kit
