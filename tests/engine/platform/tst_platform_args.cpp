// The program's arguments reach it as UTF-8, whatever the platform's own
// encoding of a command line (Windows: the ANSI code page for argv).

#include "Check.h"

#include "engine/io/NativePath.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // As CMakeLists.txt passes them.
    const std::vector<std::string> expected = {"Кириллица", "Ελληνικά", "中文", "𝔘😀", "a b", "C:\\x\\"};
    const std::vector<std::string> args = velmora::utf8Arguments(argc, argv);
    CHECK_EQ(args.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size() && i + 1 < args.size(); ++i)
        CHECK_EQ(args[i + 1], expected[i]);
    return platformtest::failures();
}
