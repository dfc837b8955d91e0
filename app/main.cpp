// The Ohmsentrix 4710 operating program.
#include "startup.h"

int main(int argc, char **argv)
{
    return omx::run_program(argc, argv);
}
