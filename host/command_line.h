// What galdric and galdric-check share of reading a command line and
// ending a run: options read alike, usage errors told alike, and a run
// whose output could not be written in full failing alike.
#pragma once

#include <string>

constexpr int EXIT_USAGE = 2;

// Reads the options of a command line, from a given word up to the first
// word that is none, or up to "--"; "--name=value" gives an option and its
// value in one word.
class OptionReader {
public:
    OptionReader(int argc, char** argv, int first) : argc(argc), argv(argv), next(first) {}

    // The next option; false at the first word that is not one.
    bool Next(std::string& option);

    // The value of the option just read: after its "=", else the next
    // word. False when there is none.
    bool Value(std::string& out);

    bool HasInlineValue() const { return inlineValue; }

    // The first word after the options.
    int Position() const { return next; }

private:
    const int argc;
    char** const argv;
    int next;
    bool inlineValue = false;
    std::string value;
};

// --set NAME[=VALUE]; false when the name is missing.
bool SplitSetting(const std::string& operand, std::string& name, std::string& value, bool& hasValue);

// Tells the mistake and where help is; returns EXIT_USAGE.
int UsageError(const char* program, const std::string& message);

// A closed pipe on standard output fails the write instead of ending the
// program without a word, so that Finished can say so.
void KeepRunningOnAClosedPipe();

// A run whose output did not reach standard output in full failed, whatever
// it did besides: a script reading that output would read too little.
int Finished(const char* program, int status);
