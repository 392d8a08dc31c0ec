// Whether the console window the tool writes to closes when the run ends:
// Windows gives a program started from Explorer (double-clicked, or with a
// file dropped on it) a console of its own, which vanishes with it before
// anyone has read a line. Plain C++, so that the host's tests check the
// decision.
#pragma once

// processesOnConsole: how many processes share the console (0 when there
// is none); inputIsConsole, outputIsConsole: whether standard input and
// output are that console. Only a console the tool has alone, which it both
// reads and writes, is one nobody else keeps open: run from cmd, PowerShell,
// a script or a test, or with either stream redirected, it is not.
constexpr bool ConsoleWindowClosesWithTheRun(unsigned long processesOnConsole,
                                             bool inputIsConsole, bool outputIsConsole) {
    return processesOnConsole == 1 && inputIsConsole && outputIsConsole;
}
