"""Loads a service manifest and runs the checks `services validate` runs, as
the python baseline of bench/manifest_validate.sh.

usage: check_manifest.py json|yaml <file>
json reads with json.load, yaml with PyYAML's CSafeLoader. The checks are
the rules of validation in their order (ids, names, categories, public
policy, env and secret names, every operation with its URL, references and
header names, duplicate ids, the default operation), with the same
messages, and the SHA-256 of the bytes. Prints the operation count.
"""
import hashlib
import json
import re
import sys
from urllib.parse import urlsplit

SLUG = re.compile(r"^[a-z0-9][a-z0-9._-]*[a-z0-9]$|^[a-z0-9]$")
OPERATION = re.compile(r"^[a-z0-9][a-z0-9_-]*[a-z0-9]$|^[a-z0-9]$")
TEMPLATE = re.compile(r"\$\{([^}]+)\}")
CATEGORIES = {
    "ai-model-services", "web-knowledge-services", "media-generation-services",
    "data-finance-services", "agent-services", "worker-local-runtime",
    "app-project-backends", "deployment-provisioning", "payments-x402-market",
    "identity-auth-handoff", "billing-credits-account", "discovery-tool-protocol",
}
ACTIONS = {"read", "lease", "create", "delete", "deploy", "invoke", "tarvel", "update",
           "monitor", "publish", "complete"}
METHODS = {"GET", "PUT", "POST", "PATCH", "DELETE"}
FORBIDDEN = {"host", "content-length", "transfer-encoding"}


def text(v):
    return v if isinstance(v, str) else ""


def refs(value, out):
    stack = [value]
    while stack:
        v = stack.pop()
        if isinstance(v, str):
            out.extend(m.strip() for m in TEMPLATE.findall(v))
        elif isinstance(v, list):
            stack.extend(reversed(v))
        elif isinstance(v, dict) and all(isinstance(k, str) for k in v):
            for k in sorted(v, reverse=True):
                stack.append(v[k])
                stack.append(k)


def judge(path, ref, env, secrets, out):
    if ref.startswith("input.") or ref.startswith("context."):
        return
    if ref.startswith("env."):
        if ref[4:] not in env:
            out.append(f"{path} references undeclared env {json.dumps(ref[4:])}")
    elif ref.startswith("secret."):
        if ref[7:] not in secrets:
            out.append(f"{path} references undeclared secret {json.dumps(ref[7:])}")
    elif ref not in env and ref not in secrets:
        out.append(f"{path} references undeclared template variable {json.dumps(ref)}")


def check_url(field, url, env, out):
    if url.startswith("http://"):
        out.append(f"{field} must use https by default, got http")
    elif "${" in url:
        for ref in TEMPLATE.findall(url):
            name = ref.strip()
            name = name[4:] if name.startswith("env.") else name
            default = (env.get(name) or {}).get("default")
            if isinstance(default, str) and default.startswith("http://"):
                out.append(f"{field} env {name} default must use https")
                return
    else:
        parts = urlsplit(url)
        if parts.scheme and parts.netloc:
            if parts.scheme.lower() != "https":
                out.append(f"{field} must use https")
        else:
            out.append(f"{field} must be an absolute https URL or env template")


def check_operation(m, op, i, env, secrets, out):
    p = f"operations[{i}]"
    op_id = text(op.get("id")).strip()
    if not op_id:
        out.append(f"{p}.id is required")
    elif not OPERATION.match(op_id):
        out.append(f"{p}.id {json.dumps(op_id)} must be a lower-case operation slug")
    if not text(op.get("name")).strip():
        out.append(f"{p}.name is required")
    if not text(op.get("description")).strip():
        out.append(f"{p}.description is required")
    if text(op.get("action")).strip().lower() not in ACTIONS:
        out.append(f"{p}.action {json.dumps(text(op.get('action')))} is invalid")
    e = op.get("execution") or {}
    if (text(e.get("type")).strip() or "http") != "http":
        out.append(f"{p}.execution.type is not supported yet; use http")
    method = text(e.get("method")).strip().upper() or "POST"
    if method not in METHODS:
        out.append(f"{p}.execution.method {json.dumps(method)} is not allowed")
    url = text(e.get("url"))
    if not url.strip():
        out.append(f"{p}.execution.url is required")
    else:
        check_url(f"{p}.execution.url", url.strip(), env, out)
    if not op.get("input_schema"):
        out.append(f"{p}.input_schema is required")
    q = f"{p}.execution"
    for path, value in ((q + ".url", url), (q + ".headers", e.get("headers")),
                        (q + ".query", e.get("query")), (q + ".body_template", e.get("body_template"))):
        found = []
        refs(value, found)
        for ref in found:
            judge(path, ref, env, secrets, out)
    for name in sorted(e.get("headers") or {}):
        if "${" in name:
            out.append(f"{q}.headers must use static header names")
        if name.lower() in FORBIDDEN:
            out.append(f"{q}.headers contains forbidden header {json.dumps(name)}")
    return op_id


def check(m, out):
    mid = text(m.get("id")).strip()
    if not mid:
        out.append("id is required")
    elif not SLUG.match(mid) or any(c in mid for c in ":/\\"):
        out.append(f"id {json.dumps(mid)} must be a lower-case owner-scoped slug without colon or slash")
    if not text(m.get("name")).strip():
        out.append("name is required")
    if not text(m.get("description")).strip():
        out.append("description is required")
    if text(m.get("category")).strip() not in CATEGORIES:
        out.append("category is not a valid Kelbrin category")
    visibility = text(m.get("visibility")).strip().lower() or "private"
    if visibility not in ("private", "tarvel_users", "public"):
        out.append("visibility must be private, tarvel_users, or public")
    ops = m.get("operations") or []
    if not ops:
        out.append("at least one operation is required")
    env = m.get("env") or {}
    secrets = m.get("secrets") or {}
    names = set()
    for name, spec in env.items():
        if not name.strip():
            out.append("env contains empty name")
            continue
        if (spec or {}).get("secret"):
            out.append(f"env.{name.strip()} must not set secret=true; declare it under secrets")
        names.add(name.strip())
    for name, spec in secrets.items():
        spec = spec or {}
        if not name.strip():
            out.append("secrets contains empty name")
        elif name.strip() in names:
            out.append(f"{name.strip()} is declared as both env and secret")
        if text(spec.get("value")).strip() or text(spec.get("default")).strip():
            out.append(f"secrets.{name} must not contain raw value/default")
        scope = text(spec.get("scope")).strip().lower() or "owner_managed"
        if scope not in ("owner_managed", "caller_byok", "platform_managed"):
            out.append(f"secrets.{name} scope must be owner_managed, caller_byok, or platform_managed")
    default = text(m.get("default_operation")).strip()
    seen = set()
    found = False
    for i, op in enumerate(ops):
        op_id = check_operation(m, op or {}, i, env, secrets, out)
        if op_id and op_id in seen:
            out.append(f"operations[{i}].id {json.dumps(op_id)} is duplicated")
        seen.add(op_id)
        found = found or op_id == default
    if default and not found:
        out.append(f"default_operation {json.dumps(default)} does not match any operation")
    return len(ops)


def main():
    kind, path = sys.argv[1], sys.argv[2]
    with open(path, "rb") as f:
        data = f.read()
    if kind == "json":
        m = json.loads(data)
    else:
        import yaml
        m = yaml.load(data, Loader=yaml.CSafeLoader)
    out = []
    count = check(m or {}, out)
    digest = hashlib.sha256(data).hexdigest()
    if out:
        print("\n".join(out), file=sys.stderr)
        sys.exit(1)
    print(f"{count} operations, sha256 {digest}")


if __name__ == "__main__":
    main()
