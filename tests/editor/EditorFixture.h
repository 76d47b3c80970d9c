#pragma once

#include <gtest/gtest.h>

#include <BinaryData.h>

#include "EditorTestSupport.h"
#include "MainWindow.h"
#include "PanelPictures.h"
#include "QuorvelAudioProcessor.h"
#include "QuorvelAudioProcessorEditor.h"
#include "TapeEngine.h"
#include "TapeEngineHolder.h"
#include "TapeEngineTestAccess.h"

/** The processor lets its tests reach the engine it holds. */
struct ProcessorTestAccess
{
    static TapeEngine& engine (QuorvelAudioProcessor& processor)
    {
        return processor.engineHolder->getEngine();
    }
    static void beginEngineChange (QuorvelAudioProcessor& processor) { processor.beginEngineChange(); }
    static void endEngineChange (QuorvelAudioProcessor& processor) { processor.endEngineChange(); }
};

namespace editor_test
{
// The window's children by their row of the panel's table (repairTag, knobSwell, ...), which is
// also their child order.
using namespace Panel;
constexpr int numChildren = numParts;

inline juce::Rectangle<int> boundsOf (Part part)
{
    return rectangleOf (parts[part].bounds);
}

/** Counts the changes that reach the host. */
struct HostListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({index, value});
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    struct Change
    {
        int index;
        float value;
    };

    std::vector<Change> changes;
};

inline juce::Image embedded (const void* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

/** A prepared processor and an editor for it. Tests that need the screen put the editor on
    the desktop; the others leave it as the wrapper creates it, invisible. */
class EditorTest : public ::testing::Test
{
protected:
    EditorTest()
    {
        processor.prepareToPlay (44100.0, 512);
        processor.addListener (&host);
    }

    ~EditorTest() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        editor.reset();
        processor.removeListener (&host);
        pumpUntil ([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); });
    }

    void openEditor()
    {
        editor = std::make_unique<QuorvelAudioProcessorEditor> (processor);
        window = findMainWindow (*editor);

        // Kept now: a fade puts JUCE's proxy image among the window's children.
        for (int index = 0; index < numChildren; ++index)
            children[(size_t) index] = window->getChildComponent (index);
    }

    void openEditorOnScreen()
    {
        openEditor();
        showOnDesktop (*editor);
        mouse = std::make_unique<MouseDriver> (*editor);
    }

    static MainWindow* findMainWindow (QuorvelAudioProcessorEditor& ed)
    {
        for (auto* child : ed.getChildren())
            if (auto* mainWindow = dynamic_cast<MainWindow*> (child))
                return mainWindow;

        return nullptr;
    }

    juce::Component& child (int index) const { return *children[(size_t) index]; }

    template <typename Type>
    Type& childAs (int index) const
    {
        return dynamic_cast<Type&> (child (index));
    }

    /** Runs one refresh of the window at once, as its 50 ms timer does: the state the test has
        just set shows without waiting for the timer. */
    void refresh() { window->timerCallback(); }

    /** Mouse position of a design point of the panel, wherever the editor's scale puts it. */
    juce::Point<float> design (float x, float y) const { return mouse->at (*window, {x, y}); }

    float parameter (int row) const { return processor.parameters[(size_t) row]->getValue(); }
    void hostSets (int row, float value) { processor.parameters[(size_t) row]->setValue (value); }

    QuorvelAudioProcessor processor;
    HostListener host;
    std::unique_ptr<QuorvelAudioProcessorEditor> editor;
    MainWindow* window = nullptr;
    std::array<juce::Component*, numChildren> children{};
    std::unique_ptr<MouseDriver> mouse;
};
} // namespace editor_test
