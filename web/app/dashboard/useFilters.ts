"use client";

import { useCallback, useEffect, useState } from "react";
import { DEFAULT_FILTERS, loadFilters, saveFilters, type FilterState, type Surface } from "./filters";

// Loaded once when the view is shown; every change is written to this surface's key only.
export function useFilters(surface: Surface) {
  const [state, setState] = useState<FilterState>(DEFAULT_FILTERS);
  useEffect(() => setState(loadFilters(surface)), [surface]);
  const change = useCallback(
    (member: Partial<FilterState>) =>
      setState((current) => {
        const next = { ...current, ...member };
        saveFilters(surface, next);
        return next;
      }),
    [surface],
  );
  return [state, change] as const;
}
