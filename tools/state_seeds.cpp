// Writes the real states of the state corpus (run through the state_corpus_seeds
// target when the state's form changes): a fresh processor's state, every
// parameter at its minimum, at its maximum and at random values, a state that
// carries the assistant's trees, and the synthetic mix that the target then
// gives the harness, whose saved state after a real run is the corpus's full
// state.
//
//   state_seeds CORPUS_FOLDER MIX.wav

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
    p.reset();

    ok = writeMix(mixFile) && ok;
    if (!ok)
        std::fprintf(stderr, "a seed could not be written\n");
    return ok ? 0 : 1;
}
