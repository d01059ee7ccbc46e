/*
 * Feeds one input to the framed serializer for a chosen record type and checks that its routines
 * agree with each other. RunReplicationInput splits the input into flags and words, then calls
 * either RunImage, which compares Skip and Validate with a real read and ends in a diff round
 * trip, or RunDiff, which applies the words to an object that already has content. Input the
 * reader rejects counts as a pass, because only accepted input has to behave consistently.
 */
#include "fuzz/replication_fuzz_driver.h"

#include <cstring>
#include <vector>

#include "support/replication_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/core/test_component.h"

namespace tavik::fuzz {

namespace {

using test::Image;
using test::Inner;
using test::Outer;

// Exactly the words the input fills, so a read past them is caught.
std::vector<u64> Words(const u8* data, size_t size) {
    // Rounds up to whole words and leaves the unused tail zero: 9 bytes give two words, the second
    // ending in 7 zero bytes.
    std::vector<u64> words((size + 7) / 8);
    if (size) memcpy(words.data(), data, size);
    return words;
}

BitStream<0> Reader(const std::vector<u64>& words) { return {words.data(), static_cast<u32>(words.size())}; }
BitStream<0> Reader(const Image& image) { return Reader(image.words); }

// An object of either record, with its pointer target when asked.
struct Object {
    Outer outer;
    Inner extra{};
    TestComponent component;
    const bind::TypeBinding& type;
    Object(bool reference, bool withExtra)
        : type(reference ? bind::TypeOf<TestComponent>() : test::GetRecords().outer) {
        // The pointer leads into this same object, so the object has to stay where it was built
        // while it is in use.
        if (withExtra) outer.extra = &extra;
    }
    // Compares binding addresses, not contents, so the pointer returned matches the type chosen in
    // the constructor.
    void* Get() { return &type == &test::GetRecords().outer ? static_cast<void*>(&outer) : &component; }
};

// The diff from a base object's image to this image, applied to the base,
// must give this image back.
bool DiffRoundTrip(Scope& scope, const Image& target, bool reference, bool withExtra) {
    Object base(reference, withExtra);
    const Image baseImage = test::SerializeFramed(base.Get(), base.type);
    std::vector<u64> words(target.words.size() + baseImage.words.size() + 8);
    BitStream<1> out(words.data(), static_cast<u32>(words.size()));
    BitStream<0> a = Reader(baseImage), b = Reader(target);
    const bool changed = WriteSerializedObjectDiffFramed(scope, out, a, b, base.type);
    // The writer must report a change exactly when the images differ. Equal images with changed
    // true, or different images with changed false, make both sides of the comparison equal and
    // fail.
    if (out.error || a.error || b.error || changed == (baseImage == target)) return false;
    BitStream<0> in(words.data(), static_cast<u32>(words.size()));
    ApplySerializedObjectDiffFramed(scope, in, base.Get(), base.type);
    return !in.error && test::SerializeFramed(base.Get(), base.type) == target;
}

bool RunImage(Scope& scope, const std::vector<u64>& words, bool reference, bool withExtra) {
    Object object(reference, withExtra);
    // Each routine moves its own stream, so all four start at bit 0 of the same words and their
    // end positions can be compared.
    BitStream<0> read = Reader(words), skip = Reader(words), x = Reader(words), y = Reader(words);
    DeserializeObjectFramed(read, object.Get(), object.type);
    SkipSerializedObjectFramed(skip, object.type);
    ValidateSerializedObjectFramed(scope, x, y, object.type);
    // Tested only after Skip and Validate have run, so those two meet malformed words as well.
    if (read.error) return true;
    if (skip.error || skip.BitPosition() != read.BitPosition()) return false;
    if (x.error || y.error || x.BitPosition() != read.BitPosition()) return false;
    // What was read writes without error and reads back to the same image.
    const Image image = test::SerializeFramed(object.Get(), object.type);
    if (image.error) return false;
    Object again(reference, withExtra);
    BitStream<0> reread = Reader(image);
    DeserializeObjectFramed(reread, again.Get(), again.type);
    if (reread.error || !(test::SerializeFramed(again.Get(), again.type) == image)) return false;
    return DiffRoundTrip(scope, image, reference, withExtra);
}

bool RunDiff(Scope& scope, const std::vector<u64>& words, bool reference, bool withExtra) {
    Object object(reference, withExtra);
    // Gives the diff existing content to change, instead of a freshly built object.
    object.outer.name.assign("abc", 3);
    object.outer.count = 2;
    object.outer.innerCount = 1;
    BitStream<0> in = Reader(words);
    ApplySerializedObjectDiffFramed(scope, in, object.Get(), object.type);
    if (in.error) return true;
    // A diff accepted leaves an object that can be written.
    return !test::SerializeFramed(object.Get(), object.type).error;
}

}  // namespace

bool RunReplicationInput(const u8* data, size_t size) {
    if (size == 0) return true;
    const u8 flags = data[0];
    const std::vector<u64> words = Words(data + 1, size - 1);
    LocalScope<65536> scope("fuzz");
    // Flags of 6 apply a diff to the outer record with its pointer set; flags of 1 read an image
    // of the reference record.
    const bool reference = flags & 1, withExtra = flags & 4;
    return (flags & 2) ? RunDiff(scope, words, reference, withExtra) : RunImage(scope, words, reference, withExtra);
}

}  // namespace tavik::fuzz
