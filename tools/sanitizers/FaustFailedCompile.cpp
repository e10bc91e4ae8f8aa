// Compiles Faust programs that fail, as the program does when a user's Faust
// source has an error. libfaust keeps a little memory of every failed
// compile; run under AddressSanitizer with tools/sanitizers/lsan.supp, the
// leak must be suppressed by name (exit 0), and without it reported.
#include <faust/dsp/interpreter-dsp.h>

#include <cstdio>

int main()
{
    const char* sources[] = { "import(\"stdfaust.lib\");\nprocess = no_such_thing;",
                              "import(\"stdfaust.lib\");\nprocess = os.osc(;",
                              "process = _,_ : +(1,2,3);",
                              "import(\"no_such_library.lib\"); process = _;" };
    const char* args[] = { "-I", "/usr/share/faust" };
    for (auto* source : sources)
    {
        std::string error;
        if (createInterpreterDSPFactoryFromString ("failing", source, 2, args, error) != nullptr)
        {
            std::fprintf (stderr, "a broken Faust program compiled\n");
            return 2;
        }
    }
    return 0;
}
