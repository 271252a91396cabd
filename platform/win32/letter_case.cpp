// The code page's own letters, as the system maps their case: each byte
// of a single-byte ANSI code page through CharLowerBuffA and
// CharUpperBuffA, once, into a table. A byte the system gives no other
// case, or a case of which the byte is neither, is no letter here.
#include "platform/letter_case.h"

#include <windows.h>

namespace letter_case {

namespace {

struct CaseTable {
    CasePair pairs[256];

    CaseTable()
    {
        CPINFO info = {};
        const bool singleByte = GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 1;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            CasePair pair{byte, byte};
            if (b >= 'A' && b <= 'Z') {
                pair.lower = static_cast<char>(b - 'A' + 'a');
            } else if (b >= 'a' && b <= 'z') {
                pair.upper = static_cast<char>(b - 'a' + 'A');
            } else if (b >= 0x80 && singleByte) {
                CharLowerBuffA(&pair.lower, 1);
                CharUpperBuffA(&pair.upper, 1);
                if (pair.lower != byte && pair.upper != byte) {
                    pair = CasePair{byte, byte};
                }
            }
            pairs[b] = pair;
        }
    }
};

} // namespace

CasePair CasesOf(char byte)
{
    static const CaseTable table;
    return table.pairs[static_cast<unsigned char>(byte)];
}

} // namespace letter_case
