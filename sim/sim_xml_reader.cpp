/*
 * Parses the PC's XML bodies by recursive descent, with one Reader walking a string_view through a
 * single cursor, pos_. Document skips the declaration and comments, reads exactly one root through
 * Element, and then demands that nothing but such extras follows it. Element reads the tag name,
 * skips attributes, and then gathers text, comments and child elements until the matching end tag.
 * count_ is shared by every level of the recursion, so the element limit applies to the whole
 * document. Lookups on the result take the first child of a name by linear search.
 */
#include "sim/sim_xml_reader.h"

#include <cctype>

namespace solvikar {

// The returned pointer points into `children` and stays valid only while that vector is not
// changed.
const SimXmlElement* SimXmlElement::Child(std::string_view childName) const {
    for (const auto& child : children) {
        if (child.name == childName) return &child;
    }
    return nullptr;
}

std::optional<std::string> SimXmlElement::ChildText(std::string_view childName) const {
    const SimXmlElement* child = Child(childName);
    if (child == nullptr) return std::nullopt;
    return child->text;
}

namespace {

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<SimXmlElement> Document() {
        SkipMisc();
        SimXmlElement root;
        if (!Element(root, 0)) return std::nullopt;
        SkipMisc();
        // Anything after the root other than blanks, comments or a declaration refuses the
        // document, so "<a/><b/>" gives nullopt.
        if (pos_ != text_.size()) return std::nullopt;
        return root;
    }

private:
    static bool IsNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' ||
               c == ':';
    }

    void SkipSpace() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }

    // Blanks, the XML declaration and comments around the root.
    void SkipMisc() {
        for (;;) {
            SkipSpace();
            if (text_.compare(pos_, 2, "<?") == 0) {
                size_t end = text_.find("?>", pos_);
                // An unterminated "<?" is left in place, so Element then fails on it because '?'
                // is not a name character.
                if (end == std::string_view::npos) return;
                pos_ = end + 2;
            } else if (text_.compare(pos_, 4, "<!--") == 0) {
                size_t end = text_.find("-->", pos_);
                if (end == std::string_view::npos) return;
                pos_ = end + 3;
            } else {
                return;
            }
        }
    }

    bool Name(std::string& out) {
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        if (pos_ == start) return false;
        out.assign(text_.substr(start, pos_ - start));
        return true;
    }

    bool Element(SimXmlElement& element, size_t depth) {
        // The root has depth 0, so at most 16 levels nest. count_ counts every element begun
        // anywhere, so 2001 flat siblings are refused too.
        if (depth >= SimXmlReader::kMaxDepth || ++count_ > SimXmlReader::kMaxElements) return false;
        if (pos_ >= text_.size() || text_[pos_] != '<') return false;
        ++pos_;
        if (!Name(element.name)) return false;
        // Attributes are not part of the camera's vocabulary; skip them.
        size_t close = text_.find('>', pos_);
        if (close == std::string_view::npos) return false;
        // The `close > pos_` test needs a character between the name and '>': "<a/>" is empty,
        // while "<a>" has close == pos_ and gets a body.
        bool empty = close > pos_ && text_[close - 1] == '/';
        pos_ = close + 1;
        if (empty) return true;
        for (;;) {
            size_t lt = text_.find('<', pos_);
            if (lt == std::string_view::npos) return false;
            // Text is appended around children and comments, so "<a>x<b/>y</a>" gives a the text
            // "xy", kept raw without entity decoding.
            element.text.append(text_.substr(pos_, lt - pos_));
            pos_ = lt;
            if (text_.compare(pos_, 4, "<!--") == 0) {
                size_t end = text_.find("-->", pos_);
                if (end == std::string_view::npos) return false;
                pos_ = end + 3;
                continue;
            }
            if (text_.compare(pos_, 2, "</") == 0) {
                pos_ += 2;
                std::string endName;
                if (!Name(endName) || endName != element.name) return false;
                // Blanks are allowed before the closing '>', as in "</a >", but the end name must
                // equal the start name exactly.
                SkipSpace();
                if (pos_ >= text_.size() || text_[pos_] != '>') return false;
                ++pos_;
                return true;
            }
            SimXmlElement child;
            if (!Element(child, depth + 1)) return false;
            element.children.push_back(std::move(child));
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
    size_t count_ = 0;
};

}  // namespace

std::optional<SimXmlElement> SimXmlReader::Parse(std::string_view text) {
    return Reader(text).Document();
}

}  // namespace solvikar
