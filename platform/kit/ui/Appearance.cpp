/*
 * Holds the style entries in one process-wide list and answers which entry applies to a class
 * inside given containers. A caller gets the container names of a view from containersOf and
 * passes them to lookup, which tries each in turn before the entry without a container. Every set
 * or reset also moves a change counter that readers can compare with the value they last saw.
 */
#include "platform/kit/ui/Appearance.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/kit/ui/View.h"
#include "platform/kit/ui/ViewController.h"

namespace kit {

namespace {

unsigned long changes = 0;

std::vector<Appearance::Entry>& store() {
    static std::vector<Appearance::Entry> entries;
    return entries;
}

std::string unqualifiedName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, hence the free below, which accepts null
    // too. "kit::NavigationBar" comes out as "NavigationBar".
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

void Appearance::set(const std::string& className, const std::string& key, std::any value,
                     const std::string& container) {
    // Counts even when the new value equals the old one, since std::any offers no comparison.
    ++changes;
    for (auto& e : store()) {
        if (e.className == className && e.key == key && e.container == container) {
            e.value = std::move(value);
            return;
        }
    }
    store().push_back({className, container, key, std::move(value)});
}

// The pointer leads into the shared list, so it holds only until an entry is added or the list is
// reset.
const std::any* Appearance::find(const std::string& className, const std::string& key, const std::string& container) {
    for (const auto& e : store())
        if (e.className == className && e.key == key && e.container == container) return &e.value;
    return nullptr;
}

const std::any* Appearance::lookup(const std::string& className, const std::string& key,
                                   const std::vector<std::string>& containers) {
    for (const auto& c : containers) {
        // An empty name would match the plain entry here and beat a container further out.
        if (c.empty()) continue;
        if (const std::any* a = find(className, key, c)) return a;
    }
    return find(className, key, "");
}

std::vector<std::string> Appearance::containersOf(const View& view) {
    std::vector<std::string> out;
    for (const View* v = view.superviewPtr(); v; v = v->superviewPtr()) {
        // A controller's root view answers its controller as next responder.
        auto next = v->nextResponder();
        // The controller goes in before its root view, so an entry for the controller wins over
        // one for that view.
        if (auto* c = dynamic_cast<ViewController*>(next.get())) out.push_back(c->className());
        out.push_back(unqualifiedName(typeid(*v)));
    }
    return out;
}

const std::vector<Appearance::Entry>& Appearance::entries() { return store(); }

unsigned long Appearance::generation() { return changes; }

void Appearance::reset() {
    // The counter moves on instead of returning to zero, so a reader holding an older number still
    // notices the reset.
    ++changes;
    store().clear();
}

}  // namespace kit
