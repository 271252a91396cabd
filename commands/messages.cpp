// The texts of the warnings and questions the commands show.
#include "commands/messages.h"

namespace {

// Starts with its own blank line, so it is joined straight onto a finished sentence. Several
// warnings share it, and it is true only where the file's content was not touched.
constexpr char LEFT_AS_IT_WAS[] = "\n\nThe file was left as it was.";

// What became of the file after a save that failed.
std::string Outcome(const EditError& error)
{
    // Tested before the kind of failure: once a copy was kept, the user must learn its path, even
    // if the failure is Changed.
    if (!error.keptCopy.empty()) {
        return "\n\nThe file may be damaged. Its former content is kept in\n\n" + error.keptCopy;
    }
    // The file now holds another program's content, so saying it was left as it was would mislead.
    if (error.failure == EditFailure::Changed) {
        return "\n\nThe file was left as that program left it.";
    }
    return LEFT_AS_IT_WAS;
}

} // namespace

// A cause that the user knows by name reads the same on every system
// (Windows' own words for a denied access are these); for any other the
// system's reason, or what the failure itself says when it gave none.
std::string Reason(const EditError& error)
{
    // The cause outranks the system's text: Denied gives "Access is denied." even when
    // error.reason is filled.
    switch (error.cause) {
    // An append creates a missing file, so only its folder can be missing.
    case EditCause::Missing:
        return error.failure == EditFailure::NotSaved ? "The file's folder does not exist." : "The file does not exist.";
    case EditCause::Denied: return "Access is denied.";
    case EditCause::NotRegular: return "It is not a regular file.";
    case EditCause::Locked: return "Another command is editing the file.";
    // Leaves only this switch; the reason and then the failure are tried below.
    case EditCause::Other: break;
    }
    if (!error.reason.empty()) {
        return error.reason;
    }
    // Reached only without a named cause and with an empty reason. The default keeps the result
    // from ever being empty, so callers can append it unchecked.
    switch (error.failure) {
    case EditFailure::Moved: return "The file was moved or replaced while the command ran.";
    case EditFailure::Changed: return "Another program changed the file while the command ran.";
    case EditFailure::HeldForWriting: return "Another program has the file open for writing.";
    case EditFailure::Busy: return "Another command kept the file busy.";
    case EditFailure::HeldHere: return "The file is being edited by a command that is waiting for an answer.";
    default: return "The system gave no reason.";
    }
}

std::string NotFoundWarning(const std::string& searchText, const std::string& fileName, const std::string& reason,
                            const char* closing)
{
    // An empty reason drops its blank line too. The parentheses are needed because + binds tighter
    // than ?:. closing is appended as it stands, so it brings its own line breaks and must not be
    // null.
    return "The given Search String\n\n" + searchText + "\n\nwasn't found in the file\n\n" + fileName +
           (reason.empty() ? "" : "\n\n" + reason) + closing;
}

std::string NotEditedWarning(const std::string& fileName, const std::string& reason)
{
    return "The file\n\n" + fileName + "\n\ncouldn't be edited:\n\n" + reason + LEFT_AS_IT_WAS;
}

std::string NotSavedWarning(const std::string& fileName, const EditError& error)
{
    // For example, Denied with no kept copy reads "Access is denied." and then "The file was left
    // as it was."
    return "The changes couldn't be saved to the file\n\n" + fileName + "\n\n" + Reason(error) + Outcome(error);
}

std::string NoVariableNameWarning(const std::string& fileName)
{
    return "The file\n\n" + fileName + "\n\nwasn't edited: no variable name was given." + LEFT_AS_IT_WAS;
}

std::string UnconfirmedWarning(const std::string& fileName, const EditError& error)
{
    // Outcome is not used here, since the new content is already in the file.
    return "The changes were saved to the file\n\n" + fileName +
           "\n\nbut the system couldn't confirm that they are on disk:\n\n" + Reason(error);
}

std::string BusyWarning(const std::string& fileName, const EditError& error)
{
    return "The file\n\n" + fileName + "\n\nis in use and couldn't be edited:\n\n" + Reason(error) + LEFT_AS_IT_WAS;
}

std::string InterruptedWarning(const std::string& fileName, const EditError& error)
{
    // An empty path means no copy exists to point the user to.
    const std::string kept = error.interruptedCopy.empty()
                                 ? std::string("\n\nNothing of its former content was kept.")
                                 : "\n\nWhat was kept of its former content is in\n\n" + error.interruptedCopy;
    return "An earlier edit of the file\n\n" + fileName +
           "\n\nwas cut short, and the file no longer matches what was kept to put it back. The file was left as "
           "it is." +
           kept;
}

std::string StoppedWarning(const std::string& fileName, const char* reason, bool saved)
{
    // Once saved, the closing sentence is dropped because it would be false.
    return "The command couldn't finish its work on the file\n\n" + fileName + "\n\n" + reason +
           (saved ? "" : LEFT_AS_IT_WAS);
}

std::string NotAppendedWarning(const std::string& fileName, const EditError& error)
{
    // A Missing cause with the failure NotSaved names the folder here, not the file.
    return "The line couldn't be added to the file\n\n" + fileName + "\n\n" + Reason(error) + Outcome(error);
}
