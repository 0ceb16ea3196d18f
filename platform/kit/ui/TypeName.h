#pragma once
// The unqualified class name of an object's dynamic type ("Button", a screen's
// own class), for the controllers' and the test driver's look-ups.

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

namespace kit {

inline std::string unqualifiedTypeName(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace kit
