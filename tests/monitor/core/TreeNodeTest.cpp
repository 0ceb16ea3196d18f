/*
 * Checks how a tree of shared nodes is flattened into rows, extended, measured for depth and
 * searched by key. Most tests build the same five nodes under a hidden root, change flags or
 * links, and compare the result as one comma-joined string of titles. Expanded and hidden flags
 * shape the flattened rows but have no say in the key search.
 */
#include <gtest/gtest.h>

#include "monitor/core/TreeNode.h"

namespace {

// The title doubles as the key, so a test can look a node up by the name it sees in the rows.
// Nodes start collapsed and visible unless told otherwise.
std::shared_ptr<TreeNode> Node(const std::string& title, bool expanded = false, bool hidden = false) {
    auto n = std::make_shared<TreeNode>();
    n->setTitle(title);
    n->setKey(title);
    n->setExpanded(expanded);
    n->setHidden(hidden);
    return n;
}

// Joins titles in row order, so one string comparison checks both which nodes are listed and their
// order; no rows give an empty string.
std::string Titles(const std::vector<std::shared_ptr<TreeNode>>& rows) {
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : ",") + r->title();
    return out;
}

// root (hidden) -> A -> A1 -> A1a ; root -> B -> B1
struct Tree {
    std::shared_ptr<TreeNode> root = Node("root", true, true), a = Node("A"), a1 = Node("A1"), a1a = Node("A1a"),
                              b = Node("B"), b1 = Node("B1");
    // Each child is added at the end, so A stays ahead of B. The struct holds every node itself,
    // which keeps parents alive for as long as the tree is in use.
    Tree() {
        root->addChild(a, false);
        root->addChild(b, false);
        a->addChild(a1, false);
        a1->addChild(a1a, false);
        b->addChild(b1, false);
    }
};

TEST(TreeNode, FlatteningFollowsExpandedAndHiddenFlags) {
    struct Case {
        const char* name;
        bool rootExpanded, rootHidden, aExpanded, a1Expanded, a1Hidden, bExpanded;
        const char* rows;
    };
    const Case cases[] = {
        {"invisible root lists the first level", true, true, false, false, false, false, "A,B"},
        {"expanded child lists its children", true, true, true, false, false, false, "A,A1,B"},
        {"two levels open", true, true, true, true, false, true, "A,A1,A1a,B,B1"},
        {"collapsed parent hides an expanded subtree", true, true, false, true, false, true, "A,B,B1"},
        {"hidden middle node still lists its children", true, true, true, true, true, false, "A,A1a,B"},
        {"collapsed visible root lists only itself", false, false, true, true, false, true, "root"},
        {"collapsed hidden root lists nothing", false, true, true, true, false, true, ""},
        {"visible expanded root comes first", true, false, false, false, false, false, "root,A,B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case, so flags set by one row cannot leak into the next.
        Tree t;
        t.root->setExpanded(c.rootExpanded);
        t.root->setHidden(c.rootHidden);
        t.a->setExpanded(c.aExpanded);
        t.a1->setExpanded(c.a1Expanded);
        t.a1->setHidden(c.a1Hidden);
        t.b->setExpanded(c.bExpanded);
        std::vector<std::shared_ptr<TreeNode>> rows;
        // Hiding drops just the node's own row, while collapsing drops everything below it: with
        // A1 hidden but expanded the rows are A,A1a,B, and with A collapsed A1a is gone although
        // A1 is expanded.
        TreeNode::getNodes(t.root, rows);
        EXPECT_EQ(Titles(rows), c.rows);
    }
}

TEST(TreeNode, GetNodesAppendsAndHandlesAnEmptyChildList) {
    auto lone = Node("lone", true);
    lone->setChildren(std::vector<std::shared_ptr<TreeNode>>{});
    // The list starts with a row already in it: getNodes must append, not clear, and a null node
    // must add nothing, so the size stays 2.
    std::vector<std::shared_ptr<TreeNode>> rows{Node("before")};
    TreeNode::getNodes(lone, rows);
    EXPECT_EQ(Titles(rows), "before,lone");
    TreeNode::getNodes(nullptr, rows);
    EXPECT_EQ(rows.size(), 2u);
}

TEST(TreeNode, AddChildOrderAndCounts) {
    for (bool atFront : {true, false}) {
        SCOPED_TRACE(atFront ? "at front" : "at end");
        auto parent = Node("P");
        EXPECT_EQ(parent->childrenCount(), 0);
        EXPECT_FALSE(parent->hasChildren());
        // Before the first addChild there is no list at all, which differs from the empty list set
        // in the test above.
        EXPECT_FALSE(parent->children().has_value());
        for (const char* t : {"C1", "C2", "C3"}) parent->addChild(Node(t), atFront);
        EXPECT_EQ(parent->childrenCount(), 3);
        EXPECT_TRUE(parent->hasChildren());
        // Adding at the front puts each new child before the earlier ones, so C1, C2, C3 come out
        // reversed.
        EXPECT_EQ(Titles(*parent->children()), atFront ? "C3,C2,C1" : "C1,C2,C3");
        for (const auto& c : *parent->children()) EXPECT_EQ(c->p_node(), parent);
    }
}

TEST(TreeNode, DepthIsWorkedOutFromTheParentsNotTheStoredField) {
    Tree t;
    // The stored 7 must affect neither A1, which has two ancestors, nor A1a below it, which still
    // reports 3.
    t.a1->setDeep(7);
    EXPECT_EQ(t.root->deep(), 0);
    EXPECT_EQ(t.a->deep(), 1);
    EXPECT_EQ(t.a1->deep(), 2);
    EXPECT_EQ(t.a1a->deep(), 3);
    EXPECT_EQ(t.a1->storedDeep(), 7);
    // A node whose parent is gone counts as a root rather than reading freed memory.
    auto orphan = Node("orphan");
    {
        auto gone = Node("gone");
        gone->addChild(orphan, false);
        EXPECT_EQ(orphan->deep(), 1);
    }
    EXPECT_EQ(orphan->deep(), 0);
}

TEST(TreeNode, FindByKeyIsPreOrderAndIgnoresFlags) {
    Tree t;
    // A camera carries the key of the node that holds it: the node comes first.
    auto camera = Node("camera");
    // Two nodes now answer to "A1"; the search meets a1 before its child, so the camera is not
    // returned.
    camera->setKey(std::string("A1"));
    t.a1->addChild(camera, false);
    t.a->setExpanded(false);
    t.a1->setHidden(true);
    EXPECT_EQ(TreeNode::findNodeByKey("A1", t.root), t.a1);
    EXPECT_EQ(TreeNode::findNodeByKey("A1a", t.root), t.a1a);
    EXPECT_EQ(TreeNode::findNodeByKey("B1", t.root), t.b1);
    EXPECT_EQ(TreeNode::findNodeByKey("root", t.root), t.root);
    // Keys are compared with case, and an empty key or a null root finds nothing.
    EXPECT_EQ(TreeNode::findNodeByKey("a1", t.root), nullptr);
    EXPECT_EQ(TreeNode::findNodeByKey("", t.root), nullptr);
    EXPECT_EQ(TreeNode::findNodeByKey("A1", nullptr), nullptr);
}

}  // namespace
