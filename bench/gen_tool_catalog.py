#!/usr/bin/env python3
"""Writes a compact GET /v1/tools reply body of at least the given size.

    bench/gen_tool_catalog.py <file> <bytes>

About two thirds of the descriptors are executed as capabilities (and so
appear in `orvanta capabilities list`), the rest as templated http requests.
Texts carry escapes, non-ASCII letters and the characters the writer escapes.
"""
import json
import sys

KINDS = ["invoke", "provision", "media", "", "search"]
PROVIDERS = ["tarvel", "cloudflare", "openai", "supabase", "fal", "stripe"]


def tool(i):
    capability = i % 3 != 2
    kind = KINDS[i % len(KINDS)]
    return {
        "id": "svc%d.tool-%d" % (i % 97, i),
        "name": "Tool %d \u00e9l\u00e8ve <beta> & \"friends\" number %d" % (i, i * 7),
        "kind": kind,
        "provider": PROVIDERS[i % len(PROVIDERS)],
        "description": "Does thing %d for the caller; line one.\nLine two with \u2028 a separator." % i,
        "category": "ai-model-services",
        "aliases": ["t%d" % i, "alias-%d" % (i % 13)],
        "action": "invoke",
        "tags": ["tag%d" % (i % 11), "Search" if i % 5 == 0 else "other", "bench"],
        "pricing": "%d credits" % (i % 9),
        "cost_credits": (i % 9) * 0.5,
        "input_example": {"query": "cats %d" % i, "limit": i % 50, "opts": {"deep": i % 2 == 0}},
        "input_schema": {"type": "object", "properties": {"query": {"type": "string"},
                                                          "limit": {"type": "number"}}},
        "side_effects": kind == "provision",
        "policy": {"read_only": kind != "provision", "notes": ["note %d" % i]},
        "availability": {"status": "available"},
        "execution": ({"type": "capability" if i % 2 else "", "method": "POST",
                       "path": "/v1/capabilities/svc%d.tool-%d/invoke" % (i % 97, i)}
                      if capability else
                      {"type": "http", "method": "GET", "path": "/v1/items/{id}",
                       "path_params": ["id"]}),
        "wait": {"supported": kind == "provision", "poll_path": "/v1/provisioning/jobs/{job_id}"},
        "output": {"next": [{"tool_id": "svc.next", "description": "Next step"}]},
    }


def main():
    path, size = sys.argv[1], int(sys.argv[2])
    parts, total, i = [], 0, 0
    while total < size:
        text = json.dumps(tool(i), separators=(",", ":"))
        parts.append(text)
        total += len(text) + 1
        i += 1
    with open(path, "w") as f:
        f.write('{"data":[' + ",".join(parts) + '],"meta":{"count":%d}}' % i)


if __name__ == "__main__":
    main()
