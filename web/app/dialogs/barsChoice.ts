import type { QuotaWindow } from "../bridge/records";

export function toggleHidden(hidden: readonly string[], key: string, shown: boolean): string[] {
  if (shown) return hidden.filter((candidate) => candidate !== key);
  return hidden.includes(key) ? [...hidden] : [...hidden, key];
}

// A stored key whose window is gone would hide nothing, so it is dropped on save.
export function hiddenToSave(hidden: readonly string[], windows: readonly QuotaWindow[]): string[] {
  const present = new Set(windows.map((window) => window.key));
  return hidden.filter((key) => present.has(key));
}
