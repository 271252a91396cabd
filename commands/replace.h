// Replace with a line that is already final, for a command that composes
// its own search text and new line (Save-variable).
#pragma once

#include "commands/frame.h"

// Replaces the first accepted line in which edit.searchText, compiled as
// it is, matches, by edit.otherText byte for byte: no literal escaping, no
// template expansion, whatever the settings.
void ReplaceFirstByLine(EditRequest edit, EditSettings settings, Dialogs& dialogs);
