// The web page's files, built into the program from src/ui/page.
#pragma once

#include <cstddef>
#include <vector>

namespace ui {

struct PageFile {
    const char* path;  // "/index.html"
    const char* type;  // its content type
    const unsigned char* data;
    size_t size;
};

extern const std::vector<PageFile> kPageFiles;

}  // namespace ui
