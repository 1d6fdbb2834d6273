// Writes the real states of the state corpus (run through the state_corpus_seeds
// target when the state's form changes): a fresh processor's state, every
// parameter at its minimum, at its maximum and at random values, a state that
// carries the assistant's trees, and the synthetic mix that the target then
// gives the harness, whose saved state after a real run is the corpus's full
// state. Also the damaged states over what a state holds: an element with one
// attribute more than the XML gate allows, a document with one different
// attribute name more, one element more and one text between tags more, a
// note of newlines (cheap to read as they stand, but written back as
// references), a measured mix whose path is longer than any file system's,
// and a landing with figures no master has.
//
//   state_seeds CORPUS_FOLDER MIX.wav

#include "analysis/Analyse.h"
#include "plugin/PluginProcessor.h"
#include "params/SafeXml.h"
#include "tests/support/SyntheticMix.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <memory>

namespace
{
bool writeMix(const juce::File& file)
{
    lt::test::MixOptions o;
    o.seconds = 30.0;
    const lt::Capture mix = lt::test::syntheticMix(o);
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), mix.sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();
    const float* channels[2] = { mix.left.data(), mix.right.data() };
    return writer->writeFromFloatArrays(channels, 2, static_cast<int>(mix.left.size()));
}

// The XML text inside a host-state block, and a block around a text.
std::string textOf(const juce::MemoryBlock& b)
{
    return std::string(static_cast<const char*>(b.getData()) + 8, b.getSize() - 9);
}

juce::MemoryBlock blockOf(const std::string& text)
{
    juce::MemoryBlock out;
    juce::MemoryOutputStream s(out, false);
    s.writeInt(0x21324356);
    s.writeInt(static_cast<int>(text.size() + 1));
    s.write(text.data(), text.size());
    s.writeByte(0);
    return out;
}

// `piece` inserted into the state's text after the name of the assistant's
// element (attributes) or after its opening tag (children).
juce::MemoryBlock inAssistant(const juce::MemoryBlock& b, const std::string& piece, bool asChildren)
{
    auto text = textOf(b);
    const auto at = text.find("<LUMENTRACE") + 11;
    text.insert(asChildren ? text.find('>', at) + 1 : at, piece);
    return blockOf(text);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: state_seeds CORPUS_FOLDER MIX.wav\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dir { juce::String::fromUTF8(argv[1]) };
    const juce::File mixFile { juce::String::fromUTF8(argv[2]) };
    if (!dir.createDirectory() || !mixFile.getParentDirectory().createDirectory())
    {
        std::fprintf(stderr, "cannot create the output folders\n");
        return 1;
    }
    bool ok = true;
    auto p = std::make_unique<LumentraceProcessor>();
    auto save = [&](const char* name) {
        juce::MemoryBlock b;
        p->getStateInformation(b);
        ok = dir.getChildFile(name).replaceWithData(b.getData(), b.getSize()) && ok;
    };
    save("real-default.bin");
    auto setAll = [&](auto pick) {
        for (int k = 0; k < lt::kNumParams; ++k)
            if (auto* param = p->apvts.getParameter(lt::kSpecs[k].id))
                param->setValueNotifyingHost(pick(k));
    };
    setAll([](int) { return 0.0f; });
    save("real-all-min.bin");
    setAll([](int) { return 1.0f; });
    save("real-all-max.bin");
    juce::Random rng(15);
    setAll([&rng](int) { return rng.nextFloat(); });
    save("real-random.bin");

    // A state carrying the trees a stored assistant state holds.
    juce::MemoryBlock b;
    p->getStateInformation(b);
    auto xml = lt::parseXmlBlock(b.getData(), b.getSize());
    if (xml == nullptr)
        return 1;
    auto* extra = xml->createNewChildElement("LUMENTRACE");
    extra->setAttribute("stateVersion", 3);
    lt::Finding f;
    f.kind = lt::Kind::ring;
    f.slot = 2;
    f.mod = 0;
    f.hz = 1234.5f;
    f.measured = 6.5f;
    f.title = "Ring";
    f.params = { "rp_3_on", "rp_3_f", "rp_3_q" };
    auto* findings = extra->createNewChildElement("FINDINGS");
    findings->addChildElement(f.toTree().createXml().release());
    lt::Analysis a;
    a.valid = true;
    a.ringCount = a.ringsFound = 1;
    a.rings[0] = { 2500.0f, 9.0f, 0.6f, 8.0f, 0 };
    extra->setAttribute("analysis", juce::Base64::toBase64(&a, sizeof(a)));
    juce::MemoryBlock withTrees;
    juce::AudioProcessor::copyXmlToBinary(*xml, withTrees);
    ok = dir.getChildFile("real-with-trees.bin").replaceWithData(withTrees.getData(), withTrees.getSize()) && ok;

    // Over what a state holds.
    const auto plain = [&] {
        auto q = std::make_unique<LumentraceProcessor>();
        juce::MemoryBlock out;
        q->getStateInformation(out);
        return out;
    }();
    auto write = [&](const char* name, const juce::MemoryBlock& block) {
        ok = dir.getChildFile(name).replaceWithData(block.getData(), block.getSize()) && ok;
    };
    std::string attributes, names, newlines(60'000, '\n');
    for (int i = 0; i <= lt::kMaxXmlAttributes; ++i)
        attributes += " z" + std::to_string(i) + "=\"1\"";
    for (int i = 0; i <= lt::kMaxXmlAttributeNames; ++i)
        names += "<X n" + std::to_string(i) + "=\"\"/>";
    write("damaged-attributes.bin", inAssistant(plain, attributes, false));
    write("damaged-attribute-names.bin", inAssistant(plain, names, true));
    write("damaged-newlines.bin", inAssistant(plain, "<NOTE mod=\"-1\" text=\"" + newlines + "\"/>", true));
    std::string elements, texts;
    for (int i = 0; i < lt::kMaxXmlElements; ++i)
        elements += "<a/>";
    for (int i = 0; i <= lt::kMaxXmlTexts; ++i)
        texts += "<a/>b";
    write("damaged-elements.bin", inAssistant(plain, elements, true));
    write("damaged-texts.bin", inAssistant(plain, texts, true));
    // A landing with figures no master has: left out, with a note.
    write("damaged-landing.bin",
          inAssistant(plain, " landing=\"3.100,-10.200,-9.000,1,2,340000000000000000000000000000000000000.000,-5.000,1,1\"",
                      false));
    {
        // Quoted whole by the note that the mix file is not where it was
        // (the path has no folder), the path pushed that note over the text
        // budget of the next restore.
        lt::test::MixOptions o;
        o.seconds = 20.0;
        const auto measured = lt::analyse(lt::test::syntheticMix(o), false);
        auto q = std::make_unique<LumentraceProcessor>();
        {
            const lt::ResultsLock::ScopedLockType lock(q->assistant.resultsLock);
            q->assistant.analysis = measured;
            q->assistant.analysisValid = measured.valid;
            q->assistant.mixFile = "/" + juce::String::repeatedString("p", 140'000);
        }
        juce::MemoryBlock out;
        q->getStateInformation(out);
        write("damaged-mix-path.bin", out);
    }
    p.reset();

    ok = writeMix(mixFile) && ok;
    if (!ok)
        std::fprintf(stderr, "a seed could not be written\n");
    return ok ? 0 : 1;
}
