/*
 * Turns catalog reply bodies into typed envelopes: both public decoders go through one template
 * that parses the JSON and then fills a default-built record, naming that record in any error;
 * defaultOperation reads a card's diagnostics without failing on any shape.
 */
#include "internal/servicecatalog/metadata.h"

namespace orvanta::servicecatalog {
namespace {

template <class R>
Result<R> decodeReply(std::string_view body, std::string_view what) {
  auto parsed = parseJSON(body);
  if (!parsed) return Error::wrap("decode " + std::string(what), parsed.error());
  R record{};
  if (!orvanta::readJSON(*parsed, record)) {
    return Error("decode " + std::string(what) + ": a member has the wrong type");
  }
  return record;
}

}  // namespace

std::string defaultOperation(const ServiceCard& card) {
  // Diagnostics may be null or any JSON value; anything but an object gives no default.
  if (!card.diagnostics.is_object()) return "";
  auto found = card.diagnostics.find("default_operation");
  if (found == card.diagnostics.end() || !found->is_string()) return "";
  return found->get<std::string>();
}

Result<serviceCardEnvelope> decodeServiceCardEnvelope(std::string_view body) {
  return decodeReply<serviceCardEnvelope>(body, "service card");
}

Result<serviceSearchEnvelope> decodeServiceSearchEnvelope(std::string_view body) {
  return decodeReply<serviceSearchEnvelope>(body, "service search");
}

}  // namespace orvanta::servicecatalog
