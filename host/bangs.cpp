#include "host/bangs.h"

#include <cctype>
#include <cstring>

namespace {

struct KnownBang {
    const char* name;
    BangKind kind;
};

const KnownBang KNOWN_BANGS[] = {
    {"!GaldAppend", BangKind::Append},
    {"!GaldInsertAfter", BangKind::InsertAfter},
    {"!GaldInsertBefore", BangKind::InsertBefore},
    {"!GaldDelete", BangKind::Delete},
    {"!GaldDeleteAll", BangKind::DeleteAll},
    {"!GaldReplace", BangKind::Replace},
    {"!GaldReplaceAll", BangKind::ReplaceAll},
    {"!GaldSaveEvar", BangKind::SaveVariable},
    {"!GaldToggleNoEscape", BangKind::ToggleNoEscape},
};

bool EqualIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

BangKind KindOf(const std::string& command)
{
    for (const KnownBang& bang : KNOWN_BANGS) {
        if (EqualIgnoringCase(command, bang.name)) {
            return bang.kind;
        }
    }
    return BangKind::Unknown;
}
