// Reading a bang and its argument text from a script or command line.
#include "host/bangs.h"

Bang ReadBang(const std::string& line, bool scriptLine, bool raw, const VariableLookup& lookup)
{
    std::size_t cut = std::string::npos;
    const std::string kept = raw ? line : CutComment(line, &cut);
    const std::string& read = scriptLine ? kept : line;
    Bang bang;
    const std::size_t blank = read.find(' ');
    bang.command = read.substr(0, blank);
    bang.written = blank == std::string::npos ? "" : read.substr(blank + 1);
    if (raw) {
        bang.arguments = bang.written;
        bang.expansion = Unexpanded(bang.written);
        return bang;
    }
    bang.expansion = ExpandVariables(bang.written, lookup);
    bang.arguments = bang.expansion.text;
    // Where the arguments begin in the line, for a ";" that the shell cuts
    // at (or, for a bang given on the command line, would cut at).
    const std::size_t argsStart = blank == std::string::npos ? line.size() : blank + 1;
    BangFinding finding;
    if (CheckCommentCut(line, argsStart, cut, finding)) {
        finding.at -= argsStart;
        bang.findings.push_back(finding);
    }
    return bang;
}
