// The gate in front of the XML reader: what it lets through, what it refuses,
// and that a damaged host state never hangs, never reads out of bounds and
// changes nothing.

#include "params/SafeXml.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using lt::XmlCheck;

namespace
{

juce::MemoryBlock dataFile(const char* name)
{
    const char* dir = std::getenv("LT_TEST_DATA");
    juce::MemoryBlock b;
    if (dir != nullptr)
        juce::File(juce::String(dir)).getChildFile(name).loadFileAsData(b);
    return b;
}

// Runs f on its own thread; false when it has not returned within the time.
// A call that hangs cannot be stopped, so the binary ends at once then.
template <typename F>
bool returnsWithin(F f, double seconds)
{
    auto done = std::make_shared<std::promise<void>>();
    auto fut = done->get_future();
    std::thread([f, done]() mutable { f(); done->set_value(); }).detach();
    if (fut.wait_for(std::chrono::duration<double>(seconds)) == std::future_status::ready)
        return true;
    std::fprintf(stderr, "call still running after %.0f s: giving up\n", seconds);
    std::fflush(stderr);
    std::_Exit(1);
}

XmlCheck text(const std::string& s) { return lt::checkXmlText(s.data(), s.size()); }

juce::MemoryBlock binaryOf(const std::string& s)
{
    juce::MemoryOutputStream out;
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(s.size()));
    out.write(s.data(), s.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

} // namespace

TEST(XmlGuard, TextShapes)
{
    struct Case
    {
        const char* what;
        std::string text;
        XmlCheck want;
    };
    const std::string deep48 = [] {
        std::string s;
        for (int i = 0; i < 48; ++i)
            s += "<a>";
        for (int i = 0; i < 48; ++i)
            s += "</a>";
        return s;
    }();
    const std::string deep49 = "<b>" + deep48 + "</b>";
    const Case cases[] = {
        { "plain element", "<PARAMS a=\"1\"/>", XmlCheck::ok },
        { "declaration first", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A><B x='2'/>text &amp; more</A>", XmlCheck::ok },
        { "byte-order mark", "\xef\xbb\xbf<A/>", XmlCheck::ok },
        { "all named references", "<A v=\"&lt;&gt;&amp;&quot;&apos;\">&lt;x&gt;</A>", XmlCheck::ok },
        { "character numbers", "<A v=\"&#10;&#x263A;&#1114111;\"/>", XmlCheck::ok },
        { "two-byte and four-byte letters", "<A v=\"caf\xc3\xa9 \xf0\x9f\x8e\xb5\"/>", XmlCheck::ok },
        { "raw > in text", "<A>a > b</A>", XmlCheck::ok },
        { "48 levels", deep48, XmlCheck::ok },
        { "49 levels", deep49, XmlCheck::badShape },
        { "hang reproducer", "<I><?" "?>\"", XmlCheck::badShape },
        { "instruction before text", "<A><?pi x?>text</A>", XmlCheck::badShape },
        { "instruction after the root", "<A/><?pi?>", XmlCheck::badShape },
        { "second declaration", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><A/>", XmlCheck::badShape },
        { "unterminated declaration", "<?xml version=\"1.0\" <A/>", XmlCheck::badShape },
        { "comment", "<A><!-- c --></A>", XmlCheck::badShape },
        { "CDATA", "<A><![CDATA[x]]></A>", XmlCheck::badShape },
        { "DOCTYPE", "<!DOCTYPE A [<!ENTITY e \"<B/>\">]><A>&e;</A>", XmlCheck::badShape },
        { "unknown reference", "<A>&e;</A>", XmlCheck::badShape },
        { "reference to NUL", "<A v=\"&#0;\"/>", XmlCheck::badShape },
        { "reference beyond Unicode", "<A v=\"&#x110000;\"/>", XmlCheck::badShape },
        { "reference to a surrogate", "<A v=\"&#xD800;\"/>", XmlCheck::badShape },
        { "reference without ;", "<A v=\"&#65\"/>", XmlCheck::badShape },
        { "unterminated tag", "<A v=\"1\"", XmlCheck::badShape },
        { "unterminated quote", "<A v=\"1/>", XmlCheck::badShape },
        { "unclosed element", "<A><B></A>", XmlCheck::badShape },
        { "two roots", "<A/><B/>", XmlCheck::badShape },
        { "text outside the root", "x<A/>", XmlCheck::badShape },
        { "no element", "   ", XmlCheck::badShape },
        { "empty", "", XmlCheck::empty },
        { "lone continuation byte", "<A v=\"\x80\"/>", XmlCheck::badUtf8 },
        { "overlong slash", "<A v=\"\xc0\xaf\"/>", XmlCheck::badUtf8 },
        { "encoded surrogate", "<A v=\"\xed\xa0\x80\"/>", XmlCheck::badUtf8 },
        { "beyond U+10FFFF", "<A v=\"\xf4\x90\x80\x80\"/>", XmlCheck::badUtf8 },
        { "lead byte at the end", "<A/>\xd9", XmlCheck::badUtf8 },
        { "NUL inside", std::string("<A v=\"1\"/>\0<B/>", 13), XmlCheck::badUtf8 },
        // XML allows each attribute name once per element.
        { "repeated attribute", "<A v=\"1\" v=\"2\"/>", XmlCheck::repeatedAttribute },
        { "repeated with blanks and quotes", "<A v='1' w=\"2\"\n v = \"3\">x</A>", XmlCheck::repeatedAttribute },
        { "repeated among many", "<A a='' b='' c='' d='' e='' f='' g='' h='' i='' j='' e=''/>",
          XmlCheck::repeatedAttribute },
        { "repeated in a child", "<A v='1'><B id='a' x='1' id='b'/></A>", XmlCheck::repeatedAttribute },
        { "names differing in case", "<A v=\"1\" V=\"2\"/>", XmlCheck::ok },
        { "one name in two elements", "<A v=\"1\"><B v=\"2\"/></A>", XmlCheck::ok },
        { "a name inside a value", "<A a=\"v=1\" v=\"2\"/>", XmlCheck::ok },
        { "many distinct names", "<A a='' b='' c='' d='' e='' f='' g='' h='' i='' j=''/>", XmlCheck::ok },
        { "names of every allowed kind", "<a-b.c:d_9 x.y-z:w_1 = '1'x2='2'/>", XmlCheck::ok },
        // A tag the framework's reader stops in, or reads as another document.
        { "a sign in an attribute name", "<A `old=\"1\" v=\"2\"/>", XmlCheck::badShape },
        { "a sign in an element name", "<A><B`=\"1\"/></A>", XmlCheck::badShape },
        { "a word without a value", "<A flag v=\"1\"/>", XmlCheck::badShape },
        { "a value without quotes", "<A v=1/>", XmlCheck::badShape },
        { "a value without a name", "<A =\"1\"/>", XmlCheck::badShape },
        { "two signs", "<A v==\"1\"/>", XmlCheck::badShape },
        { "a quoted word alone", "<A v=\"1\" \"2\"/>", XmlCheck::badShape },
        { "a slash inside the tag", "<A / v=\"1\"/>", XmlCheck::badShape },
        { "a name beyond ASCII", "<A caf\xc3\xa9=\"1\"/>", XmlCheck::badShape },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(text(c.text), c.want) << c.what;
        // What passes, the framework's reader reads whole (after a
        // byte-order mark, which the reader is never given).
        if (c.want == XmlCheck::ok)
        {
            const auto body = c.text.rfind("\xef\xbb\xbf", 0) == 0 ? c.text.substr(3) : c.text;
            juce::XmlDocument doc(juce::String::fromUTF8(body.data(), static_cast<int>(body.size())));
            EXPECT_NE(doc.getDocumentElement(), nullptr) << c.what;
            EXPECT_TRUE(doc.getLastParseError().isEmpty()) << c.what << ": " << doc.getLastParseError();
        }
    }
}

// Work the framework's reader does not bound: attributes of one element and
// in all, different attribute and element names and their lengths, elements,
// texts between tags, and
// character references in attribute values (each reference, and each run of
// plain text after one, costs a pass over the value read so far; none may come
// after the first 64 KiB of its value). Up to each limit a document passes.
TEST(XmlGuard, LimitsOfWhatTheReaderIsGiven)
{
    const auto repeat = [](const std::string& piece, std::size_t times)
    {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    const auto attributes = [](int from, int to)
    {
        std::string out;
        for (int i = from; i < to; ++i)
            out += " a" + std::to_string(i) + "=''";
        return out;
    };
    // n names spread over elements of at most 200 attributes.
    const auto names = [&](int n)
    {
        std::string out = "<R>";
        for (int i = 0; i < n; i += 200)
            out += "<E" + attributes(i, std::min(n, i + 200)) + "/>";
        return out + "</R>";
    };
    // n different element names: a root and n - 1 children.
    const auto elementNames = [](int n)
    {
        std::string out = "<R>";
        for (int i = 1; i < n; ++i)
            out += "<E" + std::to_string(i) + "/>";
        return out + "</R>";
    };
    // `&lt;` n times in one value: n (n - 1) / 2 bytes of passes.
    const auto work = [](std::size_t n) { return static_cast<std::uint64_t>(n) * (n - 1) / 2; };
    std::size_t under = 1;
    while (work(under + 1) <= lt::kMaxXmlReferenceWork)
        ++under;
    struct Case
    {
        const char* what;
        std::string text;
        XmlCheck want;
    };
    const Case cases[] = {
        { "256 attributes", "<A" + attributes(0, 256) + "/>", XmlCheck::ok },
        { "257 attributes", "<A" + attributes(0, 257) + "/>", XmlCheck::tooManyAttributes },
        { "257 attributes on a child", "<A><B" + attributes(0, 257) + "></B></A>", XmlCheck::tooManyAttributes },
        { "4096 different names", names(4096), XmlCheck::ok },
        { "4097 different names", names(4097), XmlCheck::tooManyNames },
        { "an attribute name of 64 bytes", "<A " + std::string(64, 'n') + "=''/>", XmlCheck::ok },
        { "an attribute name of 65 bytes", "<A " + std::string(65, 'n') + "=''/>", XmlCheck::longName },
        { "an element name of 64 bytes", "<A><" + std::string(64, 'E') + "/></A>", XmlCheck::ok },
        { "an element name of 65 bytes", "<A><" + std::string(65, 'E') + " a=''/></A>", XmlCheck::longName },
        { "256 element names", elementNames(256), XmlCheck::ok },
        { "257 element names", elementNames(257), XmlCheck::tooManyTags },
        { "the same 200 names in 100 elements", repeat("<E" + attributes(0, 200) + "/>", 100).insert(0, "<R>") + "</R>",
          XmlCheck::ok },
        { "references within the bound", "<A v=\"" + repeat("&lt;", under) + "\"/>", XmlCheck::ok },
        { "one reference more", "<A v=\"" + repeat("&lt;", under + 1) + "\"/>", XmlCheck::tooManyReferences },
        { "a reference of four bytes counts four",
          "<R>" + repeat("<A v=\"" + repeat("&#x1F3B5;", 12'000) + "\"/>", 4) + "</R>", XmlCheck::tooManyReferences },
        { "as many references of one byte", "<R>" + repeat("<A v=\"" + repeat("&lt;", 12'000) + "\"/>", 4) + "</R>",
          XmlCheck::ok },
        { "plain text after each reference counts too",
          "<A v=\"" + repeat("&lt;x", under * 2 / 3) + "\"/>", XmlCheck::tooManyReferences },
        { "the bound is over the whole document",
          "<R><A v=\"" + repeat("&lt;", under * 3 / 4) + "\"/><A v=\"" + repeat("&lt;", under * 3 / 4) + "\"/></R>",
          XmlCheck::tooManyReferences },
        { "a reference past its reach into the value",
          "<A v=\"" + std::string(lt::kMaxXmlReferenceReach + 1, 'x') + "&lt;\"/>", XmlCheck::tooManyReferences },
        { "a reference right at its reach", "<A v=\"" + std::string(lt::kMaxXmlReferenceReach, 'x') + "&lt;\"/>",
          XmlCheck::ok },
        { "a megabyte of text, then references", "<A v=\"" + std::string(1'000'000, 'x') + repeat("&lt;", 8192) + "\"/>",
          XmlCheck::tooManyReferences },
        { "references between tags are not counted", "<A>" + repeat("&amp;", 2 * under) + "</A>", XmlCheck::ok },
        { "a long value of plain text", "<A v=\"" + std::string(8'000'000, 'x') + "\"/>", XmlCheck::ok },
        { "16384 elements", "<R>" + repeat("<E/>", lt::kMaxXmlElements - 1) + "</R>", XmlCheck::ok },
        { "16385 elements", "<R>" + repeat("<E></E>", lt::kMaxXmlElements) + "</R>", XmlCheck::tooManyElements },
        { "small empty elements with text between them", "<R>" + repeat("<a/>b", 3'000'000) + "</R>",
          XmlCheck::tooManyTexts },
        { "1024 texts between tags", "<R>" + repeat("<E/>b", lt::kMaxXmlTexts) + "</R>", XmlCheck::ok },
        { "1025 texts between tags", "<R>" + repeat("b<E/>", lt::kMaxXmlTexts) + "&amp;</R>", XmlCheck::tooManyTexts },
        { "a text of 1 MiB between tags", "<R>" + std::string(lt::kMaxXmlTextBytes, 'b') + "</R>", XmlCheck::ok },
        { "a text over 1 MiB between tags", "<R>" + std::string(lt::kMaxXmlTextBytes + 1, 'b') + "</R>",
          XmlCheck::tooManyTexts },
        { "texts of 1 MiB in all, one byte more", "<R>" + repeat("<E/>" + std::string(1024, 'b'), 1024) + "&lt;</R>",
          XmlCheck::tooManyTexts },
        { "blanks between tags are no text", "<R>" + repeat(" \n\t<E/>", 4 * lt::kMaxXmlTexts) + "</R>",
          XmlCheck::ok },
        { "65536 attributes in all", "<R>" + repeat("<E" + attributes(0, 256) + "/>", 256) + "</R>", XmlCheck::ok },
        { "65537 attributes in all", "<R>" + repeat("<E" + attributes(0, 256) + "/>", 256) + "<E a='1'/></R>",
          XmlCheck::tooManyAttributesInAll },
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(c.text), c.want) << c.what;
}

TEST(XmlGuard, BinaryHeader)
{
    const std::string good = "<PARAMS/>";
    const auto block = binaryOf(good);
    EXPECT_EQ(lt::checkXmlBlock(block.getData(), block.getSize()), XmlCheck::ok);

    auto with = [&](auto edit)
    {
        juce::MemoryBlock b(block);
        edit(b);
        return lt::checkXmlBlock(b.getData(), b.getSize());
    };
    EXPECT_EQ(with([](juce::MemoryBlock& b) { static_cast<char*>(b.getData())[0] = 'X'; }), XmlCheck::badHeader);
    EXPECT_EQ(with([](juce::MemoryBlock& b) { b.setSize(8); }), XmlCheck::badHeader);
    EXPECT_EQ(with([](juce::MemoryBlock& b) { static_cast<juce::uint32*>(b.getData())[1] = 0; }), XmlCheck::empty);
    // Stated length one byte past the block, then far past it.
    EXPECT_EQ(with([&](juce::MemoryBlock& b)
                   { static_cast<juce::uint32*>(b.getData())[1] = static_cast<juce::uint32>(b.getSize() - 7); }),
              XmlCheck::badLength);
    EXPECT_EQ(with([](juce::MemoryBlock& b) { static_cast<juce::uint32*>(b.getData())[1] = 0x7fffffff; }),
              XmlCheck::tooLarge);
    // Without the trailing NUL the text still reads to the block's end.
    EXPECT_EQ(with([](juce::MemoryBlock& b) { b.setSize(b.getSize() - 1); }), XmlCheck::ok);
    // Cut inside the text.
    EXPECT_EQ(with([](juce::MemoryBlock& b) { b.setSize(b.getSize() - 3); }), XmlCheck::badLength);
    EXPECT_EQ(lt::checkXmlBlock(nullptr, 100), XmlCheck::empty);
}

// Whatever the framework's writer writes, the gate lets through and the
// reader gives back: trees with every kind of character the program stores.
TEST(XmlGuard, AcceptsEverythingTheWriterWrites)
{
    std::mt19937 rng(7);
    const juce::juce_wchar alphabet[] = { 'a', 'Z', '0', ' ', '<', '>', '&', '"', '\'', '\n', '\r', '\t', 1, 31,
                                          0x7f, 0xe9, 0x263a, 0xfeff, 0x1f3b5, 0x10ffff, '?', '!', '-', ']' };
    auto randomText = [&]
    {
        juce::String s;
        const int n = static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            s += juce::String::charToString(alphabet[rng() % std::size(alphabet)]);
        return s;
    };
    for (int round = 0; round < 300; ++round)
    {
        juce::XmlElement root("PARAMS");
        auto* node = &root;
        const int depth = 1 + static_cast<int>(rng() % 10);
        std::vector<juce::XmlElement*> chain;
        for (int d = 0; d < depth; ++d)
        {
            node->setAttribute("v" + juce::String(d), randomText());
            node->setAttribute("x", static_cast<double>(rng()) * 1e-3);
            chain.push_back(node);
            node = node->createNewChildElement("C" + juce::String(d));
        }
        // Text after the element's children (the single-line writer cannot put
        // an element after text). The reader drops whitespace-only text and
        // reads CR as LF, as XML does.
        for (auto* e : chain)
            if (rng() % 3 == 0)
                e->addTextElement("t" + randomText().removeCharacters("\r"));
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(root, block);
        ASSERT_EQ(lt::checkXmlBlock(block.getData(), block.getSize()), XmlCheck::ok) << round;
        auto back = lt::parseXmlBlock(block.getData(), block.getSize());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isEquivalentTo(&root, false)) << round;

        // The same through the file form, with and without a declaration.
        const auto withHeader = root.toString();
        auto fromText = lt::parseXmlText(withHeader);
        ASSERT_NE(fromText, nullptr) << round;
        EXPECT_TRUE(fromText->isEquivalentTo(&root, false)) << round;
    }
}

TEST(XmlGuard, ReproducersAreRefusedAndChangeNothing)
{
    auto p = lt::test::makeProcessor();
    lt::test::setParam(*p, "li_ceil", -0.7f);
    lt::test::setParam(*p, "eq_hp_f", 33.0f);
    juce::MemoryBlock before;
    p->getStateInformation(before);

    for (const char* name : { "state-juce-xml-hang-min.bin", "state-juce-xml-heap-overflow.bin" })
    {
        const auto bad = dataFile(name);
        ASSERT_GT(bad.getSize(), 0u) << name;
        EXPECT_NE(lt::checkXmlBlock(bad.getData(), bad.getSize()), XmlCheck::ok) << name;
        ASSERT_TRUE(returnsWithin([&] { p->setStateInformation(bad.getData(), static_cast<int>(bad.getSize())); }, 10.0))
            << name;
        juce::MemoryBlock after;
        p->getStateInformation(after);
        EXPECT_EQ(after, before) << name;
    }
}

// Every cut and many single-byte changes of a real saved state either restore
// cleanly or are refused; none hangs, and a refused one in the host binary
// form restores only the parameters that stand whole before the change and
// goes back to the host as it came.
TEST(XmlGuard, DamagedRealStatesNeverHang)
{
    auto source = lt::test::makeProcessor();
    lt::test::setParam(*source, "li_ceil", -0.5f);
    lt::test::setParam(*source, "sa_on", 1.0f);
    juce::MemoryBlock saved;
    source->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 100u);

    auto p = lt::test::makeProcessor();
    juce::MemoryBlock reference;
    p->getStateInformation(reference);

    std::mt19937 rng(11);
    const auto* bytes = static_cast<const unsigned char*>(saved.getData());
    // Where each parameter's element ends in the saved text, and its value.
    const std::string savedText(reinterpret_cast<const char*>(bytes) + 8, saved.getSize() - 9);
    std::map<juce::String, size_t> paramEnds;
    std::map<juce::String, float> savedValues;
    for (const auto& row : lt::kSpecs)
    {
        const auto start = savedText.find("<PARAM id=\"" + std::string(row.id) + "\"");
        ASSERT_NE(start, std::string::npos) << row.id;
        paramEnds[row.id] = savedText.find("/>", start) + 2;
        savedValues[row.id] = source->apvts.getRawParameterValue(row.id)->load();
    }
    ASSERT_TRUE(returnsWithin(
        [&]
        {
            for (size_t cut = 0; cut < saved.getSize(); cut += 7)
                p->setStateInformation(bytes, static_cast<int>(cut));
            for (int k = 0; k < 400; ++k)
            {
                juce::MemoryBlock b(saved);
                auto* w = static_cast<unsigned char*>(b.getData());
                const size_t at = rng() % b.getSize();
                w[at] = static_cast<unsigned char>(rng());
                const auto check = lt::checkXmlBlock(w, b.getSize());
                if (check != XmlCheck::ok)
                {
                    juce::MemoryBlock mine;
                    p->getStateInformation(mine);
                    p->setStateInformation(w, static_cast<int>(b.getSize()));
                    juce::MemoryBlock after;
                    p->getStateInformation(after);
                    if (check == XmlCheck::badHeader)
                    {
                        EXPECT_EQ(after, mine) << "no state of ours: nothing changes, at byte " << at;
                        continue;
                    }
                    EXPECT_EQ(after, b) << "refused change at byte " << at;
                    // Every parameter whose element ends before a change in
                    // the text holds its saved value.
                    for (const auto& [id, end] : paramEnds)
                    {
                        if (at >= 8 && at - 8 >= end)
                        {
                            EXPECT_NEAR(p->apvts.getRawParameterValue(id)->load(), savedValues.at(id), 1e-4f)
                                << id << " ends before the change at byte " << at;
                        }
                    }
                }
                else
                {
                    p->setStateInformation(w, static_cast<int>(b.getSize()));
                }
            }
        },
        60.0));

    // A good state still restores after all that.
    p->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock after;
    p->getStateInformation(after);
    EXPECT_EQ(after, saved);
}

// States of about a hundred bytes that name one attribute twice: the framework
// keeps the first when reading and a save writes the last, so the value heard
// after opening changed after the next save and reopen. The element is
// refused with all that follows it (what stands whole before it is restored:
// a parameter, never the element itself), and the block goes back to the host
// as it came.
TEST(XmlGuard, RepeatedAttributesAreRefusedWhole)
{
    lt::test::ensureJuce();
    struct Case
    {
        std::string state;
        float liGain; // li_gain restored, or left at its default 0
        int genre;    // the assistant's genre, never taken from the block
    };
    const Case cases[] = {
        { "<PARAMS><PARAM id=\"tgt_lufs\" value=\"-13.0\" value=\"-5.0\"/><LUMENTRACE stateVersion=\"3\"/></PARAMS>",
          0.0f, 0 },
        { "<PARAMS><PARAM id=\"li_gain\" id=\"li_foreign\" value=\"6.0\"/><LUMENTRACE stateVersion=\"3\"/></PARAMS>",
          0.0f, 0 },
        { "<PARAMS><PARAM id=\"li_gain\" value=\"6.0\"/><LUMENTRACE genre=\"2\" genre=\"5\"/></PARAMS>", 6.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        EXPECT_LT(c.state.size(), 120u);
        EXPECT_EQ(text(c.state), XmlCheck::repeatedAttribute);
        auto p = lt::test::makeProcessor();
        const float target = p->apvts.getRawParameterValue("tgt_lufs")->load();
        const auto block = binaryOf(c.state);
        p->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        EXPECT_EQ(p->apvts.getRawParameterValue("tgt_lufs")->load(), target);
        EXPECT_NEAR(p->apvts.getRawParameterValue("li_gain")->load(), c.liGain, 1e-4f);
        EXPECT_EQ(p->assistant.settings.genre, c.genre);
        juce::MemoryBlock after;
        p->getStateInformation(after);
        EXPECT_EQ(after, block);
    }
    // The same states with the repeat removed are read.
    auto p = lt::test::makeProcessor();
    const auto good = binaryOf("<PARAMS><PARAM id=\"tgt_lufs\" value=\"-13.0\"/><LUMENTRACE stateVersion=\"3\"/></PARAMS>");
    p->setStateInformation(good.getData(), static_cast<int>(good.getSize()));
    EXPECT_NEAR(p->apvts.getRawParameterValue("tgt_lufs")->load(), -13.0f, 1e-3f);
}

// A preset path that is a regular file when looked at and a named pipe when
// opened must never block: a loader that checks the path and then opens it
// with a blocking open() waits for ever on the pipe. Another thread swaps the
// two under the loader; every load returns.
TEST(XmlGuard, APipeSwappedInIsNeverOpenedForReading)
{
    const auto dir = juce::File::createTempFile("xmlguard-swap");
    ASSERT_TRUE(dir.createDirectory());
    const auto path = dir.getChildFile("p.xml");
    const auto fileCopy = dir.getChildFile("file.xml");
    const auto pipeCopy = dir.getChildFile("pipe.xml");
    const juce::String text("<?xml version=\"1.0\"?>\n<LUMENTRACE_MODULE_PRESET module=\"1\"/>");
    ASSERT_EQ(::mkfifo(pipeCopy.getFullPathName().toRawUTF8(), 0600), 0);

    std::atomic<bool> stop { false };
    std::thread swapper([&] {
        // Renames are atomic: the path is always either the file or the pipe.
        for (int i = 0; !stop.load(); ++i)
        {
            if (i % 2 == 0)
            {
                fileCopy.replaceWithText(text);
                ::rename(fileCopy.getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
            }
            else
            {
                ::link(pipeCopy.getFullPathName().toRawUTF8(), dir.getChildFile("pipe-link").getFullPathName().toRawUTF8());
                ::rename(dir.getChildFile("pipe-link").getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8());
            }
        }
    });
    int read = 0, refused = 0;
    const bool returned = returnsWithin(
        [&] {
            for (int i = 0; i < 3000; ++i)
                (lt::parseXmlFile(path) != nullptr ? read : refused)++;
        },
        60.0);
    stop.store(true);
    swapper.join();
    EXPECT_TRUE(returned);
    EXPECT_GT(read + refused, 0);
    std::printf("loads while swapping: %d read, %d refused\n", read, refused);
    dir.deleteRecursively();
}

TEST(XmlGuard, OnlyRegularFilesAreRead)
{
    const auto dir = juce::File::createTempFile("xmlguard");
    ASSERT_TRUE(dir.createDirectory());
    const auto good = dir.getChildFile("p.xml");
    ASSERT_TRUE(good.replaceWithText("<?xml version=\"1.0\"?>\n<LUMENTRACE_MODULE_PRESET module=\"1\"/>"));
    auto xml = lt::parseXmlFile(good);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("LUMENTRACE_MODULE_PRESET"));

    EXPECT_EQ(lt::parseXmlFile(dir), nullptr);
    EXPECT_EQ(lt::parseXmlFile(dir.getChildFile("missing.xml")), nullptr);
    EXPECT_FALSE(lt::isRegularFile(juce::File("/dev/zero")));
    EXPECT_EQ(lt::parseXmlFile(juce::File("/dev/zero")), nullptr);
    // A named pipe with no writer: refused at once, never waited on.
    const auto pipe = dir.getChildFile("pipe.xml");
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ(lt::parseXmlFile(pipe), nullptr);
    dir.deleteRecursively();
}
