// What tests read back from files a program wrote.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dravo::test {

// The lines of a text file, without their line ends; none when it cannot be read.
inline std::vector<std::string> FileLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The permission bits of `path` itself (a link is not followed); 0 when it is not there.
inline unsigned FileMode(const std::filesystem::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777u : 0u;
}

} // namespace dravo::test
