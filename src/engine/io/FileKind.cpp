/*
 * Turns the kind of file found at a path into the end of an error message, or an empty string for
 * a regular file.
 */
#include "engine/io/FileKind.h"

#include "engine/io/NativePath.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace velmora {

std::string notARegularFile(const std::string& path)
{
    std::error_code ec;
    const fs::file_status st = fs::status(nativePath(path), ec);
    switch (st.type()) {
    case fs::file_type::regular:
        return {};
    case fs::file_type::not_found:
        // writeTarget compares against this exact text to let missing files through.
        return "it does not exist";
    case fs::file_type::directory:
        return "it is a folder";
    case fs::file_type::block:
    case fs::file_type::character:
        return "it is a device";
    case fs::file_type::fifo:
        return "it is a FIFO";
    case fs::file_type::socket:
        return "it is a socket";
    default:
        // Reached, for example, when the status cannot be read.
        return ec ? ec.message() : "it is not a regular file";
    }
}

} // namespace velmora
