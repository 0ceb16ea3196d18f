/*
 * Installs UINavigationControllerAutorotate at construction and asks the current cache to save on
 * entering the background and before termination.
 */
#include "app/AppDelegate.h"

#include "app/BaseNavigationController.h"
#include "app/MyCache.h"

AppDelegate::AppDelegate() { UINavigationControllerAutorotate::install(); }

std::shared_ptr<AppDelegate> AppDelegate::current() {
    // Null when the application's delegate is of another type.
    return std::dynamic_pointer_cast<AppDelegate>(kit::Application::shared().delegate());
}

void AppDelegate::didEnterBackground() { MyCache::currentCache()->saveIfNeeded(); }

void AppDelegate::willTerminate() { MyCache::currentCache()->saveIfNeeded(); }
