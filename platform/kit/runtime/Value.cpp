/*
 * Reads, changes and prints a value that holds one of nine kinds in a variant. The switches depend
 * on the Kind enumerators being in the same order as the variant's alternatives, because kind() is
 * a plain cast of the variant index. Reads leave the value alone and answer with a fallback or a
 * shared empty object on a mismatch, while the mutable accessors replace the content with an empty
 * container.
 */
#include "platform/kit/runtime/Value.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace kit {
namespace {
// Accessors that return references need an object that outlives the call, so mismatched reads all
// share these constants.
const std::string kEmptyText;
const kit::Data kEmptyData;
const kit::Array kEmptyArray;
const kit::Dictionary kEmptyDictionary;
}  // namespace

bool Value::asBool(bool fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(v_);
        case Kind::Integer: return std::get<int64_t>(v_) != 0;
        // NaN compares unequal to zero and therefore reads as true.
        case Kind::Real: return std::get<double>(v_) != 0;
        default: return fallback;
    }
}

int64_t Value::asInteger(int64_t fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(v_) ? 1 : 0;
        case Kind::Integer: return std::get<int64_t>(v_);
        case Kind::Real: {
            double d = std::get<double>(v_);
            if (!std::isfinite(d)) return fallback;
            // Casting a double outside the int64_t range is undefined, so values are clamped a
            // little before the limit of about 9.223e18. NaN and the infinities have already
            // returned the fallback.
            if (d >= 9.2e18) return INT64_MAX;
            if (d <= -9.2e18) return INT64_MIN;
            // The cast truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
            return static_cast<int64_t>(d);
        }
        default: return fallback;
    }
}

double Value::asReal(double fallback) const {
    switch (kind()) {
        case Kind::Bool: return std::get<bool>(v_) ? 1.0 : 0.0;
        // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold them all.
        case Kind::Integer: return static_cast<double>(std::get<int64_t>(v_));
        case Kind::Real: return std::get<double>(v_);
        default: return fallback;
    }
}

const std::string& Value::asText() const { return isText() ? std::get<std::string>(v_) : kEmptyText; }
const kit::Data& Value::asData() const { return isData() ? std::get<kit::Data>(v_) : kEmptyData; }
Date Value::asDate(Date fallback) const { return isDate() ? std::get<Date>(v_) : fallback; }
const kit::Array& Value::asArray() const { return isArray() ? std::get<kit::Array>(v_) : kEmptyArray; }
const kit::Dictionary& Value::asDictionary() const {
    return isDictionary() ? std::get<kit::Dictionary>(v_) : kEmptyDictionary;
}

kit::Array& Value::mutableArray() {
    // Any content of another kind is discarded here, not wrapped as a first element.
    if (!isArray()) v_ = kit::Array{};
    return std::get<kit::Array>(v_);
}

kit::Dictionary& Value::mutableDictionary() {
    if (!isDictionary()) v_ = kit::Dictionary{};
    return std::get<kit::Dictionary>(v_);
}

const Value* Value::get(const std::string& key) const {
    if (!isDictionary()) return nullptr;
    const auto& d = std::get<kit::Dictionary>(v_);
    auto it = d.find(key);
    // The pointer refers into this value's own map, so it dangles once that entry is erased or the
    // value is given other content.
    return it == d.end() ? nullptr : &it->second;
}

// An existing entry under the key is overwritten.
void Value::set(const std::string& key, Value v) { mutableDictionary()[key] = std::move(v); }

std::string Value::debugString() const {
    std::ostringstream out;
    switch (kind()) {
        case Kind::Null: out << "null"; break;
        case Kind::Bool: out << (std::get<bool>(v_) ? "true" : "false"); break;
        case Kind::Integer: out << std::get<int64_t>(v_); break;
        case Kind::Real: out << std::get<double>(v_); break;
        // Quotes inside the text are not escaped, so the output is for reading and cannot be
        // parsed back reliably.
        case Kind::Text: out << '"' << std::get<std::string>(v_) << '"'; break;
        case Kind::Data: out << "<" << std::get<kit::Data>(v_).size() << " bytes>"; break;
        case Kind::Date: out << "@" << std::get<Date>(v_).secondsSince1970; break;
        case Kind::Array: {
            out << "[";
            bool first = true;
            for (const auto& e : std::get<kit::Array>(v_)) {
                out << (first ? "" : ", ") << e.debugString();
                first = false;
            }
            out << "]";
            break;
        }
        case Kind::Dictionary: {
            out << "{";
            bool first = true;
            // The map iterates in key order, so equal dictionaries print alike whatever order they
            // were filled in.
            for (const auto& [k, e] : std::get<kit::Dictionary>(v_)) {
                out << (first ? "" : ", ") << k << ": " << e.debugString();
                first = false;
            }
            out << "}";
            break;
        }
    }
    return out.str();
}

}  // namespace kit
