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

function has(catalog: object, key: string): boolean {
  const parts = key.split(".");
  const last = parts.pop()!;
  let node: unknown = catalog;
  for (const part of parts) node = (node as Record<string, unknown> | undefined)?.[part];
  const leaf = node as Record<string, unknown> | undefined;
  return typeof leaf?.[last] === "string" || (typeof leaf?.[`${last}_one`] === "string" && typeof leaf?.[`${last}_other`] === "string");
}

const usedKeys = [...new Set(sources(APP).flatMap((file) => [...readFileSync(file, "utf8").matchAll(KEY)].map((m) => m[1])))];

describe("text keys", () => {
  it("are found in the page's sources", () => {
    expect(usedKeys).toContain("Quota.Reset.InDaysHours");
  });

  it.each(Object.entries(CATALOGS))("are all in %s", (_, catalog) => {
    expect(usedKeys.filter((key) => !has(catalog, key))).toEqual([]);
  });
});
