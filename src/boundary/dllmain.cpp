// The Windows module entry point. The tree needs nothing from it: the root is zero
// before any code runs, and its teardown rides on the runtime's exit handlers, which
// run at unload after DLL_PROCESS_DETACH.
#ifdef _WIN32
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
