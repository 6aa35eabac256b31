#include "node.h"

#include "names.h"

#include <cstdio>
#include <utility>

Node* nodelist[NODELIST_SIZE];
int nextid = 0;

Node::Node(std::string name, int red, int green, int blue)
    : red(static_cast<float>(red) / 255.0f), green(static_cast<float>(green) / 255.0f),
      blue(static_cast<float>(blue) / 255.0f), id(-1), name(std::move(name)) {
    if (nextid >= NODELIST_SIZE)
        return;
    id = nextid;
    nodelist[id] = this;
    nextid++;
}

Node* Node::getNodeById(int id) {
    if (id >= 0 && id < nextid)
        return nodelist[id];
    return getNodeByName(UNKNOWN_NAME);
}

Node* Node::findNodeByName(const std::string& name) {
    for (int i = 0; i < nextid; i++) {
        if (nodelist[i]->name == name)
            return nodelist[i];
    }
    return nullptr;
}

Node* Node::getNodeByName(const std::string& name) {
    if (Node* node = findNodeByName(name))
        return node;
    // Without a registered fallback the next lookup would be this same one again.
    if (name == UNKNOWN_NAME)
        return nullptr;
    return getNodeByName(UNKNOWN_NAME);
}

void Node::nmap() {
    // %g is what an output stream prints by default: six significant digits, no trailing zeros.
    std::printf("Name: %s\nId: %d\nRed: %g\nGreen: %g\nBlue: %g\n", name.c_str(), id,
                static_cast<double>(red), static_cast<double>(green), static_cast<double>(blue));
}
