/*
 * Draws a small overlay and owns the recorder behind it: a start opens the recorder on a path and
 * sets a repeating timer that asks for repaints, and each repaint works out the bar from the
 * recorder's elapsed time. The bar therefore shows time passing, not loudness. Cancelling stops
 * both recorder and timer, and the destructor goes the same way.
 */
#include "monitor/screens/VoiceRecorderHud.h"

#include <algorithm>
#include <cmath>

VoiceRecorderHud::VoiceRecorderHud(const kit::Rect& frame) : kit::View(frame) {
    setBackgroundColor(kit::Color::white(0, 0.6));
    layer().setCornerRadius(6);
    setUserInteractionEnabled(false);
}

VoiceRecorderHud::~VoiceRecorderHud() { cancelRecording(); }

bool VoiceRecorderHud::startForFilePath(const std::string& path) {
    if (!recorder_.record(path)) return false;
    // The bar moves with the elapsed time, so repaint while recording.
    std::weak_ptr<kit::View> weak = sharedView();
    redraw_ = kit::RunLoop::main().scheduleTimer(0.2, [weak] {
        if (auto self = weak.lock()) self->setNeedsDisplay();
    });
    return true;
}

void VoiceRecorderHud::cancelRecording() {
    recorder_.cancel();
    if (redraw_) redraw_->invalidate();
    redraw_.reset();
}

void VoiceRecorderHud::draw(kit::Painter& painter, const kit::Rect& rect) {
    kit::View::draw(painter, rect);
    const kit::Rect b = bounds();
    // Ten steps of a bar that fills once a second.
    const double t = recorder_.isRecording() ? recorder_.currentTime() : 0;
    // At t = 2.35 the fraction 0.35 gives 3 lit steps; when idle, t is 0 and none are lit.
    const int lit = int(std::fmod(t, 1.0) * 10);
    const double w = (b.width() - 20) / 10;
    for (int i = 0; i < 10; ++i) {
        kit::Color c = i < lit ? kit::Color::rgb255(255, 90, 0) : kit::Color::white(1, 0.3);
        painter.fillRect(kit::Rect(10 + i * w + 1, b.height() / 2 - 4, std::max(1.0, w - 2), 8), c);
    }
}
