/*
 * Reads a file whole, byte for byte, and splits or filters text by line.
 */
#include "TextFile.h"

#include <fstream>
#include <iterator>
#include <sstream>

std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A newline at the end adds no empty last line: "a\n\nb\n" gives "a", "" and "b". A carriage
// return stays on its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : Lines(text))
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}
