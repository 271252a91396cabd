// What galdric and galdric-check share of their command lines: reading options, usage errors, the end of a run.
#include "host/command_line.h"

#include <csignal>
#include <cstdio>

// Takes a command line apart word by word and settles how a run ends. OptionReader keeps its place
// in next: Next takes an option and splits off a value joined to it, then Value hands out that
// value or takes the following word, so Value belongs right after the Next that gave the option.
bool OptionReader::Next(std::string& option)
{
    if (next >= argc) {
        return false;
    }
    option = argv[next];
    if (option == "--") {
        ++next;
        return false;
    }
    if (option.size() < 2 || option[0] != '-') {
        return false;
    }
    ++next;
    inlineValue = false;
    // Long options alone split, at their first "=": "--set=A=B" gives "--set" with the value
    // "A=B".
    if (const std::size_t equals = option.find('='); option.compare(0, 2, "--") == 0 && equals != std::string::npos) {
        value = option.substr(equals + 1);
        option.resize(equals);
        inlineValue = true;
    }
    return true;
}

bool OptionReader::Value(std::string& out)
{
    if (!inlineValue) {
        if (next >= argc) {
            return false;
        }
        value = argv[next++];
    }
    out = value;
    return true;
}

bool SplitSetting(const std::string& operand, std::string& name, std::string& value, bool& hasValue)
{
    const std::size_t equals = operand.find('=');
    if (equals == 0 || operand.empty()) {
        return false;
    }
    name = operand.substr(0, equals);
    // Tells "A=", an empty value, from "A", no value.
    hasValue = equals != std::string::npos;
    value = hasValue ? operand.substr(equals + 1) : "";
    return true;
}

int UsageError(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n(see %s --help)\n", program, message.c_str(), program);
    return EXIT_USAGE;
}

void KeepRunningOnAClosedPipe()
{
#if defined(SIGPIPE)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

int Finished(const char* program, int status)
{
    // The flush brings out an error still waiting in the buffer; ferror remembers those of earlier
    // writes.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write to standard output\n", program);
        return EXIT_USAGE;
    }
    return status;
}
