// The program's arguments on Windows, from the command line as Windows keeps it, in UTF-16. The argv that main
// receives holds them in the ANSI code page, which names another file where the code page cannot hold a name:
// "café" became "cafe" and "¥" a backslash under code page 932, and a Japanese name "???" under code page 1252.
#include <windows.h>
#include <shellapi.h>

#include "app/start_up.h"

namespace app {

QStringList commandLineArguments(int, char**) {
    QStringList arguments;
    int count = 0;
    // Split as the C runtime splits it for main: quotes, and backslashes before quotes.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return arguments;
    // A lone UTF-16 surrogate (NTFS allows one in a name) stays as it is; the file layer takes it for no file.
    for (int i = 0; i < count; ++i) arguments.append(QString::fromWCharArray(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace app
