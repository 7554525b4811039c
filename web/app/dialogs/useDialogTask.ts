"use client";

import { useCallback, useMemo, useRef, useState } from "react";
import type { ProviderConnection } from "../bridge/records";

// A save or a test of one opening of a connection dialog. It belongs to the
// opening it started in: another connection's dialog, opened after this one
// went away, is neither blocked by it nor closed by its end.
export function useDialogTask(connection: ProviderConnection | null) {
  const id = connection?.id ?? null;
  // A new token whenever the dialog closes or turns to another connection.
  const opening = useMemo(() => ({ id }), [id]);
  const shown = useRef(opening);
  shown.current = opening;
  const [runningIn, setRunningIn] = useState<object | null>(null);
  // A second press can come before the busy state is drawn: run once.
  const running = useRef<object | null>(null);

  // Resolves to true when the task succeeded and its opening is still shown.
  const run = useCallback(async (task: () => Promise<boolean>): Promise<boolean> => {
    const mine = shown.current;
    if (running.current === mine) return false;
    running.current = mine;
    setRunningIn(mine);
    try {
      return (await task()) && shown.current === mine;
    } catch (error) {
      // The root's handlers answer false for every failure they know; this is a fault of the page.
      console.error(error);
      return false;
    } finally {
      if (running.current === mine) running.current = null;
      setRunningIn((now) => (now === mine ? null : now));
    }
  }, []);

  return [runningIn !== null && runningIn === opening, run] as const;
}

// A connection dialog closes itself only when the root says the change was
// stored, and only the opening whose save that was.
export function useSaving(connection: ProviderConnection | null, onOpenChange: (open: boolean) => void) {
  const [saving, run] = useDialogTask(connection);
  const save = useCallback(
    async (submit: () => Promise<boolean>) => {
      if (await run(submit)) onOpenChange(false);
    },
    [run, onOpenChange],
  );
  return [saving, save] as const;
}
