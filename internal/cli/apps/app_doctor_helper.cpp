// The server-side helper module that `apps doctor --fix` adds to a project:
// platform tool calls with the app's runtime key, login and logout paths,
// the current user, and small readers of asynchronous tool results.
#include <string>

#include "internal/cli/apps/app_doctor.h"
#include "internal/cli/frame/client.h"
#include "internal/support/json.h"

namespace orvanta::cli {
namespace {

// The opening comment block of the generated module: it tells the project's owner that the file
// may be edited and that KELBRIN_APP_API_KEY stays on the server. The C++ side joins it in front
// of the base URL line, so these lines always open the written file.
constexpr const char* helperHead =
    R"TS(// Server-side helper for calling Orvanta platform tools from this app.
// Added by `orvanta apps doctor --fix`; it is yours to change.
//
// KELBRIN_APP_API_KEY is injected by `orvanta deploy --full-stack`; keep it on
// the server and never ship it to the browser.

)TS";

// The rest of the module, which follows the base URL constant. tarvelLoginPath accepts only a path
// that starts with one "/", so "//x.example" falls back to "/". currentTarvelUser answers null on
// a failed reply, on a body that does not parse, or when the body is not authenticated.
// callKelbrinTool throws before fetching when the key is missing. A timeout that is not a finite
// positive number becomes 120000 ms, and the timer is cleared even on a throw. An empty body
// becomes null and a body that does not parse stays text. collectKelbrinUrls stops below depth 12
// and findTaskState below depth 8. A state is compared lowercased against the two lists, so
// {"Status":"Completed"} is "completed", while a missing or unknown state is "processing".
constexpr const char* helperBody = R"TS(
export type KelbrinInvokeOptions = {
  timeoutMs?: number;
};

const DEFAULT_TIMEOUT_MS = 120000;

// The login page of the app, coming back to a path of the same app afterwards.
export function tarvelLoginPath(returnTo: string = "/"): string {
  const target = returnTo.startsWith("/") && !returnTo.startsWith("//") ? returnTo : "/";
  return "/__tarvel/login?return_to=" + encodeURIComponent(target);
}

export function tarvelLogoutPath(): string {
  return "/__tarvel/logout";
}

// The signed-in user of the app's own origin, or null.
export async function currentTarvelUser<TUser = unknown>(): Promise<TUser | null> {
  const response = await fetch("/__tarvel/me", { cache: "no-store" });
  if (!response.ok) return null;
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    return null;
  }
  if (body !== null && typeof body === "object" && (body as { authenticated?: unknown }).authenticated) {
    return ((body as { user?: unknown }).user ?? null) as TUser | null;
  }
  return null;
}

function parsePayload(text: string): unknown {
  if (text === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

function errorDetail(payload: unknown, text: string): string {
  if (payload !== null && typeof payload === "object" && "error" in payload) {
    return JSON.stringify((payload as { error: unknown }).error);
  }
  return text;
}

// Calls a platform tool with the app's runtime key; throws on a failed reply.
export async function callKelbrinTool<TResult = unknown>(
  toolId: string,
  input: unknown,
  options: KelbrinInvokeOptions = {},
): Promise<TResult> {
  const apiKey = process.env.KELBRIN_APP_API_KEY;
  if (!apiKey) {
    throw new Error("KELBRIN_APP_API_KEY is not configured. Deploy with orvanta deploy --full-stack.");
  }
  const requested = options.timeoutMs;
  const timeoutMs =
    typeof requested === "number" && Number.isFinite(requested) && requested > 0
      ? requested
      : DEFAULT_TIMEOUT_MS;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const response = await fetch(
      KELBRIN_BASE_URL + "/v1/capabilities/" + encodeURIComponent(toolId) + "/invoke",
      {
        method: "POST",
        headers: {
          authorization: "Bearer " + apiKey,
          "content-type": "application/json",
        },
        body: JSON.stringify({ input }),
        signal: controller.signal,
      },
    );
    const text = await response.text();
    const payload = parsePayload(text);
    if (!response.ok) {
      throw new Error(
        "Kelbrin tool " + toolId + " failed: " + response.status + " " + errorDetail(payload, text),
      );
    }
    return payload as TResult;
  } finally {
    clearTimeout(timer);
  }
}

// Every http(s) URL inside a tool result, in the order met.
export function collectKelbrinUrls(value: unknown, urls: string[] = [], depth = 0): string[] {
  if (depth > 12 || value === null || value === undefined) return urls;
  if (typeof value === "string") {
    if (/^https?:\/\//i.test(value)) urls.push(value);
    return urls;
  }
  if (Array.isArray(value)) {
    for (const item of value) collectKelbrinUrls(item, urls, depth + 1);
    return urls;
  }
  if (typeof value === "object") {
    for (const item of Object.values(value as Record<string, unknown>)) {
      collectKelbrinUrls(item, urls, depth + 1);
    }
  }
  return urls;
}

// The first "status" or "state" member (any letter case) holding a text or
// a number: an object's own members first, then inside each of them.
function findTaskState(value: unknown, depth: number): string | number | undefined {
  if (depth > 8 || value === null || typeof value !== "object") return undefined;
  if (Array.isArray(value)) {
    for (const item of value) {
      const found = findTaskState(item, depth + 1);
      if (found !== undefined) return found;
    }
    return undefined;
  }
  const entries = Object.entries(value as Record<string, unknown>);
  for (const [key, item] of entries) {
    const name = key.toLowerCase();
    if ((name === "status" || name === "state") && (typeof item === "string" || typeof item === "number")) {
      return item;
    }
  }
  for (const [, item] of entries) {
    const found = findTaskState(item, depth + 1);
    if (found !== undefined) return found;
  }
  return undefined;
}

const COMPLETED_STATES = ["2", "succeeded", "success", "completed", "complete"];
const FAILED_STATES = ["3", "4", "-1", "failed", "failure", "error", "canceled", "cancelled"];

// "completed", "failed" or "processing" for an asynchronous tool result.
export function kelbrinTaskStatus(payload: unknown): "completed" | "failed" | "processing" {
  const found = findTaskState(payload, 0);
  const state = found === undefined ? "" : String(found).toLowerCase();
  if (COMPLETED_STATES.includes(state)) return "completed";
  if (FAILED_STATES.includes(state)) return "failed";
  return "processing";
}
)TS";

}  // namespace

std::string appDoctorHelperSource() {
  // A JSON text literal is a valid TypeScript string literal.
  return std::string(helperHead) + "const KELBRIN_BASE_URL = (process.env.KELBRIN_BASE_URL || " +
         jsonQuote(defaultBaseURL()) + ").replace(/\\/+$/, \"\");\n" + helperBody;
}

}  // namespace orvanta::cli
