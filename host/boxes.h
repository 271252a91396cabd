// How the stand-in shell answers and records the module's message boxes.
#pragma once

#include <string>

struct BoxRequest {
    std::string title;
    std::string text;
    bool question;  // a Yes/No box; otherwise a warning with one OK button
};

void AddScriptedAnswer(bool yes);
void SetBatchMode();
void SetBoxLog(const std::string& path);

// True while nobody scripted the answers: then a question goes to the user.
bool BoxesAreInteractive();

// The scripted answer for the next box, as MessageBoxA gives it: IDYES or
// IDNO for a question (0, a box that could not be shown, when none is
// left), IDOK for a warning.
int NextScriptedAnswer(const BoxRequest& box);

// Prints the box to standard error, as it is shown, and counts it.
void PrintBox(const BoxRequest& box);

// Whether a warning (a box with one OK button) has been shown so far.
bool WarningShown();

// Whether a question has been left without an answer so far: the module
// then went on as for a box it could not show.
bool QuestionUnanswered();

// From now on a box shows name wherever its text holds standIn. A dry run
// hands the module copies of the files, and the user should read the names
// he gave, not the copies'.
void ShowFileNameFor(const std::string& standIn, const std::string& name);

// A box's text as the user should read it.
std::string TextAsShown(std::string text);

// Prints the answer, a MessageBoxA result, after the box and appends box
// and answer to the log.
void RecordAnswer(const BoxRequest& box, int answer);
