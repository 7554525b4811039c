import { describe, expect, it } from "vitest";
import type { ProviderConnection, QuotaWindow } from "../../app/bridge/records";
import { accountLabel, connectionTitle, visibleWindows } from "../../app/dashboard/connections";
import { applyFilters, quotaLeft } from "../../app/dashboard/filters";
import { identitySubline } from "../../app/dashboard/ProviderAccountsView";

function connection(id: string, windows: QuotaWindow[], extra: Partial<ProviderConnection> = {}): ProviderConnection {
  return {
    id,
    provider: "claude",
    label: id,
    sourceLocator: "default",
    enabled: true,
    status: "ready",
    source: "",
    alerts: { lowQuota: false, resetSoon: false, resetHappened: false },
    autoPing: { enabled: false },
    windows,
    ...extra,
  };
}

const bar = (key: string, usedPercent: number, resetsAt?: string, extra: Partial<QuotaWindow> = {}): QuotaWindow => ({
  key,
  label: key,
  usedPercent,
  resetsAt,
  ...extra,
});

const soon = "2026-03-01T13:00:00Z";
const later = "2026-03-02T13:00:00Z";

const connections = [
  connection("no-reset-a", [bar("w", 10)]),
  connection("later", [bar("w", 80, later)]),
  connection("paid-only", [bar("p", 100, undefined, { paid: true }), bar("u", 0, undefined, { unlimited: true })]),
  connection("soon-but-hidden", [bar("h", 95, "2026-03-01T12:10:00Z"), bar("w", 30, soon)], { hiddenWindows: ["h"] }),
  connection("no-reset-b", [bar("w", 130)]),
  connection("off", [bar("w", 1, "2026-01-01T00:00:00Z")], { enabled: false }),
  connection("codex", [bar("w", 50, "garbage")], { provider: "codex" }),
];

const ids = (list: ProviderConnection[]) => list.map((c) => c.id);

describe("choosing and ordering connections", () => {
  it.each([
    ["expiring", "all", ["soon-but-hidden", "later", "no-reset-a", "paid-only", "no-reset-b", "codex"]],
    ["least-left", "all", ["no-reset-b", "later", "codex", "soon-but-hidden", "no-reset-a", "paid-only"]],
    ["most-left", "all", ["paid-only", "no-reset-a", "soon-but-hidden", "codex", "later", "no-reset-b"]],
    ["unknown", "all", ["no-reset-a", "later", "paid-only", "soon-but-hidden", "no-reset-b", "codex"]],
    ["expiring", "codex", ["codex"]],
    ["expiring", "gemini", []],
  ])("sort %s, provider %s", (sort, provider, expected) => {
    expect(ids(applyFilters(connections, { sort, provider } as never))).toEqual(expected);
  });

  it("counts only visible metered windows for what is left, unrounded", () => {
    expect(quotaLeft(connections[2])).toBe(101);
    expect(quotaLeft(connections[3])).toBe(70);
    expect(quotaLeft(connections[4])).toBe(-30);
  });

  it("sorts by name with the provider's name in front", () => {
    const named = [
      connection("b", [], { customLabel: "beta" }),
      connection("a", [], { provider: "codex", customLabel: "alpha" }),
      connection("c", [], { customLabel: "Alpha" }),
    ];
    expect(ids(applyFilters(named, { provider: "all", sort: "name" }))).toEqual(["c", "b", "a"]);
  });
});

describe("naming an account", () => {
  const identity = { providerUserId: "u-1", displayName: "ada@example.com", plan: "Pro" };
  it.each([
    ["custom label first", { customLabel: "Work", identity }, "Work", "ada@example.com (Pro)"],
    ["empty custom label is skipped", { customLabel: "", identity }, "ada@example.com", "(Pro)"],
    ["user id when no name", { identity: { providerUserId: "u-1" } }, "u-1", ""],
    ["the row label last", {}, "plain", ""],
  ])("%s", (_, extra, label, subline) => {
    const item = connection("plain", [], extra);
    expect(accountLabel(item)).toBe(label);
    expect(connectionTitle(item)).toBe(`Claude Code ${label}`);
    expect(identitySubline(item)).toBe(subline);
  });

  it("leaves out hidden windows, keeping the order", () => {
    const item = connection("x", [bar("a", 1), bar("b", 2), bar("c", 3)], { hiddenWindows: ["b"] });
    expect(visibleWindows(item).map((w) => w.key)).toEqual(["a", "c"]);
  });
});
