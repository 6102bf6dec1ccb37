#pragma once

#include <string>

namespace velmora {

// Why path is no regular file to read or replace, as a message ends: "it does
// not exist", "it is a folder", "it is a device", "it is a FIFO", "it is a
// socket"; empty for a regular file. Links are followed. Checked before
// opening, since opening a FIFO blocks until a writer or reader comes.
std::string notARegularFile(const std::string& path);

} // namespace velmora
