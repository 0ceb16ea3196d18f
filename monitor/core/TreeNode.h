#pragma once
// The screens' copy of the SDK's device tree: one node per organisational node
// or camera, holding the display state of its row (title, expanded, hidden) and
// flattening into the list of rows a table shows. Main thread only.
//
// m_pNodeData points into the SDK's tree, which the SDK frees at the start of
// every log-in: whoever holds nodes must detach them before a log-in starts.
// A node keeps copies of the records it was given (the organisational node or
// the camera), so a detached row can still be drawn and its camera played.

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VyrSDK/VyrService/VyrSdkApi.h"

class TreeNode : public std::enable_shared_from_this<TreeNode> {
public:
    TreeNode() = default;
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    std::shared_ptr<TreeNode> p_node() const { return p_node_.lock(); }
    void setP_node(const std::shared_ptr<TreeNode>& parent) { p_node_ = parent; }
    // Absent until the first child is added.
    const std::optional<std::vector<std::shared_ptr<TreeNode>>>& children() const { return children_; }
    void setChildren(std::optional<std::vector<std::shared_ptr<TreeNode>>> children) { children_ = std::move(children); }
    const std::any& data() const { return data_; }
    void setData(std::any data) { data_ = std::move(data); }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> key) { key_ = std::move(key); }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded) { expanded_ = expanded; }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    VyrTreeNodeData* m_pNodeData() const { return nodeData_; }
    // Also takes copies of the node's records.
    void setM_pNodeData(VyrTreeNodeData* data);
    // Lets go of the SDK's node (its tree is about to be freed), here and below; the copies stay.
    void detach();
    // The records of the node last given, as they were then.
    const std::optional<VyrTreeJiedian>& nodeRecord() const { return nodeRecord_; }
    const std::optional<VyrNetTreeSXT>& cameraRecord() const { return cameraRecord_; }

    // Puts the child first when `atFront`, else last. The child is not taken out
    // of an earlier parent's list.
    void addChild(const std::shared_ptr<TreeNode>& child, bool atFront);
    int32_t childrenCount() const;
    bool hasChildren() const;
    // Worked out along the chain of parents; setDeep only stores the field.
    int32_t deep() const;
    void setDeep(int32_t deep) { deep_ = deep; }
    int32_t storedDeep() const { return deep_; }

    // Depth-first, pre-order; visits every descendant whatever its flags.
    static std::shared_ptr<TreeNode> findNodeByKey(const std::string& key, const std::shared_ptr<TreeNode>& start);
    // Appends the listed rows under `start` in pre-order: the node unless hidden,
    // then its children's rows only while it is expanded.
    static void getNodes(const std::shared_ptr<TreeNode>& start, std::vector<std::shared_ptr<TreeNode>>& out);

private:
    std::weak_ptr<TreeNode> p_node_;
    std::optional<std::vector<std::shared_ptr<TreeNode>>> children_;
    std::any data_;
    std::string title_;
    std::optional<std::string> key_;
    bool expanded_ = false;
    int32_t deep_ = 0;
    bool hidden_ = false;
    VyrTreeNodeData* nodeData_ = nullptr;
    std::optional<VyrTreeJiedian> nodeRecord_;
    std::optional<VyrNetTreeSXT> cameraRecord_;
};
