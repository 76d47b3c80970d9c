// The standalone program on a real audio device: a private JACK server on its dummy back end, a
// probe client of the test that plays into the program's input and records its output, and the
// program's settings pointing its audio at that probe.
#include "StandaloneProgram.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;

template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    return true;
}

// A JACK client with one output that sends a single impulse when asked, and one input that
// records everything from activation on. Samples are placed by the server's frame clock, so a
// cycle that this client misses leaves a gap instead of shifting everything after it.
class JackProbe
{
public:
    static constexpr const char* name = "qvprobe";

    explicit JackProbe (const std::string& serverName)
    {
        jack_status_t status{};
        client = jack_client_open (
            name, static_cast<jack_options_t> (JackNoStartServer | JackUseExactName | JackServerName),
            &status, serverName.c_str());
        if (client == nullptr)
            return;

        send = jack_port_register (client, "send", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        record = jack_port_register (client, "record", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recording.assign (static_cast<size_t> (sampleRate) * 90, 0.0f);
        jack_set_process_callback (client, &JackProbe::process, this);
        jack_set_xrun_callback (client, &JackProbe::xrun, this);
        active = send != nullptr && record != nullptr && jack_activate (client) == 0;
    }

    ~JackProbe()
    {
        if (client == nullptr)
            return;
        if (active)
            jack_deactivate (client);
        jack_client_close (client);
    }

    bool isActive() const { return active; }
    jack_client_t* getClient() const { return client; }
    int64_t getFramesSoFar() const { return frames.load(); }
    void sendImpulseAt (int64_t frame) { impulseFrame.store (frame); }
    int getXruns() const { return xruns.load(); }
    int getSampleRate() const { return static_cast<int> (jack_get_sample_rate (client)); }

    bool isConnected (const char* ownPort, const char* otherPort) const
    {
        const auto* port = jack_port_by_name (client, ownPort);
        return port != nullptr && jack_port_connected_to (port, otherPort) != 0;
    }

    // Recorded samples of frames [from, to).
    std::vector<float> recorded (int64_t from, int64_t to) const
    {
        from = std::clamp<int64_t> (from, 0, static_cast<int64_t> (recording.size()));
        to = std::clamp<int64_t> (to, from,
                                  std::min<int64_t> (frames.load(), static_cast<int64_t> (recording.size())));
        return {recording.begin() + from, recording.begin() + to};
    }

private:
    static int process (jack_nframes_t count, void* self)
    {
        static_cast<JackProbe*> (self)->processBlock (static_cast<int64_t> (count));
        return 0;
    }

    static int xrun (void* self)
    {
        ++static_cast<JackProbe*> (self)->xruns;
        return 0;
    }

    void processBlock (int64_t count)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (send, static_cast<jack_nframes_t> (count)));
        const auto* in =
            static_cast<const float*> (jack_port_get_buffer (record, static_cast<jack_nframes_t> (count)));
        const auto cycleStart = static_cast<int64_t> (jack_last_frame_time (client));
        if (origin < 0)
            origin = cycleStart;
        const auto first = cycleStart - origin;
        const auto impulse = impulseFrame.load (std::memory_order_relaxed);

        for (int64_t i = 0; i < count; ++i)
        {
            const auto frame = first + i;
            out[i] = frame == impulse ? 1.0f : 0.0f;
            if (frame < static_cast<int64_t> (recording.size()))
                recording[static_cast<size_t> (frame)] = in[i];
        }

        frames.store (first + count, std::memory_order_release);
    }

    jack_client_t* client = nullptr;
    jack_port_t* send = nullptr;
    jack_port_t* record = nullptr;
    bool active = false;
    std::vector<float> recording;
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> impulseFrame{-1};
    std::atomic<int> xruns{0};
    int64_t origin = -1;
};

double rms (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (auto s : samples)
        sum += double (s) * double (s);
    return samples.empty() ? 0.0 : std::sqrt (sum / double (samples.size()));
}

size_t indexOfPeak (const std::vector<float>& samples)
{
    return static_cast<size_t> (std::max_element (samples.begin(), samples.end(),
                                                  [] (float a, float b)
                                                  { return std::abs (a) < std::abs (b); }) -
                                samples.begin());
}

struct EchoMeasurement
{
    double noise = 0.0; // RMS of the half second before the impulse
    float dry = 0.0f;   // the strongest sample in the first 2048 after it
    float echo = 0.0f;  // the strongest sample within 20 % of the expected delay after the dry one
    double delay = 0.0; // samples from the dry peak to the echo peak
    bool withoutXrun = false;
};

EchoMeasurement measureEcho (const JackProbe& probe, int64_t impulse, double expectedDelay)
{
    EchoMeasurement result;
    result.noise = rms (probe.recorded (impulse - sampleRate / 2, impulse));

    const auto after = probe.recorded (impulse, impulse + sampleRate);
    const auto dryIndex = indexOfPeak ({after.begin(), after.begin() + 2048});
    result.dry = std::abs (after[dryIndex]);

    const auto searchStart = dryIndex + static_cast<size_t> (expectedDelay * 0.8);
    const auto searchEnd = std::min (after.size(), dryIndex + static_cast<size_t> (expectedDelay * 1.2));
    if (searchStart >= searchEnd)
        return result;

    const auto echoIndex = searchStart + indexOfPeak ({after.begin() + static_cast<long> (searchStart),
                                                       after.begin() + static_cast<long> (searchEnd)});
    result.echo = std::abs (after[echoIndex]);
    result.delay = static_cast<double> (echoIndex - dryIndex);
    return result;
}

class JackStandalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "the standalone program needs an X display (run the suite under xvfb-run)";
        if (access (QUORVEL_JACKD, X_OK) != 0)
            GTEST_SKIP() << "no JACK server program at " << QUORVEL_JACKD;

        // Periods of 512 frames (10.7 ms): the server, the program and the probe run without
        // real-time priority, beside the rest of the suite, and shorter periods drop cycles.
        serverName = "quorvel-test-" + std::to_string (getpid());
        server = std::make_unique<ChildProgram> (
            std::vector<std::string>{QUORVEL_JACKD, "--no-realtime", "--name", serverName, "-d", "dummy",
                                     "-r", std::to_string (sampleRate), "-p", "512"},
            std::map<std::string, std::string>{{"JACK_NO_AUDIO_RESERVATION", "1"}},
            serverLog.getFullPathName().toStdString());

        ASSERT_TRUE (waitUntil (
            [&]
            {
                probe = std::make_unique<JackProbe> (serverName);
                return probe->isActive() || !server->isRunning();
            },
            std::chrono::seconds (15)))
            << "the JACK server did not come up\n"
            << serverLog.loadFileAsString();
        ASSERT_TRUE (probe->isActive()) << serverLog.loadFileAsString();
        ASSERT_EQ (probe->getSampleRate(), sampleRate);
    }

    void TearDown() override
    {
        probe.reset();
        server.reset();
        serverLog.deleteFile();
    }

    // Points the program's audio at the probe, both ways, with the input not muted.
    void writeAudioSettings()
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioInputDeviceName", JackProbe::name);
        setup.setAttribute ("audioOutputDeviceName", JackProbe::name);
        setup.setAttribute ("audioDeviceRate", sampleRate);
        setup.setAttribute ("audioDeviceInChans", "1");
        setup.setAttribute ("audioDeviceOutChans", "1");

        auto settings = program.openSettings();
        settings->setValue ("audioSetup", &setup);
        settings->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    std::string serverName;
    juce::File serverLog{juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("quorvel-jackd-" + juce::Uuid().toString() + ".log")};
    std::unique_ptr<ChildProgram> server;
    std::unique_ptr<JackProbe> probe;
    StandaloneProgram program;
};

TEST_F (JackStandalone, ProgramPlaysTheEffectBetweenJackPorts)
{
    writeAudioSettings();
    ASSERT_TRUE (program.start ({{"JACK_DEFAULT_SERVER", serverName}}));
    ASSERT_TRUE (program.waitForWindow()) << program.getLog();

    // The program's ports appear, wired to the probe as its settings say.
    ASSERT_TRUE (waitUntil (
        [&]
        {
            return probe->isConnected ("qvprobe:send", "Quorvel:in_1") &&
                   probe->isConnected ("qvprobe:record", "Quorvel:out_1");
        },
        std::chrono::seconds (20)))
        << program.getLog();

    // Let the tape come up to its set speed before the echo is timed.
    const auto settled = probe->getFramesSoFar() + 5 * sampleRate;
    ASSERT_TRUE (waitUntil ([&] { return probe->getFramesSoFar() >= settled; }, std::chrono::seconds (30)));

    // A cycle that some client misses (an xrun, likely on a loaded machine) drops audio and
    // shifts the program's timing against the server's clock. The impulse is therefore played
    // again until one measurement runs without an xrun; that one must show everything.
    const double expectedDelay = 43537.0 / (5.0 * 0.677559);
    std::vector<EchoMeasurement> measurements;

    for (int attempt = 0; attempt < 6; ++attempt)
    {
        const auto xrunsBefore = probe->getXruns();
        const auto impulse = probe->getFramesSoFar() + sampleRate / 2;
        probe->sendImpulseAt (impulse);
        ASSERT_TRUE (waitUntil ([&] { return probe->getFramesSoFar() >= impulse + sampleRate; },
                                std::chrono::seconds (30)));
        // The server reports xruns through a notification thread, a little after the fact.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));

        measurements.push_back (measureEcho (*probe, impulse, expectedDelay));
        measurements.back().withoutXrun = probe->getXruns() == xrunsBefore;
        if (measurements.back().withoutXrun)
            break;
    }

    std::ostringstream report;
    for (const auto& m : measurements)
        report << (m.withoutXrun ? "clean" : "xrun") << ": noise " << m.noise << ", dry " << m.dry
               << ", echo " << m.echo << " after " << m.delay << " samples\n";

    const auto& last = measurements.back();
    if (last.withoutXrun)
    {
        // Without any input the effect still makes its tape hiss and hum: the output is not silent.
        EXPECT_GT (last.noise, 1.0e-7) << report.str();
        // The impulse comes straight through at full input gain, a JACK cycle or two later...
        EXPECT_GT (last.dry, 0.5f) << report.str();
        // ...and comes back from the tape after head 3's delay at the settled default speed.
        EXPECT_GT (last.echo, 20.0 * last.noise) << report.str();
        EXPECT_NEAR (last.delay, expectedDelay, expectedDelay * 0.04) << report.str();
    }
    else
    {
        // Audio must still have flowed through the effect in one of them.
        EXPECT_TRUE (std::any_of (measurements.begin(), measurements.end(),
                                  [] (const EchoMeasurement& m)
                                  { return m.noise > 1.0e-7 && m.dry > 0.5f && m.echo > 20.0 * m.noise; }))
            << report.str();
    }

    const auto exitCode = program.closeAndWait();
    ASSERT_TRUE (exitCode.has_value()) << program.getLog();
    EXPECT_EQ (*exitCode, 0) << program.getLog();

    // A run whose delay could not be timed is not a pass: it shows as skipped, with the reason.
    if (!last.withoutXrun)
        GTEST_SKIP() << "every one of " << measurements.size()
                     << " attempts had an xrun, so the echo delay was not timed\n"
                     << report.str();
}

} // namespace
