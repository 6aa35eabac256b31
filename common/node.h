#ifndef TESSALOAM_NODE_H
#define TESSALOAM_NODE_H

#include <string>

// The registry is a fixed table: ids are indices into it, and the world map file stores ids.
constexpr int NODELIST_SIZE = 1000;

class Node {
  public:
    float red;
    float green;
    float blue;
    int id;
    std::string name;

    // Registers the node under the next free id. Callers allocate nodes on the heap and never
    // free them; when the table is full the node gets id -1 and is not registered.
    Node(std::string name, int red, int green, int blue);

    static Node* getNodeById(int id);
    // The lowest id of that name, else the "tessaloam:unknown" node, else nullptr.
    static Node* getNodeByName(const std::string& name);
    // The lowest id of exactly that name, else nullptr: for a name that must be defined.
    static Node* findNodeByName(const std::string& name);

    void nmap();
};

extern Node* nodelist[NODELIST_SIZE];
extern int nextid;

#endif
