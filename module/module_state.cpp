// The module's settings, read once when the shell loads it.
#include "module/module_state.h"

#include "platform/lsapi.h"

namespace {

bool ReadSetting(LPCSTR key)
{
    return GetRCBoolDef(key, FALSE) != FALSE;
}

} // namespace

// Read once, when the library is loaded: a change of the shell's
// configuration reaches the module only when it is loaded anew. The
// members are initialised in declaration order, which is the order the
// settings are read in.
ModuleState moduleState{
    nullptr,
    ReadSetting("GaldricConfirmation"),
    ReadSetting("GaldricDebug"),
    ReadSetting("GaldricNoEscape"),
};
