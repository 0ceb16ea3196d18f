#pragma once
// The gallery's scenes. The main road lives in MainRoadScenes.cpp; each family
// of screens beyond it lives in its own file `<Family>Scenes.cpp` in this
// folder (the build picks such files up by name) and registers its pictures
// and the function that takes them:
//
//   const bool registered = screens::registerSceneFamily({50, {{"chat-x", ...}}, [](SceneContext& c) { ... }});
//
// The main road runs first and always, on a freshly launched client at its
// log-in form, and signs in; its pictures head the index. Families run after
// it, in their order, with the client signed in as the demo user and the
// device tree on screen; each leaves the client as it found it (what it pushed
// popped, what it presented dismissed).

#include <cstdlib>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "tools/screens/ScreenGallery.h"

namespace kit {
class TestDriver;
class ViewController;
}  // namespace kit
namespace im {
class Client;
}
namespace sim {
class LookupServer;
class PlatformServer;
class RelayServer;
namespace messaging {
class MessagingServer;
}
}  // namespace sim
class AppDelegate;

namespace screens {

// Every camera stops after this many frames, so a live view always ends on the
// same picture (its counter reads one less).
constexpr int kCameraFrames = 40;

class SceneContext {
public:
    virtual ~SceneContext() = default;

    virtual kit::TestDriver& driver() = 0;
    virtual AppDelegate& app() = 0;
    virtual sim::messaging::MessagingServer& messaging() = 0;
    virtual sim::PlatformServer& platform() = 0;
    // The look-up service (its faults hold or refuse answers) and the relay of a camera.
    virtual sim::LookupServer& lookup() = 0;
    virtual sim::RelayServer& relay(const std::string& cameraId) = 0;
    // Another messaging user, its account made, signed in with a client of its own.
    virtual std::shared_ptr<im::Client> peer(const std::string& user) = 0;

    // Writes the picture when it is wanted; once every wanted picture is
    // written the road ends (by an exception: let it pass).
    virtual void shot(const std::string& name) = 0;
    // Runs the main loop's virtual clock forward.
    virtual void settle(double seconds = 0.6) = 0;
    // Pumps until pred holds (false after `seconds` of real time).
    virtual bool pump(const std::function<bool()>& pred, double seconds = 30) = 0;
    // Pushes onto the device tree's navigation stack, and goes back to the tree
    // the way a person does (the bar's left or back button).
    virtual void push(const std::shared_ptr<kit::ViewController>& screen) = 0;
    // Pushes onto the conversation tab's stack, that tab chosen first (for the
    // chat's screens, which come back to that tab). back() then leaves what
    // is still pushed there and chooses the device tree's tab again.
    virtual void pushOnChatTab(const std::shared_ptr<kit::ViewController>& screen) = 0;
    virtual void back() = 0;
    // Fails the gallery with this reason.
    virtual void need(bool condition, const std::string& what) = 0;
    // The next start of the application: the client shut down and launched again (with a new
    // window and driver), `meanwhile` run between the two.
    virtual void relaunch(const std::function<void()>& meanwhile) = 0;
};

struct SceneFamily {
    int order = 0;  // place on the road and in the index, after the main road's pictures
    std::vector<ShotInfo> shots;
    std::function<void(SceneContext&)> run;
};

bool registerSceneFamily(SceneFamily family);

// Signs the demo user in again through the log-in form on screen, as a person
// does (each field emptied and typed into, the log-in button tapped), and
// waits until the form has gone and the messaging session is back.
void signInThroughForm(SceneContext& c);

struct MainRoad {
    std::vector<ShotInfo> shots;
    std::function<void(SceneContext&)> run;
};

// There is one main road.
bool registerMainRoad(MainRoad road);

// VYR_CAMERA for the length of a scene, then as it was.
class CameraChoice {
public:
    explicit CameraChoice(const std::string& value) {
        if (const char* old = getenv("VYR_CAMERA")) old_ = old;
        setenv("VYR_CAMERA", value.c_str(), 1);
    }
    ~CameraChoice() {
        if (old_)
            setenv("VYR_CAMERA", old_->c_str(), 1);
        else
            unsetenv("VYR_CAMERA");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace screens
