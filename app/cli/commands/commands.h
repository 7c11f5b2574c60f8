#pragma once
// The handlers the command table points to, one file of commands/ each group.
#include "../commandtable.h"

namespace cli {

int commandInit(Call &call);           // registry.cpp
int commandTerminals(Call &call);      // registry.cpp
int commandAddTerminal(Call &call);    // addterminal.cpp
int commandTest(Call &call);           // upkeep.cpp
int commandClock(Call &call);          // upkeep.cpp
int commandInfo(Call &call);           // upkeep.cpp
int commandBells(Call &call);          // bells.cpp
int commandTransfer(Call &call);       // transfer.cpp
int commandUsers(Call &call);          // users.cpp
int commandBackupUsers(Call &call);    // users.cpp
int commandRestoreUsers(Call &call);   // users.cpp
int commandPersonnelFetch(Call &call); // personnel.cpp
int commandPersonnelSend(Call &call);  // personnel.cpp
int commandExport(Call &call);         // export.cpp
int commandKeyExport(Call &call);      // key.cpp
int commandKeyImport(Call &call);      // key.cpp
int commandMigrate(Call &call);        // migrate.cpp

} // namespace cli
