// The texts of the warnings the commands show. A warning names the file,
// gives the system's reason on a line of its own where there is one, and
// says what became of the file.
#pragma once

#include "platform/file_edit.h"

#include <string>

// Replace and Insert when no line matched; closing is the command's last
// line, such as "\n\nReplace canceled!". reason, when not empty, says why
// no line could match (the file could not be read, the search text is no
// pattern) on a line of its own before the closing line.
std::string NotFoundWarning(const std::string& searchText, const std::string& fileName, const std::string& reason,
                            const char* closing);

// Why a file could not be opened, in the words a warning gives.
std::string Reason(const EditError& error);

// The file was refused as it is, such as a UTF-16 file that is not whole.
std::string NotEditedWarning(const std::string& fileName, const std::string& reason);

// The run changed lines, and they could not be saved.
std::string NotSavedWarning(const std::string& fileName, const EditError& error);

// The new content was saved, but the system could not confirm it is on disk.
std::string UnconfirmedWarning(const std::string& fileName, const EditError& error);

// Another edit held the file for the whole wait.
std::string BusyWarning(const std::string& fileName, const EditError& error);

// A run that had to stop, such as for lack of memory; saved: whether the
// file already held the run's content by then.
std::string StoppedWarning(const std::string& fileName, const char* reason, bool saved);

// An earlier edit of the file was cut short and the file could not be put
// back from what was kept of it; it was left as it is.
std::string InterruptedWarning(const std::string& fileName, const EditError& error);

// Save-variable was given no name to look for.
std::string NoVariableNameWarning(const std::string& fileName);

// Append could not add its line.
std::string NotAppendedWarning(const std::string& fileName, const EditError& error);
