// The reference entries of the help commands (task_help_scpi.cpp): its key
// commands are the panel keys' (remote/scpi/scpi_key_doc.cpp).
#include "remote/scpi/scpi_doc.h"

extern const ScpiDoc TaskHelpScpiDoc[] = {
    {"KEY:HELP",
     "none: presses HELP: opens the help window (its topics on the left, the selected topic's "
     "text on the right, moved with the select knob), or closes it when open",
     "", "", ""},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
