// The Windows half of the file edit tests, run under wine against each
// build: what ReplaceFile keeps, the in-place overwrite of a hard-linked
// file, a file another process holds open, the lock, concurrent edits and
// appends from several processes, edits ended at random moments, and the
// journal (%LOCALAPPDATA%\Galdric, here a scratch folder of the check's
// own): what it puts back and what it refuses to trust. It starts copies of
// itself as those other processes. Prints one line per case and
// "N passed, M failed".
#include "platform/file_edit.h"
#include "platform/file_edit_testing.h"
#include "tests/platform/edit_steps.h"
#include "tests/platform/journal_records.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// OLD is 18 bytes and NEW 27, and their first lines differ. A comparison therefore tells the two
// apart both by content and by length.
const std::string OLD = "key=old\r\nother=1\r\n";
const std::string NEW = "key=new\r\nother=1\r\nadded=2\r\n";

// Binary mode keeps the "\r\n" pairs, which the cases compare byte for byte. A file that cannot be
// opened reads as empty, just as an empty file does, so a case that must tell the two apart asks
// for the attributes instead.
std::string ReadWhole(const std::string& path)
{
    std::string content;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            content.append(buffer, got);
        }
        std::fclose(file);
    }
    return content;
}

// Replaces whatever the file held, or creates it. A failure to open is not reported here: it shows
// up when a case compares the content. The helper also makes the empty ".ready" files by which a
// child process signals its parent.
void WriteWhole(const std::string& path, const std::string& content)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
    }
}

// The names come in the order in which the system lists them, folders included. A folder that does
// not exist yields an empty list, so a journal that was never created counts as one without
// entries.
std::vector<std::string> Names(const std::string& folder, const std::string& pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        // FindFirstFileA already delivers the first match, so the loop body has to run once before
        // FindNextFileA is asked for another.
        do {
            const std::string name = found.cFileName;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    return names;
}

// GetTempPathA ends its path with a backslash. It is taken off because the callers put one in
// front of each name they add.
std::string TemporaryFolder()
{
    char folder[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof folder, folder);
    std::string path(folder, length);
    if (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return path;
}

// The system's words for an error, as the edits report it.
std::string SystemText(DWORD error)
{
    char text[512] = {};
    // IGNORE_INSERTS leaves placeholders such as %1 in the text, for there are no arguments to
    // fill them with. System messages end in a line break, which the loop below removes together
    // with trailing spaces. An error without a message gives an empty string.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' ')) {
        --length;
    }
    return std::string(text, length);
}

unsigned long Links(const std::string& path)
{
    // No access rights are requested: that is enough to query the file's information and does not
    // clash with how others share the file. If the open fails, info stays zeroed and the count is
    // 0, which no case expects.
    HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    return info.nNumberOfLinks;
}

// Another process: this program again, in one of the roles below.
class Child {
public:
    // With a name in `ready`, the constructor returns once that file exists, so the caller knows
    // that the child has reached its holding or stalling point. It polls every 10 ms for about 10
    // seconds and then goes on regardless. With an empty name it returns as soon as the process is
    // created, which lets several children run at the same time.
    Child(const std::string& arguments, const std::string& ready)
    {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        // The program's own path is quoted because it may contain spaces. The roles' arguments
        // follow as the caller wrote them, so a path among them has to bring its own quotes.
        std::string command = "\"" + std::string(self) + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process) != 0;
        // A holder says it holds by making a file.
        for (int waited = 0; started && !ready.empty() && waited < 10000; waited += 10) {
            if (GetFileAttributesA(ready.c_str()) != INVALID_FILE_ATTRIBUTES) {
                break;
            }
            Sleep(10);
        }
    }
    // Waits for the child but does not end it. A child whose role never returns must be stopped
    // with End first, or this waits for the full minute and leaves it running.
    ~Child()
    {
        if (started) {
            Wait();
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
    // The child gets no chance to run destructors or to tidy up, so its files stay as they were at
    // that moment. Termination completes asynchronously: call Wait afterwards, before looking at
    // the files it had open.
    void End() { TerminateProcess(process.hProcess, 9); }
    DWORD Wait()
    {
        // The code starts as a failure, so a child that never started counts as failed. After a
        // timeout GetExitCodeProcess reports STILL_ACTIVE (259), which is not 0 and fails a case
        // that expects success.
        DWORD code = 1;
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &code);
        return code;
    }
    bool started = false;

private:
    PROCESS_INFORMATION process = {};
};

// Roles --------------------------------------------------------------------

int Hold(const std::string& path, const std::string& share, DWORD ms)
{
    // Neither mode shares deletion, so the file cannot be renamed or replaced while it is held.
    // "rw" still lets others write into it, which leaves the overwrite in place open to an edit.
    // Any other value lets others only read.
    const DWORD mode = share == "rw" ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, mode, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 2;
    }
    // Written after the handle is open: the parent takes this file as proof that the hold has
    // begun. Made any earlier, it would let the parent's edit slip in before the hold.
    WriteWhole(path + ".ready", "");
    Sleep(ms);
    CloseHandle(file);
    return 0;
}

// Opens an edit and neither writes nor commits, so the file is locked for the given time and its
// content stays as it was.
int HoldEdit(const std::string& path, DWORD ms)
{
    FileEdit edit;
    if (!edit.Open(path.c_str())) {
        return 2;
    }
    WriteWhole(path + ".ready", "");
    Sleep(ms);
    return 0;
}

// A system on which an overwrite in place stops half way: once the journal
// says the overwrite has started (its folder flushed, which on Windows is
// no step at all), the first write to the file writes half of its bytes,
// says so by making a file, and waits to be ended.
// Contents of several pages: a write is cut short only at a page.
const std::string LONG_OLD = std::string(6 * 4096, 'o');
// One page shorter than LONG_OLD and of another letter, so a file that holds pages of both equals
// neither.
const std::string LONG_NEW = std::string(5 * 4096, 'n');

// Stops an overwrite in place, once its record is on disk, for good:
// half way through its first write (at a page), or (complete) once the
// new content is all written.
class StallingSystem : public file_system::System {
public:
    StallingSystem(std::string ready, bool complete) : ready(std::move(ready)), complete(complete) {}
    file_system::SyncResult SyncFolder(const file_system::Folder& folder) const override
    {
        // Until this is set, writes and syncs pass straight through. It is never cleared, so the
        // first matching call after the flush is the one that stalls.
        armed = true;
        return System::SyncFolder(folder);
    }
    bool WriteAt(const file_system::Handle& file, std::uint64_t offset, const char* data,
                 std::size_t size) const override
    {
        // In the complete mode the writes go through whole, and the stop comes in Sync instead.
        if (!armed || complete) {
            return System::WriteAt(file, offset, data, size);
        }
        // Half the size, rounded down to whole pages. If the first write carries all 20480 bytes
        // of LONG_NEW, half is 10240 and 8192 bytes are written: two pages of 'n', with LONG_OLD's
        // 'o' after them. A write of less than 8192 bytes would write nothing.
        System::WriteAt(file, offset, data, size / 2 / 4096 * 4096);
        Stall();
        return false;
    }
    bool Sync(const file_system::Handle& file) const override
    {
        // The new content has been handed to the system by now, so other processes read it in full
        // even though this process is ended before its sync.
        if (armed && complete) {
            Stall();
        }
        return System::Sync(file);
    }

private:
    void Stall() const
    {
        // The file is made only after the partial or complete write, so a parent that sees it can
        // end this process knowing how far the overwrite came. The sleep has no end, and the
        // caller's next statement is not reached.
        WriteWhole(ready, "");
        Sleep(INFINITE);
    }
    std::string ready;
    bool complete;
    // Mutable because the overridden methods are const, while the flush has to be remembered for
    // the writes that follow it.
    mutable bool armed = false;
};

// A system on which another program makes a file of its own under the name
// in the moment between the two renames of the first replacement, as a
// logger that creates the file it appends to does; the replacement then
// fails as ReplaceFile does, with the former file aside.
class InterposingSystem : public file_system::System {
public:
    file_system::RenameResult RenameOver(const file_system::Folder& folder, const std::string& from,
                                         const std::string& to, const std::string& aside) const override
    {
        // Only the first replacement is disturbed. Any later one on the same system is carried out
        // normally, which gives the edit a way to finish.
        if (interposed) {
            return System::RenameOver(folder, from, to, aside);
        }
        interposed = true;
        const std::string target = folder.path + "\\" + to;
        // The former file goes to the aside name and a new file takes its place, while `from`, the
        // edit's new content, stays where it is. Three files then exist, and the edit has to bring
        // them together.
        MoveFileExA(target.c_str(), (folder.path + "\\" + aside).c_str(), 0);
        WriteWhole(target, "logged\r\n");
        // Set last, because the calls above may change the thread's last error. It is the code
        // ReplaceFile gives when the former file already has its backup name but the replacement
        // could not be moved in.
        SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return file_system::RenameResult::MovedAside;
    }

private:
    mutable bool interposed = false;
};

// Normally this never returns, as the parent ends the process at the stall. The calling cases
// first give the file a second hard link, which makes the edit overwrite in place instead of
// replacing the file.
int EditStalled(const std::string& path, bool complete)
{
    StallingSystem system(path + ".ready", complete);
    FileEdit edit(EDIT_LOCK_WAIT_MS, system);
    return EditWith(edit, path, LONG_NEW) == "saved" ? 0 : 2;
}

// A run of edit-stalled, ended where it stalls.
void EndStalled(const std::string& path, bool complete)
{
    // The constructor blocks until the child has stalled. Wait after End makes sure that the
    // process is gone and its handles are closed before the case reads the file. The marker is
    // then deleted, so that it cannot signal for a later child.
    Child editor(std::string(complete ? "edit-stalled-complete" : "edit-stalled") + " \"" + path + "\"",
                 path + ".ready");
    editor.End();
    editor.Wait();
    DeleteFileA((path + ".ready").c_str());
}

// Edits the file over and over, between two contents, until it is ended.
int EditForever(const std::string& path)
{
    // Each version repeats a single letter and they differ in length (4 MiB and 5 MiB), so a
    // mixture or a cut-off content matches neither. The count starts at 1 because the cases begin
    // with version 0 in the file: the first edit then really changes it.
    const std::string versions[] = {std::string(4 << 20, 'a'), std::string(5 << 20, 'b')};
    for (int i = 1;; ++i) {
        EditTo(path, versions[i % 2]);
    }
}

// Adds `count` lines, each in an operation of its own. An append only adds its line, while an edit
// reads the whole file and writes it back with the line at the end. Two edits that read the same
// content would lose one of the lines, so the total holds only if the lock spans reading and
// commit. The exit codes 3, 4 and 5 tell a failed append, opening and save apart.
int Edits(const std::string& path, const std::string& id, int count, bool append)
{
    for (int i = 0; i < count; ++i) {
        const std::string line = id + " " + std::to_string(i) + "\r\n";
        if (append) {
            const std::string appended = AppendTo(path, line);
            if (appended != "saved") {
                std::fprintf(stderr, "%s: %s\n", id.c_str(), appended.c_str());
                return 3;
            }
            continue;
        }
        // Made anew in each round, so the file is let go between two lines and the other processes
        // get their turn.
        FileEdit edit;
        std::string content;
        char buffer[4096];
        std::ptrdiff_t got;
        if (!edit.Open(path.c_str())) {
            std::fprintf(stderr, "%s: %s\n", id.c_str(), Describe(false, edit.Error()).c_str());
            return 4;
        }
        while ((got = edit.Read(buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
        content += line;
        // The loop ends on 0 at the end of the file and on a negative value when reading failed.
        // In the second case `content` is incomplete, and saving it would drop the lines not read,
        // so this is tested before anything is written.
        if (got < 0 || !edit.Write(content.data(), content.size()) || !edit.Commit()) {
            std::fprintf(stderr, "%s: %s\n", id.c_str(), Describe(false, edit.Error()).c_str());
            return 5;
        }
    }
    return 0;
}

// Cases ----------------------------------------------------------------------

struct Result {
    bool passed = true;
    std::string detail;
    // Notes a failure and lets the case go on, so one run can report several, joined by "; ". A
    // failed expectation therefore does not protect the statements after it.
    void Expect(bool holds, const std::string& what)
    {
        if (!holds) {
            passed = false;
            detail += (detail.empty() ? "" : "; ") + what;
        }
    }
    void ExpectEqual(const std::string& got, const std::string& wanted, const std::string& what)
    {
        Expect(got == wanted, what + ": got \"" + got + "\", wanted \"" + wanted + "\"");
    }
};

// `run` gets a folder that main has just emptied, and it reports through the result rather than by
// a return value.
struct Case {
    const char* name;
    std::function<void(const std::string& folder, Result& result)> run;
};

// The journal the edits of this check and its children use.
std::string Journal()
{
    // Read from the environment at each call, so it follows the folder that main sets before the
    // first case. The children inherit the same value.
    char home[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", home, sizeof home);
    return std::string(home, length) + "\\Galdric";
}

// The first pattern covers the names the edits use beside the file, the former file moved aside
// included. The second accepts no entry of any kind in the journal, though the journal's folder
// itself may remain.
void NoLeftovers(const std::string& folder, Result& result)
{
    result.Expect(Names(folder, ".gld-*").empty(), "a temporary is left in the folder");
    result.Expect(Names(Journal(), "*").empty(), "an entry is left in the journal");
}

// The journal's name for a file: its volume serial number and file index.
std::string KeyOf(const std::string& path, file_system::Identity& identity, file_system::Stamp& stamp)
{
    // Identity and stamp are both taken through this one handle, so they describe the same file.
    // Asking for attributes alone and sharing everything keeps the query from clashing with other
    // handles.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(file, &info);
    const file_system::Handle handle(reinterpret_cast<std::intptr_t>(file));
    file_system::NativeSystem().StampOf(handle, stamp);
    // The index comes in two 32-bit halves. The high one is widened before the shift, since
    // shifting a 32-bit value by 32 is undefined.
    const unsigned long long number = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity = {info.dwVolumeSerialNumber, number};
    // Two numbers of 16 hex digits and a dash make 33 characters, 34 with the terminator. A serial
    // number of 1a2b3c4d is written 000000001a2b3c4d.
    char key[40];
    std::snprintf(key, sizeof key, "%016llx-%016llx", static_cast<unsigned long long>(info.dwVolumeSerialNumber),
                  number);
    return key;
}

// One record the journal may hold, and what the next edit's opening must
// then leave: the file's content, what it says, the journal's names.
struct RecordRow {
    const char* name;
    // What the file holds when the edit opens it, that is, after the interrupted step and whatever
    // other programs did since.
    std::string content;
    // The record: its former length, the bytes the step meant to write,
    // the copy's name (KEY stands for the file's key) and what its sum is
    // of.
    std::string status;
    // "overwrite" or "append". An append keeps no copy of the former content: its rows give "-" as
    // the copy's name and are put back by cutting the file to the former length.
    std::string kind;
    std::uint64_t former;
    std::string intended;
    std::string copyName;
    // Kept apart from `copy` so that a row can describe a record whose copy has since been changed
    // or removed.
    std::string copied;
    std::string copy;  // the copy's content; none when empty
    std::string after;
    // Describe's text after the opening, with the journal's path replaced by JOURNAL and the key
    // by KEY, as both differ from run to run. "saved" here means only that the opening succeeded.
    std::string said;
    std::vector<std::string> left;
    // The record is of a file whose last change came after the record.
    bool otherFile;
};

// Each search starts again at the beginning, so `to` must not contain `from`, and `from` must not
// be empty, or the loop would not end. The pairs used below keep to this: a key of hex digits
// never contains "KEY".
std::string Substitute(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The cases share one journal, which main does not empty between them. A case that leaves an entry
// there on purpose has to delete it, or NoLeftovers fails in a later one.
const Case CASES[] = {
    {"an edit replaces the file, keeps its attributes and leaves no temporary",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\f.txt";
         WriteWhole(path, OLD);
         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
         result.ExpectEqual(EditTo(path, NEW), "saved", "edit");
         result.ExpectEqual(ReadWhole(path), NEW, "content");
         // Moving a newly made file over the old one would bring the new file's own attributes and
         // lose this one, so the check shows that the replacement carried it over.
         result.Expect((GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0, "hidden attribute lost");
         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
         NoLeftovers(folder, result);
     }},
    {"a read-only file is read but not rewritten",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\ro.txt";
         WriteWhole(path, OLD);
         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
         std::string read;
         // The content arrives in `read` although the edit fails: the refusal comes with the
         // saving, not with the opening.
         result.ExpectEqual(EditTo(path, NEW, &read), "NotSaved: " + SystemText(ERROR_ACCESS_DENIED), "edit");
         result.ExpectEqual(read, OLD, "read");
         result.ExpectEqual(ReadWhole(path), OLD, "content");
         result.Expect((GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, "read-only lost");
         SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
         NoLeftovers(folder, result);
     }},
    {"a hard-linked file is overwritten in place and both names see it",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\a.txt";
         const std::string other = folder + "\\b.txt";
         WriteWhole(path, OLD);
         // With two names for one file, replacing by rename would give the new content to one name
         // and leave the old content under the other. The checks on the other name and on the link
         // count would both show that.
         result.Expect(CreateHardLinkA(other.c_str(), path.c_str(), nullptr) != 0, "no hard link");
         result.ExpectEqual(EditTo(path, NEW), "saved", "edit");
         result.ExpectEqual(ReadWhole(path), NEW, "content");
         result.ExpectEqual(ReadWhole(other), NEW, "other name");
         result.Expect(Links(path) == 2, "links: " + std::to_string(Links(path)));
         NoLeftovers(folder, result);
     }},
    {"a file another process holds open without delete sharing is overwritten in place after the retries",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\held.txt";
         WriteWhole(path, OLD);
         // The 4 seconds must outlast the edit's retries. If the holder let go earlier, a rename
         // could succeed and the overwrite in place would go untested.
         Child holder("hold \"" + path + "\" rw 4000", path + ".ready");
         const ULONGLONG start = GetTickCount64();
         result.ExpectEqual(EditTo(path, NEW), "saved", "edit");
         result.Expect(GetTickCount64() - start >= 900, "the replacement did not retry");
         result.ExpectEqual(ReadWhole(path), NEW, "content");
         result.Expect(holder.Wait() == 0, "holder failed");
         DeleteFileA((path + ".ready").c_str());
         NoLeftovers(folder, result);
     }},
    {"a file another process holds open for itself makes an edit wait, then leave it",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\mine.txt";
         WriteWhole(path, OLD);
         // The holder shares reading only and keeps the file for 3 seconds, well beyond the 500 ms
         // the edit may wait, so the edit has to give up while the file is still held.
         Child holder("hold \"" + path + "\" r 3000", path + ".ready");
         result.ExpectEqual(EditTo(path, NEW, nullptr, 500),
                            "Busy: " + SystemText(ERROR_SHARING_VIOLATION),
                            "edit");
         result.Expect(holder.Wait() == 0, "holder failed");
         result.ExpectEqual(ReadWhole(path), OLD, "content");
         DeleteFileA((path + ".ready").c_str());
     }},
    {"a file another program holds open for writing is left to it, after the wait or at the commit; appends go on",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\logged.txt";
         WriteWhole(path, OLD);
         // This handle shares everything, deletion included, so no sharing violation stops an
         // edit. The edit must find out by other means that someone may still write through the
         // handle.
         const auto holdForAppending = [&path]() {
             return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
         };
         HANDLE holder = holdForAppending();
         const ULONGLONG start = GetTickCount64();
         result.ExpectEqual(EditTo(path, NEW, nullptr, 300), "HeldForWriting", "edit while held");
         // Somewhat less than the 300 ms given, since GetTickCount64 advances in steps of several
         // milliseconds.
         result.Expect(GetTickCount64() - start >= 250, "no wait");
         result.ExpectEqual(AppendTo(path, "appended\r\n"), "saved", "append while held");
         DWORD written = 0;
         // A handle with append access alone writes at the file's current end, not where the end
         // was when it was opened. The holder's line therefore lands after the line just appended,
         // in the order that `held` spells out.
         WriteFile(holder, "holder\r\n", 8, &written, nullptr);
         CloseHandle(holder);
         const std::string held = OLD + "appended\r\nholder\r\n";
         result.ExpectEqual(ReadWhole(path), held, "content after the holder");
         FileEdit edit;
         // The edit opens while nobody else has the file, and the holder comes only afterwards.
         // The test made at opening cannot see it, so the commit has to look again.
         result.Expect(edit.Open(path.c_str()), "open before the holder");
         holder = holdForAppending();
         const bool committed = edit.Write(NEW.data(), NEW.size()) && edit.Commit();
         result.ExpectEqual(Describe(committed, edit.Error()), "HeldForWriting", "commit while held");
         CloseHandle(holder);
         result.ExpectEqual(ReadWhole(path), held, "content after the commit");
         // The refused edit above is still in scope. Had its failed commit kept hold of the file,
         // this one would answer "HeldHere" instead of "saved".
         result.ExpectEqual(EditTo(path, NEW), "saved", "edit once the holder closed the file");
         result.ExpectEqual(ReadWhole(path), NEW, "content after the edit");
         NoLeftovers(folder, result);
     }},
    {"the lock keeps an edit and an append waiting, then they leave the file",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\locked.txt";
         WriteWhole(path, OLD);
         // The holder's 3 seconds cover both attempts below, which wait 300 ms each. Together they
         // should take about 600 ms, and the check asks for at least 550.
         Child holder("hold-edit \"" + path + "\" 3000", path + ".ready");
         const ULONGLONG start = GetTickCount64();
         const std::string busy = "Busy: " + SystemText(ERROR_LOCK_VIOLATION);
         result.ExpectEqual(EditTo(path, NEW, nullptr, 300), busy, "edit");
         result.ExpectEqual(AppendTo(path, NEW, 300), busy, "append");
         result.Expect(GetTickCount64() - start >= 550, "no wait");
         result.Expect(holder.Wait() == 0, "holder failed");
         result.ExpectEqual(ReadWhole(path), OLD, "content");
         DeleteFileA((path + ".ready").c_str());
     }},
    {"concurrent edits and appends from several processes lose no update",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\shared.txt";
         WriteWhole(path, "start\r\n");
         constexpr int EACH = 10;
         const char* roles[] = {"edit", "edit", "edit", "edit", "append", "append"};
         std::vector<std::unique_ptr<Child>> children;
         for (int i = 0; i < 6; ++i) {
             const std::string id = std::string(roles[i]) + std::to_string(i);
             // No ready file is awaited, so the six children overlap and contend for the lock.
             // Each writes lines under its own id, such as "edit0 3" or "append5 9", which lets a
             // missing line be recognised.
             children.push_back(std::make_unique<Child>(
                 std::string(roles[i]) + " \"" + path + "\" " + id + " " + std::to_string(EACH), ""));
         }
         for (auto& child : children) {
             result.Expect(child->Wait() == 0, "a child failed");
         }
         std::istringstream lines(ReadWhole(path));
         std::set<std::string> present;
         std::string line;
         int count = 0;
         while (std::getline(lines, line)) {
             present.insert(line);
             ++count;
         }
         int lost = 0;
         for (int i = 0; i < 6; ++i) {
             for (int n = 0; n < EACH; ++n) {
                 // std::getline splits at "\n" and leaves the "\r" on the line, so the text looked
                 // up has to end in one too.
                 lost += present.count(std::string(roles[i]) + std::to_string(i) + " " + std::to_string(n) + "\r") == 0;
             }
         }
         std::printf("  lost updates: %d of %d\n", lost, 6 * EACH);
         result.Expect(lost == 0, "lost updates: " + std::to_string(lost));
         // One starting line and 6 times 10 added ones make 61. The set above folds equal lines
         // into one, so only this count shows a line written twice or broken in two.
         result.Expect(count == 1 + 6 * EACH, "lines: " + std::to_string(count));
         NoLeftovers(folder, result);
     }},
    {"a file another program makes under the name while a replacement has moved the former file aside loses nothing",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\logged.txt";
         WriteWhole(path, OLD);
         InterposingSystem system;
         FileEdit edit(EDIT_LOCK_WAIT_MS, system);
         result.ExpectEqual(EditWith(edit, path, NEW), "saved", "edit");
         // The other program's line comes after the edit's content: the edit has to take over what
         // was written under the name while the former file was aside.
         result.ExpectEqual(ReadWhole(path), NEW + "logged\r\n", "content");
         NoLeftovers(folder, result);
     }},
    {"a former file left aside is put back under a file another program made of its name, with that file's lines after",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\logged.txt";
         // FNV-1a of the name in lower case, as the edits tag it.
         std::uint32_t tag = 2166136261u;
         for (const char c : std::string("logged.txt")) {
             tag = (tag ^ static_cast<unsigned char>(c)) * 16777619u;
         }
         char aside[64];
         // The tag ties the aside file to "logged.txt", so the next edit can recognise whose
         // former file it is. Together with the new file below, it is the state left when an edit
         // ends between its two renames and another program then creates the name.
         std::snprintf(aside, sizeof aside, "\\.gld-%08x-5eed.old", static_cast<unsigned>(tag));
         WriteWhole(folder + aside, OLD);
         WriteWhole(path, "logged\r\n");
         std::string read;
         result.ExpectEqual(EditTo(path, NEW, &read), "saved", "edit");
         // The repair takes place at opening, so the edit already reads the former content with
         // the logged line after it. The line is missing from the final content only because this
         // edit saves NEW whatever it has read.
         result.ExpectEqual(read, OLD + "logged\r\n", "read");
         result.ExpectEqual(ReadWhole(path), NEW, "content");
         NoLeftovers(folder, result);
     }},
    {"a file replaced by another between opening and commit is left alone",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\f.txt";
         const std::string other = folder + "\\other.txt";
         WriteWhole(path, OLD);
         FileEdit edit;
         result.Expect(edit.Open(path.c_str()), "open");
         result.Expect(edit.Write(NEW.data(), NEW.size()), "write");
         WriteWhole(other, "someone else's save\r\n");
         // Windows renames nothing over a file that is open: the original is
         // moved aside first, as a saving editor does.
         result.Expect(MoveFileExA(path.c_str(), (path + ".aside").c_str(), 0) != 0 &&
                           MoveFileExA(other.c_str(), path.c_str(), 0) != 0,
                       "no re-point");
         result.ExpectEqual(Describe(edit.Commit(), edit.Error()), "Moved", "commit");
         // Both files must survive: the other save under the name, and the opened file under the
         // name it was moved to. Committing to the name would destroy the first.
         result.ExpectEqual(ReadWhole(path), "someone else's save\r\n", "content");
         result.ExpectEqual(ReadWhole(path + ".aside"), OLD, "the file opened");
         NoLeftovers(folder, result);
     }},
    {"edits ended at random moments leave the old or the new content and no temporary",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\big.txt";
         const std::string versions[] = {std::string(4 << 20, 'a'), std::string(5 << 20, 'b')};
         WriteWhole(path, versions[0]);
         int nameless = 0;
         for (int trial = 0; trial < 20; ++trial) {
             Child editor("edit-forever \"" + path + "\"", "");
             // The remainder is taken before the 50 is added, so the pauses lie between 50 and 249
             // ms and spread over different stages of an edit: 50 for trial 0, 87 for trial 1, 72
             // for trial 6 (222 % 200 = 22).
             Sleep(50 + 37 * trial % 200);
             editor.End();
             editor.Wait();
             // Counted before the next opening, which gives the file its name back. A missing name
             // is an expected state here and does not fail the case.
             nameless += GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
             {
                 // Opening alone makes the repair. The block ends the edit before the content and
                 // the leftovers are looked at.
                 FileEdit next;
                 result.Expect(next.Open(path.c_str()), "open after the end");
             }
             const std::string content = ReadWhole(path);
             // Either version is right, depending on how far the ended editor came. The next trial
             // goes on from whichever one is there.
             result.Expect(content == versions[0] || content == versions[1],
                           "trial " + std::to_string(trial) + ": torn, " + std::to_string(content.size()) + " bytes");
             NoLeftovers(folder, result);
         }
         std::printf("  ended between the two renames of a replacement: %d of 20\n", nameless);
     }},
    {"a killed overwrite in place is put back by the next edit",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\linked.txt";
         const std::string versions[] = {std::string(4 << 20, 'a'), std::string(5 << 20, 'b')};
         WriteWhole(path, versions[0]);
         result.Expect(CreateHardLinkA((folder + "\\other.txt").c_str(), path.c_str(), nullptr) != 0, "no hard link");
         int torn = 0;
         for (int trial = 0; trial < 12; ++trial) {
             Child editor("edit-forever \"" + path + "\"", "");
             Sleep(60 + 41 * trial % 250);
             editor.End();
             editor.Wait();
             const std::string left = ReadWhole(path);
             // A torn file is expected at this point, while no edit has opened it since the end,
             // so it is only counted. The failure would be to find it torn after the opening
             // below.
             torn += left != versions[0] && left != versions[1];
             {
                 FileEdit next;
                 result.Expect(next.Open(path.c_str()), "open after the end");
                 // A successful opening is not enough: `interrupted` would mean that the edit
                 // found the unfinished overwrite but left the file as it was.
                 result.Expect(!next.Error().interrupted, "trial " + std::to_string(trial) + ": left as it is");
             }
             const std::string content = ReadWhole(path);
             result.Expect(content == versions[0] || content == versions[1],
                           "trial " + std::to_string(trial) + ": torn, " + std::to_string(content.size()) + " bytes");
             result.Expect(ReadWhole(folder + "\\other.txt") == content, "the other name differs");
             NoLeftovers(folder, result);
         }
         std::printf("  overwrites in place ended: 12, torn before the next edit: %d, torn after: 0\n", torn);
     }},
    {"an overwrite in place ended half way is put back by the next edit",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\stalled.txt";
         WriteWhole(path, LONG_OLD);
         result.Expect(CreateHardLinkA((folder + "\\other.txt").c_str(), path.c_str(), nullptr) != 0, "no hard link");
         EndStalled(path, false);
         const std::string torn = ReadWhole(path);
         // Makes sure that the child was stopped in the middle of the overwrite. Otherwise the
         // case would pass without having put anything back.
         result.Expect(torn != LONG_OLD && torn != LONG_NEW, "not torn");
         // One name is the record, the other the copy of the former content. Both have to be on
         // disk before the first byte of the file is overwritten.
         result.Expect(Names(Journal(), "*").size() == 2, "the journal holds no record and copy");
         {
             FileEdit next;
             result.Expect(next.Open(path.c_str()), "open after the end");
             result.Expect(!next.Error().interrupted, "left as it is");
         }
         result.Expect(ReadWhole(path) == LONG_OLD, "content");
         result.Expect(ReadWhole(folder + "\\other.txt") == LONG_OLD, "the other name");
         NoLeftovers(folder, result);
     }},
    {"another program's append after an overwrite in place ended is kept, and the copy named",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\stalled.txt";
         WriteWhole(path, LONG_OLD);
         result.Expect(CreateHardLinkA((folder + "\\other.txt").c_str(), path.c_str(), nullptr) != 0, "no hard link");
         // Stops the child after the whole new content is written but while the journal still
         // holds its record, so the overwrite looks unfinished to the next edit.
         EndStalled(path, true);
         result.Expect(ReadWhole(path) == LONG_NEW, "the new content is not complete");
         HANDLE logger = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
         DWORD wrote = 0;
         result.Expect(WriteFile(logger, "logged\r\n", 8, &wrote, nullptr) != 0 && wrote == 8, "the logger's append");
         CloseHandle(logger);
         EditError error;
         result.Expect(AppendToFile(path.c_str(), "line\r\n", 6, error), "the append");
         // With the logger's 8 bytes the file is 20488 bytes long and matches neither the former
         // nor the intended content. Putting the copy back would lose the logger's line, so the
         // file is kept, the append goes on, and the error says where the former content is.
         result.Expect(error.interrupted && !error.interruptedCopy.empty(), "the copy is not named");
         result.Expect(ReadWhole(path) == LONG_NEW + "logged\r\nline\r\n", "the logger's append is lost");
         result.Expect(ReadWhole(error.interruptedCopy) == LONG_OLD, "the copy is not the former content");
         // The edit leaves this copy for the user, so the case removes it from the journal that
         // the later cases share.
         DeleteFileA(error.interruptedCopy.c_str());
     }},
    {"the journal's records are put back when they fit and are trusted no further",
     [](const std::string& folder, Result& result) {
         const std::string secret = folder + "\\secret.txt";
         const std::string copyName = "KEY-0123456789abcdef.copy";
         const std::string former = "old content, which is longer";
         const std::string intended = "new content";
         // The 11 bytes of `intended` cover the start of the 28 in `former`, which gives "new
         // content, which is longer": the new text is all written, but the file is not yet cut to
         // its length.
         const std::string torn = intended + former.substr(intended.size());
         const std::string base(4000, 'b');
         const std::string block(200, 'a');
         // 4000 bytes and 96 of the 200 to be appended make 4096: an append cut short at the end
         // of a page.
         const std::string half = base + block.substr(0, 96);
         // The rows differ in whether the file can be explained by the recorded step alone. If so,
         // and the copy fits, the former content returns; if not, the content stays and the edit
         // reports an interruption. The same-size row has 28 bytes, as many as `former`, so length
         // by itself cannot settle the matter. In the wrong-size row the copy has 27.
         const RecordRow rows[] = {
             {"a torn overwrite", torn, "started", "overwrite", former.size(), intended, copyName, former, former,
              former, "saved", {}, false},
             {"a torn append", half, "started", "append", base.size(), block, "-", "", "", base, "saved", {}, false},
             {"a copy named outside the journal", "key=old\r\n", "started", "overwrite", 20, intended,
              "..\\..\\secret.txt", "the secret\r\n", "", "key=old\r\n", "saved interrupted=JOURNAL\\KEY.record",
              {"KEY.record"}, false},
             {"a copy of the wrong size", torn, "started", "overwrite", former.size(), intended, copyName, former,
              former.substr(1), torn, "saved interrupted=JOURNAL\\" + copyName, {copyName}, false},
             {"a removed copy", torn, "started", "overwrite", former.size(), intended, copyName, former, "", torn,
              "saved interrupted", {}, false},
             {"an append after a finished overwrite", intended + "logged\r\n", "started", "overwrite", former.size(),
              intended, copyName, former, former, intended + "logged\r\n", "saved interrupted=JOURNAL\\" + copyName,
              {copyName}, false},
             {"a same-size rewrite", "rewritten, by an editor, too", "started", "overwrite", former.size(), intended,
              copyName, former, former, "rewritten, by an editor, too", "saved interrupted=JOURNAL\\" + copyName,
              {copyName}, false},
             {"another program's lines after a torn append", half + "logged\r\n", "started", "append", base.size(),
              block, "-", "", "", half + "logged\r\n", "saved interrupted", {}, false},
             {"a record of a file changed after the record's own", torn, "started", "overwrite", former.size(), intended,
              copyName, former, former, torn, "saved", {}, true},
         };
         for (const RecordRow& row : rows) {
             const std::string path = folder + "\\record.txt";
             WriteWhole(path, row.content);
             WriteWhole(secret, "the secret\r\n");
             RecordFields fields;
             // Must follow the writing of the file: the record has to carry the identity and stamp
             // of exactly this file to be taken as its own.
             const std::string key = KeyOf(path, fields.identity, fields.stamp);
             // Makes the record's stamp differ from the file's. The edit must then drop the record
             // and its copy without a word and leave the content alone, even though it looks like
             // a torn overwrite.
             fields.stamp.changed += row.otherFile ? 1000000 : 0;
             fields.status = row.status;
             fields.kind = row.kind;
             fields.former = row.former;
             fields.intended = row.intended;
             fields.copy = Substitute(row.copyName, "KEY", key);
             fields.copied = row.copied;
             // Fails without harm when the folder exists. It is needed because WriteWhole creates
             // files but no folders.
             CreateDirectoryA(Journal().c_str(), nullptr);
             WriteWhole(Journal() + "\\" + key + ".record", RecordText(fields));
             if (!row.copy.empty()) {
                 // Stored under the regular name whatever name the record gives, so a row can make
                 // the two disagree.
                 WriteWhole(Journal() + "\\" + key + "-0123456789abcdef.copy", row.copy);
             }
             std::string said;
             {
                 FileEdit edit;
                 const bool opened = edit.Open(path.c_str());
                 said = Substitute(Substitute(Describe(opened, edit.Error()), Journal(), "JOURNAL"), key, "KEY");
             }
             result.ExpectEqual(said, row.said, std::string(row.name) + ": said");
             result.ExpectEqual(ReadWhole(path), row.after, std::string(row.name) + ": content");
             result.ExpectEqual(ReadWhole(secret), "the secret\r\n", std::string(row.name) + ": secret");
             std::vector<std::string> left;
             for (const std::string& name : Names(Journal(), "*")) {
                 // Names are compared with KEY in place of the key, and each is deleted, so the
                 // next row starts with an empty journal. No row expects more than one name, so
                 // the order of the listing does not matter.
                 left.push_back(Substitute(name, key, "KEY"));
                 DeleteFileA((Journal() + "\\" + name).c_str());
             }
             result.Expect(left == row.left, std::string(row.name) + ": the journal holds " +
                                                 std::to_string(left.size()) + " names");
             DeleteFileA(path.c_str());
         }
     }},
    {"an edit that must overwrite in place is refused while the journal is not a folder, a rename is not",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\f.txt";
         WriteWhole(path, OLD);
         result.Expect(CreateHardLinkA((folder + "\\g.txt").c_str(), path.c_str(), nullptr) != 0, "no hard link");
         // Works only on an empty folder, which the earlier cases leave behind. The plain file
         // then takes the folder's name, so no journal can be created there.
         RemoveDirectoryA(Journal().c_str());
         WriteWhole(Journal(), "");
         const std::string refused = EditTo(path, NEW);
         const std::string start = "NotSaved: The file can only be saved by overwriting it in place";
         // Only the beginning is compared, because the message goes on after these words.
         result.Expect(refused.compare(0, start.size(), start) == 0, "in place: " + refused);
         result.ExpectEqual(ReadWhole(path), OLD, "content");
         // With a single name left the file can be replaced by rename, which needs no journal, so
         // the same edit now succeeds.
         DeleteFileA((folder + "\\g.txt").c_str());
         result.ExpectEqual(EditTo(path, NEW), "saved", "by rename");
         result.ExpectEqual(ReadWhole(path), NEW, "content after the rename");
         // Clears the journal's name again, so that later edits can create the folder.
         DeleteFileA(Journal().c_str());
     }},
    {"a second edit of a file this process holds is refused at once",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\held.txt";
         WriteWhole(path, OLD);
         FileEdit first;
         result.Expect(first.Open(path.c_str()), "open");
         const ULONGLONG start = GetTickCount64();
         // `first` stays open until the case ends. Waiting for it would be pointless, since this
         // same thread would have to close it, so both calls must answer without using up their
         // wait.
         result.ExpectEqual(EditTo(path, NEW), "HeldHere", "edit");
         result.ExpectEqual(AppendTo(path, NEW), "HeldHere", "append");
         result.Expect(GetTickCount64() - start < 1000, "it waited");
         result.ExpectEqual(ReadWhole(path), OLD, "content");
     }},
    {"an append adds at the end and creates a missing file",
     [](const std::string& folder, Result& result) {
         const std::string path = folder + "\\log.txt";
         result.ExpectEqual(AppendTo(path, "one\r\n"), "saved", "first");
         result.ExpectEqual(AppendTo(path, "two\r\n"), "saved", "second");
         result.ExpectEqual(ReadWhole(path), "one\r\ntwo\r\n", "content");
     }},
    {"a folder and a device are refused before reading",
     [](const std::string& folder, Result& result) {
         const std::string inner = folder + "\\inner";
         CreateDirectoryA(inner.c_str(), nullptr);
         // Opening such a path for an edit fails as unreadable, while the append below reports the
         // same cause as not saved, since it has nothing to read for its caller.
         result.ExpectEqual(EditTo(inner, NEW), "Unreadable: Not a regular file", "folder");
         result.ExpectEqual(EditTo("NUL", NEW), "Unreadable: Not a regular file", "device");
         result.ExpectEqual(AppendTo(inner, NEW), "NotSaved: Not a regular file", "append to a folder");
         RemoveDirectoryA(inner.c_str());
     }},
};

// Empties a folder at any depth and removes it. A folder that does not exist is no error, which
// lets main call this before the first case.
void RemoveAll(const std::string& folder)
{
    for (const std::string& name : Names(folder, "*")) {
        const std::string path = folder + "\\" + name;
        // DeleteFileA refuses a read-only file, and a case that failed early may have left one.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // DeleteFileA also fails on a folder, and that is the sign to descend. For a file that
        // cannot be deleted the descent finds no names and ends at once.
        if (!DeleteFileA(path.c_str())) {
            RemoveAll(path);
        }
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // A child is recognised by its role and number of arguments before any set-up, so it works in
    // the environment and folder of its parent. A command line that fits no role runs the whole
    // check.
    if (argc == 5 && std::string(argv[1]) == "hold") {
        return Hold(argv[2], argv[3], static_cast<DWORD>(std::atoi(argv[4])));
    }
    if (argc == 4 && std::string(argv[1]) == "hold-edit") {
        return HoldEdit(argv[2], static_cast<DWORD>(std::atoi(argv[3])));
    }
    if (argc == 3 && (std::string(argv[1]) == "edit-stalled" || std::string(argv[1]) == "edit-stalled-complete")) {
        return EditStalled(argv[2], std::string(argv[1]) == "edit-stalled-complete");
    }
    if (argc == 3 && std::string(argv[1]) == "edit-forever") {
        return EditForever(argv[2]);
    }
    if (argc == 5 && (std::string(argv[1]) == "edit" || std::string(argv[1]) == "append")) {
        return Edits(argv[2], argv[3], std::atoi(argv[4]), std::string(argv[1]) == "append");
    }
    // The process id keeps two checks running at the same time out of each other's files.
    const std::string folder = TemporaryFolder() + "\\edit-check-" + std::to_string(GetCurrentProcessId());
    // A journal of the check's own, which its children use as well.
    const std::string home = folder + "-home";
    // The journal's home lies beside the case folder, not in it, because that folder is removed
    // before each case.
    CreateDirectoryA(home.c_str(), nullptr);
    // Set before the first case: edits in this process look it up, and a child receives a copy of
    // the environment when it is created.
    SetEnvironmentVariableA("LOCALAPPDATA", home.c_str());
    int passed = 0;
    int failed = 0;
    for (const Case& c : CASES) {
        // Cleared before each case rather than after it, so whatever a failed case left behind
        // cannot disturb the next.
        RemoveAll(folder);
        CreateDirectoryA(folder.c_str(), nullptr);
        Result result;
        c.run(folder, result);
        std::printf("%s: %s%s%s\n", result.passed ? "ok" : "FAILED", c.name, result.detail.empty() ? "" : " -- ",
                    result.detail.c_str());
        ++(result.passed ? passed : failed);
    }
    RemoveAll(folder);
    RemoveAll(home);
    std::printf("file_edit_check: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
