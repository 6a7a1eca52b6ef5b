#!/usr/bin/env python3
"""The game's exchange client and docs/API.md name the same things: every
member the client reads or writes, every state word it compares, every
address it asks for (with its query's names and values) is in the document,
so a renamed field fails here instead of reading as "unknown" in the game.
Usage: check_api_names.py SOURCE_DIR"""
import pathlib
import re
import sys

source = pathlib.Path(sys.argv[1])
docs = (source / "docs/API.md").read_text(encoding="utf-8")
client = "\n".join(p.read_text(encoding="utf-8") for p in sorted((source / "exchange").glob("*.cpp")))

# Calls that take a member's name as a literal, the name being the first
# literal among their arguments.
readers = r"(?:TextOf|BoundedOf|IntegerOf|TrueOf|ItemsOf|JsonMember|JsonMemberText)"
members = set(re.findall(readers + r'\((?:[^;"]*?)"([a-z_]+)"', client))
# Members written by hand into a request's body: \"name\":
members |= set(re.findall(r'\\"([a-z_]+)\\":', client))
# The words a state is compared with.
words = set(re.findall(r'strcmp\((?:state|file), "([a-z_]+)"\)', client))
# Addresses, %s standing for an id; the query's names and values.
paths = set(re.findall(r'"(/api/[^"]*)"', client))
sorts = re.search(r"SortNames\[SortCount\] = \{([^}]*)\}", client)
sortWords = set(re.findall(r'"([a-z_]+)"', sorts.group(1))) if sorts else set()

faults = []
if len(members) < 10 or not paths or not sortWords:
    faults.append(f"the client's names were not found (members {sorted(members)}, paths {sorted(paths)})")
for name in sorted(members | words | sortWords):
    if f'"{name}"' not in docs and f"`{name}`" not in docs and f"={name}" not in docs \
            and not re.search(rf"\b{name}\b\s*[|,)`]", docs):
        faults.append(f'the client names "{name}", which docs/API.md does not')
for path in sorted(paths):
    address, _, query = path.partition("?")
    pattern = re.escape(address).replace("%s", r"\{[a-z_]+\}")
    if not re.search(r"(GET|POST|DELETE) " + pattern + r"(\s|$|\?)", docs, re.M):
        faults.append(f"the client asks for {address}, which docs/API.md does not name")
    for name in re.findall(r"([a-z_]+)=", query):
        if not re.search(rf"\b{name}=", docs) and f"`{name}`" not in docs:
            faults.append(f"the client's query names {name}, which docs/API.md does not")

for fault in faults:
    print("FAIL ", fault)
print(f"{len(members)} members, {len(words)} state words, {len(sortWords)} sort words, "
      f"{len(paths)} addresses checked")
sys.exit(1 if faults else 0)
