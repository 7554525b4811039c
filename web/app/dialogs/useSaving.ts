"use client";

import { useCallback, useState } from "react";

// A connection dialog closes itself only when the root says the change was stored.
export function useSaving(onOpenChange: (open: boolean) => void) {
  const [saving, setSaving] = useState(false);
  const save = useCallback(
    async (submit: () => Promise<boolean>) => {
      setSaving(true);
      const saved = await submit();
      setSaving(false);
      if (saved) onOpenChange(false);
    },
    [onOpenChange],
  );
  return [saving, save] as const;
}
