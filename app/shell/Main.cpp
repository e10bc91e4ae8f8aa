// The program's entry: runs the application object on the framework's loop.

#include "VeskDawApp.h"

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
