/*
 * Decides from the raw bytes alone whether a property list is shallow and small enough to parse.
 * binaryWithin reads the 32-byte trailer into a Layout, checks its numbers against the input's
 * size, then walks the objects from the top one, with Layout::references() giving each object's
 * children. xmlWithin builds no tree: it scans for tags and keeps a running depth. Both keep their
 * progress in local variables, so calls share nothing.
 */
#include "platform/kit/storage/PlistLimits.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kit::plist_limits {
namespace {

// Big-endian unsigned integer of n bytes (1 to 8) at p.
uint64_t readBE(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// The trailer's numbers over a borrowed view of the input. The methods index straight into the
// bytes, so binaryWithin must have checked every field first, and an index must be below
// objectCount.
struct Layout {
    std::span<const uint8_t> bytes;
    size_t offsetSize = 0;
    size_t refSize = 0;
    uint64_t objectCount = 0;
    uint64_t top = 0;
    uint64_t tableOffset = 0;

    uint64_t objectOffset(uint64_t index) const {
        return readBE(bytes.data() + tableOffset + index * offsetSize, offsetSize);
    }

    // References held by the object (none for scalars); nothing when the object
    // runs out of bounds.
    std::optional<std::vector<uint64_t>> references(uint64_t index) const {
        std::vector<uint64_t> refs;
        uint64_t at = objectOffset(index);
        // Objects lie between the 8-byte header and the offset table.
        if (at < 8 || at >= tableOffset) return std::nullopt;
        uint8_t marker = bytes[at];
        uint8_t type = marker >> 4;
        bool container = type == 0xA || type == 0xB || type == 0xC || type == 0xD;
        bool text = type == 0x5 || type == 0x6;
        if (!container && !text) return refs;
        uint64_t count = marker & 0x0F;
        uint64_t pos = at + 1;
        if (count == 0x0F) {  // the count follows as an integer object
            if (pos >= tableOffset || (bytes[pos] >> 4) != 0x1) return std::nullopt;
            // The low four bits are a power of two: 0x11 gives a width of 2 bytes. Widths above 8
            // would not fit readBE's 64-bit result.
            size_t width = size_t(1) << (bytes[pos] & 0x0F);
            if (width > 8 || pos + 1 + width > tableOffset) return std::nullopt;
            count = readBE(bytes.data() + pos + 1, width);
            pos += 1 + width;
        }
        if (text) {
            // libplist aborts on a NUL inside a string (an assertion), so none may pass.
            size_t unit = type == 0x5 ? 1 : 2;
            // Dividing the space left, rather than multiplying the count, keeps a huge count from
            // wrapping around and passing.
            if (count > (tableOffset - pos) / unit) return std::nullopt;
            for (uint64_t i = 0; i < count; ++i) {
                const uint8_t* c = bytes.data() + pos + i * unit;
                if (c[0] == 0 && (unit == 1 || c[1] == 0)) return std::nullopt;
            }
            return refs;
        }
        if (type == 0xD) {
            if (count > (tableOffset - pos) / 2) return std::nullopt;
            count *= 2;  // keys, then values
        }
        // This also bounds the reserve below by the input's size, since each reference takes at
        // least one byte.
        if (count > (tableOffset - pos) / refSize) return std::nullopt;
        refs.reserve(count);
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t r = readBE(bytes.data() + pos + i * refSize, refSize);
            // The walk uses references as indexes into its per-object vectors, so they must be in
            // range.
            if (r >= objectCount) return std::nullopt;
            refs.push_back(r);
        }
        return refs;
    }
};

}  // namespace

bool binaryWithin(std::span<const uint8_t> bytes, int maxDepth, size_t maxNodes) {
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (bytes.size() < kHeader + kTrailer + 1) return false;
    const uint8_t* t = bytes.data() + bytes.size() - kTrailer;
    Layout l;
    l.bytes = bytes;
    l.offsetSize = t[6];
    l.refSize = t[7];
    l.objectCount = readBE(t + 8, 8);
    l.top = readBE(t + 16, 8);
    l.tableOffset = readBE(t + 24, 8);
    uint64_t tableEnd = bytes.size() - kTrailer;
    if (l.offsetSize < 1 || l.offsetSize > 8 || l.refSize < 1 || l.refSize > 8) return false;
    if (l.objectCount == 0 || l.top >= l.objectCount) return false;
    if (l.tableOffset < kHeader || l.tableOffset > tableEnd) return false;
    // Each object needs at least one byte in the offset table, so the vectors sized by objectCount
    // below stay in proportion to the input.
    if (l.objectCount > (tableEnd - l.tableOffset) / l.offsetSize) return false;

    // Depth-first walk with an explicit stack. Each object's height and size
    // are computed once, so shared objects cost nothing more; an object met
    // again while it is still open is a cycle.
    enum : uint8_t { kUnseen, kOpen, kDone };
    std::vector<uint8_t> state(l.objectCount, kUnseen);
    std::vector<int> height(l.objectCount, 0);
    std::vector<size_t> size(l.objectCount, 0);
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> refs;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto open = [&](uint64_t index) -> bool {
        auto refs = l.references(index);
        if (!refs) return false;
        state[index] = kOpen;
        stack.push_back(Frame{index, std::move(*refs)});
        // The stack holds the path from the top object to this one, so its length is the object's
        // depth, counting the top as 1.
        return static_cast<int>(stack.size()) <= maxDepth;
    };
    if (!open(l.top)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.refs.size()) {
            uint64_t child = f.refs[f.next++];
            if (state[child] == kOpen) return false;
            // A finished child is not walked again, but it may hang deeper here than where it was
            // first met. With maxDepth 256, a path of 250 and a child of height 7 make 257 levels,
            // which is refused.
            if (state[child] == kDone && static_cast<int>(stack.size()) + height[child] > maxDepth) return false;
            // open() may reallocate the stack and leave f dangling, so the loop goes round and
            // takes stack.back() afresh.
            if (state[child] == kUnseen && !open(child)) return false;
            continue;
        }
        int h = 1;
        size_t n = 1;
        for (uint64_t c : f.refs) {
            h = std::max(h, height[c] + 1);
            // Shared children count once per reference: an array naming a 3-node child twice has
            // size 1 + 3 + 3 = 7. Checking after each addition stops the sum long before it could
            // overflow.
            n += size[c];
            if (n > maxNodes) return false;
        }
        height[f.index] = h;
        size[f.index] = n;
        state[f.index] = kDone;
        stack.pop_back();
        // A finished object can still sit deep below an open one.
        if (static_cast<int>(stack.size()) + h > maxDepth) return false;
    }
    return true;
}

bool xmlWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        std::string_view rest = text.substr(i);
        auto skipPast = [&](std::string_view end) {
            size_t e = text.find(end, i);
            i = e == std::string_view::npos ? text.size() : e + end.size();
        };
        // Comments and CDATA sections also begin with "<!", so they are tested first; otherwise a
        // '>' inside one would end it early and its text would be counted as tags.
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            skipPast(">");
        } else if (rest.starts_with("</")) {
            --depth;
            skipPast(">");
        } else {
            size_t e = text.find('>', i);
            if (e == std::string_view::npos) return true;  // unterminated: the parser refuses it
            // A self-closing tag leaves the depth alone: "<a><b/></a>" reaches 1, while
            // "<a><b></b></a>" reaches 2. The '<' sits before e, so e - 1 stays inside the text.
            if (text[e - 1] != '/' && ++depth > maxDepth) return false;
            i = e + 1;
        }
    }
    return true;
}

}  // namespace kit::plist_limits
