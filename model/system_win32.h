#pragma once
// What every Windows source of ours shares, in one place: <windows.h> with
// its macros held in (no min and max macros, the base API only), and the
// system's error codes turned into texts. SystemErrorText
// (model/file_store.h) gives the system's own words for a code;
// Win32ErrorReason gives the words Linux uses where the two systems mean the
// same, so that a message reads alike on both. Only the *_win32.cpp files
// include it, and only the Windows build compiles them.

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // the base API only: quicker to build
#endif
#include <windows.h>

#include <string>

// The errno text of the same meaning where there is one ("No such file or
// directory" for a missing file, folder or drive; "Permission denied";
// "No space left on device"; ...); otherwise SystemErrorText.
std::string Win32ErrorReason(DWORD err);
