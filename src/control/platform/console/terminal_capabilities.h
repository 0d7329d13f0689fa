// What the terminal named by TERM can do, from the terminfo database.
#pragma once

namespace quolt {

// False for a terminal that cannot address its cursor: TERM unset, empty or
// "dumb", or a terminfo entry without cursor addressing (cup). A name that
// has no entry in the database is taken for an ANSI terminal, as nearly
// every terminal today is one.
bool terminalAddressesCursor(const char* term);

// The number of colours the terminal named by TERM has (terminfo's colors):
// 0 when its entry has none, and for a name without an entry, whose colours
// nobody can know.
int terminalColours(const char* term);

}  // namespace quolt
