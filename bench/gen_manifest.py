"""Writes one service manifest with N operations as YAML and as JSON.

usage: gen_manifest.py <operations> <out.yaml> <out.json>
Both files hold the same manifest; the YAML is written by hand (block style)
so that it does not depend on a YAML emitter.
"""
import json
import sys


def operation(i):
    return {
        "id": f"op-{i:05d}",
        "name": f"Operation {i}",
        "description": f"Fetches record {i} from the upstream API.",
        "action": "read" if i % 2 else "invoke",
        "execution": {
            "type": "http",
            "method": "GET" if i % 2 else "POST",
            "url": f"${{env.BASE_URL}}/v1/records/{i}",
            "headers": {
                "Authorization": "Bearer ${secret.API_KEY}",
            },
            "query": {"id": "${input.id}", "page": "${input.page}"},
            "timeout_ms": 30000,
        },
        "input_schema": {
            "type": "object",
            "properties": {
                "id": {"type": "string", "description": "Record id."},
                "page": {"type": "integer", "description": "Page number."},
            },
            "required": ["id"],
        },
        "tags": ["records", "read"],
    }


def manifest(count):
    return {
        "id": "bench.records",
        "name": "Records",
        "category": "data-finance-services",
        "description": "A large manifest for timing validation.",
        "version": 1,
        "env": {"BASE_URL": {"required": True, "default": "https://api.example.com"}},
        "secrets": {"API_KEY": {"required": True, "scope": "caller_byok"}},
        "default_operation": "op-00000",
        "operations": [operation(i) for i in range(count)],
    }


def yaml_operation(op):
    e = op["execution"]
    return f"""  - id: {op["id"]}
    name: {op["name"]}
    description: {op["description"]}
    action: {op["action"]}
    execution:
      type: http
      method: {e["method"]}
      url: {e["url"]}
      headers:
        Authorization: Bearer ${{secret.API_KEY}}
      query:
        id: ${{input.id}}
        page: ${{input.page}}
      timeout_ms: 30000
    input_schema:
      type: object
      properties:
        id: {{type: string, description: Record id.}}
        page: {{type: integer, description: Page number.}}
      required: [id]
    tags: [records, read]
"""


def main():
    count, yaml_path, json_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    m = manifest(count)
    with open(json_path, "w", encoding="utf-8") as out:
        json.dump(m, out, indent=2)
    with open(yaml_path, "w", encoding="utf-8") as out:
        out.write(
            "id: bench.records\nname: Records\ncategory: data-finance-services\n"
            "description: A large manifest for timing validation.\nversion: 1\n"
            "env:\n  BASE_URL:\n    required: true\n    default: https://api.example.com\n"
            "secrets:\n  API_KEY:\n    required: true\n    scope: caller_byok\n"
            "default_operation: op-00000\noperations:\n"
        )
        for op in m["operations"]:
            out.write(yaml_operation(op))


if __name__ == "__main__":
    main()
