// Reader of the small XML subset of part-description files: nested elements with text in the
// innermost ones. Attributes, comments and the prolog are dropped; nothing is decoded.
#pragma once

#include <memory>
#include <string>
#include <vector>

class XMLAbstractNode {
  public:
    XMLAbstractNode(std::string name, bool has_children)
        : name(std::move(name)), has_children(has_children) {}
    virtual ~XMLAbstractNode() = default;
    XMLAbstractNode(const XMLAbstractNode&) = delete;
    XMLAbstractNode& operator=(const XMLAbstractNode&) = delete;

    const std::string& GetName() const { return name; }
    bool HasChildren() const { return has_children; }

  private:
    std::string name;
    bool has_children;
};

// A leaf: an element with text and no child elements.
class XMLNode : public XMLAbstractNode {
  public:
    XMLNode(std::string name, std::string value)
        : XMLAbstractNode(std::move(name), false), value(std::move(value)) {}
    const std::string& GetValue() const { return value; }

  private:
    std::string value;
};

// An element with child elements, in document order; owns them.
class XMLTree : public XMLAbstractNode {
  public:
    explicit XMLTree(std::string name) : XMLAbstractNode(std::move(name), true) {}
    ~XMLTree() override;

    // Appends `node` and takes ownership of it.
    void AddChild(XMLAbstractNode* node);
    bool HasChild(const std::string& name) const { return GetChild(name) != nullptr; }
    // The first child with exactly this name (case-sensitive), or null.
    XMLAbstractNode* GetChild(const std::string& name) const;

  private:
    std::vector<std::unique_ptr<XMLAbstractNode>> children;
};

class XMLReader {
  public:
    // Reads and parses the file; shows "Error opening part description file" when it cannot be
    // opened, and the parser's messages for faults in the text. Reading goes on after a fault.
    explicit XMLReader(const std::string& path);
    XMLReader(const XMLReader&) = delete;
    XMLReader& operator=(const XMLReader&) = delete;

    // Parses `text` as the content of a file (for callers that have it in memory).
    static std::unique_ptr<XMLReader> FromText(const std::string& text);

    bool IsOpen() const { return root != nullptr; }
    // True when the path (names separated by single backslashes, starting with the document's top
    // element) names a node, leaf or tree. Shows nothing.
    bool Exists(const std::string& path) const;
    // The value of the leaf the path names. Shows a message and gives "" when a name has no node,
    // the path ends at a tree or runs through a leaf.
    std::string GetValue(const std::string& path) const;

  private:
    XMLReader() = default;
    void Read(std::string text);

    std::unique_ptr<XMLTree> root;
};
