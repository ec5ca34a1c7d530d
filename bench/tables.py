"""The benchmark's result tables: each figure as the median with its range over
the runs, memory per extra site, and our figures over another program's, run
by run in the same condition.
"""

import statistics

FIGURES = [("loaded_s", "%.2f"), ("paint_s", "%.2f"), ("pss_mb", "%.0f"), ("extra_mb", "%.1f"),
           ("switch_ms", "%.1f"), ("start_switch_ms", "%.1f"), ("start_switch_max_ms", "%.1f"),
           ("idle_cpu_s", "%.2f"), ("min_tick_rate", "%.2f"), ("processes", "%.0f")]


def spread(values, pattern):
    """Median, and the range when there was more than one run."""
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    median = pattern % statistics.median(values)
    if len(values) == 1:
        return median
    return "%s (%s-%s)" % (median, pattern % min(values), pattern % max(values))


def add_extra(rows):
    """Per extra site: (PSS at N - PSS at 1) / (N - 1), against N = 1 of the same run and condition."""
    base, median = {}, {}
    for r in rows:
        if r["n"] == 1 and "pss_mb" in r:
            base[(r["run"], r["layout"], r["bus"], r["program"])] = r["pss_mb"]
            median.setdefault((r["layout"], r["bus"], r["program"]), []).append(r["pss_mb"])
    for r in rows:
        # Raw results of earlier rounds name no base: there only our shared
        # rows had a comma in their name.
        program = r.get("base") or r["program"].split(",")[0]
        one = base.get((r["run"], r["layout"], r["bus"], program))
        if one is None and (r["layout"], r["bus"], program) in median:
            # Runs of the larger sizes alone: against N = 1 of the other runs.
            one = statistics.median(median[(r["layout"], r["bus"], program)])
        if r["n"] > 1 and "pss_mb" in r and one is not None:
            r["extra_mb"] = (r["pss_mb"] - one) / (r["n"] - 1)


def groups(rows):
    """Rows of all runs by (layout, bus, N, program), in the order measured."""
    order, by = [], {}
    for r in rows:
        key = (r["layout"], r["bus"], r["n"], r["program"])
        if key not in by:
            order.append(key)
            by[key] = []
        by[key].append(r)
    return order, by


def table(rows):
    lines = ["| layout | bus | N | Program | all loaded (s) | first paint (s) | PSS total (MB) | per extra site (MB) |"
             " tab switch (ms) | switch while starting (ms) | slowest switch while starting (ms) |"
             " CPU over idle (s) | slowest tick rate (/s) | processes |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    order, by = groups(rows)
    for key in order:
        layout, bus, n, program = key
        runs = by[key]
        errors = [r["error"] for r in runs if "error" in r]
        cells = [spread([r.get(f) for r in runs], pattern) for f, pattern in FIGURES]
        if errors:
            cells[-1] += " (%d failed: %s)" % (len(errors), errors[0])
        lines.append("| %s | %s | %d | %s | %s |" % (layout, "yes" if bus else "no", n, program, " | ".join(cells)))
    return "\n".join(lines)


def ratios(rows, against):
    """Ours over `against`, run by run in the same condition; median and range over the runs."""
    keys = [("loaded_s", "all loaded"), ("paint_s", "first paint"), ("pss_mb", "PSS total"),
            ("switch_ms", "tab switch"), ("idle_cpu_s", "CPU over idle")]
    lines = ["| layout | bus | N | Program | " + " | ".join(k[1] for k in keys) + " |",
             "|---|---|---|---|" + "---|" * len(keys)]
    theirs = {(r["run"], r["layout"], r["bus"], r["n"]): r for r in rows if r["program"] == against}
    order, by = groups(rows)
    for key in order:
        layout, bus, n, program = key
        if program.startswith("Chromium"):
            continue
        cells = []
        for k, _ in keys:
            values = []
            for r in by[key]:
                other = theirs.get((r["run"], layout, bus, n), {})
                if r.get(k) is not None and other.get(k):
                    values.append(r[k] / other[k])
            cells.append(spread(values, "%.2f"))
        lines.append("| %s | %s | %d | %s | %s |" % (layout, "yes" if bus else "no", n, program, " | ".join(cells)))
    return "\n".join(lines)
