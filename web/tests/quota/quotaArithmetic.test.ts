import { describe, expect, it } from "vitest";
import { formatAmount } from "../../app/quota/amountText";
import { fillPercent, quotaLeftPercent, quotaLevel } from "../../app/quota/quotaLevel";
import { formatCountdown, formatResetDate } from "../../app/quota/resetTime";
import { readTime } from "../../app/quota/timeText";
import { t } from "../i18nTesting";
import { inTimeZone } from "../timeZone";

describe("quota left", () => {
  it.each([
    // used, left, level
    [99.6, 0, "danger"],
    [99.5, 1, "danger"],
    [130, 0, "danger"],
    [75.4, 25, "warning"],
    [75, 25, "warning"],
    [50.5, 50, "ok"],
    [50, 50, "ok"],
    [0, 100, "ok"],
    [-20, 120, "ok"],
  ])("%s %% used leaves %s (%s)", (used, left, level) => {
    expect(quotaLeftPercent(used)).toBe(left);
    expect(quotaLevel(quotaLeftPercent(used))).toBe(level);
  });

  it("never fills the bar past full", () => {
    expect(fillPercent(120)).toBe(100);
    expect(fillPercent(37)).toBe(37);
  });
});

describe("countdown", () => {
  const now = Date.parse("2026-03-01T12:00:00Z");
  const inMs = (ms: number) => new Date(now + ms).toISOString();

  it.each([
    ["no reset time", undefined, undefined],
    ["an unreadable time", "soon", undefined],
    ["already passed", inMs(-5 * 60_000), "Resets now"],
    ["20 s ahead", inMs(20_000), "Resets now"],
    ["30 s ahead", inMs(30_000), "1m"],
    ["90 min ahead", inMs(90 * 60_000), "1h 30m"],
    ["exactly 24 h ahead", inMs(24 * 3_600_000), "1d 0h"],
    ["2 d 3 h ahead", inMs((51 * 60 + 10) * 60_000), "2d 3h"],
  ])("%s", (_, resetsAt, expected) => {
    expect(formatCountdown(t, resetsAt, now)).toBe(expected);
  });
});

// A New York clock: a time read as local instead of UTC is five hours off.
describe("provider times", () => {
  inTimeZone("America/New_York");
  const noon = Date.parse("2026-03-01T12:00:00Z");

  it.each([
    ["with an offset", "2026-03-01T08:00:00-04:00", noon],
    ["in UTC", "2026-03-01T12:00:00Z", noon],
    ["without an offset, read as UTC", "2026-03-01T12:00:00", noon],
    ["without an offset, with a blank and a fraction", "2026-03-01 12:00:00.250", noon + 250],
    ["without seconds or offset", "2026-03-01T12:00", noon],
    ["a date alone", "2026-03-01", Date.parse("2026-03-01T00:00:00Z")],
    ["a text that names no time", "next week", undefined],
    ["an empty text", "", undefined],
    ["no text", undefined, undefined],
  ])("%s", (_, text, at) => {
    expect(readTime(text)).toBe(at);
  });

  it("counts down to a reset without an offset as UTC, and names its day in local time", () => {
    expect(formatCountdown(t, "2026-03-01T13:00:00", noon)).toBe("1h 0m");
    expect(formatResetDate("2026-03-01T17:00:00", "en-US")).toBe("March 1, 2026 12:00 PM");
    expect(formatResetDate("Invalid", "en-US")).toBeUndefined();
  });
});

describe("amounts", () => {
  it.each([
    ["a balance in dollars", { total: 12.5, unit: "USD" }, "$12.50 balance", undefined],
    ["used of total in credits, over the limit", { used: 677, total: 1500, unit: "credits", overage: 12 }, "677 of 1,500 credits", "12 over ($0.12)"],
    ["a lower-case unit is no currency", { used: 12.6, total: 50.2, unit: "usd" }, "13 of 50 usd", undefined],
    ["money used of total", { used: 600.34, total: 600, unit: "USD" }, "$600.34 of $600.00", undefined],
    ["no unit at all", { used: 3, total: 10 }, "3 of 10", undefined],
    ["overage of 0 is not shown", { used: 3, total: 10, unit: "requests", overage: 0 }, "3 of 10 requests", undefined],
  ])("%s", (_, amount, main, overage) => {
    expect(formatAmount(t, amount, "en-US")).toEqual(overage ? { main, overage } : { main });
  });

  it("groups and formats as the page language does", () => {
    expect(formatAmount(t, { used: 1234, total: 5000, unit: "credits" }, "de-DE").main).toBe("1.234 of 5.000 credits");
  });
});
