// The standalone program on a real audio device: a private JACK server on its dummy back end, and
// a probe client of the test that plays into the program's input and records its outputs, either
// as the program's saved audio settings name it or joined to the ports the program opens itself.
#include "StandaloneProgram.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// A JACK client with one output that sends a single impulse when asked, and two inputs that
// record everything from activation on. Samples are placed by the server's frame clock, so a
// cycle that this client misses leaves a gap instead of shifting everything after it.
class JackProbe
{
public:
    static constexpr const char* name = "qvprobe";
    static constexpr int numRecordPorts = 2;

    explicit JackProbe (const std::string& serverName)
    {
        jack_status_t status{};
        client = jack_client_open (
            name, static_cast<jack_options_t> (JackNoStartServer | JackUseExactName | JackServerName),
            &status, serverName.c_str());
        if (client == nullptr)
            return;

        send = jack_port_register (client, "send", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        bool registered = send != nullptr;
        for (int i = 0; i < numRecordPorts; ++i)
        {
            const auto portName = "record_" + std::to_string (i + 1);
            record[i] =
                jack_port_register (client, portName.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            recording[i].assign (static_cast<size_t> (sampleRate) * 90, 0.0f);
            registered = registered && record[i] != nullptr;
        }
        jack_set_process_callback (client, &JackProbe::process, this);
        jack_set_xrun_callback (client, &JackProbe::xrun, this);
        active = registered && jack_activate (client) == 0;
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

    // Whether the two ports, of any clients, are connected.
    bool isConnected (const char* port, const char* otherPort) const
    {
        const auto* found = jack_port_by_name (client, port);
        return found != nullptr && jack_port_connected_to (found, otherPort) != 0;
    }

    bool isConnectedAnywhere (const char* port) const
    {
        const auto* found = jack_port_by_name (client, port);
        return found != nullptr && jack_port_connected (found) != 0;
    }

    bool connect (const char* source, const char* destination)
    {
        const int result = jack_connect (client, source, destination);
        return result == 0 || result == EEXIST;
    }

    // Recorded samples of one record port, frames [from, to).
    std::vector<float> recorded (int port, int64_t from, int64_t to) const
    {
        const auto& samples = recording[port];
        from = std::clamp<int64_t> (from, 0, static_cast<int64_t> (samples.size()));
        to = std::clamp<int64_t> (to, from,
                                  std::min<int64_t> (frames.load(), static_cast<int64_t> (samples.size())));
        return {samples.begin() + from, samples.begin() + to};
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
        const auto cycleStart = static_cast<int64_t> (jack_last_frame_time (client));
        if (origin < 0)
            origin = cycleStart;
        const auto first = cycleStart - origin;
        const auto impulse = impulseFrame.load (std::memory_order_relaxed);

        for (int64_t i = 0; i < count; ++i)
            out[i] = first + i == impulse ? 1.0f : 0.0f;

        for (int port = 0; port < numRecordPorts; ++port)
        {
            const auto* in = static_cast<const float*> (
                jack_port_get_buffer (record[port], static_cast<jack_nframes_t> (count)));
            auto& samples = recording[port];
            for (int64_t i = 0; i < count && first + i < static_cast<int64_t> (samples.size()); ++i)
                samples[static_cast<size_t> (first + i)] = in[i];
        }

        frames.store (first + count, std::memory_order_release);
    }

    jack_client_t* client = nullptr;
    jack_port_t* send = nullptr;
    jack_port_t* record[numRecordPorts] = {};
    bool active = false;
    std::vector<float> recording[numRecordPorts];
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
};

// Head 3's delay at the settled default speed.
constexpr double expectedDelay = 43537.0 / (5.0 * 0.677559);

EchoMeasurement measureEcho (const JackProbe& probe, int port, int64_t impulse)
{
    EchoMeasurement result;
    result.noise = rms (probe.recorded (port, impulse - sampleRate / 2, impulse));

    const auto after = probe.recorded (port, impulse, impulse + sampleRate);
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

bool showsTheEffect (const EchoMeasurement& m)
{
    return m.noise > 1.0e-7 && m.dry > 0.5f && m.echo > 20.0 * m.noise;
}

// One impulse played into the program and what came back on each of the probe's record ports.
struct Attempt
{
    std::vector<EchoMeasurement> ports;
    bool withoutXrun = false;
};

std::string describe (const std::vector<Attempt>& attempts)
{
    std::ostringstream report;
    for (const auto& attempt : attempts)
    {
        report << (attempt.withoutXrun ? "clean" : "xrun") << ":";
        for (size_t port = 0; port < attempt.ports.size(); ++port)
        {
            const auto& m = attempt.ports[port];
            report << " [record_" << port + 1 << " noise " << m.noise << ", dry " << m.dry << ", echo "
                   << m.echo << " after " << m.delay << " samples]";
        }
        report << "\n";
    }
    return report.str();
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

    // The input is not muted, so that the program plays what comes in; audio settings are
    // written only when given.
    void writeSettings (const juce::XmlElement* audioSetup)
    {
        auto settings = program.openSettings();
        if (audioSetup != nullptr)
            settings->setValue ("audioSetup", audioSetup);
        settings->setValue ("shouldMuteInput", false);
        ASSERT_TRUE (settings->saveIfNeeded());
    }

    // Writes the settings, starts the program and waits for its window. ALSA is given an empty
    // configuration, so it offers no device even where the machine has a sound card: without saved
    // audio settings the program then opens JACK's first client.
    //
    // JUCE opens its JACK clients once, as the program starts: one to find the other clients, then
    // the program's own. On a loaded machine the handshake with the server may time out ("Cannot
    // open JuceJackDummy client" or "Cannot open Quorvel client" in the program's log, "Cannot
    // create new client" in the server's), and the program then runs without JACK. That is JACK's
    // time-out, not the program's doing, so such a start is closed and made again from the same
    // settings.
    void startProgramOnJack (const juce::XmlElement* audioSetup)
    {
        for (int start = 1;; ++start)
        {
            writeSettings (audioSetup);
            ASSERT_TRUE (
                program.start ({{"JACK_DEFAULT_SERVER", serverName}, {"ALSA_CONFIG_PATH", "/dev/null"}}));
            ASSERT_TRUE (program.waitForWindow()) << program.getLog();

            const auto log = program.getLog();
            const auto missedJack = log.contains ("Cannot open JuceJackDummy client") ||
                                    log.contains ("Cannot open Quorvel client");
            if (!missedJack || start == 3)
                return;

            std::cerr << "the JACK server refused the program's first client; starting it again\n" << log;
            ASSERT_TRUE (program.closeAndWait().has_value()) << program.getLog();
        }
    }

    // Plays an impulse into the program and measures every record port. A cycle that some client
    // misses (an xrun, likely on a loaded machine) drops audio and shifts the program's timing
    // against the server's clock, so the impulse is played again until one measurement runs
    // without an xrun; that one is the last.
    std::vector<Attempt> playImpulses()
    {
        std::vector<Attempt> attempts;

        // Let the tape come up to its set speed before the echo is timed.
        const auto settled = probe->getFramesSoFar() + 5 * sampleRate;
        if (!waitUntil ([&] { return probe->getFramesSoFar() >= settled; }, std::chrono::seconds (30)))
            return attempts;

        for (int attempt = 0; attempt < 6; ++attempt)
        {
            const auto xrunsBefore = probe->getXruns();
            const auto impulse = probe->getFramesSoFar() + sampleRate / 2;
            probe->sendImpulseAt (impulse);
            if (!waitUntil ([&] { return probe->getFramesSoFar() >= impulse + sampleRate; },
                            std::chrono::seconds (30)))
                break;
            // The server reports xruns through a notification thread, a little after the fact.
            std::this_thread::sleep_for (std::chrono::milliseconds (300));

            Attempt result;
            for (int port = 0; port < JackProbe::numRecordPorts; ++port)
                result.ports.push_back (measureEcho (*probe, port, impulse));
            result.withoutXrun = probe->getXruns() == xrunsBefore;
            attempts.push_back (result);
            if (result.withoutXrun)
                break;
        }
        return attempts;
    }

    // The measurement the verdict rests on: the clean one, or else the first that shows the effect
    // on the given ports (nullptr when none does).
    static const Attempt* findTelling (const std::vector<Attempt>& attempts, int ports)
    {
        if (!attempts.empty() && attempts.back().withoutXrun)
            return &attempts.back();

        const auto showsOnAll = [ports] (const Attempt& attempt)
        { return std::all_of (attempt.ports.begin(), attempt.ports.begin() + ports, showsTheEffect); };
        const auto found = std::find_if (attempts.begin(), attempts.end(), showsOnAll);
        return found != attempts.end() ? &*found : nullptr;
    }

    // On the first `ports` record ports: the effect's hiss and hum, the impulse straight through,
    // and its echo, timed only in a clean measurement.
    static void expectTheEffect (const std::vector<Attempt>& attempts, int ports)
    {
        const auto report = describe (attempts);
        const auto* telling = findTelling (attempts, ports);
        ASSERT_NE (telling, nullptr) << "no measurement shows the effect\n" << report;

        for (int port = 0; port < ports; ++port)
        {
            const auto& m = telling->ports[static_cast<size_t> (port)];
            SCOPED_TRACE ("record_" + std::to_string (port + 1));
            // Without any input the effect still makes its tape hiss and hum: the output is not silent.
            EXPECT_GT (m.noise, 1.0e-7) << report;
            // The impulse comes straight through at full input gain, a JACK cycle or two later...
            EXPECT_GT (m.dry, 0.5f) << report;
            // ...and comes back from the tape after head 3's delay at the settled default speed.
            EXPECT_GT (m.echo, 20.0 * m.noise) << report;
            if (telling->withoutXrun)
            {
                EXPECT_NEAR (m.delay, expectedDelay, expectedDelay * 0.04) << report;
            }
        }
    }

    std::string serverName;
    juce::File serverLog{juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("quorvel-jackd-" + juce::Uuid().toString() + ".log")};
    std::unique_ptr<ChildProgram> server;
    std::unique_ptr<JackProbe> probe;
    StandaloneProgram program;
};

// Saved audio settings name the probe, both ways, one channel each: the program plays the effect
// between the ports they name and leaves its second output, which the probe would take, alone.
TEST_F (JackStandalone, ProgramPlaysTheEffectBetweenTheJackPortsItsSettingsName)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "JACK");
    setup.setAttribute ("audioInputDeviceName", JackProbe::name);
    setup.setAttribute ("audioOutputDeviceName", JackProbe::name);
    setup.setAttribute ("audioDeviceRate", sampleRate);
    setup.setAttribute ("audioDeviceInChans", "1");
    setup.setAttribute ("audioDeviceOutChans", "1");
    ASSERT_NO_FATAL_FAILURE (startProgramOnJack (&setup));

    ASSERT_TRUE (waitUntil (
        [&]
        {
            return probe->isConnected ("qvprobe:send", "Quorvel:in_1") &&
                   probe->isConnected ("qvprobe:record_1", "Quorvel:out_1");
        },
        std::chrono::seconds (20)))
        << program.getLog() << "\nJACK server:\n"
        << serverLog.loadFileAsString();
    // The program connects the ports it opens all at once: a second output would be connected by now.
    EXPECT_FALSE (probe->isConnectedAnywhere ("Quorvel:out_2"));

    const auto attempts = playImpulses();
    expectTheEffect (attempts, 1);

    const auto exitCode = program.closeAndWait();
    ASSERT_TRUE (exitCode.has_value()) << program.getLog();
    EXPECT_EQ (*exitCode, 0) << program.getLog();

    // A run whose delay could not be timed is not a pass: it shows as skipped, with the reason.
    if (!attempts.empty() && !attempts.back().withoutXrun)
        GTEST_SKIP() << "every attempt had an xrun, so the echo delay was not timed\n" << describe (attempts);
}

// Without saved audio settings the program opens JACK's first client, the server's own ports,
// which have two outputs: a mono source on the first input is heard on both, dry and echoed alike.
TEST_F (JackStandalone, FirstStartPlaysAMonoInputOnBothOutputsAlike)
{
    ASSERT_NO_FATAL_FAILURE (startProgramOnJack (nullptr));

    const std::pair<const char*, const char*> expectedConnections[] = {
        {"Quorvel:in_1", "system:capture_1"},
        {"Quorvel:out_1", "system:playback_1"},
        {"Quorvel:out_2", "system:playback_2"}};
    const auto connectedAsExpected = [&]
    {
        return std::all_of (std::begin (expectedConnections), std::end (expectedConnections),
                            [&] (const auto& ports)
                            { return probe->isConnected (ports.first, ports.second); });
    };
    if (!waitUntil (connectedAsExpected, std::chrono::seconds (20)))
    {
        for (const auto& [port, other] : expectedConnections)
            ADD_FAILURE() << port << (probe->isConnected (port, other) ? " is" : " is not")
                          << " connected to " << other;
        FAIL() << program.getLog() << "\nJACK server:\n" << serverLog.loadFileAsString();
    }
    EXPECT_FALSE (probe->isConnectedAnywhere ("Quorvel:in_2"));

    // The probe joins the ports the program uses, so that the program's channels stay as they are.
    ASSERT_TRUE (probe->connect ("qvprobe:send", "Quorvel:in_1"));
    ASSERT_TRUE (probe->connect ("Quorvel:out_1", "qvprobe:record_1"));
    ASSERT_TRUE (probe->connect ("Quorvel:out_2", "qvprobe:record_2"));

    const auto attempts = playImpulses();
    expectTheEffect (attempts, 2);

    if (const auto* telling = findTelling (attempts, 2))
    {
        const auto& left = telling->ports[0];
        const auto& right = telling->ports[1];
        const auto report = describe (attempts);
        EXPECT_NEAR (right.dry, left.dry, 0.02 * left.dry) << report;
        EXPECT_NEAR (right.echo, left.echo, 0.02 * left.echo) << report;
        EXPECT_NEAR (right.delay, left.delay, 2.0) << report;
    }

    const auto exitCode = program.closeAndWait();
    ASSERT_TRUE (exitCode.has_value()) << program.getLog();
    EXPECT_EQ (*exitCode, 0) << program.getLog();

    if (!attempts.empty() && !attempts.back().withoutXrun)
        GTEST_SKIP() << "every attempt had an xrun, so the echo delay was not timed\n" << describe (attempts);
}

} // namespace
