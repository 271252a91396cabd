// The user's journal; what it holds and why it can be trusted is said in
// journal.h.
#include "platform/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = file_system;

namespace journal {

namespace {

constexpr char HEADER[] = "galdric journal 2\n";
constexpr std::size_t STATUS_AT = sizeof HEADER - 1;
constexpr char COPYING[] = "copying";
constexpr char STARTED[] = "started";
constexpr char SETTLED[] = "settled";
constexpr char OVERWRITE[] = "overwrite";
constexpr char APPEND[] = "append";
constexpr char NO_COPY[] = "-";
// Far beyond the length of a record's first line; what is longer is not
// a record. A whole record holds 16 digits for each 4 KB of the file.
constexpr std::size_t LONGEST_LINE = 512;
constexpr std::uint64_t LONGEST_RECORD = std::uint64_t(1) << 31;
constexpr std::size_t COPY_CHUNK = 1 << 20;
constexpr std::size_t RANDOM_BYTES = 8;
constexpr std::size_t SUM_DIGITS = 16;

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
    std::uint64_t copySum = 0;
    std::string kind;
    fs::Identity identity;
    fs::Stamp stamp;
    std::uint64_t former = 0;
    std::uint64_t intended = 0;
    std::string copy;
    std::vector<std::uint64_t> sums;
};

std::string Hex(std::uint64_t value)
{
    char hex[SUM_DIGITS + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return hex;
}

bool ParseHex(const std::string& text, std::size_t at, std::uint64_t& value)
{
    if (text.size() < at + SUM_DIGITS) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + SUM_DIGITS; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return false;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

// How many block sums the bytes at offsets [from, to) have.
std::uint64_t SumCount(std::uint64_t from, std::uint64_t to)
{
    if (to <= from) {
        return 0;
    }
    return (to - 1) / SUM_BLOCK - from / SUM_BLOCK + 1;
}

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
    const std::size_t lineEnd = text.find('\n', STATUS_AT);
    if (lineEnd > LONGEST_LINE) {
        return false;
    }
    const std::string body = text.substr(STATUS_AT, lineEnd - STATUS_AT);
    const std::size_t space = body.find(' ');
    if (space == std::string::npos || !ParseHex(body, space + 1, record.copySum) ||
        body.compare(space + 1 + SUM_DIGITS, 1, " ") != 0) {
        return false;
    }
    const std::size_t kindAt = space + 2 + SUM_DIGITS;
    const std::size_t kindEnd = body.find(' ', kindAt);
    if (kindEnd == std::string::npos) {
        return false;
    }
    record.status = body.substr(0, space);
    record.kind = body.substr(kindAt, kindEnd - kindAt);
    const char* at = body.c_str() + kindEnd + 1;
    if (!ParseNumber(at, record.identity.volume) || !ParseNumber(at, record.identity.file) ||
        !ParseNumber(at, record.stamp.fileSystem) || !ParseNumber(at, record.stamp.generation) ||
        !ParseNumber(at, record.stamp.created) || !ParseNumber(at, record.stamp.changed) ||
        !ParseNumber(at, record.former) || !ParseNumber(at, record.intended)) {
        return false;
    }
    record.copy = at;
    const bool append = record.kind == APPEND;
    const std::uint64_t count = SumCount(append ? record.former : 0, record.intended);
    const std::string sums = text.substr(lineEnd + 1, text.size() - lineEnd - 2);
    if (count > sums.size() / SUM_DIGITS || sums.size() != count * SUM_DIGITS) {
        return false;
    }
    record.sums.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < record.sums.size(); ++i) {
        if (!ParseHex(sums, i * SUM_DIGITS, record.sums[i])) {
            return false;
        }
    }
    if (record.status != COPYING && record.status != STARTED && record.status != SETTLED) {
        return false;
    }
    if (append) {
        return record.copy == NO_COPY && record.status != COPYING && record.intended > record.former;
    }
    return record.kind == OVERWRITE && IsCopyName(record.copy, key);
}

// A file with another stamp is not the one the record was made for; its
// change time moves forward only.
bool SameFile(const fs::Stamp& now, const fs::Stamp& recorded)
{
    return now.fileSystem == recorded.fileSystem && now.generation == recorded.generation &&
           now.created == recorded.created && now.changed >= recorded.changed;
}

// Reads exactly size bytes at offset.
bool ReadExact(const fs::System& system, const fs::Handle& file, std::uint64_t offset, char* buffer,
               std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        std::size_t got = 0;
        if (!system.ReadAt(file, offset + at, buffer + at, size - at, got) || got == 0) {
            return false;
        }
        at += got;
    }
    return true;
}

enum class Verdict { Ours, Changed, Failed };

// Whether the file (size bytes) holds nothing but what the recorded
// overwrite may have left of the copy's content and the new one; Changed
// as well when the copy is not what the record says. A longer new content
// gives the file its length first (file_edit.cpp), so the former content
// is followed by zeros up to that length until the new bytes reach there.
Verdict TornByOverwrite(const fs::System& system, const fs::Handle& file, std::uint64_t size,
                        const fs::Handle& copy, const Record& record)
{
    const std::uint64_t former = record.former;
    const std::uint64_t intended = record.intended;
    const std::uint64_t longer = std::max(former, intended);
    Sum copySum;
    BlockSums fileSums(0);
    // From formerFrom on, the file is the former content (and its zeros);
    // up to newUpTo, the new one.
    std::uint64_t formerFrom = size > longer ? size : 0;
    std::vector<char> ours(COPY_CHUNK);
    std::vector<char> kept(COPY_CHUNK);
    const auto within = [](std::uint64_t end, std::uint64_t offset) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(end > offset ? end - offset : 0, COPY_CHUNK));
    };
    for (std::uint64_t offset = 0; offset < std::max(size, former); offset += COPY_CHUNK) {
        const std::size_t inFile = within(size, offset);
        const std::size_t inCopy = within(former, offset);
        const std::size_t compared = std::min(inFile, within(longer, offset));
        if (!ReadExact(system, file, offset, ours.data(), inFile) ||
            !ReadExact(system, copy, offset, kept.data(), inCopy)) {
            return Verdict::Failed;
        }
        copySum.Add(kept.data(), inCopy);
        std::fill(kept.begin() + static_cast<std::ptrdiff_t>(inCopy), kept.end(), '\0');
        fileSums.Add(ours.data(), std::min(inFile, within(intended, offset)));
        if (size <= longer && std::memcmp(ours.data(), kept.data(), compared) != 0) {
            std::size_t last = compared;
            while (ours[last - 1] == kept[last - 1]) {
                --last;
            }
            formerFrom = offset + last;
        }
    }
    if (copySum.Value() != record.copySum) {
        return Verdict::Changed;
    }
    const std::vector<std::uint64_t> found = fileSums.Done();
    std::uint64_t newUpTo = 0;
    for (std::size_t i = 0; i < found.size() && i < record.sums.size() && found[i] == record.sums[i]; ++i) {
        newUpTo = std::min<std::uint64_t>({(i + 1) * SUM_BLOCK, intended, size});
    }
    // Cut after cut bytes of the new content: at the longer length, or at
    // the former one before anything was written, or at the new one once
    // the file was cut to it.
    const auto leftAt = [&](std::uint64_t cut) {
        return cut >= formerFrom && cut <= newUpTo &&
               (size == longer || (cut == 0 && size == former) || (cut == intended && size == intended));
    };
    const std::uint64_t page = (formerFrom + SUM_BLOCK - 1) / SUM_BLOCK * SUM_BLOCK;
    return leftAt(page) || leftAt(intended) ? Verdict::Ours : Verdict::Changed;
}

// Whether the bytes at [from, to) of the file are the first ones of the
// recorded append, cut at a point where a write can be cut.
Verdict TornByAppend(const fs::System& system, const fs::Handle& file, std::uint64_t to, const Record& record)
{
    if (to % SUM_BLOCK != 0) {
        return Verdict::Changed;
    }
    std::vector<std::uint64_t> found;
    if (!SumsOf(system, file, record.former, to - record.former, found)) {
        return Verdict::Failed;
    }
    return std::equal(found.begin(), found.end(), record.sums.begin()) ? Verdict::Ours : Verdict::Changed;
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
        refusal = path.empty() ? Refused(path, "no home folder is set.")
                               : Refused(path, "a folder on its path is another user's, or others may write to it.");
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

namespace {

constexpr std::uint64_t MULTIPLIER = 0x9e3779b97f4a7c15ull;

std::uint64_t Mix(std::uint64_t sum, std::uint64_t word)
{
    const std::uint64_t mixed = sum ^ word;
    return ((mixed << 29) | (mixed >> 35)) * MULTIPLIER;
}

} // namespace

void Sum::Add(const char* data, std::size_t size)
{
    length += size;
    if (pendingBytes != 0) {
        const std::size_t take = std::min(size, sizeof pending - pendingBytes);
        std::memcpy(pending + pendingBytes, data, take);
        pendingBytes += take;
        data += take;
        size -= take;
        if (pendingBytes < sizeof pending) {
            return;
        }
        std::uint64_t word;
        std::memcpy(&word, pending, sizeof word);
        value = Mix(value, word);
        pendingBytes = 0;
    }
    for (; size >= sizeof pending; data += sizeof pending, size -= sizeof pending) {
        std::uint64_t word;
        std::memcpy(&word, data, sizeof word);
        value = Mix(value, word);
    }
    std::memcpy(pending, data, size);
    pendingBytes = size;
}

std::uint64_t Sum::Value() const
{
    char last[sizeof pending] = {};
    std::memcpy(last, pending, pendingBytes);
    std::uint64_t word;
    std::memcpy(&word, last, sizeof word);
    std::uint64_t sum = Mix(Mix(value, word), length);
    sum ^= sum >> 31;
    sum *= MULTIPLIER;
    return sum ^ (sum >> 29);
}

void BlockSums::Add(const char* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, SUM_BLOCK - at % SUM_BLOCK));
        current.Add(data, take);
        open = true;
        data += take;
        size -= take;
        at += take;
        if (at % SUM_BLOCK == 0) {
            sums.push_back(current.Value());
            current = Sum();
            open = false;
        }
    }
}

std::vector<std::uint64_t> BlockSums::Done()
{
    if (open) {
        sums.push_back(current.Value());
        current = Sum();
        open = false;
    }
    return std::move(sums);
}

bool SumsOf(const fs::System& system, const fs::Handle& file, std::uint64_t at, std::uint64_t size,
            std::vector<std::uint64_t>& sums)
{
    BlockSums blocks(at);
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, COPY_CHUNK)));
    for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, buffer.size()));
        if (!ReadExact(system, file, at + offset, buffer.data(), want)) {
            return false;
        }
        blocks.Add(buffer.data(), want);
    }
    sums = blocks.Done();
    return true;
}

Entry::Entry(const fs::System& system, const fs::Folder& folder, const fs::Identity& file)
    : system(system), folder(folder), identity(file), key(KeyOf(file))
{
}

bool Entry::WriteRecord(const char* status, const char* kind, std::uint64_t former, std::uint64_t intended,
                        const fs::Stamp& stamp, const std::vector<std::uint64_t>& sums)
{
    // A record that is still there was left by a run whose recovery did
    // not trust it; it is not overwritten, and this step is refused.
    if (!system.CreateNamed(folder, RecordName(key), record)) {
        return false;
    }
    recorded = true;
    char line[LONGEST_LINE];
    const int length = std::snprintf(
        line, sizeof line, "%s%s %s %s %llu %llu %llu %llu %llu %llu %llu %llu %s\n", HEADER, status,
        Hex(0).c_str(), kind, static_cast<unsigned long long>(identity.volume),
        static_cast<unsigned long long>(identity.file), static_cast<unsigned long long>(stamp.fileSystem),
        static_cast<unsigned long long>(stamp.generation), static_cast<unsigned long long>(stamp.created),
        static_cast<unsigned long long>(stamp.changed), static_cast<unsigned long long>(former),
        static_cast<unsigned long long>(intended), copyName.empty() ? NO_COPY : copyName.c_str());
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof line) {
        return false;
    }
    std::string text(line, static_cast<std::size_t>(length));
    text.reserve(text.size() + sums.size() * SUM_DIGITS + 1);
    for (const std::uint64_t sum : sums) {
        text += Hex(sum);
    }
    text += '\n';
    return system.WriteAll(record, text.data(), text.size());
}

bool Entry::BeginCopy(std::uint64_t former, std::uint64_t intended, const fs::Stamp& stamp,
                      const std::vector<std::uint64_t>& sums)
{
    const std::string random = RandomHex(system);
    if (random.empty()) {
        return false;
    }
    copyName = key + "-" + random + ".copy";
    // The record first, so that a run killed while it makes the copy
    // leaves nothing that the next edit does not find.
    if (!WriteRecord(COPYING, OVERWRITE, former, intended, stamp, sums)) {
        return false;
    }
    if (!system.CreateNamed(folder, copyName, copy)) {
        copyName.clear();
        return false;
    }
    return true;
}

bool Entry::MarkStarted(std::uint64_t copySum)
{
    // The status and the copy's sum stand side by side in the record's
    // first page: one write, which a kill does not divide.
    const std::string started = std::string(STARTED) + " " + Hex(copySum);
    return system.WriteAt(record, STATUS_AT, started.data(), started.size()) && system.Sync(record) &&
           system.SyncFolder(folder) != fs::SyncResult::Failed;
}

bool Entry::BeginAppend(std::uint64_t former, std::uint64_t intended, const fs::Stamp& stamp,
                        const std::vector<std::uint64_t>& sums)
{
    return WriteRecord(STARTED, APPEND, former, intended, stamp, sums) && system.Sync(record) &&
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

bool CopyRange(const fs::System& system, const fs::Handle& from, const fs::Handle& to, std::uint64_t size, Sum* sum)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, COPY_CHUNK)));
    for (std::uint64_t offset = 0; offset < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, buffer.size()));
        std::size_t got = 0;
        if (!system.ReadAt(from, offset, buffer.data(), want, got) || got == 0 ||
            !system.WriteAt(to, offset, buffer.data(), got)) {
            return false;
        }
        if (sum != nullptr) {
            sum->Add(buffer.data(), got);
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
    const bool overwrite = record.kind == OVERWRITE;
    if (record.status == SETTLED || record.status == COPYING) {
        // Done, and cut short only while its entries were removed; or the
        // copy was still being made, and the file not touched yet.
        if (overwrite) {
            system.RemoveNamed(folder, record.copy);
        }
        system.RemoveNamed(folder, recordName);
        return true;
    }
    fs::Stamp stamp;
    if (!system.StampOf(original.file, stamp)) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    if (!SameFile(stamp, record.stamp)) {
        // The record's file is gone, and this one has its numbers now: the
        // record is settled, never applied to another file.
        if (overwrite) {
            system.RemoveNamed(folder, record.copy);
        }
        system.RemoveNamed(folder, recordName);
        return true;
    }
    Verdict verdict = Verdict::Changed;
    fs::Handle copy;
    bool copyThere = false;
    if (!overwrite) {
        // At either end the append had not begun or was done; between them
        // only its own first bytes may stand there.
        if (size == record.former || size == record.intended) {
            system.RemoveNamed(folder, recordName);
            return true;
        }
        if (size > record.former && size < record.intended) {
            verdict = TornByAppend(system, original.file, size, record);
        }
    } else {
        fs::Facts copyFacts;
        copyThere = system.OpenEntry(folder, record.copy, copy, copyFacts);
        fs::Identity there;
        copyThere = copyThere || system.IdentityIn(folder, record.copy, there);
        if (copy.Valid() && Trusted(copyFacts) && copyFacts.size == record.former) {
            verdict = TornByOverwrite(system, original.file, size, copy, record);
        }
    }
    if (verdict == Verdict::Failed) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    if (verdict == Verdict::Changed) {
        // Another program changed the file since: it is left as that
        // program made it, and the user is told where the copy is.
        LeaveAsItIs(folder, copyThere ? record.copy : std::string(), error);
        system.RemoveNamed(folder, recordName);
        return true;
    }
    // An edit reads through a handle that may not write (file_system.h).
    fs::Handle writer;
    if (!system.OpenWriter(original, writer)) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    // A torn overwrite becomes the former content, and so does a finished
    // one: either is what the run that was cut short may leave. A torn
    // append loses its torn tail.
    if ((overwrite && !CopyRange(system, copy, writer, record.former)) || !system.Truncate(writer, record.former) ||
        !system.Sync(writer)) {
        // Record and copy stay, for a later edit to try again.
        if (overwrite) {
            error.keptCopy = fs::InFolder(folder, record.copy);
        }
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    copy.Close();
    system.RemoveNamed(folder, recordName);
    if (overwrite) {
        system.RemoveNamed(folder, record.copy);
    }
    return true;
}

} // namespace journal
