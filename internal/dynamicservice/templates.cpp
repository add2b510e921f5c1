/*
 * Builds the built-in service templates from a static table of definitions, turning each row into
 * a manifest with one HTTP POST operation. The table in templateDefs is built once and never
 * changed. Every public call walks it again, so each caller gets new objects it may modify freely.
 * For each row, templateManifest fills the service fields, env and secret entries and pricing, and
 * calls templateOperation. That function derives the input schema, a shared output schema and one
 * example input from the row's property list. ServiceTemplateByID and ServiceTemplateManifestBytes
 * sit on top of BuiltInServiceTemplates, so every lookup rebuilds all templates.
 */
#include "internal/dynamicservice/templates.h"

#include <algorithm>

#include "internal/dynamicservice/patterns.h"
#include "internal/support/text.h"

namespace orvanta::dynamicservice {
namespace {

// One input field of a template. The same entry feeds both the input schema and the example input,
// and required decides whether it goes into the schema's required list and into the example.
struct Property {
  const char* key;
  const char* type;  // "string", "boolean" or "integer"
  const char* description;
  bool required;
};

// One template row. id becomes the template id, the manifest id and the first half of the tool id.
// operationID becomes both the operation id and the manifest's default operation. tags feed the
// operation tags, the manifest tags and the aliases.
struct TemplateDef {
  const char* id;
  const char* name;
  const char* category;
  // Per-request price. Fractional values such as 1.5 for invoice.parse survive into the encoded
  // manifest, which the byte test checks.
  double credits;
  std::vector<std::string> tags;
  const char* description;
  const char* operationID;
  const char* operationName;
  // Appended to the literal ${SERVICE_BASE_URL} placeholder. Each row's path begins with a slash,
  // giving for example ${SERVICE_BASE_URL}/docx/to-pdf.
  const char* endpointPath;
  const char* operationDescription;
  std::vector<Property> properties;
};

// A function-local static, built on the first call and const afterwards; C++ runs its
// initialization once even with concurrent first callers. The rows are already in ascending id
// order, but BuiltInServiceTemplates sorts anyway, so a row added out of place still comes out
// ordered.
const std::vector<TemplateDef>& templateDefs() {
  // Property rows are positional: key, type, description, required. The test counts 20 rows
  // holding 42 string, 4 boolean and 3 integer properties, so editing the table means updating
  // those numbers.
  static const std::vector<TemplateDef> defs = {
      {"api_docs.to_service_manifest",
       "API Docs to Service Manifest",
       "discovery-tool-protocol",
       3,
       {"api", "manifest", "tool"},
       "Convert API docs or OpenAPI specs into a Kelbrin dynamic service manifest draft.",
       "generate",
       "Generate Manifest",
       "/api-docs/to-service-manifest",
       "Generate a service manifest draft from API documentation.",
       {{"docs_url", "string", "API docs URL.", false},
        {"openapi_url", "string", "OpenAPI spec URL.", false},
        {"service_hint", "string", "Optional service naming hint.", false}}},
      {"article.summarize",
       "Article Summarizer",
       "web-knowledge-services",
       1,
       {"article", "summary", "research"},
       "Summarize long articles from URL or raw text.",
       "summarize",
       "Summarize Article",
       "/article/summarize",
       "Summarize article content and return key points.",
       {{"url", "string", "Article URL.", false},
        {"text", "string", "Raw article text.", false},
        {"style", "string", "brief, detailed, or executive.", false}}},
      {"contract.review",
       "Contract Review",
       "app-project-backends",
       5,
       {"contract", "legal", "review"},
       "Review contracts for risky clauses, obligations, dates, and parties.",
       "review",
       "Review Contract",
       "/document/contract-review",
       "Analyze a contract file and return structured risks.",
       {{"file_url", "string", "PDF or DOCX contract URL.", true},
        {"jurisdiction", "string", "Optional jurisdiction.", false},
        {"focus", "string", "Review focus.", false}}},
      {"csv.cleaner",
       "CSV Cleaner",
       "app-project-backends",
       1,
       {"csv", "data", "cleaning"},
       "Clean and normalize CSV files into validated CSV, JSON, or spreadsheet output.",
       "clean",
       "Clean CSV",
       "/csv/clean",
       "Clean a CSV file URL and return normalized data.",
       {{"file_url", "string", "CSV file URL.", true},
        {"output_format", "string", "csv, xlsx, or json.", false},
        {"rules", "string", "Optional cleaning instructions.", false}}},
      {"docx.to_pdf",
       "DOCX to PDF",
       "app-project-backends",
       1,
       {"docx", "pdf", "document"},
       "Convert a Word DOCX document into PDF.",
       "convert",
       "Convert DOCX",
       "/docx/to-pdf",
       "Convert a DOCX file URL into a PDF artifact URL.",
       {{"file_url", "string", "DOCX file URL.", true}}},
      {"image.remove_background",
       "Image Background Removal",
       "media-generation-services",
       1,
       {"image", "background", "png"},
       "Remove an image background and return a transparent PNG.",
       "remove",
       "Remove Background",
       "/image/remove-background",
       "Remove background from an image URL.",
       {{"image_url", "string", "Image URL.", true}, {"format", "string", "png or webp.", false}}},
      {"image.upscale",
       "Image Upscale",
       "media-generation-services",
       2,
       {"image", "upscale", "enhance"},
       "Upscale or enhance an image and return a higher-resolution artifact.",
       "upscale",
       "Upscale Image",
       "/image/upscale",
       "Upscale an image URL.",
       {{"image_url", "string", "Image URL.", true},
        {"scale", "integer", "Upscale factor.", false}}},
      {"invoice.parse",
       "Invoice Parser",
       "data-finance-services",
       1.5,
       {"invoice", "finance", "parser"},
       "Parse invoice PDFs or images into vendor, amount, due date, and line items.",
       "parse",
       "Parse Invoice",
       "/document/invoice-parse",
       "Extract structured data from an invoice.",
       {{"file_url", "string", "Invoice file URL.", true},
        {"currency", "string", "Expected currency.", false}}},
      {"pdf.ocr",
       "Scanned PDF OCR",
       "app-project-backends",
       2,
       {"ocr", "pdf", "scan"},
       "Run OCR on scanned PDF or image files and return searchable text or Markdown.",
       "ocr",
       "OCR Document",
       "/pdf/ocr",
       "OCR a scanned document URL.",
       {{"file_url", "string", "PDF or image URL.", true},
        {"language", "string", "OCR language.", false},
        {"output_format", "string", "text, markdown, or json.", false}}},
      {"pdf.table_extract",
       "PDF Table Extractor",
       "app-project-backends",
       2,
       {"pdf", "table", "csv"},
       "Extract tables from PDF files into CSV, XLSX, or JSON.",
       "extract",
       "Extract Tables",
       "/pdf/extract-tables",
       "Extract tabular data from a PDF file URL.",
       {{"file_url", "string", "PDF file URL.", true},
        {"format", "string", "csv, xlsx, or json.", false},
        {"pages", "string", "Optional page range.", false}}},
      {"pdf.to_docx",
       "PDF to DOCX",
       "app-project-backends",
       2,
       {"pdf", "docx", "document"},
       "Convert a PDF file into an editable Word DOCX document.",
       "convert",
       "Convert PDF",
       "/pdf/to-docx",
       "Convert a PDF file URL into a DOCX artifact URL.",
       {{"file_url", "string", "PDF file URL.", true},
        {"preserve_layout", "boolean", "Whether to preserve visual layout.", false}}},
      {"podcast.to_notes",
       "Podcast to Notes",
       "media-generation-services",
       3,
       {"podcast", "audio", "notes"},
       "Transcribe podcast audio and produce notes, topics, and action items.",
       "notes",
       "Podcast Notes",
       "/audio/podcast-notes",
       "Convert an audio URL into transcript and structured notes.",
       {{"audio_url", "string", "Podcast audio URL.", true},
        {"language", "string", "Audio language.", false},
        {"note_style", "string", "bullet, detailed, or action_items.", false}}},
      {"receipt.to_expense",
       "Receipt to Expense",
       "data-finance-services",
       1,
       {"receipt", "expense", "finance"},
       "Turn receipt photos or PDFs into expense records.",
       "convert",
       "Convert Receipt",
       "/document/receipt-expense",
       "Extract expense data from a receipt.",
       {{"file_url", "string", "Receipt image or PDF URL.", true},
        {"category_hint", "string", "Optional expense category hint.", false}}},
      {"resume.parse",
       "Resume Parser",
       "app-project-backends",
       1.5,
       {"resume", "hiring", "parser"},
       "Parse resumes into skills, experience, education, and contact fields.",
       "parse",
       "Parse Resume",
       "/document/resume-parse",
       "Extract structured candidate data from a resume.",
       {{"file_url", "string", "Resume PDF or DOCX URL.", true},
        {"normalize_skills", "boolean", "Whether to normalize skill names.", false}}},
      {"video.subtitle",
       "Subtitle Generator",
       "media-generation-services",
       2,
       {"subtitle", "srt", "video"},
       "Generate SRT or VTT subtitles for video or audio.",
       "subtitle",
       "Generate Subtitles",
       "/video/subtitles",
       "Generate subtitle files from a media URL.",
       {{"media_url", "string", "Video or audio URL.", true},
        {"format", "string", "srt or vtt.", false},
        {"language", "string", "Media language.", false}}},
      {"video.to_clips",
       "Video to Clips",
       "media-generation-services",
       5,
       {"video", "clips", "social"},
       "Analyze a long video and return short clip suggestions with timestamps and captions.",
       "clip",
       "Suggest Clips",
       "/video/to-clips",
       "Generate short clip candidates from a video URL.",
       {{"video_url", "string", "Video file or platform URL.", true},
        {"clip_count", "integer", "Requested number of clips.", false},
        {"style", "string", "Clip style.", false}}},
      {"webpage.screenshot_ocr",
       "Webpage Screenshot OCR",
       "web-knowledge-services",
       2,
       {"screenshot", "ocr", "web"},
       "Capture a webpage screenshot and return OCR text plus visible UI structure.",
       "ocr",
       "Screenshot OCR",
       "/webpage/screenshot-ocr",
       "Render a webpage, OCR the screenshot, and return visible text.",
       {{"url", "string", "Webpage URL.", true},
        {"viewport", "string", "Viewport preset, such as desktop or mobile.", false}}},
      {"webpage.to_markdown",
       "Webpage to Markdown",
       "web-knowledge-services",
       1,
       {"webpage", "markdown", "scrape"},
       "Convert a webpage into clean Markdown with title and main content.",
       "convert",
       "Convert Webpage",
       "/webpage/to-markdown",
       "Fetch a URL and return clean Markdown.",
       {{"url", "string", "Webpage URL.", true},
        {"include_links", "boolean", "Whether to preserve links.", false}}},
      {"website.sitemap_extract",
       "Website Sitemap Extractor",
       "web-knowledge-services",
       1,
       {"sitemap", "website", "crawl"},
       "Discover sitemap URLs and important pages from a website.",
       "extract",
       "Extract Sitemap",
       "/website/sitemap",
       "Extract a sitemap and page list from a site URL.",
       {{"url", "string", "Website root URL.", true},
        {"max_pages", "integer", "Maximum pages to return.", false}}},
      {"youtube.to_text",
       "YouTube to Text",
       "web-knowledge-services",
       2,
       {"youtube", "transcript", "video"},
       "Turn a YouTube URL into transcript text, chapter notes, and a concise summary.",
       "transcribe",
       "Transcribe YouTube",
       "/youtube/to-text",
       "Extract transcript and summary from a YouTube video URL.",
       {{"url", "string", "YouTube video URL.", true},
        {"language", "string", "Preferred transcript language.", false},
        {"include_summary", "boolean", "Whether to include a summary.", false}}},
  };
  return defs;
}

// Picks a placeholder for one property. Type wins over key: integers give 3 and booleans true
// whatever their key, so clip_count yields 3. Other keys are searched for substrings in order, url
// first. So file_url gives templateExampleURL, a key containing text gives "Example text", one
// containing language gives "en", and anything else, such as output_format, falls through to
// "example".
JSON exampleValue(const Property& p) {
  const std::string_view type = p.type;
  const std::string_view key = p.key;
  if (type == "integer") return 3;
  if (type == "boolean") return true;
  if (key.find("url") != std::string_view::npos) return std::string(templateExampleURL);
  if (key.find("text") != std::string_view::npos) return "Example text";
  if (key.find("language") != std::string_view::npos) return "en";
  return "example";
}

// The required properties with their example values; a template without
// required properties shows its first property.
JSON exampleInput(const TemplateDef& def) {
  // Only required properties go in. video.to_clips has just video_url required, so clip_count and
  // style are left out and the example has one key.
  JSON input = JSON::object();
  for (const Property& p : def.properties) {
    if (p.required) input[p.key] = exampleValue(p);
  }
  // The fallback keeps the example from being an empty object. article.summarize has no required
  // property, so its first one, url, is used and gives url mapped to templateExampleURL. A row
  // with no properties at all would still yield an empty object.
  if (input.empty() && !def.properties.empty()) {
    input[def.properties.front().key] = exampleValue(def.properties.front());
  }
  return input;
}

// Every property enters properties with only its type and description; no defaults or enums are
// emitted.
JSON inputSchema(const TemplateDef& def) {
  JSON properties = JSON::object();
  JSON required = JSON::array();
  for (const Property& p : def.properties) {
    properties[p.key] = JSON{{"type", p.type}, {"description", p.description}};
    if (p.required) required.push_back(p.key);
  }
  JSON schema = JSON{{"type", "object"}, {"properties", std::move(properties)}};
  // The required key is added only when some property is required. article.summarize and
  // api_docs.to_service_manifest have none, and the test checks the former has no required key.
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

// One result shape shared by every template: three fields, none of them required, where data
// carries a description but no type.
JSON outputSchema() {
  return JSON{
      {"type", "object"},
      {"properties",
       {{"artifact_url", {{"type", "string"}, {"description", "Primary result artifact URL."}}},
        {"text", {{"type", "string"}, {"description", "Primary text result."}}},
        {"data", {{"description", "Structured result payload."}}}}}};
}

// Builds the single operation. The URL and Authorization header keep ${SERVICE_BASE_URL} and
// ${SERVICE_API_KEY} as literal text. These name exactly the env and secret keys that
// templateManifest declares, so renaming one side without the other breaks the link.
OperationSpec templateOperation(const TemplateDef& def) {
  OperationSpec op;
  op.id = def.operationID;
  op.name = def.operationName;
  op.description = def.operationDescription;
  op.action = "invoke";
  op.execution.type = "http";
  op.execution.method = "POST";
  op.execution.url = std::string("${SERVICE_BASE_URL}") + def.endpointPath;
  op.execution.headers =
      JSON{{"Authorization", "Bearer ${SERVICE_API_KEY}"}, {"Content-Type", "application/json"}};
  op.input_schema = inputSchema(def);
  op.output_schema = outputSchema();
  // The example title is "Run " plus the template name, for example "Run DOCX to PDF", and the
  // middle field is left empty.
  op.examples.push_back(ExampleSpec{std::string("Run ") + def.name, "", exampleInput(def)});
  op.tags = def.tags;
  return op;
}

// Wraps the one operation in a manifest that starts as private, draft and version 1.
Manifest templateManifest(const TemplateDef& def) {
  Manifest m;
  m.id = def.id;
  m.name = def.name;
  m.category = def.category;
  m.description = def.description;
  m.version = JSON(1);
  m.visibility = "private";
  m.approval_status = "draft";
  // Only dots are replaced, so youtube.to_text becomes "youtube to_text" and keeps its underscore.
  std::string spacedID = def.id;
  std::replace(spacedID.begin(), spacedID.end(), '.', ' ');
  // Aliases are the display name, then the spaced id, then the tags, passed through cleanStrings.
  // The test expects exactly this order for youtube.to_text.
  std::vector<std::string> aliases = {def.name, spacedID};
  aliases.insert(aliases.end(), def.tags.begin(), def.tags.end());
  m.aliases = cleanStrings(aliases);
  m.tags = cleanStrings(def.tags);
  // This env key must match the placeholder at the start of the operation URL.
  m.env["SERVICE_BASE_URL"] = EnvSpec{
      true, std::nullopt,
      "Base URL for an upstream adapter compatible with this Kelbrin service template.", false};
  // This secret key must match the Authorization header placeholder. The test expects each
  // template to validate with exactly one warning, which speaks of owner-managed upstream secrets.
  SecretSpec secret;
  secret.required = true;
  secret.description = "Bearer token for the upstream adapter.";
  secret.scope = "owner_managed";
  m.secrets["SERVICE_API_KEY"] = secret;
  // Points at the only operation, which is pushed on the next line.
  m.default_operation = def.operationID;
  m.operations.push_back(templateOperation(def));
  m.pricing = PricingSpec{"per_request", def.credits};
  // Every template gets the same per-caller limit and daily cap, whatever its price.
  m.policy.per_caller_rate_limit = "20/minute";
  m.policy.daily_invocation_cap = 1000;
  // Marks the manifest as coming from a built-in template.
  m.metadata = JSON{{"template", true}, {"template_source", "kelbrin_ecosystem"}};
  return m;
}

}  // namespace

// Rebuilds all templates from the static table on every call, so callers own the result and may
// change it. The test clears one copy's operations and sees later calls unaffected. Ordering uses
// plain std::string comparison, which is byte order and case-sensitive.
std::vector<ServiceTemplate> BuiltInServiceTemplates() {
  std::vector<ServiceTemplate> templates;
  for (const TemplateDef& def : templateDefs()) {
    // The template's id, name and summary are copied from the same row fields as the manifest's
    // id, name and description, which the validation test checks pairwise.
    templates.push_back(ServiceTemplate{def.id, def.name, def.description, cleanStrings(def.tags),
                                        templateManifest(def)});
  }
  std::stable_sort(templates.begin(), templates.end(),
                   [](const ServiceTemplate& a, const ServiceTemplate& b) { return a.id < b.id; });
  return templates;
}

std::optional<ServiceTemplate> ServiceTemplateByID(std::string_view id) {
  // Only surrounding space is trimmed, and matching is exact and case-sensitive. So "
  // youtube.to_text " finds a template, "YouTube.To_Text" does not, and an empty id matches
  // nothing.
  const std::string wanted = trimSpace(id);
  // Builds every template for each lookup and returns the first match. The temporary vector lives
  // until the loop ends, so moving the match out of it is valid. Both compared fields come from
  // the same row id, so the second comparison only matters if they ever differ.
  for (ServiceTemplate& t : BuiltInServiceTemplates()) {
    if (t.id == wanted || t.manifest.id == wanted) return std::move(t);
  }
  return std::nullopt;
}

// Looks the id up with the same trimming and exact match, then encodes only the manifest, not the
// wrapper. The output for docx.to_pdf is compared byte for byte with a golden file, so changes to
// that row, to the shared fields or to the encoder need the golden updated.
Result<std::string> ServiceTemplateManifestBytes(std::string_view id) {
  auto found = ServiceTemplateByID(id);
  // Unknown ids return the not-found error, whose message the test expects to be "dynamic service
  // not found".
  if (!found) return ErrNotFound();
  return encodeManifest(found->manifest, JSONWriter::Style::indented);
}

}  // namespace orvanta::dynamicservice
