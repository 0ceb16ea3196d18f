#pragma once
// A property-list value: what user defaults, property lists, archives and
// notification payloads carry. Null is a value of its own and differs from
// "absent": a dictionary lookup that finds nothing returns nullptr, one that
// finds a null returns a Value whose isNull() is true.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/kit/runtime/Date.h"

namespace kit {

class Value;
using Data = std::vector<uint8_t>;
using Array = std::vector<Value>;
using Dictionary = std::map<std::string, Value>;

struct Null {
    bool operator==(const Null&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Real, Text, Data, Date, Array, Dictionary };

    Value() : v_(Null{}) {}
    Value(Null) : v_(Null{}) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(int64_t(i)) {}
    Value(int64_t i) : v_(i) {}
    Value(uint32_t i) : v_(int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(kit::Data d) : v_(std::move(d)) {}
    Value(Date d) : v_(d) {}
    Value(kit::Array a) : v_(std::move(a)) {}
    Value(kit::Dictionary d) : v_(std::move(d)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isNumber() const { return isInteger() || isReal() || isBool(); }
    bool isText() const { return kind() == Kind::Text; }
    bool isData() const { return kind() == Kind::Data; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Typed reads; the fallback is returned when the kind does not match.
    // Numbers convert among bool, integer and real as NSNumber does.
    bool asBool(bool fallback = false) const;
    int64_t asInteger(int64_t fallback = 0) const;
    double asReal(double fallback = 0) const;
    const std::string& asText() const;  // empty text when not a text
    const kit::Data& asData() const;
    Date asDate(Date fallback = {}) const;
    const kit::Array& asArray() const;
    const kit::Dictionary& asDictionary() const;
    kit::Array& mutableArray();            // converts to an empty array first if needed
    kit::Dictionary& mutableDictionary();  // converts to an empty dictionary first if needed

    // Dictionary lookup: nullptr when absent (or when this is not a dictionary).
    const Value* get(const std::string& key) const;
    // Dictionary store; converts this value into a dictionary first if needed.
    void set(const std::string& key, Value v);

    bool operator==(const Value& o) const { return v_ == o.v_; }
    bool operator!=(const Value& o) const { return !(*this == o); }

    std::string debugString() const;

private:
    std::variant<Null, bool, int64_t, double, std::string, kit::Data, Date, kit::Array, kit::Dictionary> v_;
};

}  // namespace kit
