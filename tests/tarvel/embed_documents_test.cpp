// The inventory and item-metadata documents as Embed mode reads them into
// its caches: which documents are taken, refused or not ready yet, and the
// values each member gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel-api/api/embed_documents.h"
#include "tarvel/tarvel_text.h"

namespace tavik {
namespace {

using test::Str;

const std::string kAddressText = Str(Address::FromPublicKey(std::vector<u8>(32, 4).data(), 32).Text());

std::string Item(const std::string& replace = "", const std::string& with = "") {
    std::string item = R"({"rom":"R0","counter":"5","item_id":7,"seed":-9,"season":2,"type":5})";
    if (!replace.empty()) item.replace(item.find(replace), replace.size(), with);
    return item;
}

std::string Inventory(const std::string& items, const std::string& head = R"("update_time":1700000000)") {
    return "{" + head + R"(,"address":")" + kAddressText +
           R"(","name":"Nick","balances":{"soul":"1.5","kcal":"2","mervane":"3","qova":)" + items + "}}";
}

DocumentRead Read(const std::string& text, TarvelApiImpl::Inventory& out) {
    return ReadInventoryDocument(text.data(), text.size(), out);
}

TEST(TarvelEmbedDocuments, AnInventoryIsReadWholeOrNotAtAll) {
    struct Case {
        const char* name;
        std::string text;
        DocumentRead read;
    };
    const Case cases[] = {
        {"good", Inventory(R"({"a":)" + Item() + "}"), DocumentRead::Ok},
        {"error null", Inventory("{}", R"("error":null,"update_time":1)"), DocumentRead::Ok},
        {"error failed", R"({"error":"failed"})", DocumentRead::NotReady},
        {"not json", "inventory", DocumentRead::Bad},
        {"an array", "[]", DocumentRead::Bad},
        {"update_time a string", Inventory("{}", R"("update_time":"1")"), DocumentRead::Bad},
        {"update_time past 64 bits", Inventory("{}", R"("update_time":18446744073709551615)"), DocumentRead::Bad},
        {"qova an array", Inventory("[]"), DocumentRead::Bad},
        {"no balances", R"({"update_time":1,"address":"a","name":"n"})", DocumentRead::Bad},
        {"season 1.5", Inventory(R"({"a":)" + Item() + R"(,"b":)" + Item("\"season\":2", "\"season\":1.5") + "}"),
         DocumentRead::Bad},
        {"counter a number", Inventory(R"({"a":)" + Item("\"counter\":\"5\"", "\"counter\":5") + "}"),
         DocumentRead::Bad},
        {"type past 32 bits", Inventory(R"({"a":)" + Item("\"type\":5", "\"type\":4294967296") + "}"),
         DocumentRead::Bad},
        {"an item no object", Inventory(R"({"a":1})"), DocumentRead::Bad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelApiImpl::Inventory out;
        out.updateTime = 99;
        EXPECT_EQ(Read(c.text, out), c.read);
        // Only a whole document reaches the record.
        if (c.read != DocumentRead::Ok) {
            EXPECT_EQ(out.updateTime, 99u);
        }
    }
}

TEST(TarvelEmbedDocuments, InventoryMembersGiveTheCachedValues) {
    TarvelApiImpl::Inventory out;
    const std::string items =
        R"({"b":)" + Item() + R"(,"a":)" + Item("\"counter\":\"5\"", "\"counter\":\"12ab\"") + "}";
    ASSERT_EQ(Read(Inventory(items, R"("update_time":4294967297)"), out), DocumentRead::Ok);
    EXPECT_EQ(out.updateTime, 1u);
    EXPECT_EQ(Str(out.address.Text()), kAddressText);
    EXPECT_EQ(Str(out.personaName), "Nick");
    EXPECT_EQ(Str(out.balances[0]), "1.5");
    EXPECT_EQ(Str(out.balances[1]), "2");
    EXPECT_EQ(Str(out.balances[2]), "3");
    ASSERT_EQ(out.items.size(), 2u);
    // Document order.
    EXPECT_EQ(Str(out.items[0].id), "b");
    EXPECT_EQ(out.items[0].counter, 5);
    EXPECT_EQ(Str(out.items[1].id), "a");
    EXPECT_EQ(out.items[1].counter, 12);
    EXPECT_EQ(Str(out.items[1].rom), "R0");
    EXPECT_EQ(out.items[1].itemId, 7);
    EXPECT_EQ(out.items[1].seed, -9);
    EXPECT_EQ(out.items[1].season, 2);
    EXPECT_EQ(out.items[1].type, 5);

    // An address text that is none gives the null address, not a refusal.
    const std::string bad = R"({"update_time":1,"address":"x","name":"","balances":)"
                            R"({"soul":"","kcal":"","mervane":"","qova":{}}})";
    ASSERT_EQ(Read(bad, out), DocumentRead::Ok);
    EXPECT_TRUE(out.address.IsNull());
}

TEST(TarvelEmbedDocuments, MetadataSkipsEntriesThatAreNoTexts) {
    struct Case {
        const char* name;
        std::string text;
        DocumentRead read;
        bool skipped;
        std::vector<std::pair<std::string, std::string>> ram;
        std::vector<std::pair<s64, std::string>> definitions;
    };
    const Case cases[] = {
        {"good",
         R"({"ram":{"i1":"R1","i2":"R2"},"meta":{"7":"M7"}})",
         DocumentRead::Ok,
         false,
         {{"i1", "R1"}, {"i2", "R2"}},
         {{7, "M7"}}},
        {"one numeric value",
         R"({"ram":{},"meta":{"1":"A","2":5,"3":"C"}})",
         DocumentRead::Ok,
         true,
         {},
         {{1, "A"}, {3, "C"}}},
        {"names with letters",
         R"({"ram":{"i":null},"meta":{"12x":"A","x":"B","-4":"C"}})",
         DocumentRead::Ok,
         true,
         {},
         {{12, "A"}, {0, "B"}, {-4, "C"}}},
        {"error null", R"({"error":null,"ram":{},"meta":{}})", DocumentRead::Ok, false, {}, {}},
        {"error failed", R"({"error":"failed"})", DocumentRead::NotReady, false, {}, {}},
        {"meta an array", R"({"ram":{},"meta":[]})", DocumentRead::NotReady, false, {}, {}},
        {"not json", "{", DocumentRead::Bad, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TarvelApiImpl::InventoryMeta out;
        out.fetchTime = 5;
        bool skipped = false;
        EXPECT_EQ(ReadMetadataDocument(c.text.data(), c.text.size(), out, skipped), c.read);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(out.fetchTime, 5u);
        std::vector<std::pair<std::string, std::string>> ram;
        for (const auto& entry : out.ram) ram.emplace_back(Str(entry.id), Str(entry.ram));
        std::vector<std::pair<s64, std::string>> definitions;
        for (const auto& def : out.definitions) definitions.emplace_back(def.id, Str(def.metadata));
        EXPECT_EQ(ram, c.ram);
        EXPECT_EQ(definitions, c.definitions);
    }
}

}  // namespace
}  // namespace tavik
