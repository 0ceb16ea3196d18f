#pragma once
// schema.sql, built into the library (so a server started from any folder has
// it), and the user_version it sets.

#include <string_view>

namespace sim::messaging {

extern const std::string_view kSchemaSql;
extern const int kSchemaVersion;

}  // namespace sim::messaging
