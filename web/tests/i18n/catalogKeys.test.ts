// Every text key the page names must be in all fifteen catalogs, so no
// language falls back to English or shows a bare key.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { CATALOGS } from "../../app/i18n/catalogs";

const APP = join(__dirname, "../../app");
const KEY = /["'`]((?:[A-Z][A-Za-z]*\.)+[A-Z][A-Za-z]*)["'`]/g;

function sources(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

// A counted key stands in each form the language's plural rules name.
function has(language: string, catalog: object, key: string): boolean {
  const parts = key.split(".");
  const last = parts.pop()!;
  let node: unknown = catalog;
  for (const part of parts) node = (node as Record<string, unknown> | undefined)?.[part];
  const leaf = node as Record<string, unknown> | undefined;
  if (typeof leaf?.[last] === "string") return true;
  const forms = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  return forms.every((form) => typeof leaf?.[`${last}_${form}`] === "string");
}

const usedKeys = [...new Set(sources(APP).flatMap((file) => [...readFileSync(file, "utf8").matchAll(KEY)].map((m) => m[1])))];

describe("text keys", () => {
  it("are found in the page's sources", () => {
    expect(usedKeys).toContain("Quota.Reset.InDaysHours");
  });

  it.each(Object.entries(CATALOGS))("are all in %s", (language, catalog) => {
    expect(usedKeys.filter((key) => !has(language, catalog, key))).toEqual([]);
  });
});
