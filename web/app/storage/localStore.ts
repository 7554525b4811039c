// Every use of local storage is guarded: a storage that is missing or throws
// reads as empty, and a write to it is skipped.

export const STORAGE_KEYS = {
  theme: "pelso-quota-theme:v1",
  language: "pelso-quota-language:v1",
  filters: "pelso-quota-filters:v1",
  popoverFilters: "pelso-quota-popover-filters:v1",
  newsDismissedAt: "codexResetsNews.dismissedAt",
} as const;

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Nothing to do: the page keeps its state in memory.
  }
}

// Calls back on changes another window makes to one key.
export function onStoredChange(key: string, handler: (value: string | null) => void): () => void {
  const listener = (event: StorageEvent) => {
    if (event.key === key) handler(event.newValue);
  };
  window.addEventListener("storage", listener);
  return () => window.removeEventListener("storage", listener);
}
