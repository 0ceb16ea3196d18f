#pragma once
// The hold-to-talk overlay of the talk-back panel: a small dark box that shows
// a level bar while its recorder writes the voice to a file. The panel starts
// it on a path, shows and hides it, and cancels it (the file is discarded).

#include <memory>
#include <string>

#include "platform/kit/media/AudioRecorder.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/View.h"

class VoiceRecorderHud : public kit::View {
public:
    explicit VoiceRecorderHud(const kit::Rect& frame);
    ~VoiceRecorderHud() override;

    // False when the recorder could not start (a bad path).
    bool startForFilePath(const std::string& path);
    // Stops and removes the file; harmless when nothing records.
    void cancelRecording();
    bool isRecording() const { return recorder_.isRecording(); }
    kit::AudioRecorder& recorder() { return recorder_; }

    void draw(kit::Painter& painter, const kit::Rect& rect) override;

private:
    kit::AudioRecorder recorder_;
    std::shared_ptr<kit::Timer> redraw_;
};
