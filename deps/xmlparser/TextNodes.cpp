/*
 * Walks the elements in document order and rewrites the text among each one's children before
 * going down into them. joinTextNodes finds where a run begins, and joinRun replaces it and says
 * where to go on. When memory runs out the walk stops, and the tree stays partly joined.
 */
#include "TextNodes.h"

#include <new>
#include <string>

namespace xmlparser {

namespace {

bool isText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The run of text that begins at first, as one text node in its place;
// returns the node after the run.
pugi::xml_node joinRun(pugi::xml_node parent, pugi::xml_node first, bool& enough) {
    pugi::xml_node after = first;
    // A single non-empty text node is left as it is; a lone CDATA section is still rewritten as
    // text, and an empty run is removed.
    bool plain = first.type() == pugi::node_pcdata && first.value()[0] != 0;
    std::size_t count = 0;
    for (; after && isText(after); after = after.next_sibling()) ++count;
    if (count == 1 && plain) return after;
    std::wstring joined;
    for (pugi::xml_node node = first; node != after; node = node.next_sibling()) joined += node.value();
    if (!joined.empty()) {
        pugi::xml_node text = parent.insert_child_before(pugi::node_pcdata, first);
        enough = text && text.set_value(joined.c_str());
        // A null node is also the normal result for a run that ends the children, so only enough
        // tells a failure.
        if (!enough) return pugi::xml_node();
    }
    for (pugi::xml_node node = first; node != after;) {
        // Read before the removal, after which node can no longer lead to its sibling.
        const pugi::xml_node next = node.next_sibling();
        parent.remove_child(node);
        node = next;
    }
    return after;
}

pugi::xml_node elementFrom(pugi::xml_node node) {
    while (node && node.type() != pugi::node_element) node = node.next_sibling();
    return node;
}

}  // namespace

bool joinTextNodes(pugi::xml_document& document) {
    try {
        // Every element, walked without recursion.
        pugi::xml_node node = document.document_element();
        while (node) {
            bool enough = true;
            for (pugi::xml_node child = node.first_child(); child;) {
                if (isText(child)) {
                    child = joinRun(node, child, enough);
                    if (!enough) return false;
                } else {
                    child = child.next_sibling();
                }
            }
            if (const pugi::xml_node below = elementFrom(node.first_child())) {
                node = below;
                continue;
            }
            while (node && node != document && !elementFrom(node.next_sibling())) node = node.parent();
            // The climb reached the document, so no element is left to visit.
            if (!node || node == document) break;
            node = elementFrom(node.next_sibling());
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace xmlparser
