// Prints the echo figures of the engine built for Linux with the Linux build's compiler settings.
// The plug-in passes every frame at 48000 Hz straight through the engine and applies its
// parameters in table order, so these are the figures the Linux plug-in gives for the same
// settings; the Windows host test compares the Windows plug-in with them.
#include "EchoProbe.h"
#include "TapeEngineHolder.h"

#include <cstdio>

// Writes "position rms peak dry" to the file named by the argument.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <figures file>\n", argv[0]);
        return 2;
    }

    TapeEngineHolder engine ((float) EchoProbe::sampleRate);
    const auto values = EchoProbe::parameterValues();
    for (int i = 0; i < numParameters; ++i)
        engine.setParameter (i, values[(size_t) i]);

    const auto figures = EchoProbe::measure (
        [&] (float* left, float* right, int numFrames)
        {
            for (int i = 0; i < numFrames; ++i)
                engine.process (left + i, right + i);
        });

    std::printf ("engine on Linux: echo at %d frames, peak %g, RMS %g, dry %g\n", figures.position,
                 (double) figures.peak, (double) figures.rms, (double) figures.dry);
    if (figures.position <= 0)
        return 1;

    FILE* const file = std::fopen (argv[1], "w");
    if (file == nullptr)
        return 1;
    std::fprintf (file, "%d %.9g %.9g %.9g\n", figures.position, (double) figures.rms, (double) figures.peak,
                  (double) figures.dry);
    return std::fclose (file) == 0 ? 0 : 1;
}
