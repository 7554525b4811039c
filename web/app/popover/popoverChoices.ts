import type { ProviderConnection, TraySummary } from "../bridge/records";
import type { FilterState } from "../dashboard/filters";

export const POPOVER_MIN_HEIGHT = 120;
export const POPOVER_MAX_HEIGHT = 760;

// The 2 px are the surface's own top and bottom border.
export function popoverHeight(headerHeight: number, rowsHeight: number): number {
  const wanted = headerHeight + rowsHeight + 2;
  return Math.min(POPOVER_MAX_HEIGHT, Math.max(POPOVER_MIN_HEIGHT, wanted));
}

// Clicking the pinned window again unpins it; any other window takes the pin.
export function nextTraySummary(
  current: TraySummary | null | undefined,
  connectionId: string,
  windowKey: string,
): TraySummary | null {
  if (current && current.connectionId === connectionId && current.windowKey === windowKey) return null;
  return { connectionId, windowKey };
}

export function providerCount(connections: readonly ProviderConnection[]): number {
  return new Set(connections.filter((connection) => connection.enabled).map((connection) => connection.provider)).size;
}

// With one provider or none a stored provider filter could only hide everything.
export function effectiveFilters(filters: FilterState, providers: number): FilterState {
  return providers > 1 ? filters : { ...filters, provider: "all" };
}
