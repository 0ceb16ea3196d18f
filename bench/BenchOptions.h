#pragma once
// What every benchmark's command line shares (no other part of the bench support, so that a
// benchmark needing no simulator includes only this).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// A benchmark's command line: its options, each a whole number within bounds. `--help` (or
// `-h`) prints the usage, what the benchmark measures and the options, and ends the program
// with 0 before anything runs; an unknown option or a value out of bounds prints the usage to
// standard error and ends it with 2.
class Options {
public:
    Options(std::string program, std::string about) : program_(std::move(program)), about_(std::move(about)) {}

    Options& add(std::string name, std::string meta, std::string help, int& value, int min, int max) {
        options_.push_back({std::move(name), std::move(meta), std::move(help), &value, min, max});
        return *this;
    }

    void parse(int argc, char** argv) const {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--help" || a == "-h") {
                std::fputs(help().c_str(), stdout);
                std::exit(0);
            }
            const Option* o = find(a);
            if (!o || i + 1 >= argc) refuse(o ? a + " needs a value" : "unknown option " + a);
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || v < o->min || v > o->max)
                refuse(a + " takes a whole number from " + std::to_string(o->min) + " to " + std::to_string(o->max));
            *o->value = int(v);
        }
    }

private:
    struct Option {
        std::string name, meta, help;
        int* value;
        int min, max;
    };

    const Option* find(const std::string& name) const {
        for (const Option& o : options_)
            if (o.name == name) return &o;
        return nullptr;
    }
    std::string usage() const {
        std::string u = "usage: " + program_;
        for (const Option& o : options_) u += " [" + o.name + " " + o.meta + "]";
        return u + "\n";
    }
    std::string help() const {
        std::string h = usage() + about_ + "\n";
        size_t width = 6;  // "--help"
        for (const Option& o : options_) width = std::max(width, o.name.size() + 1 + o.meta.size());
        auto line = [&h, width](const std::string& left, const std::string& text) {
            h += "  " + left + std::string(width + 3 - left.size(), ' ') + text + "\n";
        };
        h += "options:\n";
        for (const Option& o : options_)
            line(o.name + " " + o.meta, o.help + " (" + std::to_string(*o.value) + " by default, " +
                                            std::to_string(o.min) + " to " + std::to_string(o.max) + ")");
        line("--help", "prints this and runs nothing");
        return h;
    }
    [[noreturn]] void refuse(const std::string& why) const {
        std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), why.c_str(), usage().c_str());
        std::exit(2);
    }

    std::string program_, about_;
    std::vector<Option> options_;
};

// A count as people write it: 10000 as "10,000".
inline std::string Thousands(long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

}  // namespace bench
