// quorvane: the library's UV tile split, its face report and name cleaning from the command line.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "cut_command.h"
#include "quorvane/names.h"
#include "quorvane/version.h"
#include "report_command.h"
#include "sentences.h"
#include "split_command.h"
#include "terminal.h"

// Turns the command line into one Command and runs that command's action. Split, cut, and tiles
// and check (which share one runner) return their runner's exit code; the cleaned name, the
// version and help are printed to standard output. A usage error goes to standard error with a
// hint to ask for help, and exits with exitUsage. Any exception thrown while parsing or running
// ends with its message and exitFailure, as does the last return, which is reached only if action
// holds none of the listed values.
int main(int argc, char** argv) {
    using namespace quorvane::cli;
    ignoreBrokenPipes();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        const Command command = parseCommandLine(arguments);
        switch (command.action) {
        case Action::Split:
            return runSplit(command);
        case Action::Tiles:
        case Action::Check:
            return runReport(command);
        case Action::Cut:
            return runCut(command);
        case Action::CleanName:
            std::cout << quorvane::cleanedLayerName(command.name) << '\n';
            return exitSuccess;
        case Action::Version:
            std::cout << "quorvane " QUORVANE_VERSION_STRING "\n";
            return exitSuccess;
        case Action::Help:
            std::cout << command.text;
            return exitSuccess;
        case Action::UsageError:
            std::cerr << "quorvane: " << command.text << "\nRun 'quorvane --help' for the commands, or "
                         "'quorvane COMMAND --help' for one.\n";
            return exitUsage;
        }
    } catch (const std::exception& error) {
        std::cerr << "quorvane: " << error.what() << '\n';
        return exitFailure;
    } catch (...) {
        std::cerr << "quorvane: unexpected failure\n";
        return exitFailure;
    }
    return exitFailure;
}
