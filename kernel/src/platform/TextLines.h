#pragma once

// Text files the seam keeps (profiles, the settings store, desktop entries) read as lines.

#include <string>
#include <vector>

namespace ZtPlatform {

// The lines of content cut at '\n' (the '\n' dropped, a '\r' before it kept); a final
// line without '\n' counts, an empty text has none.
inline std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace ZtPlatform
