#pragma once
// The account's inventory and item-metadata documents checked and read into
// the API object's caches. Each read fills a record of its own, so a caller
// replaces its cache only with a document that was read whole.
#include "tarvel-api/api/tarvel_api_impl.h"

namespace tavik {

enum class DocumentRead {
    Ok,
    NotReady,  // "error" is set: the account has no document yet
    Bad,       // not JSON, or a member of the wrong type
};

// Larger documents are refused unread.
inline constexpr u64 kDocumentMaxBytes = 16ull << 20;

// A bad item fails the whole document.
DocumentRead ReadInventoryDocument(const char* text, u64 length, TarvelApiImpl::Inventory& out);
// An entry whose value is no text is skipped, and skipped set; a "ram" or
// "meta" that is no object makes the document NotReady, as the account's
// own failure does. out.fetchTime is the caller's.
DocumentRead ReadMetadataDocument(const char* text, u64 length, TarvelApiImpl::InventoryMeta& out, bool& skipped);

}  // namespace tavik
