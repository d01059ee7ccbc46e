// Whole gameplay images and diffs against the tests' populated race: what a
// peer's snapshot or delta does to every system table, the vehicles and the
// checkpoint lists.
#include <cstring>
#include <vector>

#include "app/gameplay/populated_race.h"
#include "fuzz/replication_fuzz_driver.h"
#include "tavik/core/replication/serialize.h"

namespace tavik::fuzz {

namespace {

using test::Image;
using test::PopulatedRace;

const bind::TypeBinding& GameplayType() { return bind::TypeOf<GameplayData>(); }

BitStream<0> WordsReader(const std::vector<u64>& words) { return {words.data(), static_cast<u32>(words.size())}; }

const Image& PopulatedImage() {
    static const Image image = PopulatedRace().Write();
    return image;
}

// The diff from the populated race to target, applied to a populated race,
// gives target back; it reports a change exactly when the images differ.
bool GameplayDiffRoundTrip(const Image& target) {
    PopulatedRace base;
    const Image& baseImage = PopulatedImage();
    bool changed = false;
    BitStream<0> a = PopulatedRace::Read(baseImage), b = PopulatedRace::Read(target);
    const Image diff = PopulatedRace::Written(
        [&](BitStream<1>& out) { changed = WriteSerializedObjectDiffFramed(base.Scratch(), out, a, b, GameplayType()); });
    if (diff.error || a.error || b.error || changed == (baseImage == target)) return false;
    BitStream<0> in = PopulatedRace::Read(diff);
    ApplySerializedObjectDiffFramed(base.Scratch(), in, base.Object(), GameplayType());
    return !in.error && base.Write() == target;
}

bool RunGameplayImage(const std::vector<u64>& words) {
    PopulatedRace race;
    BitStream<0> read = WordsReader(words), skip = WordsReader(words), x = WordsReader(words), y = WordsReader(words);
    DeserializeObjectFramed(read, race.Object(), GameplayType());
    SkipSerializedObjectFramed(skip, GameplayType());
    ValidateSerializedObjectFramed(race.Scratch(), x, y, GameplayType());
    if (read.error) return true;
    if (skip.error || skip.BitPosition() != read.BitPosition()) return false;
    if (x.error || y.error || x.BitPosition() != read.BitPosition()) return false;
    // What was read writes without error and reads back to the same image.
    const Image image = race.Write();
    if (image.error) return false;
    PopulatedRace again;
    BitStream<0> reread = PopulatedRace::Read(image);
    DeserializeObjectFramed(reread, again.Object(), GameplayType());
    if (reread.error || !(again.Write() == image)) return false;
    return GameplayDiffRoundTrip(image);
}

bool RunGameplayDiff(const std::vector<u64>& words) {
    PopulatedRace race;
    BitStream<0> in = WordsReader(words);
    ApplySerializedObjectDiffFramed(race.Scratch(), in, race.Object(), GameplayType());
    if (in.error) return true;
    // A diff accepted leaves a race that writes, and whose image a diff
    // from the populated race reaches.
    const Image image = race.Write();
    return !image.error && GameplayDiffRoundTrip(image);
}

}  // namespace

bool IsExpectedReplicationAssertion(const char* expression) {
    return strcmp(expression, "p == T(0)") == 0 || strcmp(expression, "m_data.IndexIsValid(idx)") == 0;
}

bool RunGameplayReplicationInput(const u8* data, size_t size) {
    if (size == 0) return true;
    // Exactly the words the input fills, so a read past them is caught.
    std::vector<u64> words((size + 6) / 8);
    if (size > 1) memcpy(words.data(), data + 1, size - 1);
    return (data[0] & 2) ? RunGameplayDiff(words) : RunGameplayImage(words);
}

}  // namespace tavik::fuzz
