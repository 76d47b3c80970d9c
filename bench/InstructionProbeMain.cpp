/*
 * Runs the probe with the rate, warm-up and measured pair counts from the command line, by default
 * 48000 Hz, two seconds of warm-up and one measured second.
 */
#include "InstructionProbe.h"

#include <cstdlib>

// Usage: quorvel_count_instructions_<variant> [sampleRate [warmUpPairs [measuredPairs]]]
int main (int argc, char** argv)
{
    const float sampleRate = argc > 1 ? std::strtof (argv[1], nullptr) : 48000.0f;
    const int warmUpPairs = argc > 2 ? std::atoi (argv[2]) : 96000;
    const int measuredPairs = argc > 3 ? std::atoi (argv[3]) : 48000;
    quorvelProbeRun (sampleRate, warmUpPairs, measuredPairs);
    return 0;
}
