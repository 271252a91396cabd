// Applies a unified diff to the text it was made from, checking every
// context and removed line on the way: an oracle for a diff's hunks that
// shares no code with the program that wrote them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// When error is set, after holds only the text built up to the failure, so read error first. hunks
// goes up as soon as a header parses, so it includes a hunk that then fails.
struct AppliedDiff {
    std::string after;
    std::string error;  // empty when the diff applied cleanly
    int hunks = 0;
};

// Walks before once with the cursor copied: lines ahead of a hunk are copied over, context lines
// are matched and copied, removed lines are matched and skipped, and added lines come from the
// diff alone.
inline AppliedDiff ApplyUnifiedDiff(const std::string& before, const std::string& diff)
{
    AppliedDiff result;
    std::vector<std::string> lines;  // of before, each with its LF, if any
    for (std::size_t pos = 0; pos < before.size();) {
        // Keeping the LF makes its absence part of the comparison: "a\nb" splits into "a\n" and
        // "b", and "b" does not equal "b\n".
        const std::size_t lf = before.find('\n', pos);
        const std::size_t end = lf == std::string::npos ? before.size() : lf + 1;
        lines.push_back(before.substr(pos, end - pos));
        pos = end;
    }
    // The diff's own lines, each without its LF.
    std::vector<std::string> rows;
    for (std::size_t pos = 0; pos < diff.size();) {
        std::size_t lf = diff.find('\n', pos);
        if (lf == std::string::npos) {
            result.error = "the diff does not end with an LF";
            return result;
        }
        rows.push_back(diff.substr(pos, lf - pos));
        pos = lf + 1;
    }
    if (rows.size() < 2 || rows[0].compare(0, 4, "--- ") != 0 || rows[1].compare(0, 4, "+++ ") != 0) {
        result.error = "no --- and +++ lines";
        return result;
    }
    std::size_t copied = 0;  // lines of before already dealt with
    std::size_t row = 2;
    while (row < rows.size()) {
        unsigned long oldStart = 0, oldCount = 0, newStart = 0, newCount = 0;
        char tail = 0;
        // sscanf does not report whether literals after its last conversion matched, so the final
        // "@" is read as a fifth value. Both counts must be written out: "@@ -1 +1 @@" is
        // rejected.
        if (std::sscanf(rows[row].c_str(), "@@ -%lu,%lu +%lu,%lu @%c", &oldStart, &oldCount, &newStart, &newCount,
                        &tail) != 5 ||
            tail != '@') {
            result.error = "bad hunk header: " + rows[row];
            return result;
        }
        ++result.hunks;
        ++row;
        // Starts count from 1, but with no old lines the start names the line to insert after:
        // "-3,2" gives index 2, "-3,0" gives 3 and "-0,0" gives 0. A start of 0 with a nonzero
        // count wraps to a huge number, which the range check below refuses.
        const std::size_t first = oldCount == 0 ? oldStart : oldStart - 1;
        if (first < copied || first > lines.size()) {
            result.error = "hunk out of order: " + rows[row - 1];
            return result;
        }
        for (; copied < first; ++copied) {
            result.after += lines[copied];
        }
        unsigned long oldSeen = 0, newSeen = 0;
        while (row < rows.size() && (oldSeen < oldCount || newSeen < newCount)) {
            const std::string& text = rows[row];
            // The marker speaks of the row before it, so it is looked up ahead and both rows are
            // consumed together at the end of the loop.
            const bool noNewline = row + 1 < rows.size() && rows[row + 1] == "\\ No newline at end of file";
            const std::string line = text.substr(text.empty() ? 0 : 1) + (noNewline ? "" : "\n");
            const char kind = text.empty() ? '?' : text[0];
            if (kind == ' ' || kind == '-') {
                if (copied >= lines.size() || lines[copied] != line) {
                    result.error = "line " + std::to_string(copied + 1) + " is not " + text;
                    return result;
                }
                ++copied;
                ++oldSeen;
            }
            if (kind == ' ' || kind == '+') {
                result.after += line;
                ++newSeen;
            }
            if (kind != ' ' && kind != '-' && kind != '+') {
                result.error = "bad line in a hunk: " + text;
                return result;
            }
            row += noNewline ? 2 : 1;
        }
        // Catches rows that ran out early, and also a side that overshot: a context line counts on
        // both sides even when only one still needed a line.
        if (oldSeen != oldCount || newSeen != newCount) {
            result.error = "hunk counts do not match its lines";
            return result;
        }
    }
    for (; copied < lines.size(); ++copied) {
        result.after += lines[copied];
    }
    return result;
}
