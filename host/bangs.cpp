// Reading a bang and its argument text from a script or command line.
#include "host/bangs.h"

#include <utility>

Bang ReadBang(std::string line, bool scriptLine, bool raw, const VariableLookup& lookup)
{
    std::size_t cut = std::string::npos;
    const std::size_t kept = raw ? line.size() : KeptLength(line, &cut);
    // A script line is read up to its comment; a command line whole.
    const std::size_t readSize = scriptLine ? kept : line.size();
    std::size_t blank = line.find(' ');
    if (blank >= readSize) {
        blank = std::string::npos;
    }
    Bang bang;
    bang.command = line.substr(0, blank == std::string::npos ? readSize : blank);
    // Where the arguments begin in the line, for a ";" that the shell cuts
    // at (or, for a bang given on the command line, would cut at).
    const std::size_t argsStart = blank == std::string::npos ? line.size() : blank + 1;
    BangFinding finding;
    const bool cutFound = !raw && CheckCommentCut(line, argsStart, cut, finding);
    if (blank != std::string::npos) {
        // The argument text is the line itself, cut in place: a long
        // argument is not held twice while it is read.
        line.resize(readSize);
        line.erase(0, blank + 1);
        bang.written = std::move(line);
    }
    if (raw) {
        bang.expansion = Unexpanded(bang.written);
        bang.arguments = bang.written;
        return bang;
    }
    bang.expansion = ExpandVariables(bang.written, lookup);
    bang.arguments = bang.expansion.text;
    if (cutFound) {
        finding.at -= argsStart;
        bang.findings.push_back(finding);
    }
    return bang;
}
