"""Writes a compact JSON reply body of at least the given size in bytes."""
import json
import sys


def record(i):
    return {
        "id": f"svc_{i:08d}",
        "name": f'Service "{i}" <beta> & co',
        "price": i * 0.25,
        "tags": ["alpha", "beta", i % 7],
        "meta": {"ok": i % 2 == 0, "nested": {"n": None, "list": [1, 2.5e-3, {"x": "\u00e9\u2028"}]}},
        "empty": {},
        "none": [],
    }


def main():
    path, target = sys.argv[1], int(sys.argv[2])
    size = 0
    with open(path, "w", encoding="utf-8") as out:
        out.write('{"data":[')
        i = 0
        while size < target:
            text = json.dumps(record(i), separators=(",", ":"), ensure_ascii=(i % 2 == 0))
            if i:
                out.write(",")
            out.write(text)
            size += len(text.encode("utf-8")) + 1
            i += 1
        out.write('],"success":true}')


main()
