// Reading back what a program under test wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The whole text of a file, empty when there is none.
std::string FileText(const std::filesystem::path& path);
// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text);
// The text's lines that hold part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part);
