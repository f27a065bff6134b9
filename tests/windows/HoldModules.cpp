// hold_modules FILE...: loads each file as a host loads a plug-in (LoadLibrary) and keeps them all
// loaded until the process is ended, so that check-installer can install and uninstall while a host
// holds them. Prints "held" once every file is loaded; exit status 1 when one does not load.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (LoadLibraryA(argv[i]) == nullptr)
        {
            std::fprintf(stderr, "%s: LoadLibrary failed, error %lu\n", argv[i], GetLastError());
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
