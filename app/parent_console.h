#pragma once
// Windows: the window is a program of the GUI subsystem, which has no
// console of its own. Started from a command prompt, what it writes for
// --help, --version and its messages goes to that prompt's console; where
// stdout or stderr is redirected (a file, a pipe), it stays so.

void UseParentConsole();
