#pragma once

// The subcommands beside the analysis, and what they share with it (main.cpp).

#include <CLI/CLI.hpp>

#include <atomic>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::cli {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// A command line the options parse but the command cannot take.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Says what was wrong with the command line, then how to use the command.
inline int usageFailure(const std::exception& e, const char* usage)
{
    std::cerr << "velmora-cli: " << e.what() << "\n" << usage;
    return kExitUsage;
}

// PATH arguments as the analysis takes them: .txt files, folders walked, no
// duplicates, natural order.
std::vector<std::string> collectFiles(const std::vector<std::string>& args);
// The arguments after the program's or subcommand's name, bound to the
// options of app the way the analysis binds them.
std::vector<std::string> bindValues(const CLI::App& app, int argc, char** argv);
// Ctrl-C stores 0 in *flag (nullptr: the default action again).
void watchInterrupt(std::atomic<int>* flag);
bool interrupted();

// velmora-cli count ... and velmora-cli merge ...; argv[0] is the subcommand.
int runCount(int argc, char** argv);
int runMerge(int argc, char** argv);

} // namespace velmora::cli
