// dovrik-compressor-stereo and dovrik-compressor-mono: one source, the deliverable chosen by
// DOVRIK_CHANNELS and the name by DOVRIK_PROGRAM.
#include "Deliverable.h"
#include "Program.h"

int main(int argc, char** argv)
{
    return dovrik::jack::runProgram(argc, argv, dovrik::deliverable, DOVRIK_PROGRAM);
}
