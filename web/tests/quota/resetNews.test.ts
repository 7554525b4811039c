import { describe, expect, it } from "vitest";
import type { CodexResetsStatus } from "../../app/bridge/records";
import { formatNewsAge, newsText, pickResetNews } from "../../app/quota/resetNews";
import { t } from "../i18nTesting";

const HOUR = 3_600_000;
const now = Date.parse("2026-03-01T12:00:00Z");
const ago = (ms: number) => new Date(now - ms).toISOString();

function status(fields: Partial<CodexResetsStatus>): CodexResetsStatus {
  return { stats: { total: 0 }, siteUrl: "https://example.com/", fetchedAt: ago(0), ...fields };
}

const watch = (observedAgo: number, expiresIn: number) => ({
  level: "strong",
  resetChancePercent: 60,
  forecastWindow: "within a day",
  observedAt: ago(observedAgo),
  expiresAt: ago(-expiresIn),
  text: "",
});
const reset = (announcedAgo: number, resetType = "regular") => ({
  id: "r",
  announcedAt: ago(announcedAgo),
  resetType,
  text: "",
});

describe("picking the news", () => {
  it.each([
    ["nothing in the feed", {}, undefined],
    ["a reset an hour ago beats a watch seen yesterday", { activeWatch: watch(24 * HOUR, HOUR), latestReset: reset(HOUR) }, "reset"],
    ["an expired watch is dropped", { activeWatch: watch(HOUR, -1) }, undefined],
    ["an old watch stays while it has not expired", { activeWatch: watch(200 * HOUR, HOUR) }, "watch"],
    ["a reset 72 h old is dropped", { latestReset: reset(72 * HOUR) }, undefined],
    ["a banked reset", { latestReset: reset(71 * HOUR, "banked") }, "banked"],
    ["an unreadable time is dropped", { latestReset: { ...reset(0), announcedAt: "today" } }, undefined],
  ])("%s", (_, fields, kind) => {
    expect(pickResetNews(status(fields), now)?.kind).toBe(kind);
  });
});

describe("wording", () => {
  it.each([
    [0, "0 hours ago"],
    [1.4 * HOUR, "1 hour ago"],
    [23 * HOUR, "23 hours ago"],
    [30 * HOUR, "yesterday"],
    [60 * HOUR, "3 days ago"],
  ])("an item %s ms old", (age, expected) => {
    expect(formatNewsAge(now - age, now, "en-US")).toBe(expected);
  });

  it("says what the watch expects, with or without a chance", () => {
    const item = pickResetNews(status({ activeWatch: watch(HOUR, HOUR) }), now)!;
    expect(newsText(t, item, now, "en-US")).toBe("Codex reset watch: 60% chance within a day");
    expect(newsText(t, { ...item, percent: undefined, window: undefined }, now, "en-US")).toBe("Codex reset watch");
    const done = pickResetNews(status({ latestReset: reset(2 * HOUR) }), now)!;
    expect(newsText(t, done, now, "en-US")).toBe("Codex limits were reset 2 hours ago.");
  });
});
