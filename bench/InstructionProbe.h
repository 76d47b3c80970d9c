#pragma once

/** Builds a seeded engine at the given rate with the default parameters, runs warmUpPairs sample
    pairs and then measuredPairs more inside quorvelProbeMeasure, the one function whose
    instructions the counting script collects. */
extern "C" __attribute__ ((visibility ("default"))) void quorvelProbeRun (float sampleRate, int warmUpPairs,
                                                                          int measuredPairs);
