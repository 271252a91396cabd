// Latin-1's letters: its upper-case block 0xC0-0xDE pairs with 0xE0-0xFE,
// 32 bytes on; 0xD7 and 0xF7 (the multiplication and division signs) sit
// in the two blocks but are no letters. The sharp s (0xDF), y with
// diaeresis (0xFF) and the micro sign (0xB5) have no other case in
// Latin-1.
#include "platform/letter_case.h"

namespace letter_case {

namespace {

constexpr unsigned char UPPER_FIRST = 0xC0;
constexpr unsigned char UPPER_LAST = 0xDE;
constexpr unsigned char NO_LETTER = 0xD7;
constexpr unsigned char CASE_DISTANCE = 0x20;

bool Upper(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= UPPER_FIRST && b <= UPPER_LAST && b != NO_LETTER);
}

} // namespace

CasePair CasesOf(char byte)
{
    const unsigned char b = static_cast<unsigned char>(byte);
    if (Upper(b)) {
        return CasePair{static_cast<char>(b + CASE_DISTANCE), byte};
    }
    if (b >= CASE_DISTANCE && Upper(static_cast<unsigned char>(b - CASE_DISTANCE))) {
        return CasePair{byte, static_cast<char>(b - CASE_DISTANCE)};
    }
    return CasePair{byte, byte};
}

} // namespace letter_case
