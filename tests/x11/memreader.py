# Reads another process's memory as an attacker of the same user would, through
# /proc/PID/mem, and looks for the given texts (as UTF-8 and as UTF-16, Qt's).
#   python3 memreader.py PID TEXT...
# Prints "read BYTES found TEXT..." or "refused WHAT ERRNO"; bounded to 1 GiB.
import sys

pid, texts = sys.argv[1], sys.argv[2:]
needles = [(t, t.encode()) for t in texts] + [(t, t.encode("utf-16-le")) for t in texts]
try:
    maps = open(f"/proc/{pid}/maps").read().splitlines()
except OSError as e:
    print("refused maps", e.errno)
    sys.exit(0)
try:
    mem = open(f"/proc/{pid}/mem", "rb", 0)
except OSError as e:
    print("refused mem", e.errno)
    sys.exit(0)
read, found, budget = 0, set(), 1 << 30
for line in maps:
    f = line.split()
    if len(f) < 2 or not f[1].startswith("rw"):
        continue
    a, b = (int(x, 16) for x in f[0].split("-"))
    if b - a > budget:
        continue
    try:
        mem.seek(a)
        data = mem.read(b - a)
    except OSError:
        continue
    budget -= len(data)
    read += len(data)
    for t, n in needles:
        if n in data:
            found.add(t)
print("read", read, "found", " ".join(sorted(found)) or "nothing")
