#pragma once
// The plug-in's hardware face: one 1280 x 920 component that owns every knob,
// key, window, meter and lamp, the LCD screen and the level strip. It polls
// the processor on its own 33 ms timer and never writes processor state from
// that tick. Message thread only.

#include "ui/Binding.h"
#include "ui/Layout.h"
#include "ui/PanelMenus.h"
#include "ui/PanelParts.h"
#include "ui/PanelTexts.h"
#include "ui/Widgets.h"
#include "ui/screen/Readout.h"
#include "ui/screen/Screen.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class LumentraceProcessor;

namespace lt::ui
{

// Where a chain row dragged by dy pixels lands: rows are 26 px apart, halves
// round away from zero, and only positions 0..6 take a dragged module.
int chainDropPosition(int position, float dy);

// TO TARGET's new gain for x = gain + target - integrated loudness: -12 dB
// below -12, at most +24 dB, to the nearest 0.1 dB.
float toTargetGain(float x);

class Panel : public juce::Component,
              public juce::FileDragAndDropTarget,
              public juce::Timer,
              public juce::AudioProcessorParameter::Listener
{
public:
    explicit Panel(LumentraceProcessor& p);
    ~Panel() override;

    void paint(juce::Graphics&) override;

    // Files dragged onto the face: audio on or near the REFERENCE key (or
    // with Alt held) is added as references, elsewhere the first audio file
    // is opened as the mix. Positions are the panel's own.
    bool isInterestedInFileDrag(const juce::StringArray&) override;
    void fileDragEnter(const juce::StringArray&, int, int) override;
    void fileDragMove(const juce::StringArray&, int, int) override;
    void fileDragExit(const juce::StringArray&) override;
    void filesDropped(const juce::StringArray&, int, int) override;
    // 2 (references) within 8 px of the REFERENCE key or with Alt held, else 1 (the mix).
    int dropModeAt(int x, int y) const;

    void timerCallback() override;
    void parameterValueChanged(int index, float value) override;
    void parameterGestureChanged(int, bool) override;

    // The help window's one writer: stores and repaints only when one of the
    // three strings differs from what it shows. Ends a kept message.
    void setHelp(const juce::String& title, const juce::String& value, const juce::String& text);
    // A message that the control's own next hovers leave in place (keptFor).
    void keepMessage(const juce::String& title, const juce::String& value, const juce::String& text,
                     const juce::Component& from);
    // What the help window shows when nothing is hovered (or the pinned preset note).
    void idleHelp();
    // The pointer left a control: the idle help, unless an action's message is kept.
    void leaveHelp();
    // Shows the pinned module's preset note, or unpins it and shows the idle help.
    void showPresetNote();
    // Hover help of a knob or choice window.
    void hook(ParamWidget& w);
    void showWidgetHelp(ParamWidget& w);

    // The dialog that saves the whole master as a preset (the screen's SAVE AS),
    // and what its Save or Cancel (result 1 or 0) does with the typed name.
    void askPresetName();
    void presetNameChosen(int result, const juce::String& typed);
    // Shows a page (-1 the guide, 0..8 a module, 97 analysis, 99 presets) and re-binds the controls.
    void showPage(int newPage);
    // Re-binds the eight knobs, the two untitled windows and the band keys to what the screen shows.
    void bind();
    // A band key or a node on the screen: the band of the module page, or the Sculptor's focus element.
    void selectBand(int band);
    // A finding of the guide (-1 none): its parameters go on the knobs, its AMOUNT on a0.
    void selectFinding(int row);
    // The caption and value under each knob.
    void refreshScribbles();
    // Repaints the tape label and a few pixels round it.
    void repaintTape();

    // The LOUDNESS and TONE windows: a target choice (0..5 fixed rows, 6 the
    // references, 7 custom, 8 the genre) and the tone (0 genre, 1 references).
    void chooseLoudness(int index);
    int toneIndex() const;
    void chooseTone(int index);

    // The chain rows: a click opens (or closes) the module's page, a drag
    // marks and a drop moves the module; the key beside a row switches it.
    void clickChainRow(int position);
    void dragChainRow(int position, float dy);
    void dropChainRow(int position, float dy);
    void pressModuleKey(int position);
    // The module the requested chain order puts at a position.
    int moduleAt(int position) const;

    // The keys' actions. A menu click is the right button or Control.
    void pressAb(bool menuClick);
    std::vector<MenuEntry> abMenu() const;
    void abMenuResult(int id);
    void pressCompare();
    void pressHold();
    void pressStore();
    void pressSnap(int slot, bool shift, bool menuClick);
    std::vector<MenuEntry> snapMenu(int slot) const;
    void snapMenuResult(int slot, int id);
    void pressToTarget(bool shift);
    void pressPageKey(int pageKey);
    void pressMonitor(Key& key);

    // LISTEN and REFERENCE: stop a capture by hand, start one, or open the
    // key's menu; the menus' data and what a chosen id does.
    void pressListen();
    std::vector<MenuEntry> listenMenuData() const;
    void listenMenuResult(int id);
    void pressReference();
    std::vector<MenuEntry> referenceMenuData() const;
    void referenceMenuResult(int id);

    // The mix: every way of giving one ends in openMix (the recent list, the
    // hand-off to the worker, the guide page and the help).
    void openMix(const juce::File& file);
    void showMixMenu();
    std::vector<MenuEntry> mixMenuData(const juce::StringArray& recents, const juce::String& mixFile) const;
    // recents and mixFile as they were when the menu opened.
    void mixMenuResult(int id, const juce::StringArray& recents, const juce::String& mixFile);
    void openMixChooser();
    void openReferenceChooser();

    // File choosers go through launchChooser, which the constructor points at
    // the framework's asynchronous chooser (held in `chooser`); tests put
    // their own there. A newer request makes an older one's answer void.
    struct ChooserRequest
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
        bool several = false;
    };
    using ChooserDone = std::function<void(const juce::Array<juce::File>&)>;
    std::function<void(const ChooserRequest&, ChooserDone)> launchChooser;

    // A module's presets menu, at the target component when given, else at
    // screenArea (screen coordinates); its data; what a chosen id does
    // (userNames as listed when the menu opened).
    void showModulePresets(int module, juce::Rectangle<int> screenArea, juce::Component* target);
    PresetMenuInputs presetMenuInputs(int module) const;
    void modulePresetResult(int module, int id, const juce::StringArray& userNames);
    // The save dialog, and what it does with the typed name.
    void askModulePresetName(int module);
    juce::String proposedPresetName(int module) const;
    void saveModulePreset(int module, const juce::String& typed);

    // The GENRE and STYLE windows' setters.
    void chooseGenre(int genre);
    void chooseStyle(int style);

    // The screen's fix of a listed problem (an index of the problem report).
    void fixProblem(int index);
    // The screen's guide item: a finding (its index, -1 none) or, without one, a module.
    void selectGuideItem(int finding, int module);
    // The LOUDNESS window's names, rebuilt only when one of them changed.
    void updateLoudNames();
    // Prints one needle meter's scale: gain reduction when the flag is set, else loudness.
    void printMeter(juce::Graphics& g, juce::Rectangle<int> area, bool gainReduction);
    juce::Rectangle<int> tapeRect() const;

    // How often the panel asked for a repaint of one of its parts (tests and benchmarks).
    int repaintRequests() const noexcept { return repaints; }
    // How often the print layer was drawn.
    int printDraws() const noexcept { return prints; }

    LumentraceProcessor& processor;
    juce::Image face;
    juce::Image printLayer;
    // The face and the print put together at the pixel scale last painted at.
    juce::Image backdrop;
    // The panel-local AMOUNT of the selected finding (not a host parameter),
    // attached to knob a0 while a finding is selected. Declared before every
    // widget, so it is destroyed after them: a widget attached to it lets go
    // of it while it still exists.
    std::unique_ptr<juce::AudioParameterFloat> amountParam;
    std::vector<std::unique_ptr<FilmKnob>> allKnobs;
    std::array<FilmKnob*, 8> knobs {};
    ChoiceWindow genreWindow, styleWindow, loudWindow, toneWindow, soloWindow, streamWindow, winA, winB;
    HelpWindow help;
    LcdText mixWindow;
    LcdText compareText;
    Scribble scribbles[8];
    Screen screen;
    Readout readout;
    Key abKey, holdKey;
    std::unique_ptr<juce::FileChooser> chooser;
    int pinnedNote = -1;
    int presetGenSeen = -1;
    // When the host last played samples through the chain (the clock's ms, 0
    // never) and its sample count then: the chain rows read meters only while
    // audio flows.
    juce::uint32 lastPlayedMs = 0;
    juce::uint64 samplesSeen = 0;
    // The worker's refusals shown so far (its refusalGen as last seen).
    int refusalSeen = 0;
    int guideModule = -1;
    int selectedFinding = -1;
    int findingSlot = 0;
    int findingKind = 14;
    juce::String findingTitle;
    bool syncingAmount = false;
    // The control whose action left a message in the help window (a choice
    // window's refusal, REFERENCE's instructions), or none. That control's own
    // hovers (the one that follows every choice, the one when the pointer
    // comes back from a closed menu) do not cover the message; any other help
    // written ends it, so the next control the pointer reaches shows its own.
    const juce::Component* keptFor = nullptr;
    bool blindRevealed = false;
    HoverMeter grMeter, luMeter;
    Key listenKey, referenceKey, compareKey, toTargetKey, guideKey, presetsKey, analysisKey, storeKey;
    std::array<std::unique_ptr<Key>, 4> snapKeys;
    bool storeArmed = false;
    Key monoKey, sideKey, smallKey, deltaKey;
    std::array<std::unique_ptr<Key>, 7> bandKeys;
    std::array<std::unique_ptr<Key>, 9> moduleKeys;
    ChainStrip chainStrips[9];
    Lamp powerLamp, listenLamp, compareLamp;
    int page = -1;
    int bandOf[9] = {};

    // What the six named choice windows showed when last repainted.
    struct ChoiceState
    {
        int genre = -1, style = -1, target = -1, solo = -1, stream = -1;
        bool useRef = false;
        bool operator==(const ChoiceState&) const = default;
    };
    ChoiceState choicesShown;
    bool choicesDrawn = false;

private:
    void placeChoice(ChoiceWindow& w, layout::Rect bounds, const juce::String& id, const juce::String& caption);
    void placeKey(Key& key, layout::Rect bounds, const juce::String& helpId, const juce::String& title);
    void placeLamp(Lamp& lamp, layout::Point centre);
    void makeKnobs();
    void makeChoiceWindows();
    void drawPrint(juce::Graphics& g);
    void touch(juce::Component& c);
    void setLit(Key& key, bool lit);
    void setLevel(Lamp& lamp, float level);
    void setLine(LcdText& t, const LcdLine& line);
    void moveNeedle(NeedleMeter& m);
    void askForFiles(const ChooserRequest& request, std::function<void(Panel&, const juce::Array<juce::File>&)> use);
    void launchFrameworkChooser(const ChooserRequest& request, ChooserDone done);
    juce::String heldMixFile() const;

    int repaints = 0;
    int prints = 0;
    int chooserGen = 0;
    // The assistant settings the choice windows show, copied once per tick.
    int shownGenre = 0, shownStyle = 0, shownTarget = 8;
    float shownRefLufs = -100.0f;
    bool shownUseRef = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};

} // namespace lt::ui
