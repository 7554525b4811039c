// The number every quota row shows, and the colour it is drawn in.

export type QuotaLevel = "danger" | "warning" | "ok";

// Rounded half up, never below 0; a negative use leaves more than 100.
export function quotaLeftPercent(usedPercent: number): number {
  return Math.max(0, Math.round(100 - usedPercent));
}

export function quotaLevel(left: number): QuotaLevel {
  if (left < 25) return "danger";
  if (left < 50) return "warning";
  return "ok";
}

// The bar's fill: as wide as what is left, at most full.
export function fillPercent(left: number): number {
  return Math.min(100, left);
}
