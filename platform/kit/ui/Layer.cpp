/*
 * Edits a layer's ordered list of shared sublayers.
 */
#include "platform/kit/ui/Layer.h"

#include <algorithm>

namespace kit {

void Layer::addSublayer(std::shared_ptr<Layer> layer) { insertSublayer(std::move(layer), sublayers_.size()); }

void Layer::insertSublayer(std::shared_ptr<Layer> layer, size_t index) {
    if (!layer || layer.get() == this) return;
    removeSublayer(layer.get());
    // The index counts after removal and is capped: adding A again to A, B, C passes 3, capped to
    // 2, giving B, C, A.
    sublayers_.insert(sublayers_.begin() + std::min(index, sublayers_.size()), std::move(layer));
}

void Layer::removeSublayer(const Layer* layer) {
    std::erase_if(sublayers_, [&](const auto& l) { return l.get() == layer; });
}

}  // namespace kit
