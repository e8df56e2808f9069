/*
 * Reads a small XML subset into a tree of named nodes and answers lookups by backslash-separated
 * paths such as AVRPART\MEMORY\EEPROM. Read joins the lines with blanks, strips comments, then
 * attributes, then the prolog, and Parse builds the tree under a node named "root". An element
 * with child elements becomes an XMLTree. An element holding only text, or nothing, becomes an
 * XMLNode with that text. Exists and GetValue walk the tree from the root one name at a time:
 * GetValue shows a message at a failed step and returns "", while Exists stays silent. Each
 * XMLTree owns its children.
 */
#include "firmware/core/xml_reader.h"

#include "firmware/core/fw_report.h"
#include "firmware/core/fw_util.h"

namespace {

// Each <!-- ... --> span is cut, delimiters included. Searching again from start finds a comment
// that directly follows the removed one. An unclosed comment stops the removal and leaves the rest
// of the text as it is.
void RemoveComments(std::string& text) {
    size_t pos = 0;
    for (;;) {
        const size_t start = text.find("<!--", pos);
        if (start == std::string::npos) {
            return;
        }
        const size_t end = text.find("-->", start);
        if (end == std::string::npos) {
            fw_message(
                "Unclosed comment tag encountered! Comment start-tag '<!--' found, but no closing '-->'.");
            return;
        }
        text.erase(start, end + 3 - start);
        pos = start;
    }
}

// <a b='1'> becomes <a>, <a b='1'/> and <a /> become <a/>, </a > becomes </a>, < a> becomes <a>.
void RemoveAttributes(std::string& text) {
    // Tabs and line ends become blanks, so a single blank search finds where a tag's name ends.
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
    }
    size_t pos = 0;
    for (;;) {
        const size_t lt = text.find('<', pos);
        if (lt == std::string::npos) {
            return;
        }
        size_t gt = text.find('>', lt);
        if (gt == std::string::npos) {
            fw_message("Unclosed tag encountered! Tag start token '<' found, but not closing '>'.");
            return;
        }
        size_t name = lt + 1;
        while (name < gt && text[name] == ' ') {
            ++name;
        }
        // The blanks between '<' and the name are removed, and gt is moved back by their count.
        text.erase(lt + 1, name - (lt + 1));
        gt -= name - (lt + 1);
        // The first blank after the name starts the attributes. If there is none before '>', find
        // returns a position past gt (or npos), and the tag stays as it is.
        const size_t blank = text.find(' ', lt + 1);
        if (blank < gt) {
            // The '/' of an empty-element tag is erased along with the attributes and then put
            // back in front of '>'.
            const bool slash = text[gt - 1] == '/';
            text.erase(blank, gt - blank);
            gt = blank;
            if (slash) {
                text.insert(blank, 1, '/');
                ++gt;
            }
        }
        pos = gt + 1;
    }
}

void RemoveProlog(std::string& text) {
    const size_t start = text.find("<?xml");
    if (start == std::string::npos) {
        return;
    }
    const size_t end = text.find('>', start);
    // Only the first prolog is handled; if it has no '>', the text is dropped up to its end.
    text.erase(start, end == std::string::npos ? std::string::npos : end - start);
}

void closing_missing(const std::string& name, const std::string& closing) {
    fw_message("Closing tag not found! Opening tag '<" + name + ">' found, but not closing '" + closing +
               "'.");
}

// Reads the elements of `text` into `root`. Each open element is a level; a level ends at the
// closing tag of its element or at a fault, and the level below then goes on after that element's
// closing tag (or ends too when it is missing). Levels live on a stack of our own, so deeply nested
// text cannot exhaust the call stack.
void Parse(const std::string& text, XMLTree* root) {
    struct level {
        XMLTree* tree;
        std::string name;
        std::string closing;
    };
    // The root level has no closing tag. It is never searched for one, and reaching it in
    // end_level ends the parse.
    std::vector<level> levels{{root, "", ""}};
    size_t front = 0;  // the text before it has been consumed
    // end_level pops the current level and moves front past that level's closing tag. If the tag
    // is missing, it reports it and pops the next level as well. At the root it clears the stack,
    // which ends the loop.
    auto end_level = [&] {
        while (levels.size() > 1) {
            const level done = levels.back();
            levels.pop_back();
            const size_t pos = text.find(done.closing, front);
            if (pos != std::string::npos) {
                front = pos + done.closing.size();
                return;
            }
            closing_missing(done.name, done.closing);
        }
        levels.clear();
    };
    while (!levels.empty()) {
        XMLTree* parent = levels.back().tree;
        const size_t lt = text.find('<', front);
        if (lt == std::string::npos || (lt + 1 < text.size() && text[lt + 1] == '/')) {
            end_level();
            continue;
        }
        const size_t gt = text.find('>', lt);
        if (gt == std::string::npos) {
            fw_message("Unclosed tag encountered! Tag start token '<' found, but no closing '>'.");
            end_level();
            continue;
        }
        std::string name = text.substr(lt + 1, gt - lt - 1);
        if (name.empty()) {
            fw_message("Unnamed tag encountered! No text between '<' and '>'.");
            end_level();
            continue;
        }
        front = gt + 1;
        // A tag ending in '/' is an empty element: "<a/>" adds a node "a" whose value is "".
        if (name.back() == '/') {
            name.pop_back();
            parent->AddChild(new XMLNode(name, ""));
            continue;
        }
        const std::string closing = "</" + name + ">";
        const size_t pos = text.find(closing, front);
        if (pos == std::string::npos) {
            closing_missing(name, closing);
            end_level();
            continue;
        }
        // If the next tag after the opening tag is the element's own closing tag, the element
        // holds only text. "<X>12</X>" gives a node X with value "12", and "<X></X>" gives one
        // with "".
        if (text.find('<', front) == pos) {
            parent->AddChild(new XMLNode(name, text.substr(front, pos - front)));
            front = pos + closing.size();
            continue;
        }
        // Otherwise the element has children: it becomes a new level, and the parent takes
        // ownership of it through AddChild.
        XMLTree* tree = new XMLTree(name);
        parent->AddChild(tree);
        levels.push_back({tree, name, closing});
    }
}

// Splits at each backslash and keeps empty names. "A\B" gives "A" and "B"; "" gives one empty
// name, which matches no node.
std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        names.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return names;
        }
        start = end + 1;
    }
}

}  // namespace

XMLTree::~XMLTree() {
    // Children are taken apart level by level instead of by recursion, for the same reason as above.
    std::vector<std::unique_ptr<XMLAbstractNode>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<XMLAbstractNode> node = std::move(pending.back());
        pending.pop_back();
        // A node that reports children is treated as an XMLTree. Its children are moved onto
        // pending before the node is destroyed, so no destructor is left with a subtree to take
        // apart by recursion.
        if (node->HasChildren()) {
            auto& grandchildren = static_cast<XMLTree*>(node.get())->children;
            for (auto& child : grandchildren) {
                pending.push_back(std::move(child));
            }
            grandchildren.clear();
        }
    }
}

void XMLTree::AddChild(XMLAbstractNode* node) {
    // The tree takes ownership of the raw pointer here and deletes the node with itself.
    children.emplace_back(node);
}

// The first child with that name wins, so later children with the same name cannot be reached.
XMLAbstractNode* XMLTree::GetChild(const std::string& name) const {
    for (const auto& child : children) {
        if (child->GetName() == name) {
            return child.get();
        }
    }
    return nullptr;
}

XMLReader::XMLReader(const std::string& path) {
    std::string text;
    // On a read failure root stays empty: Exists then answers false, and GetValue reports the
    // first name as not found.
    if (!read_text_file(path, text)) {
        fw_message("Error opening part description file");
        return;
    }
    Read(text);
}

std::unique_ptr<XMLReader> XMLReader::FromText(const std::string& text) {
    std::unique_ptr<XMLReader> reader(new XMLReader());
    reader->Read(text);
    return reader;
}

void XMLReader::Read(std::string text) {
    std::string joined;
    // Joining lines with a blank keeps a separator between a tag's name and attributes that sit on
    // different lines.
    for (const std::string& line : split_lines(text)) {
        joined += line;
        joined += ' ';
    }
    // Comments go first, so a '<' or '>' inside a comment is never taken for a tag.
    RemoveComments(joined);
    RemoveAttributes(joined);
    RemoveProlog(joined);
    root = std::make_unique<XMLTree>("root");
    Parse(joined, root.get());
}

bool XMLReader::Exists(const std::string& path) const {
    if (!root) {
        return false;
    }
    const std::vector<std::string> names = split_path(path);
    const XMLAbstractNode* current = root.get();
    for (size_t i = 0; i < names.size(); ++i) {
        // current is the root or a node that reported children, so the cast finds an XMLTree.
        const XMLAbstractNode* child = static_cast<const XMLTree*>(current)->GetChild(names[i]);
        if (!child) {
            return false;
        }
        // The last name may be an element with text or an element with children; both count as
        // existing.
        if (i + 1 == names.size()) {
            return true;
        }
        if (!child->HasChildren()) {
            return false;
        }
        current = child;
    }
    return false;
}

std::string XMLReader::GetValue(const std::string& path) const {
    const std::vector<std::string> names = split_path(path);
    // Without a root, the walk runs on an empty tree, so the missing name is still reported.
    const XMLTree empty("root");
    const XMLTree* current = root ? root.get() : &empty;
    for (size_t i = 0; i < names.size(); ++i) {
        const XMLAbstractNode* child = current->GetChild(names[i]);
        if (!child) {
            fw_message("Node '" + names[i] + "' not found!");
            return "";
        }
        const bool last = i + 1 == names.size();
        // The last name must be a text element. A fault returns "", the same as an empty element,
        // so Exists is the way to tell the two apart.
        if (last && child->HasChildren()) {
            fw_message("Node '" + names[i] + "' is not an element!");
            return "";
        }
        if (last) {
            return static_cast<const XMLNode*>(child)->GetValue();
        }
        if (!child->HasChildren()) {
            fw_message("Illegal path: (" + path + ")!");
            return "";
        }
        current = static_cast<const XMLTree*>(child);
    }
    return "";
}
