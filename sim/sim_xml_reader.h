#pragma once
// Reads the small XML bodies the PC posts to the camera (remote actions, camera and
// cloud setup, station requests) into a tree. Values are kept as raw text, as the PC
// sends them without escaping. Bounded: deep or huge documents are refused.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvikar {

struct SimXmlElement {
    std::string name;
    std::string text;  // character data directly inside this element, raw
    std::vector<SimXmlElement> children;

    const SimXmlElement* Child(std::string_view childName) const;
    // Text of the first child of that name; nullopt when there is none.
    std::optional<std::string> ChildText(std::string_view childName) const;
};

class SimXmlReader {
public:
    static constexpr size_t kMaxDepth = 16;
    static constexpr size_t kMaxElements = 2000;

    // The root element, or nothing when the text is not one well-formed element.
    static std::optional<SimXmlElement> Parse(std::string_view text);
};

}  // namespace solvikar
