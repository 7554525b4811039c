import { describe, expect, it } from "vitest";
import i18n from "../../app/i18n/languageSetup";
import { getDayjsLocale, getLocaleEndonym, getSortedLocaleOptions, isSupportedLocale, SUPPORTED_LOCALES } from "../../app/i18n/locales";

describe("locales", () => {
  it.each([
    ["es-419", "es-mx"],
    ["en-AU", "en"],
    ["pt-PT", "pt-br"],
    ["zh-CN", "zh-cn"],
    ["NB-no", "nb"],
    ["ko-KR", "en"],
    ["", "en"],
  ])("date locale of %j is %s", (locale, expected) => {
    expect(getDayjsLocale(locale)).toBe(expected);
  });

  it("accepts exactly the fifteen codes", () => {
    expect(SUPPORTED_LOCALES.every(isSupportedLocale)).toBe(true);
    expect(["en", "en-us", "de_DE", 3].some(isSupportedLocale)).toBe(false);
  });

  it("names every language in itself, from the shared catalogs", () => {
    const t = i18n.t.bind(i18n);
    expect(getLocaleEndonym("de-DE", t)).toBe("Deutsch");
    const options = getSortedLocaleOptions(t, "en-US");
    expect(options).toHaveLength(15);
    expect(new Set(options.map((option) => option.endonym)).size).toBe(15);
  });
});
