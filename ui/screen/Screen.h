#pragma once
// The LCD screen: one page at a time (the nine module pages, the guide, the
// full picture, the analysis, the streaming-reference help and the presets).
// On every panel tick `refresh` takes the screen's copies of the assistant's
// results (ScreenCopies), runs the live analyser of the output (LiveAnalyser),
// rebuilds the page's draggable nodes and repaints. The panel writes `page`,
// `selectedBand`, `selectedFinding`, `dragNode` and `dropMode`; the screen
// reaches the panel only through its callbacks.

#include "ui/screen/Chip.h"
#include "ui/screen/GuideSteps.h"
#include "ui/screen/LiveAnalyser.h"
#include "ui/screen/PageReadings.h"
#include "ui/screen/PresetsPage.h"
#include "ui/screen/ScreenCopies.h"
#include "ui/screen/ScreenGeometry.h"

#include "engine/dsp/Meters.h"

#include "ui/screen/GlassCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class LumentraceProcessor;

namespace lt::ui
{

// Page ids: 0 to 8 the module pages, -1 the guide (and every id not listed),
// 96 the full picture, 97 analysis, 98 the streaming-reference help, 99 presets.
using Page = int;
inline constexpr Page kPageGuide = -1, kPageFull = 96, kPageAnalysis = 97, kPageLearnRef = 98, kPagePresets = 99;

// A file drag over the panel: 0 none, 1 the drop opens the mix, 2 it adds references.
using DropMode = int;

// A text laid out in one font and colour, left-justified and word-wrapped to a width.
juce::TextLayout layoutText(const juce::String& text, const juce::Font& font, juce::Colour colour, float width,
                            int maxLines = 0, bool* cut = nullptr);

// A signed one-decimal number: "+1.2", "-3.4", and "0.0" within 0.05 of 0.
juce::String sg(float v);

class Screen;

// The node being dragged: an index into Screen::nodes, -1 none. Whoever sets
// it to -1 (a release, the panel's page change) also ends the change gestures
// the press opened, so a host never keeps a gesture open.
class DragNode
{
public:
    explicit DragNode(Screen& s) noexcept : owner(s) {}
    DragNode& operator=(int index);
    operator int() const noexcept { return value; }

private:
    Screen& owner;
    int value = -1;
};

class Screen : public juce::Component, public ScreenCopies, public LiveAnalyser
{
public:
    using Node = ScreenNode;

    // A Repair HEAR key: its area and its ring (0..5, held as a float).
    struct HearHit
    {
        juce::Rectangle<float> area;
        float ring = 0.0f;
    };
    // One row of the full picture's lists.
    struct RowHit
    {
        juce::Rectangle<float> row, amount, setByHand, hear;
        int index = -1;
    };
    // The clickable areas of one guide item; empty rectangles where nothing was drawn.
    struct GuideHit
    {
        juce::Rectangle<float> row, amount, takeOut, setByHand, hear, open, apply, undoSculptor;
        int item = -1;
    };
    // A PUT BACK key of the guide's list of hand changes.
    struct PutBackHit
    {
        juce::Rectangle<float> area;
        int module = -1;
    };
    // The selected guide item, kept by its indices and title across rebuilds.
    struct GuideSelection
    {
        int findingIndex = -1, problemIndex = -1, issueIndex = -1;
        juce::String title;
        bool active = false;
    };

    explicit Screen(LumentraceProcessor& p);
    ~Screen() override;

    // The per-tick update; called first on every panel tick.
    void refresh();

    void resized() override;
    void paint(juce::Graphics& g) override;

    // The mouse (ScreenMouse.cpp): one front door for every page. Pages with
    // their own routine answer through it first (see the table there).
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // Page mouse routines: type 0 move, 1 press, 2 drag, 3 release, 4
    // double-click; true when the event was used.
    bool repairMouse(const juce::MouseEvent& e, int type);
    bool guideMouse(const juce::MouseEvent& e, int type);
    bool sculptorMouse(const juce::MouseEvent& e, int type); // double-clicks are not its own

    // The guide's selection: item i selected (and the panel told), or, for an
    // index outside the items, cleared without a word.
    void selectGuideItem(int i);
    bool isSelected(const lt::GuideItem& item) const;

    // The guide page (GuidePage.cpp): the page, its five steps, its list and one item
    // (measured, or drawn with its hit record appended; the same height either way).
    void pageGuide(juce::Graphics& g);
    void drawSteps(juce::Graphics& g, juce::Rectangle<float> area);
    void drawGuideList(juce::Graphics& g, juce::Rectangle<float> area);
    float drawGuideItem(juce::Graphics& g, const lt::GuideItem& item, int index, float x, float y, float width,
                        bool draw);
    // A bold label and a text in one wrapped layout; a key or state chip.
    // At most maxLines lines (0: all), the last ending in an ellipsis when cut.
    static juce::TextLayout labelled(const juce::String& label, const juce::String& text, juce::Colour c,
                                     float width, int maxLines = 0);
    static void chip(juce::Graphics& g, juce::Rectangle<float> r, const juce::String& text, juce::Colour c,
                     bool filled);

    // Ends every change gesture a node press opened, once each.
    void endDragGestures();

    // The drawing kit shared by the pages.
    void collectNodes();
    void drawFrame(juce::Graphics& g, const juce::String& title, const juce::String& right);
    void drawFreqGrid(juce::Graphics& g, bool bipolar, float range);
    void drawNotes(juce::Graphics& g, juce::Rectangle<float> area, int module, bool flag = false);
    void history(juce::Graphics& g, const lt::dsp::MeterRing& ring, juce::Rectangle<float> area, float lo, float hi,
                 juce::Colour colour, bool downward, bool fill);
    juce::Path eqPath(const lt::EqP& eq, int channel) const;

    // Which page a page id draws: its own for 0..8 and 96..99, else the guide (-1).
    static Page pageDrawn(Page page) noexcept;
    // A node's radius and line width on a page.
    static juce::Point<float> nodeStyle(Page page, int id, int selectedBand) noexcept;
    // The drop overlay's title and sub-text for a drop mode (empty for 0).
    static juce::StringArray dropTexts(DropMode mode);
    // The top of each paragraph of the streaming-reference help at a screen width.
    static std::vector<float> learnRefTops(float screenWidth);
    // The "OPEN THE MIX FILE..." key of the analysis page and the full picture's lists.
    static void drawOpenMixKey(juce::Graphics& g, juce::Rectangle<float> key);

    LumentraceProcessor* processor = nullptr;
    juce::Image glass;

    Page page = kPageGuide;
    int selectedBand = 0;
    DropMode dropMode = 0;
    DragNode dragNode { *this };
    int hoverNode = -1;

    juce::Rectangle<float> plot { 46.0f, 34.0f, 600.0f, 296.0f };
    juce::Rectangle<float> column { 674.0f, 30.0f, 216.0f, 436.0f };
    juce::Rectangle<float> strip { 14.0f, 358.0f, 634.0f, 108.0f };
    juce::Rectangle<float> titleArea { 14.0f, 6.0f, 876.0f, 18.0f };
    juce::Rectangle<float> headerChip;
    juce::Rectangle<float> openMixFileArea;

    // The module pages' readings of the processor, taken by refresh for the page shown.
    PageReadings readings;

    // The Sculptor page's two graphs, its LO and HI label boxes as last drawn,
    // and the handle held by the pointer (0 LO, the lower edge; 1 HI, the
    // upper edge; -1 none) with the parameter that holds that edge: sc_lo and
    // sc_hi may come in either order (automation), and a handle moves the
    // edge it is drawn at.
    juce::Rectangle<float> sculptorTop, sculptorBottom;
    juce::Rectangle<float> rangeBoxes[2];
    int rangeHandle = -1;
    const char* rangeParam = nullptr;

    std::vector<Node> nodes;

    // Hit areas the pages record while painting, tested by the next mouse event.
    std::vector<HearHit> hearHits;          // Repair
    int hearRing = -1;                      // the Repair ring whose HEAR key was used last
    juce::Rectangle<float> holdQualityArea; // Limiter
    int listShown = 0;                      // full picture: 0 findings, 1 issues
    float listScroll[2] = { 0.0f, 0.0f };
    float listContentHeight[2] = { 0.0f, 0.0f };
    juce::Rectangle<float> listsArea;
    std::vector<RowHit> rowHits;
    float analysisScroll = 0.0f, analysisContentHeight = 0.0f; // analysis
    juce::Rectangle<float> analysisListArea;
    int presetScroll = 0;                   // presets: the first user preset shown
    juce::StringArray userPresetNames;

    // The guide page.
    float guideScroll = 0.0f, guideContentHeight = 0.0f;
    int guideAmountDrag = -1;               // finding whose AMOUNT slider is dragged
    GuideSelection guideSelection;
    // A click opened an item: the next paint scrolls it into view, whole
    // when it fits, its top never above the list.
    bool guideRevealSelection = false;
    juce::Rectangle<float> guideListArea, glanceArea, openMixArea, addReferenceArea;
    // The status sentence as painted, and where: hovered, it is given whole.
    juce::Rectangle<float> guideStatusArea;
    juce::String guideStatusText;
    juce::Rectangle<float> guideModuleAreas[lt::kNumModules];
    std::vector<GuideHit> guideHits;
    std::vector<PutBackHit> putBackHits;
    // The genre statistics the glance and MEASURE compare with (kNumGenres
    // rows; null for lt::kStandards).
    const lt::StandardRow* guideStats = nullptr;
    // What the guide page read of the assistant and showed at its last paint.
    GuideStage shownStage;
    // The last refused file's sentence for the status line: taken when the
    // assistant counts a new refusal, dropped when it next takes up work (a
    // listen, a file, a solve) after having been idle.
    juce::String refusalLine;
    int refusalGenSeen = -1;
    bool refusalIdleSince = false;
    void followRefusal();
    std::array<GuideStep, 5> shownSteps;
    juce::Rectangle<float> stepsArea; // where the last paint drew the five steps
    // The step (0..4) under a point of the steps' area, -1 elsewhere.
    int guideStepAt(juce::Point<float> pos) const noexcept;

    // The option chips of the Sculptor or analysis page as last drawn.
    struct Chip
    {
        juce::Rectangle<float> area;
        int group = 0;
        int value = 0;
        juce::String help;
    };
    std::vector<Chip> chips;

    // The analysis page (AnalysisPage.cpp): what the problem finder heard,
    // second by second, and the list of problems. Its areas, hits and the
    // list's content height are rebuilt on every paint; the mouse handler
    // reads them.
    struct ProbHit
    {
        juce::Rectangle<float> row, fix, hear;
        int index = -1;
    };
    void pageAnalysis(juce::Graphics& g);
    // type: 0 move, 1 press (others are not used); true when the page used the event.
    bool analysisMouse(const juce::MouseEvent& e, int type);
    juce::Rectangle<float> mapArea, loudnessArea;
    std::vector<ProbHit> probHits;

    // The full picture (FullPicture*.cpp): the tonal balance, the track's
    // timeline and the two lists (what the master did, what to fix in the
    // mix). Areas and hits are those of the last paint of the page.
    void pageFull(juce::Graphics& g);
    void drawBalance(juce::Graphics& g);
    void drawTrack(juce::Graphics& g, juce::Rectangle<float> r);
    void drawLiveTimeline(juce::Graphics& g, juce::Rectangle<float> r);
    void drawLists(juce::Graphics& g, juce::Rectangle<float> r);
    // Sets a finding's AMOUNT from the pointer's x on its slider.
    void setAmountAt(int finding, float x);
    // type: 0 move, 1 press, 2 drag, 3 release, 4 double-click; true when used.
    bool overviewMouse(const juce::MouseEvent& e, int type);
    juce::Rectangle<float> balanceArea, trackArea, masterTab, mixTab;

    // The page the last paint drew (for tests and benchmarks).
    Page drawnPage = -2;

    std::function<void(const juce::String&, const juce::String&)> onHelp;
    std::function<void()> onHelpEnd;
    std::function<void(int)> onSelectBand;
    std::function<void(Page)> onShowPage;
    std::function<void()> onSavePreset;
    std::function<void(int)> onSelectFinding;
    std::function<void(int, juce::Rectangle<int>)> onModulePresets;
    std::function<void()> onOpenMix;
    std::function<void(int)> onFixProblem;
    std::function<void()> onAddReference;
    std::function<void(int, int)> onSelectGuideItem;

    // The presets page (PresetsPage.cpp). Its clickable areas, rebuilt by
    // every paint of the page and read by its mouse routines.
    struct Hit
    {
        juce::Rectangle<float> area;
        int kind = 0; // PresetHitKind
        int index = 0;
    };
    std::vector<Hit> presetHits;
    int hoverHit = -1;                    // the entry of presetHits under the pointer
    juce::uint32 presetsScannedAt = 0;    // when the names were read (0: at the next paint)
    MenuShow showMenu;                    // empty: the framework's popup menu

    // Presets page mouse (presetScroll and userPresetNames above: the first
    // row shown and the folder's names, a cache of one second): its routine
    // in the page table, a press (popup: right button or Ctrl) and a move; a
    // press returns true when it hit an area.
    bool presetsMouse(const juce::MouseEvent& e, int type);
    void presetsClick(const juce::MouseEvent& e);
    bool presetsClickAt(juce::Point<float> pos, bool popup);
    void presetsHover(juce::Point<float> pos);
    // Results of the page's two menus (0: dismissed).
    void snapshotMenuResult(int slot, int id);
    void trashMenuResult(const juce::String& name, int id);

private:
    void drawPage(juce::Graphics& g);
    void drawFrameOnly(juce::Graphics& g, Page which);
    void drawModulePage(juce::Graphics& g, Page which);
    // The live spectrum line on the plot: stroked in the current colour, or
    // handed back in line when given.
    void drawSpectrumLine(juce::Graphics& g, juce::Path* line = nullptr) const;
    void pageRepair(juce::Graphics& g);
    void pageEq(juce::Graphics& g);
    void pageSculptor(juce::Graphics& g);
    void pageMultiband(juce::Graphics& g);
    void pageSaturation(juce::Graphics& g);
    void pageStereo(juce::Graphics& g);
    void pageClipper(juce::Graphics& g);
    void pageLimiter(juce::Graphics& g);
    void pageDither(juce::Graphics& g);
    void drawDropOverlay(juce::Graphics& g);
    void pageLearnRef(juce::Graphics& g);
    void pagePresets(juce::Graphics& g);
    void presetKey(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, int kind, bool enabled);
    int presetHitAt(juce::Point<float> pos, bool lastWins) const;
    void openPresetMenu(const MenuItems& items, juce::Rectangle<float> area, std::function<void(int)> result);
    void drawNodes(juce::Graphics& g);
    void drawGlass(juce::Graphics& g);

    GlassCache glassCache;

    // The mouse's page dispatch and the module pages' own work (ScreenMouse.cpp).
    bool pageMouse(const juce::MouseEvent& e, int type);
    int nodeAt(juce::Point<float> pos) const;
    void hoverHelp(juce::Point<float> pos);
    void pressNode(juce::Point<float> pos);
    void dragNodeTo(juce::Point<float> pos);
    void doubleClickNodes(juce::Point<float> pos);
    void wheelAmount(lt::Finding& f, float dy, bool snap);
    void help(const juce::String& title, const juce::String& text);
    void guideSlider(int findingIndex, juce::Rectangle<float> slider, float x);

    // The change gestures the node press opened (ids, in order) and its page.
    juce::StringArray dragGestureIds;
    Page dragPage = kPageGuide;
};

} // namespace lt::ui
