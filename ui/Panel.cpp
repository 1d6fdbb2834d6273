/*
 * Builds the panel, connects its keys, knobs, windows and meters to the processor, and paints the
 * printed face behind them. Control runs in a loop: a press writes a parameter, an atomic flag of
 * the engine or a setting of the assistant, and the 33 ms timer reads that state back and repaints
 * the widgets whose shown value has changed, so a press handler need not light its own key. The
 * fields page, bandOf, selectedFinding and guideModule decide through bind what the eight
 * assignable knobs control, so a change to them has to be followed by bind. Assistant settings
 * touched directly here are accessed under resultsLock, in short scopes that close before the
 * assistant is called again.
 */
#include "ui/Panel.h"

#include "assistant/Targets.h"
#include "engine/dsp/Sculptor.h"
#include "params/ParamIo.h"
#include "plugin/PluginProcessor.h"
#include "presets/ModulePresets.h"
#include "text/Quantities.h"
#include "ui/HelpTable.h"
#include "ui/MeterScale.h"
#include "ui/screen/ProcessorFeed.h"

#include <utility>

namespace lt::ui
{
namespace
{
// Negative, so it fails the "0 to kNumModules - 1" test by which module pages are recognised
// throughout this code.
constexpr int kGuidePage = -1;
// Compared with a finding's kind cast to int. A finding of this kind gets no AMOUNT knob, so bind
// hands its first parameter to knob 0.
constexpr int kLoudnessKind = 14;
// Findings of this kind read their amount from ringAmounts by slot, where the other kinds read
// amounts by kind; see the tick.
constexpr int kRingKind = 7;

// Finds a key's layout row by its member name. The constructor calls it several times per key,
// which is cheap enough for a short table read once.
const layout::KeyRow& keyRow(const char* member)
{
    // The juce::String makes this a comparison of characters; comparing the two const char
    // pointers would compare addresses.
    for (const auto& row : layout::kKeys)
        if (juce::String(row.member) == member)
            return row;
    // A misspelt name stops a debug build here. A release build carries on with the first row, so
    // the key appears with that row's look and place.
    jassertfalse;
    return layout::kKeys[0];
}

juce::Colour keyInk(const layout::KeyRow& row)
{
    return row.printLabel ? ink::print : ink::dark;
}

juce::Rectangle<int> rect(const layout::Rect& r)
{
    return { r.x, r.y, r.w, r.h };
}

// An ink that is neither amber nor dim gets the normal LCD text colour.
juce::Colour lcdColour(LcdInk i)
{
    return i == LcdInk::amber ? ink::lcdAmber : (i == LcdInk::dim ? ink::lcdDim : ink::lcd);
}

// Alpha runs from 0 to 255 here. The cast picks Colour's 8-bit overload; the other one takes a
// float from 0 to 1, and a plain int would be ambiguous between them.
juce::Colour withAlphaByte(juce::Colour c, int alpha)
{
    return c.withAlpha(static_cast<juce::uint8>(alpha));
}

// Reads a parameter in its own units, not normalised to 0..1. An unknown id reads as 0, so a
// switch that does not exist counts as off.
float rawValue(const LumentraceProcessor& p, const char* id)
{
    if (auto* raw = p.apvts.getRawParameterValue(id))
        return raw->load();
    return 0.0f;
}

// Writes a plain value as one host change gesture, unless the parameter is
// missing or already holds it.
void writeGesture(LumentraceProcessor& p, const char* id, float plain)
{
    auto* prm = p.apvts.getParameter(id);
    if (prm == nullptr)
        return;
    // Both the comparison and the write use the normalised value, so the tolerance below means the
    // same for a parameter in dB as for one in Hz.
    const float v = prm->convertTo0to1(plain);
    // Without this, choosing a value that is already set would still reach the host as an edit.
    if (std::abs(prm->getValue() - v) < 1e-7f)
        return;
    // The begin and end calls bracket the write so that a host recording automation sees one
    // complete touch of the control.
    prm->beginChangeGesture();
    prm->setValueNotifyingHost(v);
    prm->endChangeGesture();
}

// A point at radius r from the centre, in the direction a degrees clockwise from up.
juce::Point<float> polar(juce::Point<float> c, float r, float degrees)
{
    const float a = juce::degreesToRadians(degrees);
    // Screen y grows downwards, hence the minus: 0 degrees gives (c.x, c.y - r) and 90 degrees
    // gives (c.x + r, c.y).
    return { c.x + r * std::sin(a), c.y - r * std::cos(a) };
}

void strokeArc(juce::Graphics& g, juce::Point<float> c, float r, float fromDeg, float toDeg, float width)
{
    juce::Path arc;
    // addCentredArc also measures clockwise from the top, so an arc and a tick placed by polar at
    // the same angle meet.
    arc.addCentredArc(c.x, c.y, r, r, 0.0f, juce::degreesToRadians(fromDeg), juce::degreesToRadians(toDeg), true);
    g.strokePath(arc, juce::PathStrokeType(width));
}

void radial(juce::Graphics& g, juce::Point<float> c, float from, float to, float degrees, float width)
{
    // from and to are distances from the centre, so the line covers that stretch of the ray at the
    // given angle.
    g.drawLine(juce::Line<float>(polar(c, from, degrees), polar(c, to, degrees)), width);
}
} // namespace

//==============================================================================
Panel::Panel(LumentraceProcessor& p)
    : processor(p),
      screen(p),
      readout(p),
      abKey(keyRow("abKey").family, keyRow("abKey").label, keyInk(keyRow("abKey"))),
      holdKey(keyRow("holdKey").family, keyRow("holdKey").label, keyInk(keyRow("holdKey"))),
      listenKey(keyRow("listenKey").family, keyRow("listenKey").label, keyInk(keyRow("listenKey"))),
      referenceKey(keyRow("referenceKey").family, keyRow("referenceKey").label, keyInk(keyRow("referenceKey"))),
      compareKey(keyRow("compareKey").family, keyRow("compareKey").label, keyInk(keyRow("compareKey"))),
      toTargetKey(keyRow("toTargetKey").family, keyRow("toTargetKey").label, keyInk(keyRow("toTargetKey"))),
      guideKey(keyRow("guideKey").family, keyRow("guideKey").label, keyInk(keyRow("guideKey"))),
      presetsKey(keyRow("presetsKey").family, keyRow("presetsKey").label, keyInk(keyRow("presetsKey"))),
      analysisKey(keyRow("analysisKey").family, keyRow("analysisKey").label, keyInk(keyRow("analysisKey"))),
      storeKey(keyRow("storeKey").family, keyRow("storeKey").label, keyInk(keyRow("storeKey"))),
      monoKey(keyRow("monoKey").family, keyRow("monoKey").label, keyInk(keyRow("monoKey"))),
      sideKey(keyRow("sideKey").family, keyRow("sideKey").label, keyInk(keyRow("sideKey"))),
      smallKey(keyRow("smallKey").family, keyRow("smallKey").label, keyInk(keyRow("smallKey"))),
      deltaKey(keyRow("deltaKey").family, keyRow("deltaKey").label, keyInk(keyRow("deltaKey")))
{
    face = asset("face");
    makeKnobs();
    makeChoiceWindows();

    help.setBounds(rect(layout::kHelp));
    addAndMakeVisible(help);

    mixWindow.setBounds(rect(layout::kMixWindow));
    mixWindow.mono = true;
    mixWindow.justification = juce::Justification::centred;
    // The window takes clicks itself and its child components take none.
    mixWindow.setInterceptsMouseClicks(true, false);
    mixWindow.onEnter = [this] { setHelp("THE MIX", processor.assistant.mixFileName(), helpFor("heard")); };
    mixWindow.onExit = [this] { leaveHelp(); };
    mixWindow.onClick = [this] { showMixMenu(); };
    addAndMakeVisible(mixWindow);

    compareText.setBounds(rect(layout::kCompareText));
    compareText.mono = true;
    compareText.fontSize = 10.0f;
    compareText.justification = juce::Justification::centred;
    compareText.setInterceptsMouseClicks(true, false);
    compareText.onEnter = [this] { setHelp("A/B", {}, helpFor("match")); };
    // A click reveals a running blind test; the next tick shows the sides.
    compareText.onClick = [this] {
        // Outside a blind test the click does nothing, so blindRevealed cannot be set ahead of the
        // next test from here.
        if (processor.engine.blindTest.load(std::memory_order_acquire))
            blindRevealed = true;
    };
    addAndMakeVisible(compareText);

    for (int i = 0; i < layout::kScribbleCount; ++i)
    {
        scribbles[i].setBounds(rect(layout::scribble(i)));
        addAndMakeVisible(scribbles[i]);
    }

    juce::NormalisableRange<float> amountRange(0.0f, 150.0f);
    // Owned by the panel and not registered with the processor here, so it is no host parameter.
    // bind lends it to knob 0 while a finding with an AMOUNT is selected; its unit is percent, 0
    // to 150, with 100 as the default.
    amountParam = std::make_unique<juce::AudioParameterFloat>(
        juce::ParameterID { "amount", 1 }, "Amount", amountRange, 100.0f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction(
            [](float v, int length) { return amountText(v, length); }));
    // Turns of the AMOUNT knob come back through parameterValueChanged, which passes them to the
    // assistant.
    amountParam->addListener(this);

    readout.setBounds(rect(layout::kReadout));
    readout.onHelp = [this](const juce::String& t, const juce::String& v, const juce::String& x) { setHelp(t, v, x); };
    readout.onHelpEnd = [this] { leaveHelp(); };
    addAndMakeVisible(readout);

    screen.setBounds(rect(layout::kScreen));
    screen.glass = asset("screen_glass");
    screen.onHelp = [this](const juce::String& t, const juce::String& x) { setHelp(t, {}, x); };
    screen.onHelpEnd = [this] { leaveHelp(); };
    screen.onShowPage = [this](Page pg) { showPage(pg); };
    screen.onSelectBand = [this](int band) { selectBand(band); };
    screen.onSelectFinding = [this](int row) { selectFinding(row); };
    screen.onFixProblem = [this](int index) { fixProblem(index); };
    screen.onSelectGuideItem = [this](int finding, int module) { selectGuideItem(finding, module); };
    screen.onSavePreset = [this] { askPresetName(); };
    screen.onModulePresets = [this](int module, juce::Rectangle<int> area) { showModulePresets(module, area, nullptr); };
    screen.onOpenMix = [this] { openMixChooser(); };
    screen.onAddReference = [this] { openReferenceChooser(); };
    addAndMakeVisible(screen);

    grMeter.setBounds(rect(layout::kGrMeter));
    // Starts at the right end of the arc that printMeter draws from -42 to 42 degrees. Angle and
    // target agree and the velocity is zero, so the needle is at rest until a tick moves its
    // target.
    grMeter.angle = grMeter.target = 42.0f;
    grMeter.velocity = 0.0f;
    grMeter.onEnter = [this] {
        setHelp("GAIN REDUCTION", lt::fixed(processor.engine.limiter.grNow.load(std::memory_order_acquire), 1) + " dB",
                helpFor("meterGR"));
    };
    grMeter.onExit = [this] { leaveHelp(); };
    addAndMakeVisible(grMeter);
    luMeter.setBounds(rect(layout::kLuMeter));
    // A little past the left end of the printed arc, which is at -42 degrees, and at rest like the
    // other needle.
    luMeter.angle = luMeter.target = -45.19231f;
    luMeter.velocity = 0.0f;
    luMeter.onEnter = [this] {
        // The same difference drives the needle in the tick: a momentary level of -12.5 against a
        // target of -14 reads 1.5 LU.
        const float d = processor.engine.outLoudness.momentary.load(std::memory_order_acquire) - rawValue(processor, "tgt_lufs");
        setHelp("LOUDNESS", lt::fixed(d, 1) + " LU", helpFor("meterLU"));
    };
    luMeter.onExit = [this] { leaveHelp(); };
    addAndMakeVisible(luMeter);

    // Pairs each key object with its row name in layout::kKeys. A name that is not in that table
    // would give the key the first row's bounds and help.
    const std::pair<Key*, const char*> singleKeys[] = {
        { &listenKey, "listenKey" },   { &referenceKey, "referenceKey" }, { &compareKey, "compareKey" },
        { &abKey, "abKey" },           { &holdKey, "holdKey" },           { &toTargetKey, "toTargetKey" },
        { &guideKey, "guideKey" },     { &analysisKey, "analysisKey" },   { &presetsKey, "presetsKey" },
        { &storeKey, "storeKey" },     { &monoKey, "monoKey" },           { &sideKey, "sideKey" },
        { &smallKey, "smallKey" },     { &deltaKey, "deltaKey" },
    };
    for (const auto& [key, member] : singleKeys)
    {
        const auto& row = keyRow(member);
        // The family, legend and ink came from the same row in the initialiser list; size, place
        // and help are added here.
        key->fontSize = row.fontSize;
        placeKey(*key, row.bounds, row.helpId, row.title);
    }

    // Counts a right click, or a click with Ctrl held, as a request for the key's menu. The
    // handlers copy this lambda because they outlive the constructor.
    auto menuClick = [](const juce::MouseEvent& e) { return e.mods.isRightButtonDown() || e.mods.isCtrlDown(); };
    abKey.onDown = [this, menuClick](const juce::MouseEvent& e) { pressAb(menuClick(e)); };
    listenKey.onDown = [this](const juce::MouseEvent&) { pressListen(); };
    referenceKey.onDown = [this](const juce::MouseEvent&) { pressReference(); };
    compareKey.onDown = [this](const juce::MouseEvent&) { pressCompare(); };
    holdKey.onDown = [this](const juce::MouseEvent&) { pressHold(); };
    storeKey.onDown = [this](const juce::MouseEvent&) { pressStore(); };
    toTargetKey.onDown = [this](const juce::MouseEvent& e) { pressToTarget(e.mods.isShiftDown()); };
    guideKey.onDown = [this](const juce::MouseEvent&) { pressPageKey(kGuidePage); };
    // Pages 97 and 99 have to stay outside 0 to kNumModules - 1, or showPage and bind would take
    // them for modules. The tick compares page with the same numbers to light these two keys.
    analysisKey.onDown = [this](const juce::MouseEvent&) { pressPageKey(97); };
    presetsKey.onDown = [this](const juce::MouseEvent&) { pressPageKey(99); };
    // k is copied into the handler as a pointer to a member key, so it stays valid after the loop
    // and tells pressMonitor which key was pressed.
    for (auto* k : { &monoKey, &sideKey, &smallKey, &deltaKey })
        k->onDown = [this, k](const juce::MouseEvent&) { pressMonitor(*k); };

    for (int i = 0; i < layout::kSnapKeyCount; ++i)
    {
        // Slot 0 is "A", slot 2 is "C"; pressSnap builds the letter in its message in the same
        // way.
        snapKeys[static_cast<size_t>(i)] =
            std::make_unique<Key>("snapkey", juce::String::charToString(static_cast<juce::juce_wchar>('A' + i)), ink::dark);
        auto& k = *snapKeys[static_cast<size_t>(i)];
        k.fontSize = layout::kSnapKeyFontSize;
        placeKey(k, layout::snapKey(i), "snap", "SNAPSHOT");
        k.onDown = [this, i, menuClick](const juce::MouseEvent& e) { pressSnap(i, e.mods.isShiftDown(), menuClick(e)); };
    }

    for (int i = 0; i < layout::kBandKeyCount; ++i)
    {
        // Created without a label: bind supplies the band names of the current page and hides the
        // keys that page does not need.
        bandKeys[static_cast<size_t>(i)] = std::make_unique<Key>("bandkey", "", ink::dark);
        auto& k = *bandKeys[static_cast<size_t>(i)];
        k.fontSize = layout::kBandKeyFontSize;
        k.setBounds(rect(layout::bandKey(i)));
        k.onEnter = [this] {
            setHelp("BAND", {},
                    "Choose which band the FREQ, Q and other knobs control. You can also click its node on the screen.");
        };
        k.onExit = [this] { leaveHelp(); };
        k.onDown = [this, i](const juce::MouseEvent&) { selectBand(i); };
        addAndMakeVisible(k);
    }

    for (int i = 0; i < layout::kChainRows; ++i)
    {
        moduleKeys[static_cast<size_t>(i)] = std::make_unique<Key>("modkey", "", ink::dark);
        auto& k = *moduleKeys[static_cast<size_t>(i)];
        k.setBounds(rect(layout::moduleKey(i)));
        k.onEnter = [this] { setHelp("MODULE ON", {}, helpFor("chainKey")); };
        // The handler keeps the row, not the module. Rows can be reordered, so pressModuleKey
        // looks up which module sits there at the moment of the press.
        k.onDown = [this, i](const juce::MouseEvent&) { pressModuleKey(i); };
        k.onExit = [this] { leaveHelp(); };
        addAndMakeVisible(k);

        auto& strip = chainStrips[i];
        strip.position = i;
        strip.setBounds(rect(layout::chainStrip(i)));
        strip.onEnter = [this] { setHelp("CHAIN", {}, helpFor("chainStrip")); };
        strip.onExit = [this] { leaveHelp(); };
        strip.onClick = [this](int pos) { clickChainRow(pos); };
        strip.onDrag = [this](int pos, float dy) { dragChainRow(pos, dy); };
        strip.onDrop = [this](int pos, float dy) { dropChainRow(pos, dy); };
        // strip refers to an element of the member chainStrips, so the reference is still good
        // when the menu is opened later.
        strip.onMenu = [this, &strip](int pos) { showModulePresets(moduleAt(pos), {}, &strip); };
        addAndMakeVisible(strip);
    }

    placeLamp(powerLamp, layout::kPowerLamp);
    // Set once: the tick drives the LISTEN and COMPARE lamps but leaves this one alone.
    powerLamp.level = 1.0f;
    placeLamp(listenLamp, layout::kListenLamp);
    placeLamp(compareLamp, layout::kCompareLamp);

    launchChooser = [this](const ChooserRequest& request, ChooserDone done) {
        launchFrameworkChooser(request, std::move(done));
    };

    setSize(layout::kPanelW, layout::kPanelH);
    // Has to come after the band keys are created, because showPage runs bind and bind
    // dereferences them.
    showPage(kGuidePage);
    idleHelp();
    // Takes the current count as already seen, so a refusal from before this panel was opened is
    // not announced again.
    refusalSeen = processor.assistant.refusalGen.load();
    // One tick by hand fills the chain rows, key lights and LCD lines before the first timer
    // interval has passed. It dereferences the snapshot and module keys, so they must exist by
    // now.
    timerCallback();
    startTimer(33);
}

Panel::~Panel()
{
    // No tick may switch an aid back on once they are off.
    stopTimer();
    // The listening aids are held in the engine, which goes on running without the panel. Left on,
    // a solo, a mono check or a flipped A/B would continue with no key on show to end it.
    constexpr auto release = std::memory_order_release;
    processor.engine.abFlip.store(false, release);
    processor.engine.monitorMono.store(false, release);
    processor.engine.monitorSide.store(false, release);
    processor.engine.monitorSmall.store(false, release);
    processor.engine.monitorDelta.store(false, release);
    processor.engine.soloBand.store(0, release);
    processor.engine.streamPreview.store(0, release);
    processor.engine.abActive.store(false, release);
    processor.engine.blindTest.store(false, release);
    processor.engine.auditionHz.store(0.0f, release);
    // Unregistered while both the parameter and the panel are still whole; amountParam goes with
    // the other members after this body.
    amountParam->removeListener(this);
}

//==============================================================================
void Panel::makeKnobs()
{
    // One knob for each row of the layout table. A row with a paramId is attached to that
    // parameter here; the assignable knobs wait for bind.
    for (const auto& row : layout::kWidgets)
    {
        auto knob = std::make_unique<FilmKnob>();
        knob->size = layout::knobSize(row.kind);
        knob->film = asset(layout::knobFilm(row.kind));
        knob->setBounds(rect(layout::knobBounds(row)));
        const juce::String paramId(row.paramId);
        // The id doubles as the key for the help text, which is why a knob without a parameter
        // still gets one from its row.
        knob->id = paramId.isNotEmpty() ? paramId : juce::String(row.id);
        knob->title = juce::String(row.label).isNotEmpty() ? juce::String(row.label) : juce::String(row.id).toUpperCase();
        if (paramId.isNotEmpty())
            if (auto* prm = processor.apvts.getParameter(paramId))
                knob->setParam(prm);
        // Sets the hover handlers; w.title and w.id are read when the pointer arrives, so later
        // changes by bind show up.
        hook(*knob);
        addAndMakeVisible(*knob);
        const juce::String id(row.id);
        if (id.length() == 2 && id.startsWith("a"))
        {
            // "a3" gives 3. Another letter in second place is rejected by the range test: "ab"
            // gives 'b' - '0' = 50.
            const int digit = id.getLastCharacter() - '0';
            if (digit >= 0 && digit < 8)
                knobs[static_cast<size_t>(digit)] = knob.get();
        }
        // allKnobs owns the knobs while the array knobs holds plain pointers to the assignable
        // ones. Moving the unique_ptr leaves the knob where it is, so the pointer stored above
        // remains valid for as long as allKnobs keeps the entry.
        allKnobs.push_back(std::move(knob));
    }
}

void Panel::makeChoiceWindows()
{
    // The rows are taken by position, 0 to 7, so the order of layout::kChoices has to match the
    // windows below.
    const auto& c = layout::kChoices;
    placeChoice(genreWindow, c[0].bounds, c[0].id, c[0].title);
    for (auto* name : lt::kGenreNames)
        genreWindow.choices.add(name);
    genreWindow.choiceCount = 9;
    // Genre, style and loudness show values cached by the tick, so drawing these windows needs no
    // lock here.
    genreWindow.currentChoice = [this] { return shownGenre; };
    genreWindow.onChoice = [this](int i) { chooseGenre(i); };

    placeChoice(styleWindow, c[1].bounds, c[1].id, c[1].title);
    styleWindow.choices = { "Clean", "Warm", "Punchy", "Dense" };
    styleWindow.choiceCount = 4;
    styleWindow.currentChoice = [this] { return shownStyle; };
    styleWindow.onChoice = [this](int i) { chooseStyle(i); };

    placeChoice(loudWindow, c[2].bounds, c[2].id, c[2].title);
    // Gives the window its names at once. The tick calls this again, because they depend on the
    // target, the genre and the reference level.
    updateLoudNames();
    loudWindow.choiceCount = 9;
    loudWindow.currentChoice = [this] { return shownTarget; };
    loudWindow.onChoice = [this](int i) { chooseLoudness(i); };

    placeChoice(toneWindow, c[3].bounds, c[3].id, c[3].title);
    // The order matters: index 1 stands for useRef in both toneIndex and chooseTone.
    toneWindow.choices = { "Genre (typical balance)", "References" };
    toneWindow.choiceCount = 2;
    toneWindow.currentChoice = [this] { return toneIndex(); };
    toneWindow.onChoice = [this](int i) { chooseTone(i); };

    placeChoice(soloWindow, c[4].bounds, c[4].id, c[4].title);
    // The index in this list is stored in soloBand as it is, 0 meaning off, so reordering the
    // names would change which band is heard.
    soloWindow.choices = { "OFF", "SUB", "LOW", "MID", "HIGH", "AIR" };
    soloWindow.choiceCount = 6;
    soloWindow.caption = "Solo";
    soloWindow.shortNames = soloWindow.choices;
    soloWindow.currentChoice = [this] { return processor.engine.soloBand.load(std::memory_order_acquire); };
    soloWindow.onChoice = [this](int i) { processor.engine.soloBand.store(i, std::memory_order_release); };

    placeChoice(streamWindow, c[5].bounds, c[5].id, c[5].title);
    // Here too the index goes straight into the engine, as streamPreview, and 0 is off. shortNames
    // must keep the same order.
    streamWindow.choices = { "OFF", "-14 LUFS: Spotify, YouTube, Tidal", "-16 LUFS: Apple Music" };
    streamWindow.choiceCount = 3;
    streamWindow.caption = "Stream";
    streamWindow.shortNames = { "OFF", "-14 LUFS", "-16 LUFS" };
    streamWindow.currentChoice = [this] { return processor.engine.streamPreview.load(std::memory_order_acquire); };
    streamWindow.onChoice = [this](int i) { processor.engine.streamPreview.store(i, std::memory_order_release); };

    // These two get no choices of their own: bind attaches them to a parameter of the current
    // page, or hides them when the page has none for them.
    placeChoice(winA, c[6].bounds, c[6].id, c[6].title);
    placeChoice(winB, c[7].bounds, c[7].id, c[7].title);
}

void Panel::placeChoice(ChoiceWindow& w, layout::Rect bounds, const juce::String& id, const juce::String& caption)
{
    w.setBounds(rect(bounds));
    w.id = id;
    w.title = caption;
    hook(w);
    addAndMakeVisible(w);
}

void Panel::placeKey(Key& key, layout::Rect bounds, const juce::String& helpId, const juce::String& title)
{
    key.setBounds(rect(bounds));
    // helpId and title are captured by value because the handler runs long after the caller's
    // strings are gone. The key is captured by reference and has to outlive its handlers.
    key.onEnter = [this, &key, helpId, title] {
        // When the message on show was kept for this very key, entering it again must not replace
        // the message with the general help.
        if (keptFor != &key)
            setHelp(title, {}, helpFor(helpId));
    };
    key.onExit = [this] { leaveHelp(); };
    addAndMakeVisible(key);
}

void Panel::placeLamp(Lamp& lamp, layout::Point centre)
{
    // The height comes from the lit picture, or from the unlit one when there is no lit picture,
    // and is 0 when there is neither.
    const auto& image = lamp.onImage.isValid() ? lamp.onImage : lamp.offImage;
    lamp.setBounds(rect(layout::lampBounds(centre, image.isValid() ? image.getHeight() : 0)));
    addAndMakeVisible(lamp);
}

//==============================================================================
void Panel::setHelp(const juce::String& title, const juce::String& value, const juce::String& text)
{
    // Cleared before the comparison below, so new help ends a kept message even if its words
    // happen to be the same.
    keptFor = nullptr;
    // Hovering often asks for what is already on show; returning here saves the repaint.
    if (help.title == title && help.value == value && help.text == text)
        return;
    help.title = title;
    help.value = value;
    help.text = text;
    touch(help);
}

void Panel::keepMessage(const juce::String& title, const juce::String& value, const juce::String& text,
                        const juce::Component& from)
{
    // The order matters: setHelp clears keptFor, so the owner has to be noted after it.
    setHelp(title, value, text);
    keptFor = &from;
}

void Panel::leaveHelp()
{
    // A message an action left stays until the pointer reaches another control.
    if (keptFor == nullptr)
        idleHelp();
}

void Panel::idleHelp()
{
    // A pinned preset note takes the place of the idle text. showPresetNote calls back into
    // idleHelp after setting pinnedNote to -1, so the two cannot go on calling each other.
    if (pinnedNote >= 0)
    {
        showPresetNote();
        return;
    }
    setHelp("LUMENTRACE", "guided mastering",
            processor.assistant.analysisValid.load(std::memory_order_acquire)
                ? "The GUIDE lists every problem it found, what it changed and why. Click a line for its controls; A/B "
                  "compares at equal loudness. Point at anything to see what it means."
                : "Open your mix (the window under LISTEN) or drop it on the screen: Lumentrace measures it, builds the "
                  "master and checks it, and the GUIDE explains each step.");
}

void Panel::showPresetNote()
{
    juce::String sentence, status;
    {
        // The strings are copied under the lock and used after it, so the lock is not held while
        // the help is laid out and repainted.
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        sentence = processor.assistant.presetNoteTitle;
        status = processor.assistant.presetNoteText;
    }
    const int m = pinnedNote;
    if (m < 0 || m >= lt::kNumModules)
    {
        // The pin has to go first; otherwise idleHelp would come straight back here.
        pinnedNote = -1;
        idleHelp();
        return;
    }
    int index = -1;
    {
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        index = processor.assistant.presetMarks[m].index;
    }
    // No sentence, or no preset marked on this module, means there is nothing to tell, so the pin
    // is dropped and the idle text returns.
    if (sentence.isEmpty() || index < 0)
    {
        pinnedNote = -1;
        idleHelp();
        return;
    }
    juce::String name;
    const auto& catalogue = lt::modulePresets(m);
    // An index inside the catalogue is named from it. Any other, including those from 0x100000 up,
    // gets its name from the assistant.
    if (index < 0x100000 && index < static_cast<int>(catalogue.size()))
        name = catalogue[static_cast<size_t>(index)].name;
    else
        name = processor.assistant.modulePresetLabel(m);
    setHelp(name.toUpperCase(), status, sentence);
}

// Gives knobs and choice windows the hover behaviour that placeKey gives to keys, including the
// rule that a kept message survives re-entering its own control.
void Panel::hook(ParamWidget& w)
{
    w.onHover = [this](ParamWidget& x) {
        if (keptFor != &x)
            showWidgetHelp(x);
    };
    w.onLeave = [this] { leaveHelp(); };
}

void Panel::showWidgetHelp(ParamWidget& w)
{
    // Starts from the widget's own title and help id; the branches below replace them with better
    // words where the parameter or its spec has some.
    juce::String value, title = w.title, text = helpFor(w.id);
    if (auto* prm = w.param)
    {
        value = withUnit(prm->getCurrentValueAsText(), prm->getLabel());
        const auto pid = prm->getParameterID();
        if (const auto* spec = lt::findSpec(pid.toRawUTF8()))
        {
            // The spec's formatting wins over the parameter's own text, so the help shows the
            // value exactly as the scribble under the knob does.
            value = lt::formatValue(*spec, prm->convertFrom0to1(prm->getValue()));
            title = prm->getName(40).toUpperCase();
        }
        // Falls back to the help for the parameter when the widget's id has none.
        if (text.isEmpty())
            text = helpFor(pid);
        if (pid == "amount")
        {
            // The knob means something different for each finding, so the title names the one bind
            // last selected.
            title = "AMOUNT  " + findingTitle.toUpperCase();
            value = prm->getCurrentValueAsText();
            text = "How much of this correction the master makes: 100 % is the solver's own choice, 0 takes it out, 150 "
                   "pushes it inside its limit. It re-solves 300 ms after you stop.";
        }
    }
    else
    {
        // Bounds the index by both the declared count and the names really present. With 4 names
        // an index of 7 shows the last one; with none the value stays empty.
        const int n = std::min(w.choiceCount, w.choices.size());
        if (n > 0)
            value = w.choices[juce::jlimit(0, n - 1, w.currentIndex())];
        // bind gives a knob without a parameter an id from "a0" to "a7", which is how an unused
        // one is recognised here.
        if (w.id.length() == 2 && w.id.startsWith("a"))
        {
            title = "UNASSIGNED";
            text = "Not used on this page.";
        }
    }
    setHelp(title, value, text);
}

void Panel::showPage(int newPage)
{
    // A pinned note outlasts a page change only when the new page is the module the note is about.
    if (newPage != pinnedNote)
        pinnedNote = -1;
    page = newPage;
    int band = 0;
    if (newPage == kGuidePage)
    {
        // Showing the guide while it is already open leaves the screen's page alone, but bind
        // still runs below.
        if (screen.page != kGuidePage)
        {
            screen.page = kGuidePage;
            // Drops a drag in progress, since the node belongs to the page being left.
            screen.dragNode = -1;
            screen.repaint();
        }
    }
    else
    {
        // Leaving the guide ends its selections here and on the screen, so the guide opens later
        // with no finding and no module chosen.
        guideModule = -1;
        selectedFinding = -1;
        screen.selectedFinding = -1;
        screen.repaint();
        if (screen.page != newPage)
        {
            screen.page = newPage;
            screen.dragNode = -1;
            screen.repaint();
        }
        // Each module remembers the band last chosen on it; pages that are not modules use band 0.
        if (newPage >= 0 && newPage < lt::kNumModules)
            band = bandOf[newPage];
    }
    screen.selectedBand = band;
    screen.repaint();
    // Runs after page and the selections are settled, because it reads them all.
    bind();
    repaintTape();
}

void Panel::repaintTape()
{
    // Takes 4 pixels around the tape as well, cut to the panel. The remaining face is left alone,
    // which keeps a page change cheap.
    const auto area = tapeRect().expanded(4).getIntersection(getLocalBounds());
    if (!area.isEmpty())
    {
        ++repaints;
        repaint(area);
    }
}

void Panel::selectFinding(int row)
{
    // The row is not checked here: bind compares it with the current list and resets it to -1 when
    // it is past the end. A negative row means that no finding is selected.
    selectedFinding = row;
    bind();
    repaintTape();
}

void Panel::selectBand(int band)
{
    // On page 2 the band keys do not select a band. They set the sc_focus parameter, which brings
    // one element of the mix forward.
    if (page == 2)
    {
        auto* focusParam = processor.apvts.getParameter("sc_focus");
        if (focusParam == nullptr)
            return;
        const int f = juce::roundToInt(focusParam->convertFrom0to1(focusParam->getValue()));
        // Focus 0 is none and key k stands for focus k + 1, so pressing the lit key again switches
        // it off. With focus 3, band 2 gives 0 and band 4 gives 5.
        const int focus = band == f - 1 ? 0 : band + 1;
        focusParam->beginChangeGesture();
        focusParam->setValueNotifyingHost(focusParam->convertTo0to1(static_cast<float>(focus)));
        focusParam->endChangeGesture();
        // Covers both "switched off" and a number beyond the element table, which kElements[focus
        // - 1] below must not be given.
        if (focus <= 0 || focus > lt::kNumElements)
        {
            setHelp("FOCUS: WHOLE MIX", {}, "No element brought forward: SCULPTOR works on the whole balance.");
            return;
        }
        // Choosing an element also switches the module on when it is off; clearing the focus has
        // returned above and leaves the switch as it was.
        if (rawValue(processor, "sc_on") <= 0.5f)
            processor.setOn(2, true);
        const auto& e = lt::kElements[focus - 1];
        setHelp("FOCUS: " + juce::String(e.name).toUpperCase(), {},
                juce::String(e.description) + " ENHANCE sets by how much.");
        return;
    }
    if (page >= 0 && page < lt::kNumModules)
    {
        // Stored per module, so showPage can restore it. On the guide and the other special pages
        // a band selection is ignored.
        bandOf[page] = band;
        screen.selectedBand = band;
        screen.repaint();
        bind();
    }
}

// Decides what the assignable controls show. In a Binding, ids 0 to 7 go to the knobs and 8 and 9
// to the two choice windows; an empty id leaves a control without a parameter.
void Panel::bind()
{
    const bool modulePage = page >= 0 && page < lt::kNumModules;
    Binding b = bindingFor(page, modulePage ? bandOf[page] : 0);
    if (page == kGuidePage)
    {
        // With no finding selected the guide can still show the controls of the module chosen in
        // its list, using the band that module remembers. With neither, the guide's own binding
        // stands.
        if (selectedFinding < 0)
        {
            if (guideModule >= 0 && guideModule < lt::kNumModules)
                b = bindingFor(guideModule, bandOf[guideModule]);
        }
        else
        {
            std::vector<lt::Finding> findings;
            // Works on a copy, so the assistant may replace its list while the parameters are
            // being read here.
            processor.assistant.copyFindings(findings);
            // The list may have become shorter since the row was selected. The selection is
            // dropped then, and the guide's own binding is kept.
            if (selectedFinding >= static_cast<int>(findings.size()))
                selectedFinding = -1;
            else
            {
                b = Binding {};
                const auto& f = findings[static_cast<size_t>(selectedFinding)];
                const bool loudness = static_cast<int>(f.kind) == kLoudnessKind;
                // Knob 0 is reserved for AMOUNT except for a loudness finding. Three usable
                // parameters land on knobs 1 to 3, or on 0 to 2 for loudness.
                size_t slot = loudness ? 0 : 1;
                for (const auto& id : f.params)
                {
                    // Eight knobs are the limit; further parameters of the finding get no knob.
                    if (slot >= 8)
                        break;
                    const auto* spec = lt::findSpec(id.toRawUTF8());
                    // Switches and ids without a spec are passed over without using up a slot, so
                    // the knobs fill with no gaps.
                    if (spec == nullptr || spec->unit == lt::Unit::toggle)
                        continue;
                    b.ids[slot++] = id;
                }
                // Kept beyond this call: parameterValueChanged needs kind and slot to address the
                // amount, and the tape and the help use the title.
                findingKind = static_cast<int>(f.kind);
                findingSlot = f.slot;
                findingTitle = f.title;
                if (!loudness)
                {
                    // Marks the write as our own. Without the flag parameterValueChanged would
                    // send the value back to the assistant as if the user had turned the knob. A
                    // finding's amount of 0.8 becomes 80 %.
                    syncingAmount = true;
                    amountParam->setValueNotifyingHost(amountParam->convertTo0to1(f.amount * 100.0f));
                    syncingAmount = false;
                }
            }
        }
    }

    // findingKind keeps its last value when nothing is selected, so it counts only together with
    // selectedFinding.
    const bool amountOnA0 = page == kGuidePage && selectedFinding >= 0 && findingKind != kLoudnessKind;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* k = knobs[i];
        // An entry is null when the layout has no row for that knob.
        if (k == nullptr)
            continue;
        if (i == 0 && amountOnA0)
        {
            if (k->param != amountParam.get())
                k->setParam(amountParam.get());
            // The id is set even when the parameter is already attached, since help and caption
            // lookups go by it.
            k->id = "amount";
            continue;
        }
        const auto& id = b.ids[i];
        auto* prm = id.isNotEmpty() ? processor.apvts.getParameter(id) : nullptr;
        // A knob that keeps its parameter is left attached, so binding again after a small change
        // does not disturb it.
        if (k->param != prm)
            k->setParam(prm);
        // An unused knob gets its "a" id back; showWidgetHelp relies on that to say UNASSIGNED.
        k->id = id.isNotEmpty() ? id : "a" + juce::String(static_cast<int>(i));
    }

    auto bindChoice = [this](ChoiceWindow& w, const juce::String& id) {
        auto* prm = id.isNotEmpty() ? processor.apvts.getParameter(id) : nullptr;
        if (w.param != prm)
            w.setParam(prm);
        w.id = id;
        // An unused knob stays visible with an empty scribble, but an unused window disappears.
        w.setVisible(id.isNotEmpty());
        if (const auto* spec = id.isNotEmpty() ? lt::findSpec(id.toRawUTF8()) : nullptr)
        {
            w.title = spec->label;
            w.caption = capitalised(spec->label);
        }
        touch(w);
    };
    bindChoice(winA, b.ids[8]);
    bindChoice(winB, b.ids[9]);

    for (int i = 0; i < layout::kBandKeyCount; ++i)
    {
        auto& key = *bandKeys[static_cast<size_t>(i)];
        // Shows as many keys as the binding has band names, so a page without bands hides them
        // all.
        const bool visible = i < b.bands.size();
        key.setVisible(visible);
        if (visible)
        {
            key.label = b.bands[i];
            touch(key);
        }
    }
    // Comes last because the captions are read from the ids and parameters just assigned.
    refreshScribbles();
}

void Panel::refreshScribbles()
{
    // The caption of sc_smooth depends on the mode, so a change of sc_mode renames the knob at the
    // next refresh.
    const bool cut = rawValue(processor, "sc_mode") > 0.5f;
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto* k = knobs[i];
        // Both stay empty for a knob without a parameter, which clears what the scribble showed
        // before.
        juce::String caption, value;
        if (k != nullptr && k->param != nullptr)
        {
            auto* prm = k->param;
            if (const auto* spec = lt::findSpec(k->id.toRawUTF8()))
            {
                caption = spec->label;
                value = lt::formatValue(*spec, prm->convertFrom0to1(prm->getValue()));
            }
            else
            {
                // Without a spec the parameter's own name is used, limited to 12 characters for
                // the narrow strip.
                caption = prm->getName(12).toUpperCase();
                value = prm->getCurrentValueAsText();
            }
            if (k->id == "sc_smooth" && cut)
                caption = "SENSITIVITY";
        }
        auto& s = scribbles[i];
        // Runs on every tick, so a repaint is asked for only when one of the two texts differs.
        if (s.caption != caption || s.value != value)
        {
            s.caption = caption;
            s.value = value;
            touch(s);
        }
    }
}

//==============================================================================
void Panel::chooseLoudness(int index)
{
    // A new choice ends what the last one said; its hover shows it.
    keptFor = nullptr;
    // Turns the chosen row into a level, records the choice, writes the level to tgt_lufs and asks
    // for a new solve. A choice that cannot be met returns before any of that.
    auto& p = processor;
    if (index == lt::kTargetCustom)
    {
        // The custom choice writes no level and starts no solve: it opens the limiter's page,
        // where the TARGET knob is, and records the choice.
        showPage(7);
        keepMessage("LOUDNESS", "custom", "Turn the TARGET knob (on the LIMITER controls) to the loudness you want.",
                    loudWindow);
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.target = lt::kTargetCustom;
        return;
    }
    float level = 0.0f;
    bool ceiling = true;
    if (index == lt::kTargetReferences)
    {
        float refLufs = -100.0f;
        bool hasRef = false;
        {
            // Both values are copied under one lock, so they describe the same reference.
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            refLufs = p.assistant.settings.refLufs;
            hasRef = p.assistant.settings.hasRef;
        }
        // A level under -70 LUFS stands for no usable reading. The message is kept, so it stays
        // while the pointer leaves the window.
        if (refLufs < -70.0f)
        {
            keepMessage("LOUDNESS", "no reference level",
                        "Add a reference whose level can be trusted (a file, or Spotify with normalisation off) with "
                        "the REFERENCE key first.",
                        loudWindow);
            return;
        }
        if (!hasRef)
            return;
        level = lt::referenceLevel(refLufs);
        // Following the references leaves the limiter's ceiling as it is; the other levels also
        // set it to -1 below.
        ceiling = false;
    }
    else if (index >= 0 && index < lt::kNumTargets)
        level = lt::kTargets[index].lufs;
    else if (index == lt::kTargetGenre)
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        level = lt::genreLevel(p.assistant.settings.genre);
    }
    else
        return;
    {
        // The choice and its level are recorded before the parameter is written, so the
        // assistant's state already agrees when the change goes out. The scope ends first because
        // setValueNotifyingHost calls its listeners on this thread.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        p.assistant.target = index;
        p.assistant.tgtLufsSeen = level;
        p.assistant.tgtLufsChangedAt = 0;
    }
    writeGesture(p, "tgt_lufs", level);
    if (ceiling)
        writeGesture(p, "li_ceil", -1.0f);
    // Asked for after the writes, so the solve starts from the new target and ceiling.
    p.assistant.requestSolve();
}

int Panel::toneIndex() const
{
    // Reads the setting itself, not the copy cached by the tick, and so takes the lock.
    const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
    return processor.assistant.settings.useRef ? 1 : 0;
}

void Panel::chooseTone(int index)
{
    keptFor = nullptr;
    auto& p = processor;
    // The decision and the change share one lock, so the reference cannot vanish between them. The
    // message is shown after the lock is released.
    bool refused = false;
    {
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        refused = index == 1 && !p.assistant.settings.hasRef;
        if (!refused)
        {
            // Reached with index 1 only when a reference exists; a refused choice leaves the
            // settings untouched.
            p.assistant.settings.useRef = index == 1;
            p.assistant.fitArmed = false;
        }
    }
    if (refused)
    {
        keepMessage("TONE", "no reference yet", "Add a reference with the REFERENCE key first (drop a file on it, or play one).",
                    toneWindow);
        return;
    }
    p.assistant.requestSolve();
}

void Panel::chooseGenre(int genre)
{
    processor.assistant.setGenreInternal(genre, true, true);
}

void Panel::chooseStyle(int style)
{
    {
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        // Clamped before it is stored, because other code may use the style as an index.
        processor.assistant.settings.style = juce::jlimit(0, lt::kNumStyles - 1, style);
        processor.assistant.fitArmed = false;
    }
    processor.assistant.requestSolve();
}

//==============================================================================
int chainDropPosition(int position, float dy)
{
    // A chain row counts as 26 pixels, rounded to the nearest row: 40 pixels down are 1.54 rows
    // and move two places, 12 pixels up are 0.46 and move none.
    const int steps = static_cast<int>(std::round(dy / 26.0f));
    // Only positions 0 to 6 can be a destination. From position 5, a drag of three rows down ends
    // at 6.
    return juce::jlimit(0, 6, position + steps);
}

int Panel::moduleAt(int position) const
{
    // The order is packed with four bits per position, position 0 lowest. In 0x210, position 1 is
    // (0x210 >> 4) & 0xf = 1. This is the requested order, so a move shows before the audio side
    // has taken it up.
    const auto word = processor.engine.pendingOrder.load();
    return static_cast<int>((word >> (4 * juce::jlimit(0, 8, position))) & 0xf);
}

void Panel::clickChainRow(int position)
{
    const int m = moduleAt(position);
    // Clicking the module whose page is open leads back to the guide.
    showPage(m == page ? kGuidePage : m);
}

void Panel::dragChainRow(int position, float dy)
{
    // Clears the marks of the previous drag step, so one insertion line is shown at a time.
    for (auto& row : chainStrips)
        row.markAbove = row.markBelow = false;
    const int t = chainDropPosition(position, dy);
    if (t != position)
    {
        // The line goes on the side where the row will land. Dragging from 4 to 1 marks above row
        // 1; dragging from 1 to 4 marks below row 4.
        chainStrips[t].markAbove = t < position;
        chainStrips[t].markBelow = t > position;
    }
    for (auto& row : chainStrips)
        touch(row);
}

void Panel::dropChainRow(int position, float dy)
{
    for (auto& row : chainStrips)
    {
        // The marks go even when the drop turns out to move nothing.
        row.markAbove = row.markBelow = false;
        touch(row);
    }
    // Rows after the first seven keep their places; the same limit is built into
    // chainDropPosition.
    if (position < 0 || position > 6)
        return;
    const int t = chainDropPosition(position, dy);
    if (t == position)
        return;
    // setOrder gets the whole chain, so the fixed rows are read as well and passed on unchanged.
    int order[lt::kNumModules];
    for (int k = 0; k < lt::kNumModules; ++k)
        order[k] = moduleAt(k);
    std::vector<int> first(order, order + 7);
    const int moved = first[static_cast<size_t>(position)];
    // Removing first makes t the final place in both directions. Moving 1 to 3 in 0 1 2 3 4 5 6
    // gives 0 2 3 4 5 6 and then 0 2 3 1 4 5 6. With t = 6 the insertion is at the end.
    first.erase(first.begin() + position);
    first.insert(first.begin() + t, moved);
    for (int k = 0; k < 7; ++k)
        order[k] = first[static_cast<size_t>(k)];
    processor.engine.setOrder(order);
}

void Panel::pressModuleKey(int position)
{
    const int m = moduleAt(position);
    // A four-bit field can hold up to 15, so the number is checked before it is used as an index.
    // A module without an on parameter ignores the press.
    if (m < 0 || m >= lt::kNumModules || processor.assistant.onRaw[m] == nullptr)
        return;
    // The switch is stored as a float, with anything above 0.5 meaning on, so a value at or below
    // that is turned on here.
    processor.setOn(m, processor.assistant.onRaw[m]->load() <= 0.5f);
}

//==============================================================================
void Panel::pressAb(bool menuClick)
{
    auto& p = processor;
    if (menuClick)
    {
        // The menu answers later, when the panel may already be closed; the SafePointer is null
        // then and the answer is dropped.
        juce::Component::SafePointer<Panel> safe(this);
        toPopupMenu(abMenu()).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&abKey),
                                            [safe](int id) {
                                                if (safe != nullptr)
                                                    safe->abMenuResult(id);
                                            });
        return;
    }
    const bool was = p.engine.abActive.load(std::memory_order_acquire);
    p.engine.abActive.store(!was, std::memory_order_release);
    // Switching A/B off also undoes the flip and ends a blind test, so the next comparison starts
    // from the normal side.
    if (was)
    {
        p.engine.abFlip.store(false, std::memory_order_release);
        p.engine.blindTest.store(false, std::memory_order_release);
    }
}

std::vector<MenuEntry> Panel::abMenu() const
{
    // The ids 1 and 2 are the ones abMenuResult acts on. A menu closed without a choice reports 0,
    // which matches neither.
    const bool blind = processor.engine.blindTest.load(std::memory_order_acquire);
    std::vector<MenuEntry> menu;
    MenuEntry header;
    header.text = "A/B";
    header.header = true;
    menu.push_back(header);
    menu.push_back({ .id = 1, .text = "Blind test: the sides are X and Y until you reveal", .ticked = blind });
    // Offered only while a blind test is running and its sides are still hidden.
    menu.push_back({ .id = 2, .text = "Reveal", .enabled = blind && !blindRevealed });
    return menu;
}

void Panel::abMenuResult(int id)
{
    auto& p = processor;
    if (id == 1)
    {
        const bool was = p.engine.blindTest.load(std::memory_order_acquire);
        p.engine.blindTest.store(!was, std::memory_order_release);
        // A new test begins hidden, even if the last one had been revealed.
        blindRevealed = false;
        // A fresh coin toss decides which side is called X, so what was learned in an earlier test
        // does not carry over.
        p.engine.blindSwap.store(juce::Random::getSystemRandom().nextBool(), std::memory_order_release);
        // A blind test needs the comparison running, so starting one switches A/B on. Ending one
        // leaves A/B as it is.
        if (!was)
            p.engine.abActive.store(true, std::memory_order_release);
    }
    else if (id == 2)
        blindRevealed = true;
}

void Panel::pressCompare()
{
    auto& p = processor;
    // With A/B off, the first press starts it already on the other side, so one press is enough to
    // hear the difference; later presses go back and forth.
    if (p.engine.abActive.load(std::memory_order_acquire))
        p.engine.abFlip.store(!p.engine.abFlip.load(std::memory_order_acquire), std::memory_order_release);
    else
    {
        p.engine.abActive.store(true, std::memory_order_release);
        p.engine.abFlip.store(true, std::memory_order_release);
    }
}

void Panel::pressHold()
{
    bool hold = false;
    {
        // The value is read under the lock, which is released before the assistant is called with
        // its opposite.
        const lt::ResultsLock::ScopedLockType lock(processor.assistant.resultsLock);
        hold = processor.assistant.settings.holdQuality;
    }
    processor.assistant.setHoldQuality(!hold);
}

void Panel::pressStore()
{
    // Arms the next snapshot key to store instead of recall, and a second press disarms it. The
    // tick blinks the key while it is armed.
    storeArmed = !storeArmed;
}

void Panel::pressSnap(int slot, bool shift, bool menuClick)
{
    if (slot < 0 || slot > 3)
        return;
    auto& p = processor;
    if (menuClick)
    {
        juce::Component::SafePointer<Panel> safe(this);
        toPopupMenu(snapMenu(slot))
            .showMenuAsync(juce::PopupMenu::Options().withTargetComponent(snapKeys[static_cast<size_t>(slot)].get()),
                           [safe, slot](int id) {
                               if (safe != nullptr)
                                   safe->snapMenuResult(slot, id);
                           });
        return;
    }
    // A plain press recalls a filled slot. With Shift, with STORE armed or on an empty slot, the
    // press stores instead, so an empty slot is never recalled from here.
    if (!shift && !storeArmed && p.engine.snaps[slot].stored.load(std::memory_order_acquire))
    {
        p.assistant.recallSnap(slot);
        return;
    }
    p.assistant.storeSnap(slot);
    // One store uses up the arming, so the next plain press on a filled slot recalls again.
    storeArmed = false;
    setHelp("SNAPSHOT " + juce::String::charToString(static_cast<juce::juce_wchar>('A' + slot)), "stored",
            "The master as it is now. Click another key to compare.");
}

std::vector<MenuEntry> Panel::snapMenu(int slot) const
{
    // The range test stands first because it guards the index into snaps.
    const bool stored = slot >= 0 && slot < 4 && processor.engine.snaps[slot].stored.load(std::memory_order_acquire);
    return { { .id = 1, .text = "Store the current settings here" }, { .id = 2, .text = "Clear", .enabled = stored } };
}

void Panel::snapMenuResult(int slot, int id)
{
    if (slot < 0 || slot > 3)
        return;
    if (id == 1)
        processor.assistant.storeSnap(slot);
    else if (id == 2)
        processor.assistant.clearSnap(slot);
}

float toTargetGain(float x)
{
    // Limits the gain to -12 to 24 dB; larger values are cut by the min below.
    if (x < -12.0f)
        return -12.0f;
    // Rounded to a tenth of a dB: 6.27 becomes 6.3 and 30 becomes 24.
    return std::round(std::min(x, 24.0f) * 10.0f) / 10.0f;
}

void Panel::pressToTarget(bool shift)
{
    auto& p = processor;
    if (shift)
    {
        // With Shift the key clears the playing statistics, so that a following press uses a
        // reading of the new pass alone.
        p.engine.resetPlayingStatistics();
        setHelp("METERS", "reset", "Play the whole track through, then press TO TARGET.");
        return;
    }
    // The gate of integrated loudness lies at -70 LUFS, so a lower reading means that nothing has
    // been measured yet.
    if (p.engine.outLoudness.integrated() < -70.0f)
    {
        setHelp("TO TARGET", "nothing measured",
                "Play the track through first: TO TARGET needs an integrated reading since the last reset.");
        return;
    }
    const float integrated = p.engine.outLoudness.integrated();
    if (integrated < -70.0f)
        return;
    const float g = rawValue(p, "li_gain");
    const float t = rawValue(p, "tgt_lufs");
    // Adds the shortfall to the present gain. With a gain of 4 dB, a target of -14 and a reading
    // of -16.3 the new gain is 4 - 14 + 16.3 = 6.3 dB.
    writeGesture(p, "li_gain", toTargetGain(g + t - integrated));
    // The reading belongs to the old gain. Kept, it would make a second press add the same
    // correction again.
    p.engine.resetPlayingStatistics();
}

void Panel::pressPageKey(int pageKey)
{
    // The guide key leads to the guide from anywhere; the other page keys close their own page
    // when it is already open.
    if (pageKey == kGuidePage)
        showPage(kGuidePage);
    else
        showPage(page == pageKey ? kGuidePage : pageKey);
}

void Panel::pressMonitor(Key& key)
{
    auto& p = processor;
    auto flip = [](std::atomic<bool>& flag) {
        flag.store(!flag.load(std::memory_order_acquire), std::memory_order_release);
    };
    if (&key == &monoKey)
    {
        // Mono and side exclude each other, so switching either one clears the other. The small
        // and delta checks combine freely with both.
        flip(p.engine.monitorMono);
        p.engine.monitorSide.store(false, std::memory_order_release);
    }
    else if (&key == &sideKey)
    {
        flip(p.engine.monitorSide);
        p.engine.monitorMono.store(false, std::memory_order_release);
    }
    else if (&key == &smallKey)
        flip(p.engine.monitorSmall);
    else if (&key == &deltaKey)
        flip(p.engine.monitorDelta);
}

//==============================================================================
void Panel::fixProblem(int index)
{
    auto& p = processor;
    lt::ProblemReport report;
    p.assistant.copyProblems(report);
    // The index comes from a list drawn earlier, which may have been longer than the present one.
    if (index < 0 || index >= static_cast<int>(report.problems.size()))
        return;
    lt::Problem problem = report.problems[static_cast<size_t>(index)];
    {
        // The entry is taken again from the assistant's own list, which may have changed since the
        // copy. If that list is now too short, the copy's entry is used. The copy also supplies
        // the words shown below.
        const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
        if (index < static_cast<int>(p.assistant.problems.problems.size()))
            problem = p.assistant.problems.problems[static_cast<size_t>(index)];
    }
    const bool genreLine = problem.kind == lt::ProblemKind::genre;
    bool applied = false;
    // A genre line is answered by changing the genre; the SCULPTOR branch is for the other kinds
    // of problem.
    if (genreLine)
    {
        if (problem.genre >= 0)
            p.assistant.setGenreInternal(problem.genre, true, true);
    }
    else if (problem.canFix && !p.assistant.presetFitting.load(std::memory_order_acquire))
    {
        p.assistant.applyFixSetting(problem, false);
        applied = true;
    }

    const auto& shown = report.problems[static_cast<size_t>(index)];
    if (shown.kind == lt::ProblemKind::genre)
    {
        setHelp("GENRE", lt::kGenreNames[lt::clampGenre(shown.genre)],
                "LISTEN rebuilds the master from the same listen for this genre; the analysis is judged against it "
                "now.");
        return;
    }
    if (!applied)
    {
        setHelp(shown.action, "not set",
                problem.canFix ? "A module preset is being fitted; try again when it is done."
                               : "This problem has no SCULPTOR fix.");
        return;
    }
    // Pins the note of module 2, the SCULPTOR. Once no preset is being fitted and a new note has
    // come, the tick replaces this message with the result.
    pinnedNote = 2;
    setHelp(shown.action, "SCULPTOR set",
            shown.moduleLine + " SCULPTOR is on; open its page to see it work, and undo it from its PRESETS.");
}

void Panel::selectGuideItem(int finding, int module)
{
    selectedFinding = finding;
    // A finding and a module are not selected together: a valid finding wins and clears the
    // module.
    guideModule = finding < 0 ? module : -1;
    bind();
    repaintTape();
}

juce::Rectangle<int> Panel::tapeRect() const
{
    return rect(layout::tapeRect());
}

void Panel::updateLoudNames()
{
    const auto n = loudNames(shownRefLufs, rawValue(processor, "tgt_lufs"), shownGenre);
    // Runs on every tick; the names are rebuilt each time but stored and repainted only when they
    // differ.
    if (loudWindow.choices == n.names)
        return;
    loudWindow.choices = n.names;
    loudWindow.shortNames = n.shortNames;
    touch(loudWindow);
}


//==============================================================================
void Panel::touch(juce::Component& c)
{
    // Counts the repaint in the same counter that repaintTape and moveNeedle use.
    ++repaints;
    c.repaint();
}

void Panel::setLit(Key& key, bool lit)
{
    if (key.lit == lit)
        return;
    key.lit = lit;
    touch(key);
}

void Panel::setLevel(Lamp& lamp, float level)
{
    // Changes of 0.02 or less are not worth a repaint, except for the step to exactly 0: without
    // that a lamp at 0.01 would stay faintly lit.
    if (std::abs(lamp.level - level) > 0.02f || (level == 0.0f && lamp.level != 0.0f))
    {
        lamp.level = level;
        touch(lamp);
    }
}

void Panel::setLine(LcdText& t, const LcdLine& line)
{
    // Text and colour are compared together, since the same words can return in another ink.
    const auto colour = lcdColour(line.ink);
    if (t.text == line.text && t.colour == colour)
        return;
    t.text = line.text;
    t.colour = colour;
    touch(t);
}

void Panel::moveNeedle(NeedleMeter& m)
{
    // advance moves the needle one step towards its target and reports whether it counts as a
    // repaint.
    if (m.advance())
        ++repaints;
}

void Panel::parameterValueChanged(int, float)
{
    // Ignores the writes that bind and the tick make themselves, and any change that comes while
    // no finding is selected.
    if (syncingAmount || selectedFinding < 0)
        return;
    // The knob is in percent and the assistant works with a factor, so 80 % is sent as 0.8.
    processor.assistant.setAmount(static_cast<lt::Kind>(findingKind), findingSlot, amountParam->get() / 100.0f);
}

// The listener interface demands it. The amount is passed on with each change of value, so the
// ends of a gesture add nothing.
void Panel::parameterGestureChanged(int, bool) {}

//==============================================================================
void Panel::timerCallback()
{
    auto& p = processor;
    constexpr auto acquire = std::memory_order_acquire;

    screen.refresh();
    readout.refresh();

    // One copy of the assistant's settings for the whole tick.
    const auto settings = p.assistant.currentSettings();
    // Clamped because the windows use these values as indices into their lists of names.
    shownGenre = lt::clampGenre(settings.genre);
    shownStyle = juce::jlimit(0, 3, settings.style);
    shownUseRef = settings.useRef;
    shownRefLufs = settings.refLufs;

    setLit(holdKey, settings.holdQuality);

    // The AMOUNT knob follows the selected finding's AMOUNT.
    if (page == kGuidePage && selectedFinding >= 0 && findingKind != kLoudnessKind && !syncingAmount)
    {
        // The indices are clamped to the two arrays, whatever kind and slot the finding carried.
        const float a = findingKind == kRingKind
                            ? settings.ringAmounts[juce::jlimit(0, 5, findingSlot)]
                            : settings.amounts[juce::jlimit(0, lt::kNumKinds - 1, findingKind)];
        // A negative amount shows as 0, and the upper end stops at kAmountMax.
        const float v = a < 0.0f ? 0.0f : 100.0f * std::min(a, lt::kAmountMax);
        // Half a percent of slack keeps rounding from pulling at the knob: with 80 % set, a knob
        // at 80.3 is left alone.
        if (std::abs(amountParam->get() - v) > 0.5f)
        {
            syncingAmount = true;
            amountParam->setValueNotifyingHost(amountParam->convertTo0to1(v));
            syncingAmount = false;
        }
    }

    // The chain rows show the requested order.
    const auto order = p.engine.pendingOrder.load(acquire);
    // Collected once before the loop, so all chain rows are described from the same set of
    // readings.
    ChainReading reading;
    reading.eqPhase = rawValue(p, "eq_phase");
    reading.eqHpOn = rawValue(p, "eq_hp_on");
    reading.eqHpF = rawValue(p, "eq_hp_f");
    reading.scFocus = rawValue(p, "sc_focus");
    reading.scMode = rawValue(p, "sc_mode");
    reading.saDrive = rawValue(p, "sa_drive");
    reading.stMono = rawValue(p, "st_mono");
    reading.diBits = rawValue(p, "di_bits");
    reading.diShape = rawValue(p, "di_shape");
    reading.grNow = p.engine.limiter.grNow.load(acquire);
    reading.eqLpOn = rawValue(p, "eq_lp_on");
    reading.eqLpF = rawValue(p, "eq_lp_f");
    {
        const char* gains[5] = { "eq_ls_g", "eq_b1_g", "eq_b2_g", "eq_b3_g", "eq_hs_g" };
        for (int k = 0; k < 5; ++k)
            reading.eqGain[k] = rawValue(p, gains[k]);
        const char* ratios[3] = { "mb_lo_rat", "mb_mi_rat", "mb_hi_rat" };
        for (int k = 0; k < 3; ++k)
            reading.mbRatio[k] = rawValue(p, ratios[k]);
        // Counts the switched-on bands "rp_1_on" to "rp_6_on". The temporary string lives until
        // the end of the statement, so the raw pointer is good for the call.
        for (int band = 1; band <= 6; ++band)
            reading.rpBands += rawValue(p, ("rp_" + juce::String(band) + "_on").toRawUTF8()) > 0.5f ? 1 : 0;
    }
    reading.scAmount = rawValue(p, "sc_amount");
    reading.clDrive = rawValue(p, "cl_drive");
    reading.clCeil = rawValue(p, "cl_ceil");
    reading.liGain = rawValue(p, "li_gain");
    {
        const juce::uint64 played = p.engine.samplesPlayed.load(acquire);
        const juce::uint32 nowMs = p.assistant.clockMs();
        // A changed sample count shows that audio has been processed since the last tick; the time
        // of that tick is what audioFlows compares with the present.
        if (played != samplesSeen)
        {
            samplesSeen = played;
            // Kept at 1 or more, so a tick at clock 0 still leaves a time other than 0.
            lastPlayedMs = std::max<juce::uint32>(nowMs, 1u);
        }
        reading.flowing = audioFlows(nowMs, lastPlayedMs, p.engine.inLoudness.momentary.load(acquire));
    }
    auto isOn = [&p](int m) { return p.assistant.onRaw[m] != nullptr && p.assistant.onRaw[m]->load(std::memory_order_acquire) > 0.5f; };
    for (int i = 0; i < lt::kNumModules; ++i)
    {
        // Clamped because a four-bit field can hold more than the number of modules, and m is used
        // as an index below.
        const int m = juce::jlimit(0, lt::kNumModules - 1, static_cast<int>((order >> (4 * i)) & 0xf));
        const bool on = isOn(m);
        // Set anew for each module before chainDetail, since reading is shared by the whole loop.
        reading.meter = p.engine.modules[m] != nullptr ? p.engine.modules[m]->meter.load(acquire) : 0.0f;
        const auto detail = chainDetail(m, reading);
        auto& strip = chainStrips[i];
        const bool selected = page == m;
        // Any one difference repaints the row; a steady chain costs no drawing.
        if (strip.module != m || strip.on != on || strip.detail != detail || strip.selected != selected)
        {
            strip.module = m;
            strip.on = on;
            strip.detail = detail;
            strip.selected = selected;
            touch(strip);
        }
        setLit(*moduleKeys[static_cast<size_t>(i)], on);
    }

    // Needles.
    grMeter.target = clampNeedle(grAngle(isOn(7) ? reading.grNow : 0.0f));
    // Shows the distance from the target, not the loudness itself, so turning the target moves the
    // needle as well.
    luMeter.target = clampNeedle(luAngle(p.engine.outLoudness.momentary.load(acquire) - rawValue(p, "tgt_lufs")));
    moveNeedle(grMeter);
    moveNeedle(luMeter);

    // Blinking keys and the LISTEN lamp.
    const bool blink = ((p.assistant.clockMs() / 400u) % 2u) == 0u;
    const int job = p.engine.jobState.load(acquire);
    const bool listenRef = p.engine.listenRef.load(acquire);
    // In job state 1 this key blinks for the mix, while for a reference it stays dark and the
    // REFERENCE key blinks instead. States 2 and 3 light it steadily.
    setLit(listenKey, job == 1 && !listenRef ? blink : (job == 2 || job == 3));
    // A reference drag keeps the key lit until it leaves or drops.
    setLit(referenceKey, (job == 1 && listenRef && blink) || screen.dropMode == 2);
    // The lamp blinks between 1 and 0.25 in state 1 and is fully lit in the later states. At rest
    // it glows at 0.35 once an analysis is valid and is dark before that.
    setLevel(listenLamp, job == 1   ? (blink ? 1.0f : 0.25f)
                         : job == 0 ? (p.assistant.analysisValid.load(acquire) ? 0.35f : 0.0f)
                                    : 1.0f);

    MixReading mix;
    mix.jobState = job;
    mix.listenRef = listenRef;
    mix.captureStarted = p.engine.captureStarted.load(acquire);
    mix.captureCount = p.engine.captureCount.load(acquire);
    mix.sampleRate = p.engine.sampleRate.load(acquire);
    mix.workStage = workStageOf(p);
    mix.progress = progressOf(p);
    mix.analysisValid = p.assistant.analysisValid.load(acquire);
    mix.haveCapture = p.assistant.haveCapture.load(acquire);
    mix.heardWhole = p.assistant.heardWhole.load(acquire);
    mix.heardSec = p.assistant.heardSec.load(acquire);
    // The name is fetched only for the state that can show it: not in job state 1, no work stage
    // from 1 to 4, and a valid analysis.
    if (job != 1 && (mix.workStage < 1 || mix.workStage > 4) && mix.analysisValid)
        mix.fileName = p.assistant.mixFileName();
    setLine(mixWindow, mixLine(mix));

    // A file the worker refused: its reason where the reading message was.
    if (const int gen = p.assistant.refusalGen.load(acquire); gen != refusalSeen)
    {
        // Comparing a counter means that one refusal is announced once. If several fall between
        // two ticks, the last one is shown.
        refusalSeen = gen;
        RefusalReading r;
        {
            // The fields are copied under the lock; the sentence is made from the copy afterwards.
            const lt::ResultsLock::ScopedLockType lock(p.assistant.resultsLock);
            const auto& last = p.assistant.refusal;
            r = { last.reference, last.read, last.mixKept, last.name, last.reason };
        }
        const auto words = refusalHelp(r);
        setHelp(words.title, words.value, words.text);
    }

    // A pinned module-preset note follows new notes.
    if (pinnedNote >= 0 && !p.assistant.presetFitting.load(acquire))
    {
        const int gen = p.assistant.presetGen.load(acquire);
        // Waits for a note newer than the last one seen, so the message put up when the fix was
        // pressed stays until there is a result.
        if (gen != presetGenSeen)
        {
            presetGenSeen = gen;
            showPresetNote();
        }
    }

    AbReading ab;
    ab.abActive = p.engine.abActive.load(acquire);
    ab.abFlip = p.engine.abFlip.load(acquire);
    ab.blindTest = p.engine.blindTest.load(acquire);
    ab.blindRevealed = blindRevealed;
    ab.blindSwap = p.engine.blindSwap.load(acquire);
    ab.planGainKnown = p.engine.abPlanGainKnown.load(acquire);
    ab.planGainDb = p.engine.abPlanGainDb.load(acquire);
    ab.measuredGainDb = p.engine.abMeasuredGainDb.load(acquire);
    // Lamp, key lights, legend and text line all come from this one set of readings, so they
    // cannot contradict each other, for instance by giving away a blind test.
    const auto abf = abFace(ab);
    setLit(abKey, abf.abLit);
    setLevel(compareLamp, abf.lamp);
    setLit(compareKey, abf.compareLit);
    if (compareKey.label != abf.compareLegend)
    {
        compareKey.label = abf.compareLegend;
        touch(compareKey);
    }
    setLine(compareText, abf.line);

    setLit(monoKey, p.engine.monitorMono.load(acquire));
    setLit(sideKey, p.engine.monitorSide.load(acquire));
    setLit(smallKey, p.engine.monitorSmall.load(acquire));
    setLit(deltaKey, p.engine.monitorDelta.load(acquire));

    setLit(guideKey, page < 0);
    setLit(analysisKey, page == 97);
    setLit(presetsKey, page == 99);

    const int activeSnap = p.engine.activeSnap.load(acquire);
    for (int k = 0; k < 4; ++k)
    {
        auto& key = *snapKeys[static_cast<size_t>(k)];
        setLit(key, activeSnap == k);
        // An empty slot's letter is lighter, still 4.5 : 1 on the key.
        const auto colour = p.engine.snaps[k].stored.load(acquire) ? ink::dark : withAlphaByte(ink::dark, 0xcc);
        if (key.labelColour != colour)
        {
            key.labelColour = colour;
            touch(key);
        }
    }
    setLit(storeKey, storeArmed && blink);

    // The parameter is a float that holds a whole number, so it is rounded before it is compared
    // with key numbers.
    const int focus = juce::roundToInt(reading.scFocus);
    for (int k = 0; k < layout::kBandKeyCount; ++k)
    {
        auto& key = *bandKeys[static_cast<size_t>(k)];
        if (!key.isVisible())
            continue;
        bool lit = false;
        // On page 2 the lit key is the focused element, with key k for focus k + 1 as in
        // selectBand; a focus of 0 lights none.
        if (page == 2)
            lit = focus == k + 1;
        else if (page >= 0 && page < lt::kNumModules)
            lit = bandOf[page] == k;
        setLit(key, lit);
    }

    // The values under the knobs follow the parameters, whoever moved them
    // (the assistant, a preset, the host's automation).
    refreshScribbles();
    updateLoudNames();

    // The six named windows repaint when a value they show changed.
    ChoiceState now;
    now.genre = shownGenre;
    now.style = shownStyle;
    // shownTarget is set in passing: the loudness window reads it through currentChoice.
    now.target = shownTarget = p.assistant.targetIndex();
    now.useRef = shownUseRef;
    now.solo = p.engine.soloBand.load(acquire);
    now.stream = p.engine.streamPreview.load(acquire);
    // choicesDrawn forces the first repaint, when choicesShown has nothing real to compare with.
    // After that one changed value repaints all six windows.
    if (!choicesDrawn || !(now == choicesShown))
    {
        choicesShown = now;
        choicesDrawn = true;
        for (auto* w : { &genreWindow, &styleWindow, &loudWindow, &toneWindow, &soloWindow, &streamWindow })
            touch(*w);
    }
}

//==============================================================================
void Panel::paint(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    // Drawn once and kept. The layer has twice the 1280 by 920 units that drawPrint works in,
    // hence the scale of 2, which keeps the small print sharp on dense screens.
    if (printLayer.isNull())
    {
        printLayer = juce::Image(juce::Image::ARGB, 2560, 1840, true);
        juce::Graphics lg(printLayer);
        lg.addTransform(juce::AffineTransform::scale(2.0f));
        drawPrint(lg);
        ++prints;
        // The backdrop contains the print, so it is dropped whenever the print layer is made anew.
        backdrop = {};
    }
    // The sizes are divisors below, so a panel without a width or height draws no backdrop.
    if (!g.getClipBounds().isEmpty() && w >= 1.0f && h >= 1.0f)
    {
        // The photograph and its print never change: they are put together once
        // at the pixel scale the face is shown at, so a repaint copies pixels
        // instead of resampling two double-size pictures.
        const float ds = g.getInternalContext().getPhysicalPixelScaleFactor();
        // The size in physical pixels: 1280 units at a scale of 1.5 are 1920 pixels. At least 1,
        // because an image without pixels cannot be drawn into.
        const int bw = std::max(1, juce::roundToInt(w * ds)), bh = std::max(1, juce::roundToInt(h * ds));
        // True after a resize, after a move to a screen of another scale, and on the first paint.
        if (backdrop.getWidth() != bw || backdrop.getHeight() != bh)
        {
            backdrop = juce::Image(juce::Image::ARGB, bw, bh, true);
            juce::Graphics bg(backdrop);
            bg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            // Uses the rounded size divided by the real one, not ds, so that the drawing reaches
            // the last pixel exactly.
            bg.addTransform(juce::AffineTransform::scale(static_cast<float>(bw) / w, static_cast<float>(bh) / h));
            // Without the photograph the print is still drawn, on a transparent ground.
            if (face.isValid())
            {
                const auto sx = face.getWidth() >= 1 ? w / static_cast<float>(face.getWidth()) : 1.0f;
                const auto sy = face.getHeight() >= 1 ? h / static_cast<float>(face.getHeight()) : 1.0f;
                bg.drawImageTransformed(face, juce::AffineTransform::scale(sx, sy));
            }
            bg.drawImageTransformed(printLayer, juce::AffineTransform::scale(w / 2560.0f, h / 1840.0f));
        }
        // Scales back to panel units. Combined with the screen's own scale this comes to about one
        // image pixel for each screen pixel.
        g.drawImageTransformed(backdrop, juce::AffineTransform::scale(w / static_cast<float>(bw),
                                                                       h / static_cast<float>(bh)));
    }

    // The tape names what the assignable knobs control now.
    const auto tape = tapeRect().toFloat();
    // Drawn on every paint and kept out of the backdrop, because its words change with the page
    // and the selection.
    g.setColour(juce::Colour(0xffe9e1c8));
    g.fillRect(tape);
    g.setColour(ink::dark);
    g.setFont(helvetica("Bold", 9.6f));
    drawTracked(g, tapeText(page, selectedFinding, findingTitle, guideModule), tape, juce::Justification::centred, 0.14f);
}

void Panel::drawPrint(juce::Graphics& g)
{
    // Draws in panel units; paint has already set the scale of the layer. What is drawn here stays
    // as it is until the layer is rebuilt, so nothing that changes at run time belongs here.
    const auto left = juce::Justification::centredLeft;
    const auto centre = juce::Justification::centred;
    const auto print = ink::print;
    const auto printEb = withAlphaByte(ink::print, 0xeb);
    const auto print6b = withAlphaByte(ink::print, 0x6b);
    using R = juce::Rectangle<float>;

    g.setColour(print);
    g.setFont(helvetica("Condensed Black", 30.0f));
    drawTracked(g, "LUMENTRACE", R(30, 12, 300, 32), left, 0.14f);

    g.setFont(helvetica("Medium", 9.2f));
    g.setColour(printEb);
    drawTracked(g, "MASTERING PROCESSOR", R(31, 46, 170, 11), left, 0.22f);
    g.setColour(ink::accent);
    drawTracked(g, "LT-9  MK II", R(206, 46, 100, 11), left, 0.22f);
    g.fillRect(R(20, 63, 1240, 1.5f));
    g.setColour(printEb);
    drawTracked(g, "POWER", R(1164, 46, 160, 13), centre, 0.1f);

    // Section boxes, open where their captions (and, for CONTROLS, the tape) sit.
    const auto captionFont = helvetica("Bold", 10.6f).withExtraKerningFactor(0.2f);
    for (const auto& s : layout::kSections)
    {
        // Measured with the very font, kerning included, that draws the caption, so the gap in the
        // frame fits the words.
        const float tw = textWidth(captionFont, s.caption);
        const R cap(static_cast<float>(s.x) + 12.5f, static_cast<float>(s.y) - 6.5f, tw + 12.0f, 14.0f);
        // The clip region takes whole numbers. nearbyint rounds halves to the even neighbour by
        // default, so a left edge of 32.5 becomes 32 and one of 33.5 becomes 34.
        const juce::Rectangle<int> gap(static_cast<int>(std::nearbyint(cap.getX())),
                                       static_cast<int>(std::nearbyint(cap.getY())),
                                       static_cast<int>(std::nearbyint(cap.getWidth())), 14);
        {
            // Limits the cut-out to the frame. If the clip stayed in force, the caption drawn
            // afterwards in the same place would be clipped away.
            const juce::Graphics::ScopedSaveState save(g);
            g.excludeClipRegion(gap);
            // The tape interrupts the frame of this section, so its area is left out too, with a
            // small margin.
            if (juce::String(s.caption) == "CONTROLS")
                g.excludeClipRegion(tapeRect().expanded(4, 3));
            g.setColour(print6b);
            // Moved in by half a unit so that the line, one unit wide, falls on whole units and
            // not across two.
            g.drawRoundedRectangle(R(static_cast<float>(s.x) + 0.5f, static_cast<float>(s.y) + 0.5f,
                                     static_cast<float>(s.w) - 1.0f, static_cast<float>(s.h) - 1.0f),
                                   5.0f, 1.0f);
        }
        g.setColour(print);
        g.setFont(captionFont);
        g.drawText(s.caption, cap, centre, false);
    }

    // Knob scales and legends.
    g.setColour(printEb);
    for (const auto& row : layout::kWidgets)
    {
        // Knobs of kind 0 are larger, so their scale starts further out.
        const float r = row.kind == 0 ? 30.0f : 23.0f;
        const juce::Point<float> c(static_cast<float>(row.x), static_cast<float>(row.y));
        for (int k = 0; k <= 10; ++k)
        {
            // Eleven ticks, 30 degrees apart, from -150 to 150; k = 5 points straight up. The two
            // ends and the middle are longer and thicker.
            const float a = -150.0f + 30.0f * static_cast<float>(k);
            const bool major = k == 0 || k == 5 || k == 10;
            radial(g, c, r + 4.0f, major ? r + 9.5f : r + 7.0f, a, major ? 1.3f : 0.9f);
        }
        if (juce::String(row.label).isNotEmpty())
        {
            g.setFont(helvetica("Medium", 10.6f));
            drawTracked(g, row.label, R(c.x - 80.0f, c.y + r + 14.0f, 160.0f, 13.0f), centre, 0.1f);
        }
        // The legend holds the words for the two ends, separated by a bar; it is printed only when
        // there are exactly two parts.
        const auto parts = juce::StringArray::fromTokens(row.legend, "|", "");
        if (row.printLegend && parts.size() == 2)
        {
            g.setFont(helvetica("Medium", 8.4f));
            // 0.5 and 0.866 are the sine and cosine of 30 degrees, which puts the words at the two
            // ends of the scale, 150 degrees from the top. For r = 30, d is 47: 23.5 to each side
            // and 40.7 below the centre.
            const float d = r + 17.0f;
            const float y = c.y + 0.866f * d - 6.0f;
            g.drawText(parts[0], R(c.x - 0.5f * d - 14.0f, y, 28.0f, 12.0f), centre, false);
            g.drawText(parts[1], R(c.x + 0.5f * d - 14.0f, y, 28.0f, 12.0f), centre, false);
        }
    }

    g.setFont(helvetica("Medium", 9.2f));
    for (const auto& c : layout::kPrintCaptions)
        drawTracked(g, c.text, R(static_cast<float>(c.x), static_cast<float>(c.y), 200.0f, 12.0f), left, 0.12f);

    g.setColour(print6b);
    g.fillRect(R(356, 836, 632, 1));
    printMeter(g, rect(layout::kGrMeter), true);
    printMeter(g, rect(layout::kLuMeter), false);
}

void Panel::printMeter(juce::Graphics& g, juce::Rectangle<int> area, bool gainReduction)
{
    // The point the scale turns about: the middle of the meter, 13 units above its lower edge.
    // Arcs, ticks and words are all placed from it.
    const juce::Point<float> c(static_cast<float>(area.getX() + area.getWidth() / 2),
                               static_cast<float>(area.getBottom() - 13));
    const auto zone = gainReduction ? kGrRedZone : kLuRedZone;
    // The same functions set the needles' targets in the tick, so a printed tick and the needle
    // agree on where a value lies, however unevenly the scale is spaced.
    auto angle = [gainReduction](float v) { return gainReduction ? grAngle(v) : luAngle(v); };

    g.setColour(gainReduction ? withAlphaByte(ink::meterRed, 0xd9) : ink::meterRed);
    // At radius 64.5 and 3.2 wide, the band covers about 62.9 to 66.1, just outside the black arc
    // at 60.
    strokeArc(g, c, 64.5f, angle(zone.from), angle(zone.to), 3.2f);
    g.setColour(ink::meterInk);
    strokeArc(g, c, 60.0f, -42.0f, 42.0f, 0.9f);

    // Table and count have to be chosen together, since the two scales differ in length.
    const auto* ticks = gainReduction ? kGrTicks : kLuTicks;
    const int count = gainReduction ? kNumGrTicks : kNumLuTicks;
    for (int i = 0; i < count; ++i)
    {
        const auto& t = ticks[i];
        const float a = angle(t.value);
        g.setColour(!gainReduction && t.value > 0.0f ? ink::meterRed : ink::meterInk);
        const bool labelled = t.label != nullptr;
        // Labelled ticks reach out to 68.5 and the others to 66, which leaves room for the numbers
        // centred at 76.5.
        radial(g, c, 60.0f, labelled ? 68.5f : 66.0f, a, labelled ? 1.2f : 0.9f);
        if (labelled)
        {
            // The 0 of the loudness scale is the target itself, so it is printed larger.
            const bool big = !gainReduction && t.value == 0.0f;
            g.setFont(helvetica("Medium", big ? 9.4f : 8.4f));
            const auto at = polar(c, 76.5f, a);
            // A box of 20 by 11 centred on the point, so numbers of one and two digits sit evenly
            // around their tick.
            g.drawText(t.label, juce::Rectangle<float>(at.x - 10.0f, at.y - 5.5f, 20.0f, 11.0f),
                       juce::Justification::centred, false);
        }
    }
    g.setColour(ink::meterInk);
    g.setFont(helvetica("Bold", 8.6f));
    drawTracked(g, gainReduction ? "GAIN REDUCTION" : "LOUDNESS", { c.x - 50.0f, c.y - 44.0f, 100.0f, 11.0f },
                juce::Justification::centred, 0.1f);
    g.setFont(helvetica("Medium", 7.6f));
    if (gainReduction)
    {
        // Gain reduction needs only its unit under the title; the loudness meter goes on to its
        // two words beside the pivot.
        drawTracked(g, "dB", { c.x - 50.0f, c.y - 32.0f, 100.0f, 10.0f }, juce::Justification::centred, 0.12f);
        return;
    }
    // Read across the pivot, level with it: the needle sweeps the face above
    // it (no more than 45 degrees either way) and never covers the words.
    drawTracked(g, "LU TO", { c.x - 62.0f, c.y - 5.0f, 50.0f, 10.0f }, juce::Justification::centredRight, 0.12f);
    drawTracked(g, "TARGET", { c.x + 12.0f, c.y - 5.0f, 50.0f, 10.0f }, juce::Justification::centredLeft, 0.12f);
}

} // namespace lt::ui
