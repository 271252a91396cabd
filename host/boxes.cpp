// The stand-in shell's message boxes: scripted answers, the box log, and how a box is shown.
#include "host/boxes.h"

#include "host/json_string.h"
#include "platform/windows_api.h"

#include <cstdio>
#include <deque>
#include <map>

namespace {

// Answers message boxes from a queue and keeps what was shown in file-wide state that lasts for
// the whole run. Answers leave the queue in the order they were added, and only questions take
// one.
std::deque<bool> scriptedAnswers;
// Nothing sets this back to false, so once the queue runs dry a question gets 0 rather than going
// to the user.
bool scripted = false;
std::string boxLogPath;
bool warningShown = false;
bool questionUnanswered = false;
std::map<std::string, std::string> fileNames;  // stand-in to name

const char* StyleName(const BoxRequest& box)
{
    return box.question ? "question" : "warning";
}

const char* AnswerName(int answer)
{
    switch (answer) {
    case IDYES: return "yes";
    case IDNO: return "no";
    case IDOK: return "ok";
    default: return "none";
    }
}

} // namespace

void AddScriptedAnswer(bool yes)
{
    scriptedAnswers.push_back(yes);
    scripted = true;
}

void SetBatchMode()
{
    // Queues no answer, so a question gets 0 unless AddScriptedAnswer supplies one.
    scripted = true;
}

void SetBoxLog(const std::string& path)
{
    boxLogPath = path;
}

bool BoxesAreInteractive()
{
    return !scripted;
}

int NextScriptedAnswer(const BoxRequest& box)
{
    // Returns before the queue is touched, so a warning between two questions does not use up the
    // second one's answer.
    if (!box.question) {
        return IDOK;
    }
    if (scriptedAnswers.empty()) {
        return 0;
    }
    const bool yes = scriptedAnswers.front();
    scriptedAnswers.pop_front();
    return yes ? IDYES : IDNO;
}

void PrintBox(const BoxRequest& box)
{
    warningShown = warningShown || !box.question;
    std::fprintf(stderr, "--- %s [%s] ---\n%s\n", box.title.c_str(), StyleName(box), box.text.c_str());
}

void RecordAnswer(const BoxRequest& box, int answer)
{
    // 0 counts as unanswered only for a question; the flag below then stays set whatever later
    // boxes return.
    const bool unanswered = box.question && answer == 0;
    questionUnanswered = questionUnanswered || unanswered;
    std::fprintf(stderr, "--- answer: %s%s ---\n", AnswerName(answer), unanswered ? " (unanswered)" : "");
    if (boxLogPath.empty()) {
        return;
    }
    // Opened to append and closed for each box, so earlier entries stay and each record is one
    // JSON line.
    if (std::FILE* log = std::fopen(boxLogPath.c_str(), "ab")) {
        std::fprintf(log, "{\"title\": %s, \"style\": \"%s\", \"text\": %s, \"answer\": \"%s\"%s}\n",
                     JsonString(box.title).c_str(), StyleName(box), JsonString(box.text).c_str(), AnswerName(answer),
                     unanswered ? ", \"unanswered\": true" : "");
        std::fclose(log);
    }
}

bool WarningShown()
{
    return warningShown;
}

bool QuestionUnanswered()
{
    return questionUnanswered;
}

void ShowFileNameFor(const std::string& standIn, const std::string& name)
{
    fileNames[standIn] = name;
}

std::string TextAsShown(std::string text)
{
    for (const auto& [standIn, name] : fileNames) {
        for (std::size_t at = text.find(standIn); at != std::string::npos; at = text.find(standIn, at + name.size())) {
            text.replace(at, standIn.size(), name);
        }
    }
    return text;
}
