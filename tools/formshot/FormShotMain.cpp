// Shows the log-in form on a 3.5-inch screen, types a user name, puts the
// password field in focus (the keyboard comes up and the form scrolls the
// field above it); then writes the window as a PNG at scale 2.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/base/AppDelegate.h"
#include "app/signin/LoginViewController.h"
#include "platform/kit/runtime/Clock.h"
#include "platform/kit/runtime/Date.h"
#include "platform/kit/runtime/RunLoop.h"
#include "platform/kit/ui/Application.h"
#include "platform/kit/ui/Button.h"
#include "platform/kit/ui/Keyboard.h"
#include "platform/kit/ui/Renderer.h"
#include "platform/kit/ui/Screen.h"
#include "platform/kit/ui/TestDriver.h"
#include "platform/kit/ui/Window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
        return 2;
    }
    kit::RunLoop::main().bindToCurrentThread();
    kit::RunLoop::main().setClock(std::make_shared<kit::VirtualClock>());
    // The status bar's time is pinned, so the picture comes out the same each run.
    setenv("TZ", "UTC", 1);
    tzset();
    kit::Date::setNowProvider([] { return kit::Date{1797068460}; });  // 12 Dec 2026 09:41 UTC
    kit::Screen::main().setProfile(kit::ScreenProfile::points320x480());

    auto window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    auto app = std::make_shared<AppDelegate>();
    app->setWindow(window);
    kit::Application::shared().setDelegate(app);
    auto form = std::make_shared<LoginViewController>();
    window->setRootViewController(form);
    window->makeKeyAndVisible();
    kit::TestDriver driver(window);
    driver.advance(0.5);

    kit::Renderer::render(*window);  // the form's first drawing sets its content size
    driver.type(*form->accountText(), "alice");
    driver.type(*form->PSDText(), "");  // a tap on the password field
    driver.advance(kit::Keyboard::animationDuration());
    // The keyboard covers the button: the form is dragged until it shows, and the button tapped.
    if (auto login = driver.findByTag(LoginViewController::kLoginTag); login && driver.scrollIntoView(*login))
        driver.tap(*login);
    // And back to the field the hint is about.
    driver.scrollIntoView(*form->PSDText());
    driver.advance(0.1);

    if (!kit::Renderer::writePNG(*window, argv[1], 2)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
