#pragma once
// The value types' records as the game registers them: AssetName's text
// constructors keep the interned copy of a script's text, not a pointer into
// a string the collector may free.
namespace tavik {

namespace bind {
struct TypeBinding;
}

const bind::TypeBinding& GameAssetNameRecord();

}  // namespace tavik
