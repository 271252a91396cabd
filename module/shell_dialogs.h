// What the commands need of the outside world, as the shell and Windows
// give it: message boxes with no owner window and the module's title, and
// the shell's own variable expansion.
#pragma once

#include "commands/commands.h"

class MessageBoxDialogs final : public Dialogs {
public:
    Answer Ask(const std::string& prompt) override;
    void Warn(const std::string& warning) override;
};

class HostVariables final : public ShellVariables {
public:
    std::string Expand(const std::string& text) override;
};
