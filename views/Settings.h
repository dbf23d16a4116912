#pragma once
// The program's settings between runs (the user's choices in the window only), kept in the
// user's configuration folder.

#include <QSettings>

// A handle on the program's settings; what is set through it is written when it goes.
QSettings ProgramSettings();
