// Which connections the quota page and the popover show, and in what order.
import type { Provider, ProviderConnection } from "../bridge/records";
import { readStored, STORAGE_KEYS, writeStored } from "../storage/localStore";
import { readTime } from "../quota/timeText";
import { connectionTitle, visibleWindows } from "./connections";

export type SortKey = "expiring" | "least-left" | "most-left" | "name";

export interface FilterState {
  provider: "all" | Provider;
  sort: SortKey;
}

export type Surface = "main" | "popover";

export const DEFAULT_FILTERS: FilterState = Object.freeze({ provider: "all", sort: "expiring" });

const FILTER_KEYS: Record<Surface, string> = {
  main: STORAGE_KEYS.filters,
  popover: STORAGE_KEYS.popoverFilters,
};

// The stored members are laid over the defaults; values are not checked here.
export function loadFilters(surface: Surface): FilterState {
  let stored = readStored(FILTER_KEYS[surface]);
  if (stored === null && surface === "popover") stored = readStored(FILTER_KEYS.main);
  if (stored === null) return { ...DEFAULT_FILTERS };
  try {
    const parsed: unknown = JSON.parse(stored);
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return { ...DEFAULT_FILTERS };
    return { ...DEFAULT_FILTERS, ...(parsed as Partial<FilterState>) };
  } catch {
    return { ...DEFAULT_FILTERS };
  }
}

export function saveFilters(surface: Surface, state: FilterState): void {
  writeStored(FILTER_KEYS[surface], JSON.stringify(state));
}

// The smallest reset instant among the visible windows; none is infinitely late.
export function earliestReset(connection: ProviderConnection): number {
  let earliest = Number.POSITIVE_INFINITY;
  for (const window of visibleWindows(connection)) {
    const at = readTime(window.resetsAt);
    if (at !== undefined && at < earliest) earliest = at;
  }
  return earliest;
}

// 100 minus the highest use among the visible metered windows; 101 when there is none.
export function quotaLeft(connection: ProviderConnection): number {
  const metered = visibleWindows(connection).filter((window) => !window.paid && !window.unlimited);
  if (metered.length === 0) return 101;
  return 100 - Math.max(...metered.map((window) => window.usedPercent));
}

type Compare = (a: ProviderConnection, b: ProviderConnection) => number;

function byNumber(value: (connection: ProviderConnection) => number, direction: 1 | -1): Compare {
  return (a, b) => {
    const left = value(a);
    const right = value(b);
    if (left === right) return 0;
    return left < right ? -direction : direction;
  };
}

function comparator(sort: string): Compare | undefined {
  switch (sort) {
    case "expiring":
      return byNumber(earliestReset, 1);
    case "least-left":
      return byNumber(quotaLeft, 1);
    case "most-left":
      return byNumber(quotaLeft, -1);
    case "name":
      return (a, b) => connectionTitle(a).localeCompare(connectionTitle(b));
    default:
      return undefined;
  }
}

export function applyFilters(connections: readonly ProviderConnection[], state: FilterState): ProviderConnection[] {
  const shown = connections.filter(
    (connection) => connection.enabled && (state.provider === "all" || connection.provider === state.provider),
  );
  const compare = comparator(state.sort);
  // Array.prototype.sort is stable: equal connections keep the state's order.
  return compare ? shown.sort(compare) : shown;
}
