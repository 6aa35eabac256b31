/*
 * Checks the global registry of nodes: constructing a Node enters it in nodelist under the id
 * nextid, and the lookups by id and by name then find it there. The tests share that registry, so
 * the fixture empties it around each one, and the ids they expect follow from the order in which
 * they construct nodes.
 */
#include "node.h"
#include "support.h"

#include <gtest/gtest.h>

class NodeTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRegistry(); }
    void TearDown() override { resetRegistry(); }
};

TEST_F(NodeTest, RegistrationHandsOutDenseIdsInOrder) {
    Node* air = new Node("tessaloam:air", 0, 0, 0);
    EXPECT_EQ(air->id, 0);
    EXPECT_EQ(nextid, 1);
    Node* grass = new Node("tessaloam:grass", 0, 0, 0);
    EXPECT_EQ(grass->id, 1);
    EXPECT_EQ(nodelist[0], air);
    EXPECT_EQ(nodelist[1], grass);
    EXPECT_EQ(Node::getNodeById(1), grass);
    EXPECT_EQ(Node::getNodeByName("tessaloam:grass"), grass);
}

TEST_F(NodeTest, ComponentsAreStoredAsFractionsOf255) {
    Node* node = new Node("m:n", 255, 0, 128);
    EXPECT_EQ(node->red, 1.0f);
    EXPECT_EQ(node->green, 0.0f);
    // The comparison is exact, so the expected value comes from the same float division.
    EXPECT_EQ(node->blue, 128.0f / 255.0f);
}

TEST_F(NodeTest, MissesFallBackToTheUnknownNode) {
    new Node("tessaloam:air", 0, 0, 0);
    Node* unknown = new Node("tessaloam:unknown", 255, 0, 255);
    // With ids 0 and 1 handed out, nextid is 2, the first id without a node.
    EXPECT_EQ(Node::getNodeById(nextid), unknown);
    EXPECT_EQ(Node::getNodeById(-1), unknown);
    EXPECT_EQ(Node::getNodeByName("tessaloam:stone"), unknown);
    // Names are compared byte for byte.
    EXPECT_EQ(Node::getNodeByName("tessaloam:Air"), unknown);
    EXPECT_EQ(Node::getNodeByName("tessaloam:air "), unknown);
    // The length 14 takes in the null after the 13 visible characters, so a comparison that
    // stopped at the null would wrongly match.
    EXPECT_EQ(Node::getNodeByName(std::string("tessaloam:air\0", 14)), unknown);
}

TEST_F(NodeTest, MissesGiveNullWhenNoUnknownNodeIsRegistered) {
    new Node("tessaloam:air", 0, 0, 0);
    EXPECT_EQ(Node::getNodeByName("tessaloam:stone"), nullptr);
    // The fallback's own name misses too, and the lookup must still end in null.
    EXPECT_EQ(Node::getNodeByName("tessaloam:unknown"), nullptr);
    EXPECT_EQ(Node::getNodeById(5), nullptr);
}

TEST_F(NodeTest, DuplicateNamesAreFoundByNameAtTheirLowestId) {
    Node* first = new Node("tessaloam:dirt", 1, 1, 1);
    Node* second = new Node("tessaloam:dirt", 2, 2, 2);
    EXPECT_EQ(second->id, first->id + 1);
    EXPECT_EQ(Node::getNodeByName("tessaloam:dirt"), first);
    EXPECT_EQ(Node::getNodeById(second->id), second);
}

// A name that must be defined, as a stroke's: a miss is a miss even with the unknown node there.
TEST_F(NodeTest, FindingByNameIsExactAndFallsBackToNothing) {
    Node* dirt = new Node("tessaloam:dirt", 1, 1, 1);
    new Node("tessaloam:dirt", 2, 2, 2);
    Node* unknown = new Node("tessaloam:unknown", 255, 0, 255);
    EXPECT_EQ(Node::findNodeByName("tessaloam:dirt"), dirt);
    EXPECT_EQ(Node::findNodeByName("tessaloam:unknown"), unknown);
    for (const char* miss : {"tessaloam:stone", "tessaloam:Dirt", "tessaloam:dirt ", ""})
        EXPECT_EQ(Node::findNodeByName(miss), nullptr) << miss;
}

TEST_F(NodeTest, AFullRegistryRegistersNothingMore) {
    for (int i = 0; i < NODELIST_SIZE; i++)
        new Node("m:n" + std::to_string(i), 0, 0, 0);
    Node* extra = new Node("m:extra", 0, 0, 0);
    EXPECT_EQ(nextid, NODELIST_SIZE);
    EXPECT_EQ(extra->id, -1);
    // The loop names each node after its id, so this name holds only while NODELIST_SIZE is 1000.
    EXPECT_EQ(Node::getNodeById(NODELIST_SIZE - 1)->name, "m:n999");
    EXPECT_EQ(Node::getNodeByName("m:extra"), nullptr);
    // The full registry gave this node no id and no slot, so the test deletes it itself.
    delete extra;
}

TEST_F(NodeTest, NmapPrintsNameIdAndComponents) {
    new Node("tessaloam:air", 0, 0, 0);
    Node* node = new Node("tessaloam:grass", 255, 0, 128);
    testing::internal::CaptureStdout();
    node->nmap();
    // 128 / 255 is 0.50196078..., printed to six significant digits; the id is 1 because air took
    // 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Name: tessaloam:grass\nId: 1\nRed: 1\nGreen: 0\nBlue: 0.501961\n");
}
