// The one point through which the compiler, the matcher and regsub report.
#pragma once

// Calls error_handler (regexp/regexp.h) with the message when one is
// installed. The messages are part of the engine's contract: callers and
// tests match them byte for byte.
void regexp_error(const char* message);
