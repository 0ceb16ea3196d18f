#pragma once
// Rules for names that become file-system paths under a folder the client
// owns. Cache keys, the cache's relative paths and protocol-data names arrive
// from network data (user names), so each one is checked before it is joined
// to a folder: a name that could leave the folder, name the folder itself or
// replace the cache index is refused by the caller, never followed.

#include <string>
#include <string_view>

class SafePath {
public:
    // One path component: not empty, not "." or "..", no "/" and no NUL, valid UTF-8.
    static bool isSafeComponent(std::string_view name);
    // One or more safe components joined by single "/": not absolute, no empty,
    // "." or ".." component, no trailing "/".
    static bool isSafeRelativePath(std::string_view path);
    // A name reserved in a folder that holds the index file `indexName`: the
    // index itself and the temporary files its atomic save goes through.
    static bool isReservedInIndexFolder(std::string_view name, std::string_view indexName);
    // The text with control characters shown as '?', so a hostile name cannot
    // forge log lines.
    static std::string printable(std::string_view text);
};
