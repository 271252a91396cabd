// The process-wide error hook. Nothing but its address is shared between
// threads, so reporting takes no lock (see the threading rule in regexp.h).
#include "regexp/error.h"

#include "regexp/regexp.h"

RegexpErrorHandler error_handler = nullptr;

void regexp_error(const char* message) {
    if (error_handler != nullptr) error_handler(message);
}
