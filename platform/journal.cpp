// The user's journal; what it holds and why it can be trusted is said in
// journal.h.
#include "platform/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fs = file_system;

namespace journal {

namespace {

constexpr char HEADER[] = "galdric journal 1\n";
constexpr std::size_t STATUS_AT = sizeof HEADER - 1;
constexpr char COPYING[] = "copying";
constexpr char STARTED[] = "started";
constexpr char SETTLED[] = "settled";
constexpr char OVERWRITE[] = "overwrite";
constexpr char APPEND[] = "append";
constexpr char NO_COPY[] = "-";
// Far beyond any record's length; what is longer is not a record.
constexpr std::size_t LONGEST_RECORD = 512;
constexpr std::size_t COPY_CHUNK = 1 << 20;
constexpr std::size_t RANDOM_BYTES = 8;

std::string KeyOf(const fs::Identity& identity)
{
    char key[40];
    std::snprintf(key, sizeof key, "%016llx-%016llx", static_cast<unsigned long long>(identity.volume),
                  static_cast<unsigned long long>(identity.file));
    return key;
}

std::string RecordName(const std::string& key)
{
    return key + ".record";
}

// "<key>-<16 lower hex>.copy", the only copy name a record may give.
bool IsCopyName(const std::string& name, const std::string& key)
{
    const std::string tail = ".copy";
    if (name.size() != key.size() + 1 + 2 * RANDOM_BYTES + tail.size() || name.compare(0, key.size(), key) != 0 ||
        name[key.size()] != '-' || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string random = name.substr(key.size() + 1, 2 * RANDOM_BYTES);
    return random.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool Fail(EditError& error, EditFailure failure, std::string reason)
{
    error.failure = failure;
    error.reason = std::move(reason);
    return false;
}

std::string Refused(const std::string& path, const std::string& why)
{
    const std::string needs = "The file can only be saved by overwriting it in place, which needs a copy of its former "
                              "content kept meanwhile in Galdric's private folder";
    if (path.empty()) {
        return needs + ", and there is none: " + why;
    }
    return needs + "\n\n" + path + "\n\nand that folder can't be used: " + why;
}

// An entry of the journal that is what this program makes: see journal.h.
bool Trusted(const fs::Facts& facts)
{
    return facts.regular && !facts.link && facts.links == 1 && facts.ownedByUser && facts.privateMode;
}

struct Record {
    std::string status;
    std::string kind;
    fs::Identity identity;
    std::uint64_t former = 0;
    std::uint64_t intended = 0;
    std::string copy;
};

bool ParseNumber(const char*& at, std::uint64_t& number)
{
    if (*at < '0' || *at > '9') {
        return false;
    }
    char* end = nullptr;
    number = std::strtoull(at, &end, 10);
    if (*end != ' ') {
        return false;
    }
    at = end + 1;
    return true;
}

bool ParseRecord(const std::string& text, const std::string& key, Record& record)
{
    if (text.compare(0, STATUS_AT, HEADER) != 0 || text.empty() || text.back() != '\n') {
        return false;
    }
    const std::string body = text.substr(STATUS_AT, text.size() - STATUS_AT - 1);
    if (body.find('\n') != std::string::npos) {
        return false;
    }
    const std::size_t space = body.find(' ');
    const std::size_t second = space == std::string::npos ? space : body.find(' ', space + 1);
    if (second == std::string::npos) {
        return false;
    }
    record.status = body.substr(0, space);
    record.kind = body.substr(space + 1, second - space - 1);
    const char* at = body.c_str() + second + 1;
    if (!ParseNumber(at, record.identity.volume) || !ParseNumber(at, record.identity.file) ||
        !ParseNumber(at, record.former) || !ParseNumber(at, record.intended)) {
        return false;
    }
    record.copy = at;
    if (record.status != COPYING && record.status != STARTED && record.status != SETTLED) {
        return false;
    }
    if (record.kind == APPEND) {
        return record.copy == NO_COPY && record.status != COPYING;
    }
    return record.kind == OVERWRITE && IsCopyName(record.copy, key);
}

bool ReadWhole(const fs::System& system, const fs::Handle& file, std::uint64_t size, std::string& text)
{
    text.resize(static_cast<std::size_t>(size));
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t got = 0;
        if (!system.ReadAt(file, at, &text[at], text.size() - at, got) || got == 0) {
            return false;
        }
        at += got;
    }
    return true;
}

// Left as it is: the user is told, and the copy (when there is one) stays.
void LeaveAsItIs(const fs::Folder& folder, const std::string& copy, EditError& error)
{
    error.interrupted = true;
    error.interruptedCopy = copy.empty() ? std::string() : fs::InFolder(folder, copy);
}

} // namespace

bool Open(const fs::System& system, fs::Folder& folder, std::string& refusal)
{
    std::string path;
    if (!system.JournalPath(path)) {
        refusal = Refused(std::string(), "no home folder is set.");
        return false;
    }
    fs::Facts facts;
    if (!system.OpenFolder(path, folder, facts)) {
        // The first use: made with every missing folder above it, each the
        // user's alone, as XDG base directories ask.
        for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos;
             at = path.find_first_of("/\\", at + 1)) {
            system.MakeFolder(path.substr(0, at));
        }
        if (system.MakeFolder(path) == fs::MakeResult::Failed || !system.OpenFolder(path, folder, facts)) {
            refusal = Refused(path, fs::LastErrorText() + ".");
            return false;
        }
    }
    const char* why = !facts.folder || facts.link ? "it is not a folder."
                      : !facts.ownedByUser        ? "another user owns it."
                      : facts.writableByOthers    ? "others may write to it."
                                                  : nullptr;
    if (why != nullptr) {
        folder = fs::Folder();
        refusal = Refused(path, why);
        return false;
    }
    return true;
}

Entry::Entry(const fs::System& system, const fs::Folder& folder, const fs::Identity& file)
    : system(system), folder(folder), identity(file), key(KeyOf(file))
{
}

bool Entry::WriteRecord(const char* status, const char* kind, std::uint64_t former, std::uint64_t intended)
{
    // A record that is still there was left by a run whose recovery did
    // not trust it; it is not overwritten, and this step is refused.
    if (!system.CreateNamed(folder, RecordName(key), record)) {
        return false;
    }
    recorded = true;
    char text[LONGEST_RECORD];
    const int length = std::snprintf(text, sizeof text, "%s%s %s %llu %llu %llu %llu %s\n", HEADER, status, kind,
                                     static_cast<unsigned long long>(identity.volume),
                                     static_cast<unsigned long long>(identity.file),
                                     static_cast<unsigned long long>(former),
                                     static_cast<unsigned long long>(intended),
                                     copyName.empty() ? NO_COPY : copyName.c_str());
    return length > 0 && static_cast<std::size_t>(length) < sizeof text &&
           system.WriteAll(record, text, static_cast<std::size_t>(length));
}

bool Entry::BeginCopy(std::uint64_t former, std::uint64_t intended)
{
    const std::string random = RandomHex(system);
    if (random.empty()) {
        return false;
    }
    copyName = key + "-" + random + ".copy";
    // The record first, so that a run killed while it makes the copy
    // leaves nothing that the next edit does not find.
    if (!WriteRecord(COPYING, OVERWRITE, former, intended)) {
        return false;
    }
    if (!system.CreateNamed(folder, copyName, copy)) {
        copyName.clear();
        return false;
    }
    return true;
}

bool Entry::MarkStarted()
{
    return system.WriteAt(record, STATUS_AT, STARTED, sizeof STARTED - 1) && system.Sync(record) &&
           system.SyncFolder(folder) != fs::SyncResult::Failed;
}

bool Entry::BeginAppend(std::uint64_t former, std::uint64_t intended)
{
    return WriteRecord(STARTED, APPEND, former, intended) && system.Sync(record) &&
           system.SyncFolder(folder) != fs::SyncResult::Failed;
}

bool Entry::End()
{
    // Settled first: a run killed while it removes the entries leaves a
    // record that says the file is as it should be, and the next edit
    // removes what is left of them without touching the file.
    if (recorded && (!system.WriteAt(record, STATUS_AT, SETTLED, sizeof SETTLED - 1))) {
        return false;
    }
    record.Close();
    copy.Close();
    if (!copyName.empty()) {
        system.RemoveNamed(folder, copyName);
        copyName.clear();
    }
    if (recorded) {
        system.RemoveNamed(folder, RecordName(key));
        recorded = false;
    }
    return true;
}

const fs::Handle& Entry::Copy() const
{
    return copy;
}

std::string Entry::CopyPath() const
{
    return fs::InFolder(folder, copyName);
}

std::string RandomHex(const fs::System& system)
{
    unsigned char random[RANDOM_BYTES];
    if (!system.Random(random, sizeof random)) {
        return std::string();
    }
    char hex[2 * RANDOM_BYTES + 1];
    for (std::size_t i = 0; i < RANDOM_BYTES; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", random[i]);
    }
    return hex;
}

bool CopyRange(const fs::System& system, const fs::Handle& from, const fs::Handle& to, std::uint64_t size)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, COPY_CHUNK)));
    for (std::uint64_t offset = 0; offset < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, buffer.size()));
        std::size_t got = 0;
        if (!system.ReadAt(from, offset, buffer.data(), want, got) || got == 0 ||
            !system.WriteAt(to, offset, buffer.data(), got)) {
            return false;
        }
        offset += got;
    }
    return true;
}

bool Recover(const fs::System& system, const fs::Folder& folder, const fs::Original& original, EditError& error)
{
    const std::string key = KeyOf(original.identity);
    const std::string recordName = RecordName(key);
    fs::Handle file;
    fs::Facts facts;
    if (!system.OpenEntry(folder, recordName, file, facts)) {
        // Nothing recorded, which is what nearly every edit finds. A name
        // that cannot be opened as a record (a link) is not one of ours.
        fs::Identity there;
        if (system.IdentityIn(folder, recordName, there)) {
            LeaveAsItIs(folder, recordName, error);
        }
        return true;
    }
    if (Trusted(facts) && facts.size == 0) {
        // Made, and cut short before it was written: the copy, named in
        // it, comes after it, and the file after both.
        file.Close();
        system.RemoveNamed(folder, recordName);
        return true;
    }
    std::string text;
    Record record;
    if (!Trusted(facts) || facts.size > LONGEST_RECORD || !ReadWhole(system, file, facts.size, text) ||
        !ParseRecord(text, key, record) || record.identity != original.identity) {
        // Not what this program writes: left where it is, and named, so
        // that the user can look at it.
        LeaveAsItIs(folder, recordName, error);
        return true;
    }
    file.Close();
    std::uint64_t size = 0;
    if (!system.SizeOf(original.file, size)) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    if (record.status == SETTLED) {
        // Done, and cut short only while its entries were removed.
        if (record.kind == OVERWRITE) {
            system.RemoveNamed(folder, record.copy);
        }
        system.RemoveNamed(folder, recordName);
        return true;
    }
    // An edit reads through a handle that may not write (file_system.h).
    fs::Handle writer;
    if (!system.OpenWriter(original, writer)) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    if (record.kind == APPEND) {
        // Cut short between the former and the intended length: the torn
        // tail goes. At either end the append had not begun or was done.
        if (size > record.former && size < record.intended) {
            if (!system.Truncate(writer, record.former) || !system.Sync(writer)) {
                return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
            }
        } else if (size != record.former && size != record.intended) {
            LeaveAsItIs(folder, std::string(), error);
        }
        system.RemoveNamed(folder, recordName);
        return true;
    }
    if (record.status == COPYING) {
        // The file had not been touched yet.
        system.RemoveNamed(folder, recordName);
        system.RemoveNamed(folder, record.copy);
        return true;
    }
    fs::Handle copy;
    fs::Facts copyFacts;
    const bool copyFits = system.OpenEntry(folder, record.copy, copy, copyFacts) && Trusted(copyFacts) &&
                          copyFacts.size == record.former;
    // An overwrite passes through lengths between the former and the
    // intended one only; any other length is someone else's change since.
    const bool sizeFits = size >= std::min(record.former, record.intended) &&
                          size <= std::max(record.former, record.intended);
    if (!copyFits || !sizeFits) {
        fs::Identity there;
        const bool copyThere = copy.Valid() || system.IdentityIn(folder, record.copy, there);
        LeaveAsItIs(folder, copyThere ? record.copy : std::string(), error);
        system.RemoveNamed(folder, recordName);
        return true;
    }
    // A torn overwrite becomes the former content, and so does a finished
    // one: either is what the run that was cut short may leave.
    if (!CopyRange(system, copy, writer, record.former) || !system.Truncate(writer, record.former) ||
        !system.Sync(writer)) {
        // Record and copy stay, for a later edit to try again.
        error.keptCopy = fs::InFolder(folder, record.copy);
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    copy.Close();
    system.RemoveNamed(folder, recordName);
    system.RemoveNamed(folder, record.copy);
    return true;
}

} // namespace journal
