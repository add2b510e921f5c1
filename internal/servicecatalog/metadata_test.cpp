/*
 * Checks the strict reading of catalog replies: full cards keep texts exactly as sent, any member
 * of the wrong type fails the whole reply, and nulls give empty or absent values rather than
 * errors.
 */
#include "internal/servicecatalog/metadata.h"

#include <gtest/gtest.h>

namespace orvanta::servicecatalog {
namespace {

TEST(ServiceCardEnvelope, ReadsEveryMemberAndKeepsTextsAsSent) {
  // The test expects id to read from the key "ID", the action " Read " to stay unnormalized, and
  // the unknown operation member to be ignored.
  auto card = decodeServiceCardEnvelope(R"({"data":{
    "ID":"web-intelligence","name":"Web","category":"web-knowledge-services",
    "description":" Find pages ","aliases":["web"],"safety":{"status":"ok","reasons":["r"]},
    "diagnostics":{"default_operation":"search"},
    "entrypoints":[{"type":"cli","command":"orvanta call web"}],
    "operations":[{"id":"web.search","action":" Read ","execution":{"method":"GET","path":"/v1/x"},
                   "policy":{"read_only":true},"availability":{"status":"available"},
                   "resource_effects":[{"action":"read","resource":"page"}],"unknown":1}],
    "examples":[{"query":"q"}],"related_services":["x"],
    "updated_at":"2026-01-02T03:04:05.5+01:00"}})");
  ASSERT_TRUE(card) << card.error().message();
  const ServiceCard& c = card->data;
  EXPECT_EQ(c.id, "web-intelligence");
  EXPECT_EQ(c.description, " Find pages ");
  ASSERT_TRUE(c.safety);
  EXPECT_EQ(c.safety->reasons, std::vector<std::string>{"r"});
  EXPECT_EQ(defaultOperation(c), "search");
  ASSERT_EQ(c.operations.size(), 1u);
  EXPECT_EQ(c.operations[0].action, " Read ");
  EXPECT_EQ(c.operations[0].execution.Method, "GET");
  EXPECT_TRUE(c.operations[0].policy.ReadOnly);
  ASSERT_EQ(c.operations[0].resource_effects.size(), 1u);
  EXPECT_EQ(c.operations[0].resource_effects[0].Resource, "page");
  EXPECT_EQ(c.entrypoints[0].command, "orvanta call web");
  ASSERT_TRUE(c.updated_at);
  // The +01:00 offset is subtracted, so the wall time 03:04:05 counts as 02:04:05 UTC, 7445
  // seconds into the day; the .5 fraction becomes 500000000 nanos.
  EXPECT_EQ(c.updated_at->moment.seconds, 1767319445);
  EXPECT_EQ(c.updated_at->moment.nanos, 500000000);
}

TEST(ServiceCardEnvelope, UnreadableReplies) {
  // Each body breaks one rule: an empty or non-RFC 3339 time, a text where a list belongs, a text
  // for path_params, a number for a text, a list for the card, and text that is not JSON.
  for (const char* body : {
           R"({"data":{"id":"a","updated_at":""}})",
           R"({"data":{"id":"a","updated_at":"yesterday"}})",
           R"({"data":{"id":"a","aliases":"web"}})",
           R"({"data":{"id":"a","operations":[{"execution":{"path_params":"x"}}]}})",
           R"({"data":{"id":"a","examples":[{"query":1}]}})",
           R"({"data":[]})",
           R"(not json)",
       }) {
    EXPECT_FALSE(decodeServiceCardEnvelope(body)) << body;
  }
}

TEST(ServiceCardEnvelope, NullsAndNumbersThatAreNoDefault) {
  // A null time reads as absent, and a numeric default_operation reads without error but yields no
  // default.
  auto card = decodeServiceCardEnvelope(
      R"({"data":{"id":"a","updated_at":null,"diagnostics":{"default_operation":3}}})");
  ASSERT_TRUE(card) << card.error().message();
  EXPECT_FALSE(card->data.updated_at);
  EXPECT_EQ(defaultOperation(card->data), "");

  // A null data is not an error; it gives a card whose empty id marks no card.
  auto empty = decodeServiceCardEnvelope(R"({"data":null})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->data.id, "");
}

TEST(ServiceSearchEnvelope, ReadsHitsWithTheirNestedRecords) {
  // The null second hit reads as an empty record, and a null expires_at as absent.
  auto hits = decodeServiceSearchEnvelope(R"({"data":[
    {"id":"app:shop","score":0.87,"matched_operations":["app:shop.checkout"],
     "warnings":[{"code":"stale","message":"m"}],
     "quality":{"score":1,"calls_recent":12,"signals_missing":true},
     "freshness":{"age_ms":1500,"last_refresh_at":"2026-01-02T03:04:05Z","expires_at":null}},
    null]})");
  ASSERT_TRUE(hits) << hits.error().message();
  ASSERT_EQ(hits->data.size(), 2u);
  const SearchResult& hit = hits->data[0];
  EXPECT_DOUBLE_EQ(hit.score, 0.87);
  EXPECT_EQ(hit.matched_operations[0], "app:shop.checkout");
  ASSERT_TRUE(hit.quality);
  EXPECT_EQ(hit.quality->calls_recent, 12);
  ASSERT_TRUE(hit.freshness);
  EXPECT_EQ(hit.freshness->age_ms, 1500);
  EXPECT_TRUE(hit.freshness->last_refresh_at);
  EXPECT_FALSE(hit.freshness->expires_at);
  EXPECT_EQ(hits->data[1].id, "");
}

TEST(ServiceSearchEnvelope, OneMalformedCarriedMemberMakesTheReplyUnreadable) {
  // Fractional and out-of-range integers, an impossible calendar day, a text score and an object
  // where the hit list belongs each fail the reply.
  for (const char* body : {
           R"({"data":[{"id":"a","freshness":{"age_ms":1.5}}]})",
           R"({"data":[{"id":"a","quality":{"calls_recent":1e30}}]})",
           R"({"data":[{"id":"a","freshness":{"expires_at":"2026-02-30T00:00:00Z"}}]})",
           R"({"data":[{"id":"a","score":"high"}]})",
           R"({"data":{"id":"a"}})",
       }) {
    EXPECT_FALSE(decodeServiceSearchEnvelope(body)) << body;
  }
}

}  // namespace
}  // namespace orvanta::servicecatalog
