#pragma once
// The build of the attack tables, apart from their public header: the engine
// asks for the tables with initAttackTables() (board/attacks.h), which runs
// the build once per process. Only that function and the tables' own tests
// call it.

// Fills every entry of every computed table, whatever the memory held, with
// the same result each time. A call rewrites the tables and so must not
// overlap any reader.
void buildAttackTables();
