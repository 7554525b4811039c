// Counted texts in every catalog: each counted key holds the forms its
// language's plural rules (CLDR, as i18next and the native side pick them)
// name, and 0, 1, 2 and 5 read in the language itself with nothing left unfilled.
import { describe, expect, it } from "vitest";
import { CATALOGS } from "../../app/i18n/catalogs";
import i18n from "../../app/i18n/languageSetup";

const FORM = /^(.*)_(zero|one|two|few|many|other)$/;

function leaves(node: object, prefix = ""): [string, string][] {
  return Object.entries(node).flatMap(([name, value]) =>
    typeof value === "string" ? [[prefix + name, value] as [string, string]] : leaves(value as object, `${prefix}${name}.`),
  );
}

// Counted key → its forms, as the catalog holds them.
function countedKeys(catalog: object): Map<string, Map<string, string>> {
  const counted = new Map<string, Map<string, string>>();
  for (const [key, text] of leaves(catalog)) {
    const form = FORM.exec(key);
    if (!form) continue;
    if (!counted.has(form[1])) counted.set(form[1], new Map());
    counted.get(form[1])!.set(form[2], text);
  }
  return counted;
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{(\w+)\}\}/g)].map((match) => match[1]);
}

const REFERENCE = [...countedKeys(CATALOGS["en-US"]).keys()];

describe("counted texts", () => {
  it("are found in the catalogs", () => {
    expect(REFERENCE).toEqual(expect.arrayContaining(["Quota.ResetCredits.Available", "Notifications.ResetSoonBody"]));
  });

  it.each(Object.entries(CATALOGS))("in %s have every form the language names, and only those", (language, catalog) => {
    const needed = [...new Intl.PluralRules(language).resolvedOptions().pluralCategories].sort();
    const counted = countedKeys(catalog);
    expect([...counted.keys()]).toEqual(REFERENCE);
    for (const [key, forms] of counted) expect([key, [...forms.keys()].sort()]).toEqual([key, needed]);
  });

  it.each(Object.entries(CATALOGS))("in %s read 0, 1, 2 and 5 from the language's own forms", (language, catalog) => {
    const t = i18n.getFixedT(language);
    const rules = new Intl.PluralRules(language);
    for (const [key, forms] of countedKeys(catalog)) {
      for (const count of [0, 1, 2, 5]) {
        const form = forms.get(rules.select(count))!;
        const values = Object.fromEntries(placeholders(form).map((name) => [name, name === "count" ? count : `<${name}>`]));
        const text = t(key, values);
        expect({ key, count, text }).toEqual({
          key,
          count,
          text: form.replace(/\{\{(\w+)\}\}/g, (_, name: string) => String(values[name])),
        });
        expect(text).not.toMatch(/\{\{|\}\}/);
        expect(text).toContain(String(count));
      }
    }
  });

  // Agreement the form tables cannot see; French counts 0 as one.
  it.each([
    ["nb-NO", "Quota.ResetCredits.Available", 1, "1 tilbakestilling tilgjengelig"],
    ["nb-NO", "Quota.ResetCredits.Available", 2, "2 tilbakestillinger tilgjengelige"],
    ["fr-FR", "Quota.ResetCredits.Available", 0, "0 réinitialisation disponible"],
  ])("in %s: %s for %i reads %j", (language, key, count, expected) => {
    expect(i18n.getFixedT(language)(key, { count })).toBe(expected);
  });
});
