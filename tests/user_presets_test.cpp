// User module presets: folders, names, the file format, save, load, the
// listing, and deleting into the Trash.

#include "platform/Folders.h"
#include "platform/Trash.h"
#include "presets/ModulePresets.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <regex>
#include <vector>
#include <set>
#include <string>
#include <type_traits>

namespace
{

using lt::test::TempHome;

// The path is spelled out by hand under the temporary home instead of being asked of
// lt::userPresetFolder, so a change to the folder layout shows up as a failed expectation.
juce::File presetRoot(const TempHome& home)
{
    return home.folder().getChildFile(".local/share/Vantomere/Lumentrace/Module Presets");
}

// The attribute names of a file's root element, in file order.
juce::StringArray attributeNames(const juce::File& f)
{
    // A file that does not parse gives an empty list, so a comparison with the wanted names fails
    // instead of dereferencing a null element.
    juce::StringArray names;
    const auto xml = juce::XmlDocument::parse(f);
    if (xml != nullptr)
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add(xml->getAttributeName(i));
    return names;
}

// Writes a hand-made preset file into a module's folder.
juce::File writeFile(int module, const juce::String& fileName, const juce::String& text)
{
    // Asking for the folder does not create it, hence createDirectory first. The file name is
    // taken as it stands, extension included and without safeName, so tests can place files that
    // saving would not write. An existing file is replaced, which lets a table of cases reuse one
    // name.
    const auto folder = lt::userPresetFolder(module);
    folder.createDirectory();
    const auto f = folder.getChildFile(fileName);
    f.replaceWithText(text);
    return f;
}

// Reads one parameter by its id, walking the whole set. The set is taken by value because the
// visitor hands out mutable fields. An id that no parameter has leaves NaN, which equals nothing,
// so a mistyped id fails an EXPECT_EQ instead of passing by chance.
float valueOf(lt::AllP p, const char* wanted)
{
    float out = std::nanf("");
    lt::visitParams(p, [&](const char* id, auto& field) {
        if (std::strcmp(id, wanted) == 0)
            out = lt::fieldToFloat(field);
    });
    return out;
}

// A set with every value of every module moved off its default to an in-range
// value with many significant digits.
lt::AllP oddValues(unsigned salt, bool switchesOn)
{
    lt::AllP p;
    unsigned k = salt;
    lt::visitParams(p, [&](const char* id, auto& field) {
        // The int and float branches read the range from this row without a check, so each such id
        // visited must have a spec.
        const auto* row = lt::findSpec(id);
        using T = std::decay_t<decltype(field)>;
        // Counting up per parameter gives neighbours different values. A float lands between
        // 0.1234567 (k % 11 = 0) and 0.8544567 (k % 11 = 10) of its range, so never on either end;
        // with salt 3 the first parameter has k = 4 and, if a float, sits at 0.4158567. An int
        // takes k modulo its number of choices, which presumes that choices count from 0.
        ++k;
        if constexpr (std::is_same_v<T, bool>)
            field = switchesOn;
        else if constexpr (std::is_same_v<T, int>)
            field = static_cast<int>(k % static_cast<unsigned>(row->max + 1));
        else
            field = row->min + (row->max - row->min) * (0.1234567f + 0.0731f * static_cast<float>(k % 11));
    });
    return p;
}

// Compares bit for bit in effect, with no tolerance, because it has to show that a refused load
// left a set untouched. It covers all visited parameters, not those of one module.
bool sameValues(const lt::AllP& a, const lt::AllP& b)
{
    bool same = true;
    lt::AllP copy = a;
    lt::visitParams(copy, [&](const char* id, auto& field) {
        const float x = lt::fieldToFloat(field), y = valueOf(b, id);
        // NaN is unequal to itself, so two NaNs need a case of their own to count as the same.
        same = same && (x == y || (std::isnan(x) && std::isnan(y)));
    });
    return same;
}

} // namespace

//==============================================================================
TEST(PresetFolders, FollowXdgDataHome)
{
    TempHome home;
    EXPECT_EQ(lt::userPresetFolder(1), presetRoot(home).getChildFile("eq"));
    // The position in this list is the module index that the other tests pass as a bare number: 1
    // is eq, 5 stereo, 6 clipper, 8 dither.
    const char* folders[lt::kNumModules] = { "repair", "eq", "sculptor", "multiband", "saturation",
                                             "stereo", "clipper", "limiter", "dither" };
    for (int m = 0; m < lt::kNumModules; ++m)
        EXPECT_EQ(lt::userPresetFolder(m).getFileName(), juce::String(folders[m]));
    // An index out of range is pulled to the nearest module here, while saving, loading, listing
    // and deleting turn such an index down.
    EXPECT_EQ(lt::userPresetFolder(-3).getFileName(), juce::String("repair"));
    EXPECT_EQ(lt::userPresetFolder(12).getFileName(), juce::String("dither"));
    EXPECT_FALSE(lt::userPresetFolder(1).exists()); // not created by asking

    const auto data = home.folder().getChildFile("data");
    // The variable changes while the process runs, so the folder has to be worked out from the
    // environment on each call; a path remembered from the first call would fail the next
    // expectation.
    TempHome::set("XDG_DATA_HOME", data.getFullPathName());
    EXPECT_EQ(lt::userPresetFolder(8), data.getChildFile("Vantomere/Lumentrace/Module Presets/dither"));
    // A relative value does not count.
    TempHome::set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(lt::userPresetFolder(8), presetRoot(home).getChildFile("dither"));
    TempHome::set("XDG_CONFIG_HOME", home.folder().getChildFile("cfg").getFullPathName());
    EXPECT_EQ(lt::platform::configHome(), home.folder().getChildFile("cfg"));
    TempHome::clear("XDG_CONFIG_HOME");
    // With the variable cleared the configuration folder falls back to .config under home, just as
    // the data folder falls back to .local/share.
    EXPECT_EQ(lt::platform::configHome(), home.folder().getChildFile(".config"));
}

TEST(PresetNames, SafeFormTable)
{
    const juce::String hundred = juce::String::repeatedString("abcdefghij", 10);
    struct Case
    {
        juce::String name, safe;
    };
    // The results fix the order of steps: remove the forbidden characters, trim, cut to 80
    // characters, trim again. The quoted row first becomes "quoted x " with a blank at its end,
    // then "quoted x". Characters are removed, not replaced, so a name made only of them ends up
    // empty. Letters and symbols outside ASCII stay.
    const Case cases[] = {
        { "  Warm glue  ", "Warm glue" },
        { "A/B:C?D", "ABCD" },
        { "\"quoted\" <x> *|^#@,;\\", "quoted x" },
        { hundred, hundred.substring(0, 80) },
        { "?/:", "" },
        { "   ", "" },
        // A removed character followed by a blank leaves no blank in front.
        { "? Warm", "Warm" },
        // The 80th character is a blank: it goes with the cut.
        { juce::String::repeatedString("x", 79) + " tail", juce::String::repeatedString("x", 79) },
        { "Ünïcödé ☃ preset", "Ünïcödé ☃ preset" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(lt::safeName(c.name), c.safe) << c.name;
        // A second pass must change nothing: the listing gives out names already in safe form, and
        // these go back in to load or delete. If the form still moved, a listed preset could not
        // be found again.
        EXPECT_EQ(lt::safeName(lt::safeName(c.name)), lt::safeName(c.name)) << c.name;
    }
}

TEST(PresetIds, ModuleIdsInVisitOrder)
{
    // The order counts, not just the set of ids: a saved file carries its attributes in this same
    // order.
    EXPECT_EQ(lt::moduleParamIds(1).joinIntoString(" "),
              "eq_on eq_phase eq_hp_on eq_hp_f eq_hp_sl eq_ls_g eq_ls_f eq_ls_q eq_ls_ms eq_b1_g eq_b1_f eq_b1_q "
              "eq_b1_ms eq_b2_g eq_b2_f eq_b2_q eq_b2_ms eq_b3_g eq_b3_f eq_b3_q eq_b3_ms eq_hs_g eq_hs_f eq_hs_q "
              "eq_hs_ms eq_lp_on eq_lp_f eq_lp_sl");
    EXPECT_EQ(lt::moduleParamIds(3).joinIntoString(" "),
              "mb_on mb_x1 mb_x2 mb_lo_thr mb_lo_rat mb_lo_att mb_lo_rel mb_lo_g mb_mi_thr mb_mi_rat mb_mi_att "
              "mb_mi_rel mb_mi_g mb_hi_thr mb_hi_rat mb_hi_att mb_hi_rel mb_hi_g");
    EXPECT_EQ(lt::moduleParamIds(7).joinIntoString(" "), "li_on li_gain li_ceil li_rel li_adapt li_look li_link");
    // Adding or removing a parameter has to change its module's count here as well as the total
    // below.
    const int counts[lt::kNumModules] = { 37, 28, 15, 18, 7, 8, 4, 7, 3 };
    int total = 0;
    for (int m = 0; m < lt::kNumModules; ++m)
    {
        EXPECT_EQ(lt::moduleParamIds(m).size(), counts[m]) << m;
        total += counts[m];
    }
    EXPECT_EQ(total, 127); // every parameter but the input gain and the target
    EXPECT_TRUE(lt::moduleParamIds(-1).isEmpty());
    EXPECT_TRUE(lt::moduleParamIds(9).isEmpty());
}

//==============================================================================
TEST(UserPresets, SavedFileLayout)
{
    TempHome home;
    lt::AllP p = oddValues(3, true);
    // The blanks around the name are gone from both the file name and the name attribute.
    ASSERT_TRUE(lt::saveUserPreset(p, 1, "  Bright mix  "));
    const auto f = presetRoot(home).getChildFile("eq/Bright mix.xml");
    ASSERT_TRUE(f.existsAsFile());

    juce::StringArray want { "module", "name" };
    want.addArray(lt::moduleParamIds(1));
    EXPECT_EQ(attributeNames(f), want);
    const auto xml = juce::XmlDocument::parse(f);
    EXPECT_EQ(xml->getTagName(), juce::String("LUMENTRACE_MODULE_PRESET"));
    EXPECT_EQ(xml->getStringAttribute("module"), juce::String("eq"));
    EXPECT_EQ(xml->getStringAttribute("name"), juce::String("Bright mix"));
    EXPECT_EQ(xml->getNumChildElements(), 0);

    ASSERT_TRUE(lt::saveUserPreset(p, 8, "Export"));
    EXPECT_EQ(attributeNames(presetRoot(home).getChildFile("dither/Export.xml")).joinIntoString(" "),
              "module name di_on di_bits di_shape");

    // Declaration, CR LF line ends, attributes wrapped once a line passes 60 characters.
    juce::MemoryBlock raw;
    // The raw bytes are needed because the line ends themselves are under test.
    ASSERT_TRUE(f.loadFileAsData(raw));
    const std::string text(static_cast<const char*>(raw.getData()), raw.getSize());
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
    int lines = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
        {
            ++lines;
            // Guards the look at the character before the line feed.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r') << "line " << lines;
        }
    EXPECT_GT(lines, 6);
    // The writer breaks the line before an attribute once the attributes
    // already on the line take more than 60 characters.
    juce::StringArray split;
    // With the quote given as quote character, a line end inside a value would not split it. Each
    // CR LF pair leaves an empty token between its two characters, which the next call drops.
    // Token 0 is then the declaration, so the loop below starts at 1.
    split.addTokens(juce::String(text), "\r\n", "\"");
    split.removeEmptyStrings();
    // The match begins at the single blank in front of the name, so neither the indentation nor
    // the tag counts towards the widths measured below.
    const std::regex attribute(R"( [A-Za-z_0-9]+=")");
    int wrappedLines = 0;
    for (int i = 1; i < split.size(); ++i)
    {
        const std::string line = split[i].toStdString();
        std::vector<long> starts;
        for (auto it = std::sregex_iterator(line.begin(), line.end(), attribute); it != std::sregex_iterator(); ++it)
            starts.push_back(it->position());
        // A line with a single attribute cannot show where the writer chose to break.
        if (starts.size() < 2)
            continue;
        ++wrappedLines;
        // The distance from the first to the last start is what stood on the line when the last
        // attribute was added. With starts at 5, 27, 49 and 63 that is 58, so the last one still
        // went on this line.
        EXPECT_LE(starts.back() - starts.front(), 60) << line;
        // ... and not before: one more attribute would have fitted under the limit.
        if (i + 1 < split.size())
        {
            // Here the whole width counts, last attribute included: if the line above ended at 85,
            // that makes 80, and the break was due. The last line is exempt, as it ends with the
            // element and not at the limit.
            EXPECT_GT(static_cast<long>(line.size()) - starts.front(), 60) << line;
        }
    }
    EXPECT_GT(wrappedLines, 3);
    // Values as the framework writes doubles: whole numbers with one decimal.
    lt::AllP d;
    d.eq.hp_f = 30.0f;
    ASSERT_TRUE(lt::saveUserPreset(d, 1, "whole"));
    EXPECT_TRUE(presetRoot(home).getChildFile("eq/whole.xml").loadFileAsString().contains("eq_hp_f=\"30.0\""));
}

TEST(UserPresets, NamesAndFiles)
{
    TempHome home;
    const lt::AllP p;
    ASSERT_TRUE(lt::saveUserPreset(p, 5, "Wide/Mono: why?"));
    const auto f = presetRoot(home).getChildFile("stereo/WideMono why.xml");
    ASSERT_TRUE(f.existsAsFile());
    EXPECT_EQ(juce::XmlDocument::parse(f)->getStringAttribute("name"), juce::String("Wide/Mono: why?"));
    // The listing shows the safe form taken from the file name, not the fuller text in the name
    // attribute.
    EXPECT_EQ(lt::listUserPresets(5), juce::StringArray { "WideMono why" });

    const juce::String hundred = juce::String::repeatedString("0123456789", 10);
    ASSERT_TRUE(lt::saveUserPreset(p, 5, hundred));
    EXPECT_TRUE(presetRoot(home).getChildFile("stereo/" + hundred.substring(0, 80) + ".xml").existsAsFile());
    // The name attribute keeps the whole name.
    EXPECT_EQ(juce::XmlDocument::parse(presetRoot(home).getChildFile("stereo/" + hundred.substring(0, 80) + ".xml"))
                  ->getStringAttribute("name"),
              hundred);

    EXPECT_FALSE(lt::saveUserPreset(p, 6, "?/:"));
    EXPECT_FALSE(lt::saveUserPreset(p, 6, "   "));
    // A name without a safe form has to be refused before the module's folder is made.
    EXPECT_FALSE(presetRoot(home).getChildFile("clipper").exists());
    EXPECT_FALSE(lt::saveUserPreset(p, 9, "Fine"));
    EXPECT_FALSE(lt::saveUserPreset(p, -1, "Fine"));

    // Same safe form: the later save replaces the file.
    lt::AllP a, b;
    // Both numbers are exact in binary, so the comparison after loading needs no tolerance.
    a.cl.soft = 12.5f;
    b.cl.soft = 77.25f;
    ASSERT_TRUE(lt::saveUserPreset(a, 6, "Soft"));
    // "  Soft?  " loses its question mark and then its blanks, which leaves "Soft", the file
    // written just before. Saving replaces it and still returns true.
    ASSERT_TRUE(lt::saveUserPreset(b, 6, "  Soft?  "));
    EXPECT_EQ(lt::listUserPresets(6), juce::StringArray { "Soft" });
    lt::AllP loaded;
    ASSERT_TRUE(lt::loadUserPreset(loaded, 6, "Soft"));
    EXPECT_EQ(loaded.cl.soft, 77.25f);
}

TEST(UserPresets, SaveThenLoadGivesEveryValueBack)
{
    TempHome home;
    for (int m = 0; m < lt::kNumModules; ++m)
        for (bool on : { false, true })
        {
            // The salts run from 0 to 57 without a repeat, so each module and switch state is
            // saved from a salt of its own.
            const lt::AllP saved = oddValues(static_cast<unsigned>(7 * m + on), on);
            ASSERT_TRUE(lt::saveUserPreset(saved, m, "round trip"));
            // The switches start opposite to the saved ones, so the final check on the module's
            // switch passes only if the load really set it.
            lt::AllP loaded = oddValues(1000u + static_cast<unsigned>(m), !on);
            const lt::AllP before = loaded;
            ASSERT_TRUE(lt::loadUserPreset(loaded, m, "round trip"));
            const auto ids = lt::moduleParamIds(m);
            lt::visitParams(const_cast<lt::AllP&>(saved), [&](const char* id, auto& field) {
                // Ids of the loaded module must match what was saved; every other parameter, input
                // gain included, must keep the value it had before the load. The comparison is
                // exact, so the text in the file has to carry enough digits to give back the same
                // float.
                const float want = ids.contains(id) ? lt::fieldToFloat(field) : valueOf(before, id);
                EXPECT_EQ(valueOf(loaded, id), want) << lt::kModName[m] << " " << id;
            });
            EXPECT_EQ(loaded.on[m], on);
        }
}

TEST(UserPresets, ReadingWhatOthersWrote)
{
    TempHome home;
    lt::AllP start;
    // Each of these values marks what must survive a load: 4.5 a missing attribute, 33 a value
    // that is not finite, 99 another module's id and 3 the input gain.
    start.eq.bg[1] = 4.5f;
    start.eq.hp_f = 33.0f;
    start.mb.x1 = 99.0f;
    start.in = 3.0f;

    struct Case
    {
        const char* what;
        juce::String attributes; // inside the root element
        const char* id;
        float want; // NaN: the load fails and nothing changes
        const char* tag = "LUMENTRACE_MODULE_PRESET";
    };
    const float fails = std::nanf("");
    // The tag is matched without regard to case, the module code exactly. Text that is no number
    // reads as 0 and is clamped to the lowest cutoff, 10, whereas nan and inf leave the 33 in
    // place. 1e300 is finite as a double but would overflow a float to infinity, so the range has
    // to be applied before narrowing: it gives 400, not 33. A switch is on only above 0.5.
    const Case cases[] = {
        { "lower-case tag", "module=\"eq\" eq_b1_g=\"-2.5\"", "eq_b1_g", -2.5f, "lumentrace_module_preset" },
        { "code in capitals", "module=\"EQ\" eq_b1_g=\"-2.5\"", "eq_b1_g", fails },
        { "no module", "eq_b1_g=\"-2.5\"", "eq_b1_g", fails },
        { "other module", "module=\"mb\" eq_b1_g=\"-2.5\"", "eq_b1_g", fails },
        { "other tag", "module=\"eq\" eq_b1_g=\"-2.5\"", "eq_b1_g", fails, "PRESET" },
        { "missing attribute keeps", "module=\"eq\" eq_b1_g=\"-2.5\"", "eq_b2_g", 4.5f },
        { "foreign id", "module=\"eq\" mb_x1=\"300.0\" in=\"-5.0\"", "mb_x1", 99.0f },
        { "input gain", "module=\"eq\" mb_x1=\"300.0\" in=\"-5.0\"", "in", 3.0f },
        { "switch 0.5", "module=\"eq\" eq_on=\"0.5\"", "eq_on", 0.0f },
        { "switch 0.51", "module=\"eq\" eq_on=\"0.51\"", "eq_on", 1.0f },
        { "hp 1e9", "module=\"eq\" eq_hp_f=\"1e9\"", "eq_hp_f", 400.0f },
        { "hp no number", "module=\"eq\" eq_hp_f=\"warm\"", "eq_hp_f", 10.0f },
        { "hp nan", "module=\"eq\" eq_hp_f=\"nan\"", "eq_hp_f", 33.0f },
        { "hp inf", "module=\"eq\" eq_hp_f=\"inf\"", "eq_hp_f", 33.0f },
        { "hp -inf", "module=\"eq\" eq_hp_f=\"-inf\"", "eq_hp_f", 33.0f },
        { "hp 1e300", "module=\"eq\" eq_hp_f=\"1e300\"", "eq_hp_f", 400.0f },
        { "slope nan", "module=\"eq\" eq_hp_sl=\"NaN\"", "eq_hp_sl", 1.0f },
        { "any order", "eq_lp_f=\"15000.0\" module=\"eq\" name=\"x\"", "eq_lp_f", 15000.0f },
    };
    for (const auto& c : cases)
    {
        // One file is rewritten for each case. It ends its lines with LF alone, while saved
        // presets use CR LF; the reader has to take both.
        writeFile(1, "case.xml",
                  juce::String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + c.tag + " " + c.attributes + "/>\n");
        // A fresh copy per case, so that no value loaded by one row can satisfy the next.
        lt::AllP p = start;
        const bool ok = lt::loadUserPreset(p, 1, "case");
        EXPECT_EQ(ok, !std::isnan(c.want)) << c.what;
        if (ok)
        {
            EXPECT_EQ(valueOf(p, c.id), c.want) << c.what;
        }
        else
        {
            // A refused file changes nothing at all, so tag and module have to be checked before
            // the first value is written.
            EXPECT_TRUE(sameValues(p, start)) << c.what;
        }
    }

    // Choices round halves away from zero, then the clamp.
    const std::pair<const char*, float> focus[] = { { "1.5", 2.0f }, { "2.5", 3.0f }, { "-0.5", 0.0f },
                                                    { "12", 7.0f } };
    // 2.5 separates this rounding from half-to-even, which would give 2. -0.5 goes to -1 and is
    // clamped to 0; 12 is clamped to 7, the highest choice.
    for (const auto& [text, want] : focus)
    {
        // No XML declaration in front: a preset loads without one.
        writeFile(2, "focus.xml", juce::String("<LUMENTRACE_MODULE_PRESET module=\"sc\" sc_focus=\"") + text + "\"/>");
        lt::AllP p;
        ASSERT_TRUE(lt::loadUserPreset(p, 2, "focus"));
        EXPECT_EQ(p.sc.focus, static_cast<int>(want)) << text;
    }

    // Not XML, empty, a folder, a missing file, a bad module.
    lt::AllP p = start;
    writeFile(1, "junk.xml", "this is not < xml");
    EXPECT_FALSE(lt::loadUserPreset(p, 1, "junk"));
    writeFile(1, "empty.xml", "");
    EXPECT_FALSE(lt::loadUserPreset(p, 1, "empty"));
    // Shapes the framework's reader loops on or reads past its buffer with.
    writeFile(1, "hang.xml", "<LUMENTRACE_MODULE_PRESET module=\"eq\"><?" "?>\"");
    EXPECT_FALSE(lt::loadUserPreset(p, 1, "hang"));
    const char badUtf8[] = "<LUMENTRACE_MODULE_PRESET module=\"eq\" name=\"\xC3\" eq_on=\"1.0\"/>";
    // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows it. The bytes are written as data
    // so that no string conversion touches them, and the size leaves out the terminating zero.
    lt::userPresetFolder(1).getChildFile("bytes.xml").replaceWithData(badUtf8, sizeof(badUtf8) - 1);
    EXPECT_FALSE(lt::loadUserPreset(p, 1, "bytes"));
    lt::userPresetFolder(1).getChildFile("dir.xml").createDirectory();
    EXPECT_FALSE(lt::loadUserPreset(p, 1, "dir"));
    EXPECT_FALSE(lt::loadUserPreset(p, 1, "nowhere"));
    // The file "case" does exist in the eq folder; the index alone makes this fail.
    EXPECT_FALSE(lt::loadUserPreset(p, 9, "case"));
    // The same set went through all the failed loads above, so one comparison covers them
    // together.
    EXPECT_TRUE(sameValues(p, start));
}

TEST(UserPresets, NameWithRemovedCharacterAndBlankIsReachable)
{
    TempHome home;
    lt::AllP p;
    p.sa.drive = 7.5f;
    ASSERT_TRUE(lt::saveUserPreset(p, 4, "? Warm"));
    const auto listed = lt::listUserPresets(4);
    ASSERT_EQ(listed, juce::StringArray { "Warm" });
    lt::AllP q;
    ASSERT_TRUE(lt::loadUserPreset(q, 4, listed[0]));
    EXPECT_EQ(q.sa.drive, 7.5f);

    // The cut at 80 characters leaves 79 letters and a blank. Were that blank kept, the listed
    // name would be trimmed on its way back in and would miss its file.
    const juce::String longName = juce::String::repeatedString("y", 79) + " more";
    ASSERT_TRUE(lt::saveUserPreset(p, 4, longName));
    const auto listed2 = lt::listUserPresets(4);
    ASSERT_EQ(listed2.size(), 2);
    for (const auto& name : listed2)
    {
        lt::AllP r;
        EXPECT_TRUE(lt::loadUserPreset(r, 4, name)) << name;
        // Both names come from the listing, so a listed preset must be open to deleting as well as
        // loading.
        EXPECT_EQ(lt::deleteUserPreset(4, name), lt::DeleteOutcome::movedToTrash) << name;
    }
    EXPECT_TRUE(lt::listUserPresets(4).isEmpty());
}

TEST(UserPresets, Listing)
{
    TempHome home;
    // Listing a module that has no folder gives an empty list and, as the next line checks, does
    // not create the folder.
    EXPECT_TRUE(lt::listUserPresets(3).isEmpty()); // no folder yet
    EXPECT_FALSE(lt::userPresetFolder(3).exists());
    const lt::AllP p;
    for (const char* n : { "Preset 10", "Preset 2", "alpha", "Beta" })
        ASSERT_TRUE(lt::saveUserPreset(p, 3, n));
    writeFile(3, "notes.txt", "x");
    // The extension is matched with its case, so .XML does not count as a preset.
    writeFile(3, "SHOUT.XML", "x");
    lt::userPresetFolder(3).getChildFile("folder.xml").createDirectory();
    lt::userPresetFolder(3).getChildFile("sub").createDirectory();
    lt::userPresetFolder(3).getChildFile("sub/inner.xml").replaceWithText("x");
    // Neither a plain text sort nor a recursive search gives this: byte order would put the
    // capitals before "alpha" and "Preset 10" before "Preset 2". Folders are left out even when
    // their name ends in .xml.
    EXPECT_EQ(lt::listUserPresets(3).joinIntoString("|"), "alpha|Beta|Preset 2|Preset 10");
    EXPECT_TRUE(lt::listUserPresets(9).isEmpty());
}

//==============================================================================
// Deleting into the freedesktop.org Trash.

namespace
{
// Splits each line at its first equals sign, so later ones stay in the value. The first line is
// kept under "header", since it has no key of its own.
std::map<juce::String, juce::String> readInfo(const juce::File& f)
{
    std::map<juce::String, juce::String> out;
    juce::StringArray lines;
    lines.addLines(f.loadFileAsString());
    out["header"] = lines[0];
    for (const auto& l : lines)
        if (l.contains("="))
            out[l.upToFirstOccurrenceOf("=", false, false)] = l.fromFirstOccurrenceOf("=", false, false);
    return out;
}

// Gives the permission bits alone, without the file type. A path that cannot be read gives -1,
// which matches no mode.
int modeOf(const juce::File& f)
{
    struct stat st {};
    return ::stat(f.getFullPathName().toRawUTF8(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}
} // namespace

TEST(PresetTrash, DeleteMovesIntoTheTrashWithItsInfo)
{
    TempHome home;
    const auto trash = home.folder().getChildFile(".local/share/Trash");
    // The Trash must not exist yet, so that the modes checked below are those the delete itself
    // gives to new folders.
    ASSERT_FALSE(trash.exists());
    lt::AllP p;
    p.li.rel = 333.0f;
    ASSERT_TRUE(lt::saveUserPreset(p, 7, "Slow & 100% #1"));
    // Only the # is removed, which leaves "Slow & 100% 1.xml": blanks, an ampersand and a percent
    // sign all reach the info file's path and have to be escaped there.
    const auto original = lt::userPresetFolder(7).getChildFile(lt::safeName("Slow & 100% #1") + ".xml");
    ASSERT_TRUE(original.existsAsFile());
    const auto before = juce::Time::getCurrentTime();

    EXPECT_EQ(lt::deleteUserPreset(7, "Slow & 100% #1"), lt::DeleteOutcome::movedToTrash);
    EXPECT_FALSE(original.exists());
    EXPECT_TRUE(lt::listUserPresets(7).isEmpty());

    EXPECT_EQ(modeOf(trash.getChildFile("files")), 0700);
    EXPECT_EQ(modeOf(trash.getChildFile("info")), 0700);
    const auto trashed = trash.getChildFile("files").getChildFile(original.getFileName());
    ASSERT_TRUE(trashed.existsAsFile());
    EXPECT_TRUE(juce::XmlDocument::parse(trashed)->getDoubleAttribute("li_rel") == 333.0);

    // The info file takes the whole trashed name, .xml included, and adds its own extension.
    const auto infoFile = trash.getChildFile("info").getChildFile(original.getFileName() + ".trashinfo");
    ASSERT_TRUE(infoFile.existsAsFile());
    const auto info = readInfo(infoFile);
    EXPECT_EQ(info.at("header"), juce::String("[Trash Info]"));
    const auto path = info.at("Path");
    EXPECT_TRUE(path.startsWith("/")) << path;
    EXPECT_TRUE(path.endsWith("/Module%20Presets/limiter/Slow%20%26%20100%25%201.xml")) << path;
    // Undoing the escapes must give back the exact original path, since that is what a restore
    // goes by.
    EXPECT_EQ(juce::URL::removeEscapeChars(path), original.getFullPathName());

    // DeletionDate: YYYY-MM-DDThh:mm:ss in local time, close to now.
    const auto date = info.at("DeletionDate");
    // The fixed length is asserted first because the fields below are cut out by position.
    ASSERT_EQ(date.length(), 19) << date;
    EXPECT_EQ(date[10], 'T');
    // juce::Time counts months from 0, hence the minus one. The last argument reads the fields as
    // local time.
    const juce::Time when(date.substring(0, 4).getIntValue(), date.substring(5, 7).getIntValue() - 1,
                          date.substring(8, 10).getIntValue(), date.substring(11, 13).getIntValue(),
                          date.substring(14, 16).getIntValue(), date.substring(17, 19).getIntValue(), 0, true);
    // The date holds whole seconds only, so it can lie up to a second before the time taken ahead
    // of the delete; the difference is therefore taken without its sign.
    EXPECT_LE(std::abs((when - before).inSeconds()), 5.0) << date;
}

TEST(PresetTrash, TwoPresetsOfTheSameNameAreBothKept)
{
    TempHome home;
    lt::AllP a, b;
    // The two bit depth choices tell the files apart once both are in the Trash.
    a.di.bits = 0;
    b.di.bits = 1;
    ASSERT_TRUE(lt::saveUserPreset(a, 8, "Export"));
    ASSERT_EQ(lt::deleteUserPreset(8, "Export"), lt::DeleteOutcome::movedToTrash);
    ASSERT_TRUE(lt::saveUserPreset(b, 8, "Export"));
    ASSERT_EQ(lt::deleteUserPreset(8, "Export"), lt::DeleteOutcome::movedToTrash);

    const auto trash = home.folder().getChildFile(".local/share/Trash");
    const auto files = trash.getChildFile("files").findChildFiles(juce::File::findFiles, false);
    const auto infos = trash.getChildFile("info").findChildFiles(juce::File::findFiles, false, "*.trashinfo");
    ASSERT_EQ(files.size(), 2);
    ASSERT_EQ(infos.size(), 2);
    std::set<int> bits;
    for (const auto& f : files)
    {
        bits.insert(juce::XmlDocument::parse(f)->getIntAttribute("di_bits"));
        // The second file needs another name in the Trash, and its info file has to follow that
        // name for the pair to stay together.
        EXPECT_TRUE(trash.getChildFile("info").getChildFile(f.getFileName() + ".trashinfo").existsAsFile())
            << f.getFileName();
    }
    // Both values present means that the second delete did not overwrite the first file.
    EXPECT_EQ(bits, (std::set<int> { 0, 1 }));
}

TEST(PresetTrash, NoTrashMeansDeletedAndSaidSo)
{
    TempHome home;
    // A plain file where the Trash folder should be: no one can make the folder.
    const auto share = home.folder().getChildFile(".local/share");
    // Presets live under this same folder, so saving still works while the Trash cannot be made.
    share.createDirectory();
    share.getChildFile("Trash").replaceWithText("not a folder");
    ASSERT_TRUE(lt::saveUserPreset(lt::AllP {}, 6, "Gone"));
    // The preset is removed for good in this case, and the outcome differs from movedToTrash so
    // that the caller can tell the user.
    EXPECT_EQ(lt::deleteUserPreset(6, "Gone"), lt::DeleteOutcome::deleted);
    EXPECT_FALSE(lt::userPresetFolder(6).getChildFile("Gone.xml").exists());
    EXPECT_TRUE(share.getChildFile("Trash").existsAsFile());
}

TEST(PresetTrash, NothingToDelete)
{
    TempHome home;
    EXPECT_EQ(lt::deleteUserPreset(6, "Never saved"), lt::DeleteOutcome::nothingToDelete);
    EXPECT_EQ(lt::deleteUserPreset(9, "Never saved"), lt::DeleteOutcome::nothingToDelete);
    // A folder that bears a preset's file name is not a preset: it is neither moved nor removed.
    lt::userPresetFolder(6).getChildFile("Folder.xml").createDirectory();
    EXPECT_EQ(lt::deleteUserPreset(6, "Folder"), lt::DeleteOutcome::nothingToDelete);
    EXPECT_TRUE(lt::userPresetFolder(6).getChildFile("Folder.xml").isDirectory());
    // With nothing to move, the Trash folders are not created either.
    EXPECT_FALSE(home.folder().getChildFile(".local/share/Trash").exists());
    // A missing file moves nothing into the Trash either.
    EXPECT_FALSE(lt::platform::moveToTrash(home.folder().getChildFile("missing.xml")));
    EXPECT_FALSE(home.folder().getChildFile(".local/share/Trash").exists());
}
