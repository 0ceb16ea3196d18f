/*
 * Turns typed reads and writes into attribute access on the wrapped store object; a missing or
 * wrongly typed value reads as no value.
 */
#include "VyrSDK/MessagingService/UI/contacts/ApplyEntity.h"

// Does not save; the caller fills in the attributes first and then decides.
std::shared_ptr<ApplyEntity> ApplyEntity::insertInContext(kit::ManagedContext& context) {
    return std::make_shared<ApplyEntity>(context.insertNewObject(kEntityName));
}

std::optional<std::string> ApplyEntity::text(const char* attribute) const {
    auto v = object_->value(attribute);
    if (!v || !v->isText()) return std::nullopt;
    return v->asText();
}

void ApplyEntity::setText(const char* attribute, std::optional<std::string> value) {
    // nullopt goes to the store as no value, while an empty string is stored as text.
    object_->setValue(attribute, value ? std::optional<kit::Value>(kit::Value(std::move(*value))) : std::nullopt);
}

std::optional<int64_t> ApplyEntity::style() const {
    auto v = object_->value("style");
    if (!v || !v->isNumber()) return std::nullopt;
    return v->asInteger();
}

void ApplyEntity::setStyle(std::optional<int64_t> v) {
    object_->setValue("style", v ? std::optional<kit::Value>(kit::Value(*v)) : std::nullopt);
}
