// A test's hand in an edit: the system it runs on. A test hands an edit or
// an append a file_system::System whose steps it changes (one that fails,
// one that shuts a file system down or re-points a name at the moment a
// case is about) to show what the edit then does.
#pragma once

#include "platform/file_edit.h"
#include "platform/file_system.h"

bool AppendToFile(const char* path, const char* data, std::size_t size, EditError& error, unsigned lockWaitMs,
                  const file_system::System& system);
bool AppendToFile(const char* path, const AppendComposer& compose, EditError& error, unsigned lockWaitMs,
                  const file_system::System& system);
