// Stored values from an earlier version, another window or a broken storage
// must never break the page: each falls back as the page promises.
import { afterEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_FILTERS, loadFilters, saveFilters } from "../../app/dashboard/filters";
import { chooseLanguage } from "../../app/i18n/locales";
import { dismissedBefore } from "../../app/quota/resetNews";
import { readStored, STORAGE_KEYS, writeStored } from "../../app/storage/localStore";
import { themeBootScript } from "../../app/theme/bootScript";
import { storedTheme } from "../../app/theme/ThemeProvider";

function breakStorage() {
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
    throw new DOMException("denied", "SecurityError");
  });
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("full", "QuotaExceededError");
  });
}

describe("filters", () => {
  it.each([
    ["nothing stored", null, DEFAULT_FILTERS],
    ["text that is not JSON", "{provider:", DEFAULT_FILTERS],
    ["JSON that is no object", "[1,2]", DEFAULT_FILTERS],
    ["only the sort", '{"sort":"name"}', { provider: "all", sort: "name" }],
    ["values from elsewhere are kept", '{"provider":"gemini","sort":"oldest"}', { provider: "gemini", sort: "oldest" }],
  ])("%s", (_, stored, expected) => {
    if (stored !== null) window.localStorage.setItem(STORAGE_KEYS.filters, stored);
    expect(loadFilters("main")).toEqual(expected);
  });

  it("lets the popover start from the main window's filters until it saves its own", () => {
    saveFilters("main", { provider: "codex", sort: "name" });
    expect(loadFilters("popover")).toEqual({ provider: "codex", sort: "name" });
    saveFilters("popover", { provider: "all", sort: "most-left" });
    expect(loadFilters("popover")).toEqual({ provider: "all", sort: "most-left" });
    expect(loadFilters("main")).toEqual({ provider: "codex", sort: "name" });
  });

  it("reads as the defaults and writes nothing when storage throws", () => {
    breakStorage();
    expect(readStored(STORAGE_KEYS.filters)).toBeNull();
    expect(() => writeStored(STORAGE_KEYS.filters, "{}")).not.toThrow();
    expect(loadFilters("popover")).toEqual(DEFAULT_FILTERS);
  });
});

describe("theme", () => {
  it.each([
    [null, "system"],
    ["theme-default", "theme-light"],
    ["theme-totoro", "theme-totoro"],
    ["theme-neon", "system"],
    ["", "system"],
  ])("stored %j is chosen as %s", (stored, expected) => {
    expect(storedTheme(stored)).toBe(expected);
  });

  function boot(dark: boolean) {
    window.matchMedia = vi.fn().mockReturnValue({ matches: dark }) as never;
    new Function(themeBootScript)();
    return document.documentElement.getAttribute("data-pelso-theme");
  }

  it.each([
    // stored, system dark, applied, stored afterwards
    [null, false, "theme-light", "system"],
    ["system", true, "theme-dark", "system"],
    ["theme-default", true, "theme-light", "theme-default"],
    ["theme-neon", true, "theme-dark", "system"],
    ["theme-sharingan", false, "theme-sharingan", "theme-sharingan"],
  ])("boot script: stored %j (dark %s) applies %s and leaves %j", (stored, dark, applied, after) => {
    if (stored !== null) window.localStorage.setItem(STORAGE_KEYS.theme, stored);
    expect(boot(dark)).toBe(applied);
    expect(window.localStorage.getItem(STORAGE_KEYS.theme)).toBe(after);
  });

  it("boot script applies the light theme when storage throws", () => {
    breakStorage();
    expect(boot(true)).toBe("theme-light");
  });
});

describe("language", () => {
  it.each([
    ["nb-NO", ["de-DE"], "nb-NO"],
    ["xx-XX", ["de-AT", "en-US"], "de-DE"],
    [null, ["pt-PT"], "pt-BR"],
    [null, ["es-MX"], "es-ES"],
    [null, ["zh-TW"], "zh-CN"],
    [null, ["EN-gb"], "en-GB"],
    [null, ["no", "ko"], "en-US"],
    [null, [], "en-US"],
  ])("stored %j with browser languages %j gives %s", (stored, browser, expected) => {
    expect(chooseLanguage(stored, browser)).toBe(expected);
  });
});

describe("dismissed reset news", () => {
  it.each([
    [null, 0],
    ["2026-01-02T03:04:05Z", Date.parse("2026-01-02T03:04:05Z")],
    ["yesterday", Number.NEGATIVE_INFINITY],
  ])("mark %j dismisses what is not later than %s", (mark, expected) => {
    expect(dismissedBefore(mark)).toBe(expected);
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});
