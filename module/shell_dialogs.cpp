// The commands' boxes and shell variables through MessageBoxA and VarExpansion.
#include "module/shell_dialogs.h"

#include "platform/lsapi.h"

namespace {

constexpr char TITLE[] = "User Confirmation";

} // namespace

Answer MessageBoxDialogs::Ask(const std::string& prompt)
{
    switch (MessageBoxA(nullptr, prompt.c_str(), TITLE, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND)) {
    case IDYES: return Answer::YES;
    case IDNO: return Answer::NO;
    default: return Answer::NONE;
    }
}

void MessageBoxDialogs::Warn(const std::string& warning)
{
    MessageBoxA(nullptr, warning.c_str(), TITLE, MB_ICONWARNING | MB_SETFOREGROUND);
}

std::string HostVariables::Expand(const std::string& text)
{
    std::string expanded(VAR_EXPANSION_SIZE, '\0');
    VarExpansion(&expanded[0], text.c_str());
    // Up to the NUL the host wrote; the string's own NUL past the buffer
    // stops the count should the host have written none.
    return expanded.c_str();
}
