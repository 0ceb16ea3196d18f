/*
 * Getters read straight through to the shared store object and setters write straight to it, so no
 * attribute is cached here. Text attributes share one private pair of helpers, while the style has
 * its own pair because it is a number. Changing an entity does not save it; that is left to the
 * owner of the context.
 */
#pragma once
// One stored request (friend request, group invitation, application to join)
// in the local store "UIDemo". A typed face over a store record; all
// attributes are optional.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit/storage/ManagedStore.h"

class ApplyEntity {
public:
    // Inserting, fetching and deleting must all use this one name to reach the same records.
    static constexpr const char* kEntityName = "ApplyEntity";

    // The object must not be null: the accessors dereference it without a check.
    explicit ApplyEntity(std::shared_ptr<kit::ManagedObject> object) : object_(std::move(object)) {}
    static std::shared_ptr<ApplyEntity> insertInContext(kit::ManagedContext& context);

    // Lets the list hand the underlying record to the context for deletion.
    const std::shared_ptr<kit::ManagedObject>& object() const { return object_; }

    std::optional<std::string> applicantUsername() const { return text("applicantUsername"); }
    void setApplicantUsername(std::optional<std::string> v) { setText("applicantUsername", std::move(v)); }
    std::optional<std::string> applicantNick() const { return text("applicantNick"); }
    void setApplicantNick(std::optional<std::string> v) { setText("applicantNick", std::move(v)); }
    std::optional<std::string> reason() const { return text("reason"); }
    void setReason(std::optional<std::string> v) { setText("reason", std::move(v)); }
    // The list filters its fetch and its deletion by this attribute's name, so the string must
    // match there too.
    std::optional<std::string> receiverUsername() const { return text("receiverUsername"); }
    void setReceiverUsername(std::optional<std::string> v) { setText("receiverUsername", std::move(v)); }
    std::optional<std::string> receiverNick() const { return text("receiverNick"); }
    void setReceiverNick(std::optional<std::string> v) { setText("receiverNick", std::move(v)); }
    // nullopt differs from 0, which is the style of a friend request.
    std::optional<int64_t> style() const;
    void setStyle(std::optional<int64_t> v);
    std::optional<std::string> groupId() const { return text("groupId"); }
    void setGroupId(std::optional<std::string> v) { setText("groupId", std::move(v)); }
    std::optional<std::string> groupSubject() const { return text("groupSubject"); }
    void setGroupSubject(std::optional<std::string> v) { setText("groupSubject", std::move(v)); }

private:
    std::optional<std::string> text(const char* attribute) const;
    void setText(const char* attribute, std::optional<std::string> value);
    std::shared_ptr<kit::ManagedObject> object_;
};
