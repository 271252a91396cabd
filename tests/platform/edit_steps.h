// Whole edits and appends told as one line of text, for the native tests
// and for the Windows check alike: "saved", or the failure and the
// system's reason ("NotSaved: No space left on device"), with
// " kept=<copy>" when a copy of the former content was kept, and
// " interrupted" (with "=<what the journal kept>") when an earlier edit
// was found cut short and the file left as it is.
#pragma once

#include "platform/file_edit.h"

#include <string>

inline std::string Describe(bool done, const EditError& error)
{
    std::string interrupted;
    if (error.interrupted) {
        interrupted = " interrupted" + (error.interruptedCopy.empty() ? "" : "=" + error.interruptedCopy);
    }
    if (done) {
        return "saved" + interrupted;
    }
    static const char* const NAMES[] = {"None",        "Unreadable", "Busy",    "Moved",         "NotSaved",
                                        "Unconfirmed", "HeldHere",   "Changed", "HeldForWriting"};
    std::string text = NAMES[static_cast<int>(error.failure)];
    if (!error.reason.empty()) {
        text += ": " + error.reason;
    }
    if (!error.keptCopy.empty()) {
        text += " kept=" + error.keptCopy;
    }
    return text + interrupted;
}

// One whole edit: opens path, reads it all into *read (when given), writes
// content and commits.
inline std::string EditWith(FileEdit& edit, const std::string& path, const std::string& content,
                            std::string* read = nullptr)
{
    if (!edit.Open(path.c_str())) {
        return Describe(false, edit.Error());
    }
    std::string got;
    char buffer[1 << 16];
    std::ptrdiff_t n;
    while ((n = edit.Read(buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    if (n < 0) {
        return Describe(false, edit.Error());
    }
    if (read != nullptr) {
        *read = got;
    }
    const bool done = edit.Write(content.data(), content.size()) && edit.Commit();
    return Describe(done, edit.Error());
}

inline std::string EditTo(const std::string& path, const std::string& content, std::string* read = nullptr,
                          unsigned lockWaitMs = EDIT_LOCK_WAIT_MS)
{
    FileEdit edit(lockWaitMs);
    return EditWith(edit, path, content, read);
}

inline std::string AppendTo(const std::string& path, const std::string& data, unsigned lockWaitMs = EDIT_LOCK_WAIT_MS)
{
    EditError error;
    const bool done = AppendToFile(path.c_str(), data.data(), data.size(), error, lockWaitMs);
    return Describe(done, error);
}
