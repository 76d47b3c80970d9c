// The plug-in's editor as a careless or hostile host drives its view through the raw VST3
// interfaces: sizes and scale factors no window can have, and a host that terminates and releases
// the plug-in's parts in any order while the view is open. The view is embedded in a real X window
// on the suite's display, and the host serves the plug-in's events on its own thread through
// IRunLoop, as Linux hosts do. The sanitizer job runs this program under AddressSanitizer and
// UndefinedBehaviorSanitizer, which turn a read of a freed processor or an overflowing size into a
// failure.
#include "RawVst3Host.h"

#include <gtest/gtest.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

// Xlib's macros (None, Bool, Status...) come last, after every header that might use those names.
#include <X11/Xlib.h>

namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
DEF_CLASS_IID (IPlugFrame)
DEF_CLASS_IID (IPlugViewContentScaleSupport)
namespace Linux
{
    DEF_CLASS_IID (IRunLoop)
} // namespace Linux
} // namespace Steinberg

namespace
{
using namespace Steinberg;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The editor's own limits at a scale of 1, and the panel's design size.
constexpr int smallestWidth = 615, smallestHeight = 452, largestWidth = 1142, largestHeight = 839;
constexpr int designWidth = 879, designHeight = 646;
constexpr auto refreshPeriod = milliseconds (50);

/** The host's side of an open editor: the frame the view asks to be resized through, and the run
    loop through which the plug-in has its file descriptors and timers served on the host's thread. */
class HostFrame final : public RawVst3Host::HostObject<IPlugFrame, Linux::IRunLoop>
{
public:
    // A host resizes its window and then tells the view its new size.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        return view != nullptr ? view->onSize (newSize) : kInvalidArgument;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        fileHandlers.push_back ({handler, fd});
        return kResultOk;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        fileHandlers.erase (std::remove_if (fileHandlers.begin(), fileHandlers.end(),
                                            [handler] (const FileHandler& h)
                                            { return h.handler == handler; }),
                            fileHandlers.end());
        return kResultOk;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval interval) override
    {
        if (handler == nullptr || interval == 0)
            return kInvalidArgument;
        timers.push_back ({handler, milliseconds (interval), Clock::now() + milliseconds (interval)});
        return kResultOk;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const Timer& t) { return t.handler == handler; }),
                      timers.end());
        return kResultOk;
    }

    /** Serves the plug-in's events for a while, as the host's event loop does between its own. */
    void run (milliseconds duration)
    {
        const auto end = Clock::now() + duration;
        for (auto now = Clock::now(); now < end; now = Clock::now())
        {
            std::vector<pollfd> watched;
            for (const auto& h : fileHandlers)
                watched.push_back ({h.fd, POLLIN, 0});

            const auto wait = std::min<milliseconds> (milliseconds (5),
                                                      std::chrono::duration_cast<milliseconds> (end - now));
            poll (watched.data(), (nfds_t) watched.size(), (int) wait.count());

            // A handler may register or unregister others while it runs: look each one up afresh.
            for (const auto& w : watched)
                if ((w.revents & POLLIN) != 0)
                    for (size_t i = 0; i < fileHandlers.size(); ++i)
                        if (fileHandlers[i].fd == w.fd)
                            fileHandlers[i].handler->onFDIsSet (w.fd);

            for (size_t i = 0; i < timers.size(); ++i)
                if (Clock::now() >= timers[i].due)
                {
                    timers[i].due += timers[i].interval;
                    timers[i].handler->onTimer();
                }
        }
    }

private:
    struct FileHandler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        milliseconds interval;
        Clock::time_point due;
    };

    std::vector<FileHandler> fileHandlers;
    std::vector<Timer> timers;
};

/** One instance as a host makes it: the audio component and its edit controller, both initialised
    and connected to each other. The host never processes with it, nor activates its buses. A test
    may end the parts itself, in any order; what it has not ended is ended in the order hosts
    usually take. */
struct PlugIn
{
    explicit PlugIn (RawVst3Host::Module& module)
        : component (module, RawVst3Host::Component::Buses::leftAsCreated)
        , controller (module, component)
    {
    }

    Vst::IEditController& editController() { return *controller.controller; }

    RawVst3Host::Component component;
    RawVst3Host::Controller controller;
};

struct Size
{
    int width, height;
};

bool operator== (Size a, Size b)
{
    return a.width == b.width && a.height == b.height;
}

std::ostream& operator<< (std::ostream& out, Size s)
{
    return out << s.width << " x " << s.height;
}

/** The editor's view, attached to a window of the host's. */
class OpenView
{
public:
    OpenView (Vst::IEditController& controller, HostFrame& frame, ::Window parent)
    {
        view = controller.createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            throw std::runtime_error ("the controller made no editor view");
        view->setFrame (&frame);
        if (view->attached (reinterpret_cast<void*> (parent), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            throw std::runtime_error ("the editor view did not attach to the host's window");
        scaling = RawVst3Host::query<IPlugViewContentScaleSupport> (view);
    }

    ~OpenView() { close(); }

    OpenView (const OpenView&) = delete;
    OpenView& operator= (const OpenView&) = delete;

    void remove()
    {
        if (view != nullptr && attached)
            view->removed();
        attached = false;
    }

    void close()
    {
        remove();
        if (scaling != nullptr)
            scaling->release();
        if (view != nullptr)
            view->release();
        view = nullptr;
        scaling = nullptr;
    }

    bool isAttached() const { return view != nullptr && attached; }

    Size size() const
    {
        ViewRect rect;
        if (view->getSize (&rect) != kResultTrue)
            return {-1, -1};
        return {rect.getWidth(), rect.getHeight()};
    }

    IPlugView* view = nullptr;
    IPlugViewContentScaleSupport* scaling = nullptr;

private:
    bool attached = true;
};

int ignoreXErrors (Display*, XErrorEvent*)
{
    // As in a host: a stray error on the plug-in's connection (a bare X server knows few atoms)
    // must not end the process, which is what Xlib's own handler does.
    return 0;
}

class Vst3EditorView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        XSetErrorHandler (ignoreXErrors);
        display = XOpenDisplay (nullptr);
        module = std::make_unique<RawVst3Host::Module> (QUORVEL_VST3_BINARY);
    }

    static void TearDownTestSuite()
    {
        module.reset();
        if (display != nullptr)
            XCloseDisplay (display);
        display = nullptr;
    }

    void SetUp() override
    {
        if (display == nullptr)
            GTEST_SKIP() << "the editor needs an X display (run the suite under xvfb-run)";

        const auto screen = DefaultScreen (display);
        hostWindow = XCreateSimpleWindow (
            display, RootWindow (display, screen), 0, 0, (unsigned) DisplayWidth (display, screen),
            (unsigned) DisplayHeight (display, screen), 0, 0, BlackPixel (display, screen));
        XMapWindow (display, hostWindow);
        XSync (display, False);
    }

    void TearDown() override
    {
        if (display != nullptr && hostWindow != 0)
            XDestroyWindow (display, hostWindow);
        if (display != nullptr)
            XSync (display, False);
    }

    /** Lets the editor draw and its refresh timer run a few times. */
    void settle() { frame.run (4 * refreshPeriod); }

    /** The size of the editor's own window inside the host's, as the X server has it. */
    Size editorWindowSize()
    {
        XSync (display, False);
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Size size{-1, -1};
        if (XQueryTree (display, hostWindow, &root, &parent, &children, &count) != 0 && count == 1)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes (display, children[0], &attributes) != 0)
                size = {attributes.width, attributes.height};
        }
        if (children != nullptr)
            XFree (children);
        return size;
    }

    static Display* display;
    static std::unique_ptr<RawVst3Host::Module> module;
    ::Window hostWindow = 0;
    HostFrame frame;
};

Display* Vst3EditorView::display = nullptr;
std::unique_ptr<RawVst3Host::Module> Vst3EditorView::module;

int heightAtThePanelsAspect (int width)
{
    return (int) std::lround (width * (double) designHeight / designWidth);
}

int scaled (int size, float scale)
{
    return (int) std::lround (size * (double) scale);
}

TEST_F (Vst3EditorView, SizesNoEditorCanTakeAreHeldToItsLimitsQuickly)
{
    const struct
    {
        const char* name;
        ViewRect requested;
        tresult answer;
        Size held;
    } cases[] = {
        // A rectangle without area is refused: the editor, and the next one, keep their size.
        {"0 x 0", {0, 0, 0, 0}, kInvalidArgument, {designWidth, designHeight}},
        {"negative", {0, 0, -1, -1}, kInvalidArgument, {designWidth, designHeight}},
        {"inverted", {900, 700, 100, 50}, kInvalidArgument, {designWidth, designHeight}},
        {"no height", {0, 0, 900, 0}, kInvalidArgument, {designWidth, designHeight}},
        {"1 x 1", {0, 0, 1, 1}, kResultTrue, {smallestWidth, smallestHeight}},
        {"20000 x 20000", {0, 0, 20000, 20000}, kResultTrue, {largestWidth, largestHeight}},
        {"30000 x 30000", {0, 0, 30000, 30000}, kResultTrue, {largestWidth, largestHeight}},
        {"100000 x 100000", {0, 0, 100000, 100000}, kResultTrue, {largestWidth, largestHeight}},
        {"INT_MAX", {0, 0, INT_MAX, INT_MAX}, kResultTrue, {largestWidth, largestHeight}},
        {"INT_MIN to INT_MAX",
         {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
         kResultTrue,
         {largestWidth, largestHeight}},
        {"wide and flat", {0, 0, 5000, 10}, kResultTrue, {largestWidth, smallestHeight}},
        // Within the limits a size is taken as asked, whatever its aspect.
        {"within the limits", {20, 10, 1020, 710}, kResultTrue, {1000, 700}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PlugIn plugIn (*module);
        {
            OpenView editor (plugIn.editController(), frame, hostWindow);
            settle();
            ASSERT_EQ (editor.size(), (Size{designWidth, designHeight}));

            auto requested = c.requested;
            const auto start = Clock::now();
            EXPECT_EQ (editor.view->onSize (&requested), c.answer);
            settle();
            EXPECT_LT (Clock::now() - start, milliseconds (3000));

            EXPECT_EQ (editor.size(), c.held);
            EXPECT_EQ (editorWindowSize(), c.held);
        }

        // The next editor of the instance opens at the width the last one showed.
        OpenView next (plugIn.editController(), frame, hostWindow);
        settle();
        EXPECT_EQ (next.size().width, c.held.width);
        EXPECT_NEAR (next.size().height, heightAtThePanelsAspect (c.held.width), 1);
        EXPECT_EQ (editorWindowSize(), next.size());
    }
}

TEST_F (Vst3EditorView, ContentScalesAreHeldToARangeAndUnusableOnesRefused)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float requested;
        tresult answer;
        float applied;
    } cases[] = {
        {1.5f, kResultTrue, 1.5f},          {2.0f, kResultTrue, 2.0f},
        {100.0f, kResultTrue, 8.0f},        {1e30f, kResultTrue, 8.0f},
        {1e-6f, kResultTrue, 0.25f},        {0.0f, kInvalidArgument, 1.0f},
        {-2.0f, kInvalidArgument, 1.0f},    {nan, kInvalidArgument, 1.0f},
        {infinity, kInvalidArgument, 1.0f}, {-infinity, kInvalidArgument, 1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.requested);
        PlugIn plugIn (*module);
        const Size atScale{scaled (designWidth, c.applied), scaled (designHeight, c.applied)};
        {
            OpenView editor (plugIn.editController(), frame, hostWindow);
            settle();
            ASSERT_NE (editor.scaling, nullptr);

            EXPECT_EQ (editor.scaling->setContentScaleFactor (c.requested), c.answer);
            settle();

            EXPECT_NEAR (editor.size().width, atScale.width, 1);
            EXPECT_NEAR (editor.size().height, atScale.height, 1);
            EXPECT_EQ (editorWindowSize(), editor.size());
        }

        // The host's scale is kept for the instance's next editor, and a refused one changes nothing.
        OpenView next (plugIn.editController(), frame, hostWindow);
        settle();
        EXPECT_NEAR (next.size().width, atScale.width, 1);
        EXPECT_NEAR (next.size().height, atScale.height, 1);
    }
}

TEST_F (Vst3EditorView, SizesAreHeldToTheLimitsAtTheCurrentScale)
{
    const struct
    {
        float scale;
        ViewRect requested;
        Size held;
    } cases[] = {
        {2.0f, {0, 0, 1, 1}, {2 * smallestWidth, 2 * smallestHeight}},
        {2.0f, {0, 0, INT_MAX, INT_MAX}, {2 * largestWidth, 2 * largestHeight}},
        {0.5f, {0, 0, 10, 10}, {scaled (smallestWidth, 0.5f), scaled (smallestHeight, 0.5f)}},
        {0.5f, {0, 0, 30000, 30000}, {largestWidth / 2, scaled (largestHeight, 0.5f)}},
        {8.0f, {0, 0, 100000, 100000}, {8 * largestWidth, 8 * largestHeight}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        PlugIn plugIn (*module);
        OpenView editor (plugIn.editController(), frame, hostWindow);
        ASSERT_EQ (editor.scaling->setContentScaleFactor (c.scale), kResultTrue);
        settle();

        auto requested = c.requested;
        EXPECT_EQ (editor.view->onSize (&requested), kResultTrue);
        settle();

        EXPECT_NEAR (editor.size().width, c.held.width, 1);
        EXPECT_NEAR (editor.size().height, c.held.height, 1);
        EXPECT_EQ (editorWindowSize(), editor.size());
    }
}

TEST_F (Vst3EditorView, CheckedSizesAreHeldAtThePanelsAspectAndTakenAsAnswered)
{
    const struct
    {
        const char* name;
        ViewRect asked;
    } cases[] = {
        {"0 x 0", {0, 0, 0, 0}},
        {"inverted", {900, 700, 100, 50}},
        {"30000 x 30000", {0, 0, 30000, 30000}},
        {"INT_MAX", {0, 0, INT_MAX, INT_MAX}},
        {"INT_MIN to INT_MAX", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"at the far end of the coordinates", {INT_MAX - 100, INT_MAX - 100, INT_MAX, INT_MAX}},
        {"within the limits", {20, 10, 1020, 710}},
    };

    PlugIn plugIn (*module);
    OpenView editor (plugIn.editController(), frame, hostWindow);
    settle();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto answer = c.asked;
        ASSERT_EQ (editor.view->checkSizeConstraint (&answer), kResultTrue);

        const auto width = (double) answer.right - answer.left, height = (double) answer.bottom - answer.top;
        EXPECT_GE (width, smallestWidth);
        EXPECT_LE (width, largestWidth);
        EXPECT_GE (height, smallestHeight - 1);
        EXPECT_LE (height, largestHeight);
        EXPECT_NEAR (height, width * designHeight / designWidth, 1.0);

        // A host then gives the view the size it was answered, and the editor takes it as it is.
        ASSERT_EQ (editor.view->onSize (&answer), kResultTrue);
        settle();
        EXPECT_EQ (editor.size(), (Size{(int) width, (int) height}));
        EXPECT_EQ (editorWindowSize(), editor.size());
    }

    // A rectangle that already fits is answered as it came, where it came.
    ViewRect fitting{40, 30, 40 + 1000, 30 + 735};
    ASSERT_EQ (editor.view->checkSizeConstraint (&fitting), kResultTrue);
    EXPECT_EQ (fitting.left, 40);
    EXPECT_EQ (fitting.top, 30);
    EXPECT_EQ (fitting.getWidth(), 1000);
    EXPECT_EQ (fitting.getHeight(), 735);
}

enum class Step
{
    disconnect,
    endController,
    endComponent,
    removeView,
    closeView,
};

const char* nameOf (Step step)
{
    switch (step)
    {
        case Step::disconnect:
            return "disconnect";
        case Step::endController:
            return "terminate and release the controller";
        case Step::endComponent:
            return "terminate and release the component";
        case Step::removeView:
            return "remove the view";
        case Step::closeView:
            return "remove and release the view";
    }
    return "?";
}

TEST_F (Vst3EditorView, PartsEndedInAnyOrderWhileTheViewIsOpenLeaveNothingReadingAFreedProcessor)
{
    const std::vector<Step> orders[] = {
        {Step::disconnect, Step::endController, Step::endComponent, Step::closeView},
        {Step::disconnect, Step::endComponent, Step::endController, Step::closeView},
        {Step::endController, Step::endComponent, Step::disconnect, Step::closeView},
        {Step::disconnect, Step::endComponent, Step::removeView, Step::endController, Step::closeView},
        {Step::removeView, Step::disconnect, Step::endComponent, Step::endController, Step::closeView},
        {Step::closeView, Step::disconnect, Step::endComponent, Step::endController},
    };

    for (const auto& order : orders)
    {
        PlugIn plugIn (*module);
        OpenView editor (plugIn.editController(), frame, hostWindow);
        settle();

        for (const auto step : order)
        {
            SCOPED_TRACE (nameOf (step));
            switch (step)
            {
                case Step::disconnect:
                    plugIn.controller.disconnect();
                    break;
                case Step::endController:
                    plugIn.controller.end();
                    break;
                case Step::endComponent:
                    plugIn.component.end();
                    break;
                case Step::removeView:
                    editor.remove();
                    break;
                case Step::closeView:
                    editor.close();
                    break;
            }

            // The editor's refresh runs between the host's steps, as it would in a host's event loop.
            settle();
            if (editor.isAttached())
            {
                EXPECT_EQ (editor.size(), editorWindowSize());
            }
        }
    }
}
} // namespace
