// This header puts back a display mode that a viewer left in force when it
// and its display guardian ended together. Windows gives a program's
// fullscreen mode back itself, so there nothing is ever left.
#pragma once

#ifdef _WIN32
inline bool RestoreDisplayLeftBehind() { return true; }
#else
// Called for --restore-display, before anything else of the platform's.
// Puts the desktop's display mode back at once where a viewer that ended
// left its own in force, saying so on standard error, or says that nothing
// was left; returns false when the display could not be looked at or refused
// the desktop's mode.
bool RestoreDisplayLeftBehind();
#endif
