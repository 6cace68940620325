#!/usr/bin/env python3
"""Rates of an autoplay career, from cupduel's lines on standard input (or files named).

  build/release/app/cupduel --headless --autoplay 1000 --accept-consent --seed 1 --data-dir D | bench/career_rates.py

Prints the quick-match win rate by house, the tournament round and final win rates (a final replayed
for a video counts again), the opponent's throws per quick match and per lost final, the coins over
the career, the screens reached, purchases, prizes and revives.
"""
import collections
import fileinput
import json

quick = collections.defaultdict(lambda: [0, 0])
rounds = collections.defaultdict(lambda: [0, 0])
coins, screens, bought, prizes = [], set(), [], collections.Counter()
landed = {"quick": [0, 0], "lost final": [0, 0]}
summary = None
for line in fileinput.input():
    line = line.strip()
    if not line.startswith("{"):
        continue
    r = json.loads(line)
    if "match" not in r:
        summary = r
        continue
    screens.update(r.get("screens", []))
    coins.append((r["match"], r.get("coins")))
    bought += r.get("bought", [])
    for p in r.get("prizes", []):
        prizes[p.split(" +")[0]] += 1
    if r["mode"] == "quick":
        quick[r["house"]][r["result"] == "won"] += 1
    if r["mode"] == "tournament":
        rounds[r.get("round", 0)][r["result"] == "won"] += 1
    # The opponent's throws per quick match and per lost final (the lines carry no hit counts).
    if r["mode"] == "quick" or (r["mode"] == "tournament" and r.get("round") == 3 and r["result"] == "lost"):
        key = "quick" if r["mode"] == "quick" else "lost final"
        landed[key][0] += r["opponent_throws"]
        landed[key][1] += 1


def rate(won_lost):
    lost, won = won_lost
    n = won + lost
    return f"{won}/{n} = {100.0 * won / n:.0f} %" if n else "-"


# Houses in bands of ten, so a long career reads in a few lines.
print("quick matches won, by house:")
bands = collections.defaultdict(lambda: [0, 0])
for house, (lost, won) in quick.items():
    bands[house // 10][0] += lost
    bands[house // 10][1] += won
for band in sorted(bands):
    print(f"  houses {band * 10}-{band * 10 + 9}: {rate(bands[band])}")
for rnd in sorted(rounds):
    print(f"tournament round {rnd} won: {rate(rounds[rnd])}" + ("  (the final)" if rnd == 3 else ""))
for key, (throws, matches) in landed.items():
    if matches:
        print(f"opponent throws per {key} match: {throws / matches:.1f}")
step = max(1, len(coins) // 10)
print("coins over the career:", ", ".join(f"{m}:{c}" for m, c in coins[::step]), f"... {coins[-1][0]}:{coins[-1][1]}" if coins else "")
print("bought:", bought)
print("prizes taken:", dict(prizes))
print("screens reached:", sorted(screens))
if summary:
    print("summary:", summary)
