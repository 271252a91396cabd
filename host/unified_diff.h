// The difference between two versions of a file as a unified diff, the
// form `diff -u` prints and `patch` reads, so that a dry run can say what
// a bang would write.
#pragma once

#include <string>

// "--- label", "+++ label" and the hunks, with three lines of context,
// that turn before into after; empty when the two are equal. Lines end at
// LF; a CR stays in its line, byte for byte, and a last line without an LF
// is followed by "\ No newline at end of file".
//
// The lines that begin and end both versions alike are set aside first,
// so an edit of a few lines costs about the size of the file. What lies
// between is compared by Myers' shortest edit search, which is held to a
// bound of work; beyond it, those lines are shown as one hunk that removes
// all of them and adds the new ones: longer, but still exact.
std::string UnifiedDiff(const std::string& label, const std::string& before, const std::string& after);
