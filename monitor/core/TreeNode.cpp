#include "monitor/core/TreeNode.h"

void TreeNode::setM_pNodeData(VyrTreeNodeData* data) {
    nodeData_ = data;
    nodeRecord_.reset();
    cameraRecord_.reset();
    if (!data) return;
    if (data->m_pJiedian) nodeRecord_ = *data->m_pJiedian;
    if (data->m_pSxt) cameraRecord_ = *data->m_pSxt;
}

void TreeNode::detach() {
    nodeData_ = nullptr;
    if (children_)
        for (const auto& child : *children_) child->detach();
}

void TreeNode::addChild(const std::shared_ptr<TreeNode>& child, bool atFront) {
    if (!child) return;
    if (!children_) children_.emplace();
    child->p_node_ = weak_from_this();
    if (atFront)
        children_->insert(children_->begin(), child);
    else
        children_->push_back(child);
}

int32_t TreeNode::childrenCount() const { return children_ ? static_cast<int32_t>(children_->size()) : 0; }

bool TreeNode::hasChildren() const { return children_ && !children_->empty(); }

int32_t TreeNode::deep() const {
    int32_t depth = 0;
    for (auto parent = p_node_.lock(); parent; parent = parent->p_node_.lock()) ++depth;
    return depth;
}

std::shared_ptr<TreeNode> TreeNode::findNodeByKey(const std::string& key, const std::shared_ptr<TreeNode>& start) {
    if (!start) return nullptr;
    if (start->key_ && *start->key_ == key) return start;
    if (start->children_) {
        for (const auto& child : *start->children_)
            if (auto found = findNodeByKey(key, child)) return found;
    }
    return nullptr;
}

void TreeNode::getNodes(const std::shared_ptr<TreeNode>& start, std::vector<std::shared_ptr<TreeNode>>& out) {
    if (!start) return;
    if (!start->hidden_) out.push_back(start);
    if (start->hasChildren() && start->expanded_) {
        for (const auto& child : *start->children_) getNodes(child, out);
    }
}
