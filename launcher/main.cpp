/*
 * Windows entry point; the launcher fetches its command line itself.
 */
#include <windows.h>

#include "core_launcher.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tovik::launcher::runLauncher(); }
